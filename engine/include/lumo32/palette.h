// Palette copies, comparison, swaps, installation with pixel remapping,
// nearest colours and colour-depth reduction.
#pragma once
#include "lumo32/base.h"

// Calls without a pixel pointer touch or search only the 256-entry colour table, while those that
// also take bits rewrite the pixel indexes to suit the changed table.
LUMO_API void _LumoChangePalette(LumoInfo info, int32_t index, int32_t red, int32_t green, int32_t blue);
LUMO_API void _LumoCopyPaletteToDIB(LumoInfo info, LOGPALETTE* palette);
LUMO_API int32_t _LumoCopyPaletteFromDIB(LOGPALETTE* palette, LumoInfo info);
LUMO_API void _LumoCopyPalette(LumoInfo dst, LumoInfo src);
LUMO_API int32_t _LumoIsSamePalette(LumoInfo a, LumoInfo b);
LUMO_API int32_t _LumoCheckDIBSystemPalette(LumoInfo info);
LUMO_API int32_t _LumoSwapPalette(LumoInfo info, LumoBits bits, int32_t a, int32_t b);
LUMO_API void _LumoChangeDIBPalette(LumoInfo info, LumoBits bits, LOGPALETTE* palette);
LUMO_API int32_t _LumoGetNearestColor(LumoInfo info, int32_t red, int32_t green, int32_t blue);
// Only where x + y is even can a second entry be chosen, by tone pattern.
LUMO_API int32_t _LumoExtGetNearestColor(LumoInfo info, int32_t x, int32_t y, int32_t red, int32_t green, int32_t blue);
// Depth 3 keeps 8 colours and blackens the other 248 entries; a depth outside 1 to 7 returns 0.
LUMO_API int32_t _LumoDecreaseColorDepth(LumoInfo info, LumoBits bits, int32_t depth, RGBQUAD* palette, int32_t dither,
                                         int32_t by_frequency);
