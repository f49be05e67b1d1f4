// The region a pixel filter works on, shared by the filter plug-ins (header
// only: each plug-in is a library of its own).
//
// A filter works on the request's rectangle when it has FILTER_HAS_RECT,
// else on the whole image, with rows counted from the top of the region.
// The rectangle is clipped to the image first: a selection dragged partly
// outside the image must not make a filter write outside the rows it got.
#pragma once

#include <cstdint>

#include "quillet_plugin.h"

struct FilterRegion {
    int32_t left, top;              // the region's top-left pixel, in image coordinates (y from the top)
    int32_t width, height;          // 0 x 0 when nothing of the rectangle lies in the image
    int32_t image_width, image_height;
    int64_t stride;                 // bytes per memory row: the width raised to a multiple of 4

    // Byte offset of the region's pixel (x, r), r counted from its top, in
    // any of the request's images (they share size and layout). x and r may
    // name a pixel outside the region; the caller keeps it inside the image.
    int64_t at(int32_t x, int32_t r) const {
        return (static_cast<int64_t>(image_height) - 1 - top - r) * stride + left + x;
    }
    // True when the region's pixel (x, r) lies inside the image.
    bool in_image(int32_t x, int32_t r) const {
        const int64_t ix = static_cast<int64_t>(left) + x, iy = static_cast<int64_t>(top) + r;
        return ix >= 0 && ix < image_width && iy >= 0 && iy < image_height;
    }
    bool empty() const { return width <= 0 || height <= 0; }
};

// False when the request has no usable 8-bit bottom-up target; then the
// filter leaves everything as it is.
inline bool FilterRegionOf(const FilterRequest* request, FilterRegion* region) {
    *region = FilterRegion{};
    if (!request || !request->target_info || !request->target_bits) return false;
    const BITMAPINFOHEADER& h = request->target_info->bmiHeader;
    if (h.biBitCount != 8 || h.biWidth <= 0 || h.biHeight <= 0) return false;
    region->image_width = h.biWidth;
    region->image_height = h.biHeight;
    region->stride = (static_cast<int64_t>(h.biWidth) + 3) & ~int64_t(3);
    int64_t left = 0, top = 0, right = h.biWidth, bottom = h.biHeight;
    if (request->flags & FILTER_HAS_RECT) {
        // 64-bit edges: a rectangle near the int32 limits must not wrap.
        const int64_t x = request->rect_x, y = request->rect_y;
        const int64_t r = x + request->rect_width, b = y + request->rect_height;
        left = x > 0 ? x : 0;
        top = y > 0 ? y : 0;
        right = r < right ? r : right;
        bottom = b < bottom ? b : bottom;
    }
    if (right <= left || bottom <= top) return true;   // nothing left: an empty region
    region->left = static_cast<int32_t>(left);
    region->top = static_cast<int32_t>(top);
    region->width = static_cast<int32_t>(right - left);
    region->height = static_cast<int32_t>(bottom - top);
    return true;
}

// The mask bytes of the request when mask protection applies (mask on, the
// target is not the mask itself), else null.
inline const BYTE* FilterProtectingMask(const FilterRequest* request) {
    if (!(request->flags & FILTER_MASK_ON) || (request->flags & FILTER_TARGET_IS_MASK)) return nullptr;
    return request->mask_bits;
}
