// Start-up, the single-instance hand-over, the splash path, the main loop
// and shut-down. `QuilletMain` is the program once the windowing backend
// runs; main() only starts the backend and rebuilds the command line.
#pragma once

#include <string>
#include <vector>

#include "qlwin.h"

// The names to open from the program's arguments, each made absolute
// against `cwd` (a running copy that receives them works in another folder);
// empty arguments are skipped. Names stay as they are otherwise: blanks,
// double quotes, tabs and any other byte Linux allows.
std::vector<std::string> BuildCommandNames(int argc, const char* const* argv, const std::string& cwd);

// Hands the names to a running copy whose frame is `frame`, as a WM_COPYDATA
// list (kHandOverNameList: each name followed by a zero byte), read before
// the send returns; brings that copy to the front. Sends nothing without names.
void HandOverToRunningCopy(HWND frame, const std::vector<std::string>& names);

// One copy per user: true when this process took the instance lock and is
// to run. Otherwise it waits (at most `wait_ms`) for the running copy's
// frame, hands the names over and returns false; a copy that ends meanwhile
// leaves the lock to this one. Never two frames.
bool BecomeTheRunningCopy(const std::vector<std::string>& names, DWORD wait_ms);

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
int QuilletMain(HINSTANCE instance, const std::vector<std::string>& names, int show);
