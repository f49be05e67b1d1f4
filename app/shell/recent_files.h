// The five most recently used image files: values "latest_0" (newest) to
// "latest_4" in the settings key, and items 200 to 204 at the end of the
// "Fichier" menu behind a separator. A stored value that does not fit the
// 1,024-byte buffer counts as missing; the menu labels ("&1 " and the path,
// '&' doubled in the path) are built apart from the stored text.
#pragma once

#include <string>

#include "qlwin.h"

constexpr int kRecentFileCount = 5;
constexpr int kRecentFileBufferSize = 1024;
constexpr UINT kRecentFileFirstId = 200;

// Appends the stored entries to the "Fichier" menu of the frame.
void LoadRecentMenu(HWND frame);
// Puts a path at the top of the list, in the registry and in the menu.
// A path that could not be read back (1,024 bytes or more) is not added.
void AddRecentFile(const char* path);
// Copies entry n (0 the newest) into `buffer` (1,024 bytes): empty when missing.
void GetRecentFile(char* buffer, int n);
// The menu text of entry n: "&<n + 1> " followed by the path with '&' doubled.
std::string RecentFileLabel(int n, const char* path);
// The frame's "Fichier" menu: submenu 1 while the active image window is
// maximised (its system menu then stands first in the bar), else submenu 0.
HMENU RecentFileMenu(HWND frame);
