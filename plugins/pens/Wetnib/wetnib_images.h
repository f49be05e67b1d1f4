// The wetnib pen's pictures (wetnib_images.cpp, made by ../make_pen_images.py).
// The rows are spliced into the pen's resource table.
#pragma once

#include "qlwin.h"
#include "quillet_plugin.h"

extern const unsigned char kWetnibButton[];
extern const unsigned kWetnibButtonSize;
extern const unsigned char kWetnibCursor[];
extern const unsigned kWetnibCursorSize;

#define QL_PEN_PICTURES                                        \
    {RT_BITMAP, PEN_BUTTON, kWetnibButton, kWetnibButtonSize}, \
        {RT_CURSOR, PEN_CURSOR, kWetnibCursor, kWetnibCursorSize},
