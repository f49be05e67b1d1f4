// What the windows, tools and file commands reach of the frame: its bars'
// and tool windows' handles, the services it is wired with, and the active
// image window. The frame (app/shell/frame.h) sets them; every user of a
// handle tests it for null, since the bars and windows can be removed and
// made again at any time.
#pragma once

#include "core/doc/document.h"
#include "qlwin.h"

// ---- Handles of the frame's bars and tool windows (null while a window does not exist) ----
extern HWND main_toolbar;
extern HWND dialog_bar;
extern HWND main_toolbar_dialog;
extern HWND status_bar;
extern HWND tool_window, palette_window, pen_window, zoom_window, layer_window, album_window, animation_window,
    mini_zoom_window;

// ---- Services of the file commands, recent files and tool windows ----
// The frame calls them through this table; a null entry is a service not
// built yet, which then does nothing (an open fails, a save fails).
struct FrameServices {
    // Row of the open table whose extension the path has, -1 when none.
    int (*find_open_format)(const char* path) = nullptr;
    // Reads the file with that row's reader; null when it cannot.
    ImageDocument* (*open_document)(const char* path, int row) = nullptr;
    // Saves (quick: under its own name when it has one); 1 on success.
    int (*save_document)(ImageDocument* document, int quick) = nullptr;
    // A new blank document asked from the user; null when cancelled.
    ImageDocument* (*new_image)(HWND frame) = nullptr;
    // A document read from a file the user chooses; null when cancelled.
    ImageDocument* (*open_dialog)(HWND frame) = nullptr;
    // A document from a template the user chooses; null when cancelled.
    ImageDocument* (*new_from_template)(HWND frame) = nullptr;
    void (*save_template)(HWND frame, ImageDocument* document) = nullptr;
    void (*add_recent_file)(const char* path) = nullptr;
    void (*show_preferences)(HWND frame) = nullptr;
    // Runs filter `index` of the filter table on the active document.
    void (*run_filter)(HWND frame, int index) = nullptr;
    // Filters in the filter table and the name of each (for the menu).
    int (*filter_count)() = nullptr;
    const char* (*filter_name)(int index) = nullptr;
};
extern FrameServices frame_services;

// ---- The active image window ----
// 0 when no image window is active, else sends the message to it and returns 1.
int SendToActiveChild(UINT message, WPARAM wparam, LPARAM lparam);
// The active image window of the MDI client; null when none (or no client).
HWND GetActiveChild();
// Sets the text of status bar part `part`; nothing without a status bar.
void SetStatusText(int part, const char* text);
