// The program's process-wide globals. Everything here is set once on the
// user-interface thread before the frame exists, except `startup_done`,
// which the start-up thread sets when the tables are built (hence atomic).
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
