// The crayonette pen's pictures (crayonette_images.cpp, made by ../make_pen_images.py).
// The rows are spliced into the pen's resource table.
#pragma once

#include "qlwin.h"
#include "quillet_plugin.h"

extern const unsigned char kCrayonetteButton[];
extern const unsigned kCrayonetteButtonSize;
extern const unsigned char kCrayonetteCursor[];
extern const unsigned kCrayonetteCursorSize;

#define QL_PEN_PICTURES                                                \
    {RT_BITMAP, PEN_BUTTON, kCrayonetteButton, kCrayonetteButtonSize}, \
        {RT_CURSOR, PEN_CURSOR, kCrayonetteCursor, kCrayonetteCursorSize},
