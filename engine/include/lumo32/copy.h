// Rectangle copies: plain, keyed, masked, patterned, exchanging, flipped,
// stretched, and 16 x 16 tiles. Only the destination is clipped.
#pragma once
#include "lumo32/base.h"

// The rectangle copies below all begin with these ten parameters and append their extras. Apart
// from the stretching pair, the source has a corner but no size, because it shares width and
// height. Since only the destination is clipped, the caller must keep that area inside the source
// image.
LUMO_API void _LumoCopyDIBBits(LumoInfo dst, LumoBits dst_bits, int32_t x, int32_t y, int32_t width, int32_t height, LumoInfo src, LumoBits src_bits, int32_t sx, int32_t sy);
// The key is an int32_t, but pixels have 8 bits, so keep it within 0 to 255.
LUMO_API void _LumoTransparentDIBBits(LumoInfo dst, LumoBits dst_bits, int32_t x, int32_t y, int32_t width, int32_t height, LumoInfo src, LumoBits src_bits, int32_t sx, int32_t sy, int32_t key);
// This and the next two share the signature of _LumoTransparentDIBBits, so a call can switch
// between them by name alone. C linkage rules out overloads, which is why each variant needs its
// own name.
LUMO_API void _LumoTransparentDIBBits_Normal(LumoInfo dst, LumoBits dst_bits, int32_t x, int32_t y, int32_t width, int32_t height, LumoInfo src, LumoBits src_bits, int32_t sx, int32_t sy, int32_t key);
LUMO_API void _LumoTransparentDIBBits_NormalClip(LumoInfo dst, LumoBits dst_bits, int32_t x, int32_t y, int32_t width, int32_t height, LumoInfo src, LumoBits src_bits, int32_t sx, int32_t sy, int32_t key);
LUMO_API void _LumoTransparentDIBBitsMMXClip(LumoInfo dst, LumoBits dst_bits, int32_t x, int32_t y, int32_t width, int32_t height, LumoInfo src, LumoBits src_bits, int32_t sx, int32_t sy, int32_t key);
// The mask is a bare pointer without header, size or stride, so the call carries nothing to check
// its extent against. Where a key or level is present too, the mask comes after it.
LUMO_API void _LumoMaskCopyDIBBits(LumoInfo dst, LumoBits dst_bits, int32_t x, int32_t y, int32_t width, int32_t height, LumoInfo src, LumoBits src_bits, int32_t sx, int32_t sy, LumoBits mask);
LUMO_API void _LumoMaskTransparentDIBBits(LumoInfo dst, LumoBits dst_bits, int32_t x, int32_t y, int32_t width, int32_t height, LumoInfo src, LumoBits src_bits, int32_t sx, int32_t sy, int32_t key, LumoBits mask);
// The new colour stands before the one to match. Both are int32_t, so swapped arguments compile
// without a warning.
LUMO_API void _LumoExchangeCopyDIBBits(LumoInfo dst, LumoBits dst_bits, int32_t x, int32_t y, int32_t width, int32_t height, LumoInfo src, LumoBits src_bits, int32_t sx, int32_t sy, int32_t new_colour, int32_t match_colour);
LUMO_API void _LumoMaskExchangeCopyDIBBits(LumoInfo dst, LumoBits dst_bits, int32_t x, int32_t y, int32_t width, int32_t height, LumoInfo src, LumoBits src_bits, int32_t sx, int32_t sy, int32_t new_colour, int32_t match_colour, LumoBits mask);
LUMO_API void _LumoCopyDIBBitsEx(LumoInfo dst, LumoBits dst_bits, int32_t x, int32_t y, int32_t width, int32_t height, LumoInfo src, LumoBits src_bits, int32_t sx, int32_t sy, int32_t level);
// Takes a pattern exactly where _LumoCopyDIBBitsEx takes a level. The types are equal, so the
// compiler cannot tell a mixed-up call.
LUMO_API void _LumoCopyDIBBitsExAsm(LumoInfo dst, LumoBits dst_bits, int32_t x, int32_t y, int32_t width, int32_t height, LumoInfo src, LumoBits src_bits, int32_t sx, int32_t sy, int32_t pattern);
LUMO_API void _LumoTransparentDIBBitsEx(LumoInfo dst, LumoBits dst_bits, int32_t x, int32_t y, int32_t width, int32_t height, LumoInfo src, LumoBits src_bits, int32_t sx, int32_t sy, int32_t key, int32_t level);
LUMO_API void _LumoTransparentDIBBitsEx_Normal(LumoInfo dst, LumoBits dst_bits, int32_t x, int32_t y, int32_t width, int32_t height, LumoInfo src, LumoBits src_bits, int32_t sx, int32_t sy, int32_t key, int32_t level);
LUMO_API void _LumoTransparentDIBBitsExMMXClip(LumoInfo dst, LumoBits dst_bits, int32_t x, int32_t y, int32_t width, int32_t height, LumoInfo src, LumoBits src_bits, int32_t sx, int32_t sy, int32_t key, int32_t level);
LUMO_API void _LumoTransparentDIBBitsExAsm(LumoInfo dst, LumoBits dst_bits, int32_t x, int32_t y, int32_t width, int32_t height, LumoInfo src, LumoBits src_bits, int32_t sx, int32_t sy, int32_t key, int32_t pattern);
LUMO_API void _LumoMaskTransparentDIBBitsEx(LumoInfo dst, LumoBits dst_bits, int32_t x, int32_t y, int32_t width, int32_t height, LumoInfo src, LumoBits src_bits, int32_t sx, int32_t sy, int32_t key, int32_t level, LumoBits mask);
LUMO_API void _LumoMaskTransparentDIBBitsExAsm(LumoInfo dst, LumoBits dst_bits, int32_t x, int32_t y, int32_t width, int32_t height, LumoInfo src, LumoBits src_bits, int32_t sx, int32_t sy, int32_t key, int32_t pattern, LumoBits mask);
LUMO_API void _LumoTransparentDIBBitsExColor(LumoInfo dst, LumoBits dst_bits, int32_t x, int32_t y, int32_t width, int32_t height, LumoInfo src, LumoBits src_bits, int32_t sx, int32_t sy, int32_t key, int32_t colour, int32_t level);
// The tail is key, pattern, colour, while _LumoTransparentDIBBitsExColor ends in key, colour,
// level. Changing a call from one to the other means reordering the last two arguments, not just
// the name.
LUMO_API void _LumoTransparentDIBBitsExColorAsm(LumoInfo dst, LumoBits dst_bits, int32_t x, int32_t y, int32_t width, int32_t height, LumoInfo src, LumoBits src_bits, int32_t sx, int32_t sy, int32_t key, int32_t pattern, int32_t colour);
// The flip direction is part of the name and not an argument, so code that chooses it at run time
// must branch. Plain copies offer UD and LR; the keyed ones add LRUD.
LUMO_API void _LumoCopyDIBBitsUDInvert(LumoInfo dst, LumoBits dst_bits, int32_t x, int32_t y, int32_t width, int32_t height, LumoInfo src, LumoBits src_bits, int32_t sx, int32_t sy);
LUMO_API void _LumoCopyDIBBitsLRInvert(LumoInfo dst, LumoBits dst_bits, int32_t x, int32_t y, int32_t width, int32_t height, LumoInfo src, LumoBits src_bits, int32_t sx, int32_t sy);
LUMO_API void _LumoTransparentDIBBitsUDInvert(LumoInfo dst, LumoBits dst_bits, int32_t x, int32_t y, int32_t width, int32_t height, LumoInfo src, LumoBits src_bits, int32_t sx, int32_t sy, int32_t key);
LUMO_API void _LumoTransparentDIBBitsLRInvert(LumoInfo dst, LumoBits dst_bits, int32_t x, int32_t y, int32_t width, int32_t height, LumoInfo src, LumoBits src_bits, int32_t sx, int32_t sy, int32_t key);
LUMO_API void _LumoTransparentDIBBitsLRUDInvert(LumoInfo dst, LumoBits dst_bits, int32_t x, int32_t y, int32_t width, int32_t height, LumoInfo src, LumoBits src_bits, int32_t sx, int32_t sy, int32_t key);
// Has the parameters of _LumoCopyDIBBits but returns an int32_t, so the two do not share a
// function pointer type.
LUMO_API int32_t _LumoCopyDIBtoDIB(LumoInfo dst, LumoBits dst_bits, int32_t x, int32_t y, int32_t width, int32_t height, LumoInfo src, LumoBits src_bits, int32_t sx, int32_t sy);
LUMO_API int32_t _LumoSpriteCopyDIBtoDIB(LumoInfo dst, LumoBits dst_bits, int32_t x, int32_t y, int32_t width, int32_t height, LumoInfo src, LumoBits src_bits, int32_t sx, int32_t sy, int32_t key);
// Here the source has its own size, given after its corner; the ratio of the two sizes sets the
// scale. A width of 64 with a src_width of 32 doubles the image horizontally.
LUMO_API void _LumoStretchDIBBits(LumoInfo dst, LumoBits dst_bits, int32_t x, int32_t y, int32_t width, int32_t height, LumoInfo src, LumoBits src_bits, int32_t sx, int32_t sy, int32_t src_width, int32_t src_height);
// The key follows the source size, not the source corner as in the unstretched copies.
LUMO_API void _LumoStretchTransparentDIBBits(LumoInfo dst, LumoBits dst_bits, int32_t x, int32_t y, int32_t width, int32_t height, LumoInfo src, LumoBits src_bits, int32_t sx, int32_t sy, int32_t src_width, int32_t src_height, int32_t key);
// The tile size is fixed, so width and height are missing and the source pair moves up to fifth
// place. The whole tile must lie inside the source: in one 64 pixels wide, the largest valid sx is
// 48.
LUMO_API void _LumoCopy16x16DIBBits(LumoInfo dst, LumoBits dst_bits, int32_t x, int32_t y, LumoInfo src, LumoBits src_bits, int32_t sx, int32_t sy);
LUMO_API void _LumoTransparent16x16DIBBits(LumoInfo dst, LumoBits dst_bits, int32_t x, int32_t y, LumoInfo src, LumoBits src_bits, int32_t sx, int32_t sy, int32_t key);
LUMO_API int32_t _LumoCopy16x16Pattern(LumoInfo dst, LumoBits dst_bits, int32_t x, int32_t y, LumoInfo src, LumoBits src_bits, int32_t sx, int32_t sy);
LUMO_API int32_t _LumoSpriteCopy16x16Pattern(LumoInfo dst, LumoBits dst_bits, int32_t x, int32_t y, LumoInfo src, LumoBits src_bits, int32_t sx, int32_t sy, int32_t key);
// Returns nothing, so a caller that wants to restore an earlier setting has to remember it itself.
LUMO_API void _LumoUseMMX(int32_t flag);
