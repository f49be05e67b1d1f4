// The built-in tools' button bitmaps and cursors (tool_images.cpp, made by
// make_tool_images.py). The rows are spliced into the program's resource table.
#pragma once

#include "qlwin.h"

// Declares the images of the tools as pairs of a byte array and its size, and gathers them in one
// macro of resource rows. The arrays have no bound here, so sizeof cannot be applied to them in a
// file that includes this header; the separate size object carries the length instead. A row joins
// a resource type, a lookup name, the array and its size, and code then finds the image by type
// and name. A new image needs its two declarations here, their definitions, and a row in the
// macro.
extern const unsigned char kQlZoomButton[];
// The value is defined elsewhere, so it is no constant expression here: a table that uses it
// cannot be constexpr.
extern const unsigned kQlZoomButtonSize;
extern const unsigned char kQlHandButton[];
extern const unsigned kQlHandButtonSize;
extern const unsigned char kQlSelectButton[];
extern const unsigned kQlSelectButtonSize;
extern const unsigned char kQlRotButton[];
extern const unsigned kQlRotButtonSize;
extern const unsigned char kQlPenButton[];
extern const unsigned kQlPenButtonSize;
extern const unsigned char kQlFillButton[];
extern const unsigned kQlFillButtonSize;
extern const unsigned char kQlRectButton[];
extern const unsigned kQlRectButtonSize;
extern const unsigned char kQlExchangeButton[];
extern const unsigned kQlExchangeButtonSize;
extern const unsigned char kQlCharButton[];
extern const unsigned kQlCharButtonSize;
extern const unsigned char kQlBokasiButton[];
extern const unsigned kQlBokasiButtonSize;
extern const unsigned char kQlDarkenButton[];
extern const unsigned kQlDarkenButtonSize;
extern const unsigned char kQlLightenButton[];
extern const unsigned kQlLightenButtonSize;
extern const unsigned char kQlGridButton[];
extern const unsigned kQlGridButtonSize;
extern const unsigned char kQlFrameButton[];
extern const unsigned kQlFrameButtonSize;
extern const unsigned char kQlShapeButton[];
extern const unsigned kQlShapeButtonSize;
// Nine cursors follow the fifteen buttons. Select, fill, rect, grid, frame and shape have a button
// but no cursor in this list.
extern const unsigned char kZoomCursor[];
extern const unsigned kZoomCursorSize;
extern const unsigned char kHandCursor[];
extern const unsigned kHandCursorSize;
extern const unsigned char kRotCursor[];
extern const unsigned kRotCursorSize;
extern const unsigned char kPenCursor[];
extern const unsigned kPenCursorSize;
extern const unsigned char kExchangeCursor[];
extern const unsigned kExchangeCursorSize;
extern const unsigned char kCharCursor[];
extern const unsigned kCharCursorSize;
extern const unsigned char kBokasiCursor[];
extern const unsigned kBokasiCursorSize;
extern const unsigned char kDarkenCursor[];
extern const unsigned kDarkenCursorSize;
extern const unsigned char kLightenCursor[];
extern const unsigned kLightenCursorSize;

// Each row ends with its own comma, the last one too, so the macro goes straight into a braced
// initializer and must not be followed by another comma. Array and size in a row must belong to
// the same image, since the compiler cannot notice a mixed pair. The final backslash continues the
// macro onto the empty line below; that line has to stay empty, or its text becomes part of the
// macro.
#define QL_CANVAS_RESOURCES \
    {RT_BITMAP, "QL_ZOOM_BUTTON", kQlZoomButton, kQlZoomButtonSize}, \
    {RT_BITMAP, "QL_HAND_BUTTON", kQlHandButton, kQlHandButtonSize}, \
    {RT_BITMAP, "QL_SELECT_BUTTON", kQlSelectButton, kQlSelectButtonSize}, \
    {RT_BITMAP, "QL_ROT_BUTTON", kQlRotButton, kQlRotButtonSize}, \
    {RT_BITMAP, "QL_PEN_BUTTON", kQlPenButton, kQlPenButtonSize}, \
    {RT_BITMAP, "QL_FILL_BUTTON", kQlFillButton, kQlFillButtonSize}, \
    {RT_BITMAP, "QL_RECT_BUTTON", kQlRectButton, kQlRectButtonSize}, \
    {RT_BITMAP, "QL_EXCHANGE_BUTTON", kQlExchangeButton, kQlExchangeButtonSize}, \
    {RT_BITMAP, "QL_CHAR_BUTTON", kQlCharButton, kQlCharButtonSize}, \
    {RT_BITMAP, "QL_BOKASI_BUTTON", kQlBokasiButton, kQlBokasiButtonSize}, \
    {RT_BITMAP, "QL_DARKEN_BUTTON", kQlDarkenButton, kQlDarkenButtonSize}, \
    {RT_BITMAP, "QL_LIGHTEN_BUTTON", kQlLightenButton, kQlLightenButtonSize}, \
    {RT_BITMAP, "QL_GRID_BUTTON", kQlGridButton, kQlGridButtonSize}, \
    {RT_BITMAP, "QL_FRAME_BUTTON", kQlFrameButton, kQlFrameButtonSize}, \
    {RT_BITMAP, "QL_SHAPE_BUTTON", kQlShapeButton, kQlShapeButtonSize}, \
    {RT_CURSOR, "ZOOM_CURSOR", kZoomCursor, kZoomCursorSize}, \
    {RT_CURSOR, "HAND_CURSOR", kHandCursor, kHandCursorSize}, \
    {RT_CURSOR, "ROT_CURSOR", kRotCursor, kRotCursorSize}, \
    {RT_CURSOR, "PEN_CURSOR", kPenCursor, kPenCursorSize}, \
    {RT_CURSOR, "EXCHANGE_CURSOR", kExchangeCursor, kExchangeCursorSize}, \
    {RT_CURSOR, "CHAR_CURSOR", kCharCursor, kCharCursorSize}, \
    {RT_CURSOR, "BOKASI_CURSOR", kBokasiCursor, kBokasiCursorSize}, \
    {RT_CURSOR, "DARKEN_CURSOR", kDarkenCursor, kDarkenCursorSize}, \
    {RT_CURSOR, "LIGHTEN_CURSOR", kLightenCursor, kLightenCursorSize}, \

