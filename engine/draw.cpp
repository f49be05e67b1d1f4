// Not built yet: every function fails cleanly.
#include "lumo32.h"

LUMO_API void _LumoOffsetPattern(int32_t, int32_t) { }
LUMO_API int32_t _LumoGetPixel(LumoInfo, LumoBits, int32_t, int32_t) { return 0; }
LUMO_API int32_t _LumoPutPixel(LumoInfo, LumoBits, int32_t, int32_t, int32_t) { return 0; }
LUMO_API int32_t _LumoPutPixelEx(LumoInfo, LumoBits, int32_t, int32_t, int32_t, int32_t, int32_t) { return 0; }
LUMO_API void _LumoFillDIB(LumoInfo, LumoBits, int32_t) { }
LUMO_API void _LumoFillRect(LumoInfo, LumoBits, int32_t, int32_t, int32_t, int32_t, int32_t) { }
LUMO_API void _LumoFillRectEx(LumoInfo, LumoBits, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) { }
LUMO_API void _LumoFillRectExAsm(LumoInfo, LumoBits, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) { }
LUMO_API void _LumoMaskFillRect(LumoInfo, LumoBits, int32_t, int32_t, int32_t, int32_t, int32_t, LumoBits) { }
LUMO_API void _LumoMaskFillRectEx(LumoInfo, LumoBits, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, LumoBits) { }
LUMO_API void _LumoMaskFillRectExAsm(LumoInfo, LumoBits, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, LumoBits) { }
LUMO_API int32_t _LumoDrawRectangle(LumoInfo, LumoBits, int32_t, int32_t, int32_t, int32_t, int32_t) { return 0; }
LUMO_API int32_t _LumoDrawRectangleEx(LumoInfo, LumoBits, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) { return 0; }
LUMO_API int32_t _LumoGetClippingCode(LumoInfo, int32_t, int32_t) { return 0; }
LUMO_API int32_t _LumoGetCrossPoint(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) { return 0; }
LUMO_API int32_t _LumoClipLine(LumoInfo, int32_t*, int32_t*, int32_t*, int32_t*) { return 0; }
LUMO_API int32_t _LumoDrawLine(LumoInfo, LumoBits, int32_t, int32_t, int32_t, int32_t, int32_t) { return 0; }
LUMO_API int32_t _LumoDrawLineEx(LumoInfo, LumoBits, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) { return 0; }
