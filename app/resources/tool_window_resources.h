// The tool window's bitmaps (tool_window_images.cpp, made by
// make_tool_window_images.py). The rows are spliced into the program's resource table.
#pragma once

#include "qlwin.h"

// Each picture is an array of unknown bound with its byte count beside it. sizeof cannot be
// applied to such an array here, so the file that defines the bytes must also define the size, and
// both have to change together.
extern const unsigned char kToolButtonOn[];
extern const unsigned kToolButtonOnSize;
extern const unsigned char kToolButtonOff[];
extern const unsigned kToolButtonOffSize;
extern const unsigned char kToolFreeButton[];
extern const unsigned kToolFreeButtonSize;
extern const unsigned char kToolLineButton[];
extern const unsigned kToolLineButtonSize;
extern const unsigned char kToolRectButton[];
extern const unsigned kToolRectButtonSize;
extern const unsigned char kToolCircleButton[];
extern const unsigned kToolCircleButtonSize;
extern const unsigned char kToolRectFillButton[];
extern const unsigned kToolRectFillButtonSize;
extern const unsigned char kToolCircleFillButton[];
extern const unsigned kToolCircleFillButtonSize;
extern const unsigned char kToolPolylineButton[];
extern const unsigned kToolPolylineButtonSize;
extern const unsigned char kToolPolylineFreeButton[];
extern const unsigned kToolPolylineFreeButtonSize;
extern const unsigned char kToolDotButton[];
extern const unsigned kToolDotButtonSize;
extern const unsigned char kToolRadialButton[];
extern const unsigned kToolRadialButtonSize;
// These two are registered under the integer ids 103 and 104, not under a string name like the
// twelve above. They share the RT_BITMAP numbers with the main toolbar's 100 and the zoom window's
// 101, so a new numbered bitmap needs an id outside these.
extern const unsigned char kToolMode103[];
extern const unsigned kToolMode103Size;
extern const unsigned char kToolMode104[];
extern const unsigned kToolMode104Size;

// Each row ends in a comma, so the macro can stand between other rows of a table initializer. The
// last row's backslash carries the macro on to the empty line below it; that line must stay empty,
// or its text becomes part of the table.
#define QL_TOOL_WINDOW_RESOURCES \
    {RT_BITMAP, "TOOL_BUTTON_ON", kToolButtonOn, kToolButtonOnSize}, \
    {RT_BITMAP, "TOOL_BUTTON_OFF", kToolButtonOff, kToolButtonOffSize}, \
    {RT_BITMAP, "TOOL_FREE_BUTTON", kToolFreeButton, kToolFreeButtonSize}, \
    {RT_BITMAP, "TOOL_LINE_BUTTON", kToolLineButton, kToolLineButtonSize}, \
    {RT_BITMAP, "TOOL_RECT_BUTTON", kToolRectButton, kToolRectButtonSize}, \
    {RT_BITMAP, "TOOL_CIRCLE_BUTTON", kToolCircleButton, kToolCircleButtonSize}, \
    {RT_BITMAP, "TOOL_RECT_FILL_BUTTON", kToolRectFillButton, kToolRectFillButtonSize}, \
    {RT_BITMAP, "TOOL_CIRCLE_FILL_BUTTON", kToolCircleFillButton, kToolCircleFillButtonSize}, \
    {RT_BITMAP, "TOOL_POLYLINE_BUTTON", kToolPolylineButton, kToolPolylineButtonSize}, \
    {RT_BITMAP, "TOOL_POLYLINE_FREE_BUTTON", kToolPolylineFreeButton, kToolPolylineFreeButtonSize}, \
    {RT_BITMAP, "TOOL_DOT_BUTTON", kToolDotButton, kToolDotButtonSize}, \
    {RT_BITMAP, "TOOL_RADIAL_BUTTON", kToolRadialButton, kToolRadialButtonSize}, \
    {RT_BITMAP, MAKEINTRESOURCEA(103), kToolMode103, kToolMode103Size}, \
    {RT_BITMAP, MAKEINTRESOURCEA(104), kToolMode104, kToolMode104Size}, \

