// The program's sixteen window classes, registered once on the
// user-interface thread before the frame exists.
#pragma once

#include "qlwin.h"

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
