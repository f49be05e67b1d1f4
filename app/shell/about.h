// The version window's picture (the splash and the About box share it) and
// the plug-in list dialog.
#pragma once

#include <string>

#include "quillet_plugin.h"
#include "qlwin.h"

// Client size of the version window: 320 x 240 as the splash, 320 x 200 as the About box.
constexpr int kVersionWidth = 320;
constexpr int kVersionHeight = 200;
constexpr int kSplashHeight = 240;
// Longest line of the plug-in list, in bytes (cut at a character boundary).
constexpr size_t kPluginLineMax = 255;

// Paints the version picture (and, while starting up, the start-up line).
void PaintVersionWindow(HWND window, bool starting);
// One line of the plug-in list: name (or "???"), " : ", the credit line,
// "(version) " and "[description]" where present.
std::string PluginListLine(const PluginInfo& info);
INT_PTR CALLBACK AddinAboutDlgProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
