// Tone patterns, fills, pixels, lines and rectangles.
#pragma once
#include "lumo32/base.h"

// Draws into an image held in memory, passed as its header and its pixels separately. The plain
// calls take a colour alone, the Ex calls add a tone level, and the Asm fills take a pattern in
// place of the level. Shifting the patterns names no image, so the shift is not tied to any one of
// them.
LUMO_API void _LumoOffsetPattern(int32_t dx, int32_t dy);
LUMO_API int32_t _LumoGetPixel(LumoInfo info, LumoBits bits, int32_t x, int32_t y);
LUMO_API int32_t _LumoPutPixel(LumoInfo info, LumoBits bits, int32_t x, int32_t y, int32_t colour);
LUMO_API int32_t _LumoPutPixelEx(LumoInfo info, LumoBits bits, int32_t x, int32_t y, int32_t colour0, int32_t colour1,
                                 int32_t level);
LUMO_API void _LumoFillDIB(LumoInfo info, LumoBits bits, int32_t colour);
LUMO_API void _LumoFillRect(LumoInfo info, LumoBits bits, int32_t x, int32_t y, int32_t width, int32_t height,
                            int32_t colour);
LUMO_API void _LumoFillRectEx(LumoInfo info, LumoBits bits, int32_t x, int32_t y, int32_t width, int32_t height,
                              int32_t colour, int32_t level);
LUMO_API void _LumoFillRectExAsm(LumoInfo info, LumoBits bits, int32_t x, int32_t y, int32_t width, int32_t height,
                                 int32_t colour, int32_t pattern);
// The mask comes without a header of its own, so the call cannot check its size; the caller must
// supply one that suits the rectangle.
LUMO_API void _LumoMaskFillRect(LumoInfo info, LumoBits bits, int32_t x, int32_t y, int32_t width, int32_t height,
                                int32_t colour, LumoBits mask);
LUMO_API void _LumoMaskFillRectEx(LumoInfo info, LumoBits bits, int32_t x, int32_t y, int32_t width, int32_t height,
                                  int32_t colour, int32_t level, LumoBits mask);
LUMO_API void _LumoMaskFillRectExAsm(LumoInfo info, LumoBits bits, int32_t x, int32_t y, int32_t width,
                                     int32_t height, int32_t colour, int32_t pattern, LumoBits mask);
LUMO_API int32_t _LumoDrawRectangle(LumoInfo info, LumoBits bits, int32_t x, int32_t y, int32_t width, int32_t height,
                                    int32_t colour);
LUMO_API int32_t _LumoDrawRectangleEx(LumoInfo info, LumoBits bits, int32_t x, int32_t y, int32_t width,
                                      int32_t height, int32_t colour0, int32_t colour1, int32_t level);
LUMO_API int32_t _LumoGetClippingCode(LumoInfo info, int32_t x, int32_t y);
// No image is passed, so the position of the edge to cut at has to come from the caller.
LUMO_API int32_t _LumoGetCrossPoint(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t edge, int32_t code);
// The end points are passed by address so that the clipped ones can replace them; a caller that
// still needs the original line must keep its own copy.
LUMO_API int32_t _LumoClipLine(LumoInfo info, int32_t* x1, int32_t* y1, int32_t* x2, int32_t* y2);
LUMO_API int32_t _LumoDrawLine(LumoInfo info, LumoBits bits, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                               int32_t colour);
LUMO_API int32_t _LumoDrawLineEx(LumoInfo info, LumoBits bits, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                                 int32_t colour0, int32_t colour1, int32_t level);
