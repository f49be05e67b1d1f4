// Not built yet: every function fails cleanly.
#include "lumo32.h"

LUMO_API void _LumoChangePalette(LumoInfo, int32_t, int32_t, int32_t, int32_t) { }
LUMO_API void _LumoCopyPaletteToDIB(LumoInfo, LOGPALETTE*) { }
LUMO_API int32_t _LumoCopyPaletteFromDIB(LOGPALETTE*, LumoInfo) { return 0; }
LUMO_API void _LumoCopyPalette(LumoInfo, LumoInfo) { }
LUMO_API int32_t _LumoIsSamePalette(LumoInfo, LumoInfo) { return 0; }
LUMO_API int32_t _LumoCheckDIBSystemPalette(LumoInfo) { return 0; }
LUMO_API int32_t _LumoSwapPalette(LumoInfo, LumoBits, int32_t, int32_t) { return 0; }
LUMO_API void _LumoChangeDIBPalette(LumoInfo, LumoBits, LOGPALETTE*) { }
LUMO_API int32_t _LumoGetNearestColor(LumoInfo, int32_t, int32_t, int32_t) { return 0; }
LUMO_API int32_t _LumoExtGetNearestColor(LumoInfo, int32_t, int32_t, int32_t, int32_t, int32_t) { return 0; }
LUMO_API int32_t _LumoDecreaseColorDepth(LumoInfo, LumoBits, int32_t, RGBQUAD*, int32_t, int32_t) { return 0; }
