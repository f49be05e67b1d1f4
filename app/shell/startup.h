// Start-up, the single-instance hand-over, the splash path, the main loop
// and shut-down. `QuilletMain` is the program once the windowing backend
// runs; main() only starts the backend and rebuilds the command line.
#pragma once

#include <string>

#include "qlwin.h"

// The command line as one text from the program's arguments: each name made
// absolute against `cwd` (a running copy that receives it works in another
// folder) and put in double quotes when it holds a blank.
std::string BuildCommandLine(int argc, const char* const* argv, const std::string& cwd);

// Hands the command line to a running copy whose frame is `frame`, as a
// WM_COPYDATA text with its terminating zero; brings that copy to the front.
void HandOverToRunningCopy(HWND frame, const std::string& command_line);

// Runs the initialisation: behind the splash in the start-up thread when
// `with_splash`, else (or when the splash cannot be made) in this thread.
// Returns once the tables are built and the start-up thread is joined.
void RunInitialisation(bool with_splash);

// The start-up thread: builds the tables and keeps the splash up at least a second.
void InitThreadMain(HWND splash);

// The version window: the splash while start-up runs (its creation starts
// the start-up thread), the About box afterwards.
LRESULT CALLBACK VersionWndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// The message loop of the user-interface thread; returns WM_QUIT's wParam.
int RunMainLoop();

// Everything after the backend is up. Returns the exit code.
int QuilletMain(HINSTANCE instance, const std::string& command_line, int show);
