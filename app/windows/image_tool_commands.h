// The image window's size, colour-count and line-art commands: stretch,
// canvas resize, colour decrease, colour separation, contour smoothing and
// sharpening. The image window's command table hands every command here
// first.
#pragma once

#include "core/doc/document.h"
#include "qlwin.h"

// Runs command `id` on the image window `window` showing `document`.
// Returns 1 when `id` is one of these commands (whether or not the user went
// on with it), 0 otherwise.
int RunImageToolCommand(HWND window, ImageDocument* document, int id);
