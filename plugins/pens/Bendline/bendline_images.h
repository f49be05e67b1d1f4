// The bendline pen's pictures (bendline_images.cpp, made by ../make_pen_images.py).
// The rows are spliced into the pen's resource table.
#pragma once

#include "qlwin.h"
#include "quillet_plugin.h"

extern const unsigned char kBendlineButton[];
extern const unsigned kBendlineButtonSize;
extern const unsigned char kBendlineCursor[];
extern const unsigned kBendlineCursorSize;

#define QL_PEN_PICTURES                                            \
    {RT_BITMAP, PEN_BUTTON, kBendlineButton, kBendlineButtonSize}, \
        {RT_CURSOR, PEN_CURSOR, kBendlineCursor, kBendlineCursorSize},
