// The feltmark pen's pictures (feltmark_images.cpp, made by ../make_pen_images.py).
// The rows are spliced into the pen's resource table.
#pragma once

#include "qlwin.h"
#include "quillet_plugin.h"

extern const unsigned char kFeltmarkButton[];
extern const unsigned kFeltmarkButtonSize;
extern const unsigned char kFeltmarkCursor[];
extern const unsigned kFeltmarkCursorSize;

#define QL_PEN_PICTURES                                            \
    {RT_BITMAP, PEN_BUTTON, kFeltmarkButton, kFeltmarkButtonSize}, \
        {RT_CURSOR, PEN_CURSOR, kFeltmarkCursor, kFeltmarkCursorSize},
