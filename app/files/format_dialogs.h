// The option dialogs of the file commands.
#pragma once
#include "core/document.h"
#include "qlwin.h"

bool NewDialog(HWND owner, int* width, int* height);
int BmpDialog(HWND owner);
int PngDialog(HWND owner);
int GifDialog(HWND owner, ImageDocument* document);
