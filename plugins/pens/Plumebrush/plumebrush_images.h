// The plumebrush pen's pictures (plumebrush_images.cpp, made by ../make_pen_images.py).
// The rows are spliced into the pen's resource table.
#pragma once

#include "qlwin.h"
#include "quillet_plugin.h"

extern const unsigned char kPlumebrushButton[];
extern const unsigned kPlumebrushButtonSize;
extern const unsigned char kPlumebrushCursor[];
extern const unsigned kPlumebrushCursorSize;

#define QL_PEN_PICTURES                                                \
    {RT_BITMAP, PEN_BUTTON, kPlumebrushButton, kPlumebrushButtonSize}, \
        {RT_CURSOR, PEN_CURSOR, kPlumebrushCursor, kPlumebrushCursorSize},
