// Not built yet: every function fails cleanly.
#include "lumo32.h"

LUMO_API void _LumoCopyDIBBits(LumoInfo, LumoBits, int32_t, int32_t, int32_t, int32_t, LumoInfo, LumoBits, int32_t, int32_t) { }
LUMO_API void _LumoTransparentDIBBits(LumoInfo, LumoBits, int32_t, int32_t, int32_t, int32_t, LumoInfo, LumoBits, int32_t, int32_t, int32_t) { }
LUMO_API void _LumoTransparentDIBBits_Normal(LumoInfo, LumoBits, int32_t, int32_t, int32_t, int32_t, LumoInfo, LumoBits, int32_t, int32_t, int32_t) { }
LUMO_API void _LumoTransparentDIBBits_NormalClip(LumoInfo, LumoBits, int32_t, int32_t, int32_t, int32_t, LumoInfo, LumoBits, int32_t, int32_t, int32_t) { }
LUMO_API void _LumoTransparentDIBBitsMMXClip(LumoInfo, LumoBits, int32_t, int32_t, int32_t, int32_t, LumoInfo, LumoBits, int32_t, int32_t, int32_t) { }
LUMO_API void _LumoMaskCopyDIBBits(LumoInfo, LumoBits, int32_t, int32_t, int32_t, int32_t, LumoInfo, LumoBits, int32_t, int32_t, LumoBits) { }
LUMO_API void _LumoMaskTransparentDIBBits(LumoInfo, LumoBits, int32_t, int32_t, int32_t, int32_t, LumoInfo, LumoBits, int32_t, int32_t, int32_t, LumoBits) { }
LUMO_API void _LumoExchangeCopyDIBBits(LumoInfo, LumoBits, int32_t, int32_t, int32_t, int32_t, LumoInfo, LumoBits, int32_t, int32_t, int32_t, int32_t) { }
LUMO_API void _LumoMaskExchangeCopyDIBBits(LumoInfo, LumoBits, int32_t, int32_t, int32_t, int32_t, LumoInfo, LumoBits, int32_t, int32_t, int32_t, int32_t, LumoBits) { }
LUMO_API void _LumoCopyDIBBitsEx(LumoInfo, LumoBits, int32_t, int32_t, int32_t, int32_t, LumoInfo, LumoBits, int32_t, int32_t, int32_t) { }
LUMO_API void _LumoCopyDIBBitsExAsm(LumoInfo, LumoBits, int32_t, int32_t, int32_t, int32_t, LumoInfo, LumoBits, int32_t, int32_t, int32_t) { }
LUMO_API void _LumoTransparentDIBBitsEx(LumoInfo, LumoBits, int32_t, int32_t, int32_t, int32_t, LumoInfo, LumoBits, int32_t, int32_t, int32_t, int32_t) { }
LUMO_API void _LumoTransparentDIBBitsEx_Normal(LumoInfo, LumoBits, int32_t, int32_t, int32_t, int32_t, LumoInfo, LumoBits, int32_t, int32_t, int32_t, int32_t) { }
LUMO_API void _LumoTransparentDIBBitsExMMXClip(LumoInfo, LumoBits, int32_t, int32_t, int32_t, int32_t, LumoInfo, LumoBits, int32_t, int32_t, int32_t, int32_t) { }
LUMO_API void _LumoTransparentDIBBitsExAsm(LumoInfo, LumoBits, int32_t, int32_t, int32_t, int32_t, LumoInfo, LumoBits, int32_t, int32_t, int32_t, int32_t) { }
LUMO_API void _LumoMaskTransparentDIBBitsEx(LumoInfo, LumoBits, int32_t, int32_t, int32_t, int32_t, LumoInfo, LumoBits, int32_t, int32_t, int32_t, int32_t, LumoBits) { }
LUMO_API void _LumoMaskTransparentDIBBitsExAsm(LumoInfo, LumoBits, int32_t, int32_t, int32_t, int32_t, LumoInfo, LumoBits, int32_t, int32_t, int32_t, int32_t, LumoBits) { }
LUMO_API void _LumoTransparentDIBBitsExColor(LumoInfo, LumoBits, int32_t, int32_t, int32_t, int32_t, LumoInfo, LumoBits, int32_t, int32_t, int32_t, int32_t, int32_t) { }
LUMO_API void _LumoTransparentDIBBitsExColorAsm(LumoInfo, LumoBits, int32_t, int32_t, int32_t, int32_t, LumoInfo, LumoBits, int32_t, int32_t, int32_t, int32_t, int32_t) { }
LUMO_API void _LumoCopyDIBBitsUDInvert(LumoInfo, LumoBits, int32_t, int32_t, int32_t, int32_t, LumoInfo, LumoBits, int32_t, int32_t) { }
LUMO_API void _LumoCopyDIBBitsLRInvert(LumoInfo, LumoBits, int32_t, int32_t, int32_t, int32_t, LumoInfo, LumoBits, int32_t, int32_t) { }
LUMO_API void _LumoTransparentDIBBitsUDInvert(LumoInfo, LumoBits, int32_t, int32_t, int32_t, int32_t, LumoInfo, LumoBits, int32_t, int32_t, int32_t) { }
LUMO_API void _LumoTransparentDIBBitsLRInvert(LumoInfo, LumoBits, int32_t, int32_t, int32_t, int32_t, LumoInfo, LumoBits, int32_t, int32_t, int32_t) { }
LUMO_API void _LumoTransparentDIBBitsLRUDInvert(LumoInfo, LumoBits, int32_t, int32_t, int32_t, int32_t, LumoInfo, LumoBits, int32_t, int32_t, int32_t) { }
LUMO_API int32_t _LumoCopyDIBtoDIB(LumoInfo, LumoBits, int32_t, int32_t, int32_t, int32_t, LumoInfo, LumoBits, int32_t, int32_t) { return 0; }
LUMO_API int32_t _LumoSpriteCopyDIBtoDIB(LumoInfo, LumoBits, int32_t, int32_t, int32_t, int32_t, LumoInfo, LumoBits, int32_t, int32_t, int32_t) { return 0; }
LUMO_API void _LumoStretchDIBBits(LumoInfo, LumoBits, int32_t, int32_t, int32_t, int32_t, LumoInfo, LumoBits, int32_t, int32_t, int32_t, int32_t) { }
LUMO_API void _LumoStretchTransparentDIBBits(LumoInfo, LumoBits, int32_t, int32_t, int32_t, int32_t, LumoInfo, LumoBits, int32_t, int32_t, int32_t, int32_t, int32_t) { }
LUMO_API void _LumoCopy16x16DIBBits(LumoInfo, LumoBits, int32_t, int32_t, LumoInfo, LumoBits, int32_t, int32_t) { }
LUMO_API void _LumoTransparent16x16DIBBits(LumoInfo, LumoBits, int32_t, int32_t, LumoInfo, LumoBits, int32_t, int32_t, int32_t) { }
LUMO_API int32_t _LumoCopy16x16Pattern(LumoInfo, LumoBits, int32_t, int32_t, LumoInfo, LumoBits, int32_t, int32_t) { return 0; }
LUMO_API int32_t _LumoSpriteCopy16x16Pattern(LumoInfo, LumoBits, int32_t, int32_t, LumoInfo, LumoBits, int32_t, int32_t, int32_t) { return 0; }
LUMO_API void _LumoUseMMX(int32_t) { }
