// The program's start-up globals and its sixteen window classes. Everything
// here is set once on the user-interface thread before the frame exists,
// except `startup_done`, which the start-up thread sets when the tables are
// built (hence atomic).
#pragma once

#include <atomic>
#include <thread>

#include "qlwin.h"
#include "core/ui/active_document.h"

extern HINSTANCE program_instance;
extern HWND frame_window;
// mdi_client is declared by core/document.h.
extern HACCEL main_accelerators;
extern int screen_bits_per_pixel;
extern UINT wheel_message;
extern UINT menu_help_ids[512];
extern std::atomic<int> startup_done;
extern HWND splash_window;
// The start-up thread while it runs (joined before the tables are used).
extern std::thread startup_thread;

// One row of the class table: the class name, its style bits, background,
// cursor, class menu and procedure.
struct ProgramClass {
    const char* name;
    UINT style;
    HBRUSH background;
    const char* cursor;   // standard cursor id, null for none
    const char* menu;     // menu resource, null for none
    WNDPROC procedure;
};
// The sixteen classes in the order they are registered.
constexpr int kProgramClassCount = 16;
void GetProgramClasses(ProgramClass (&classes)[kProgramClassCount]);
// Registers them in order; FALSE at the first that fails.
BOOL RegisterProgramClasses(HINSTANCE instance);
BOOL RegisterProgramClassList(HINSTANCE instance, const ProgramClass* classes, int count);

// The procedure of the classes whose windows come with later work: it
// answers every message with the default processing.
LRESULT CALLBACK PlaceholderWndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
