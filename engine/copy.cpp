// Rectangle copies between 8-bit images. Only the destination is clipped;
// the source rectangle is the caller's to keep inside the source image.
#include "copy_internal.h"

#include <cstring>

namespace lumo {

bool make_frame(BITMAPINFOHEADER* dst, BYTE* dst_bits, int32_t x, int32_t y, int32_t width, int32_t height,
                const BITMAPINFOHEADER* src, const BYTE* src_bits, int32_t sx, int32_t sy, CopyFrame& f) {
    int32_t skip_columns = 0, skip_rows = 0;
    if (!clip_rect(dst, x, y, width, height, &skip_columns, &skip_rows)) return false;
    f.x = x;
    f.y = y;
    f.width = width;
    f.height = height;
    f.dst_stride = stride_of(dst->biWidth);
    f.src_stride = stride_of(src->biWidth);
    f.dst = row_of(dst, dst_bits, y) + x;
    f.src = row_of(src, const_cast<BYTE*>(src_bits), sy + skip_rows) + (static_cast<int64_t>(sx) + skip_columns);
    f.skip_columns = skip_columns;
    f.skip_rows = skip_rows;
    return true;
}

}  // namespace lumo

using lumo::CopyFrame;

LUMO_API void _LumoCopyDIBBits(LumoInfo dst, LumoBits dst_bits, int32_t x, int32_t y, int32_t width, int32_t height,
                               LumoInfo src, LumoBits src_bits, int32_t sx, int32_t sy) {
    CopyFrame f;
    if (!lumo::make_frame(dst, dst_bits, x, y, width, height, src, src_bits, sx, sy, f)) return;
    BYTE* d = f.dst;
    const BYTE* s = f.src;
    // memmove: a copy inside one image may overlap itself.
    for (int32_t j = 0; j < f.height; ++j, d -= f.dst_stride, s -= f.src_stride)
        std::memmove(d, s, static_cast<size_t>(f.width));
}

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
