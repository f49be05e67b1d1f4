// Nearest-neighbour stretches. Each axis maps destination positions to source
// positions in 16.16 fixed point, held in 64 bits so that sizes of 65536 and
// more neither wrap nor divide by zero; in the 16-bit range the mapping is the
// 32-bit one. Source positions never pass the last column or row of the
// named source rectangle.
#include <algorithm>
#include <cstring>
#include <new>

#include "copy_internal.h"

namespace lumo {

StretchAxis::StretchAxis(int64_t source_start, int64_t source_length, int64_t dest_length, int64_t skipped)
    : last_(source_start + source_length - 1) {
    if (source_length <= dest_length) {
        // Enlarging or equal: position n is floor((skipped + n) x step / 65536).
        enlarging_ = true;
        step_ = (static_cast<uint64_t>(source_length) << 16) / static_cast<uint64_t>(dest_length);
        base_ = source_start;
        position_ = static_cast<uint64_t>(skipped) * step_;
    } else {
        // Reducing: start at (skipped x 65536) / step, then advance ceil(65536 / step)
        // columns on average, exactly as a 16-bit fraction that adds step per
        // source column and moves on when it wraps.
        enlarging_ = false;
        step_ = (static_cast<uint64_t>(dest_length) << 16) / static_cast<uint64_t>(source_length);
        if (step_ == 0) step_ = 1;  // ratios beyond 65536 : 1, outside the 16.16 range
        base_ = source_start + static_cast<int64_t>((static_cast<uint64_t>(skipped) << 16) / step_);
        position_ = 0;  // the fraction
    }
}

int64_t StretchAxis::current() const {
    const int64_t at = enlarging_ ? base_ + static_cast<int64_t>(position_ >> 16) : base_;
    return std::min(at, last_);
}

void StretchAxis::next() {
    if (enlarging_) {
        position_ += step_;
        return;
    }
    // The smallest k >= 1 with fraction + k x step >= 65536.
    uint64_t k = 1;
    const uint64_t after_one = position_ + step_;
    if (after_one < 65536) k += (65536 - after_one + step_ - 1) / step_;
    if (base_ < last_) base_ += static_cast<int64_t>(std::min<uint64_t>(k, static_cast<uint64_t>(last_ - base_)));
    position_ = position_ + k * step_ - 65536;
}

}  // namespace lumo

namespace {

void stretch(LumoInfo dst, LumoBits dst_bits, int32_t x, int32_t y, int32_t width, int32_t height, LumoInfo src,
             LumoBits src_bits, int32_t sx, int32_t sy, int32_t src_width, int32_t src_height, bool keyed,
             uint8_t key) {
    if (src_width < 1 || src_height < 1 || width < 1 || height < 1) return;
    const int32_t given_width = width, given_height = height;
    int32_t skip_columns = 0, skip_rows = 0;
    if (!lumo::clip_rect(dst, x, y, width, height, &skip_columns, &skip_rows)) return;

    // Source column of every drawn column, counted from sx (0 .. src_width - 1).
    uint32_t local[1024];
    uint32_t* columns = local;
    if (width > 1024) {
        columns = new (std::nothrow) uint32_t[static_cast<size_t>(width)];
        if (!columns) return;
    }
    lumo::StretchAxis across(sx, src_width, given_width, skip_columns);
    for (int32_t i = 0; i < width; ++i, across.next()) columns[i] = static_cast<uint32_t>(across.current() - sx);

    const int64_t dst_stride = lumo::stride_of(dst->biWidth), src_stride = lumo::stride_of(src->biWidth);
    BYTE* d = lumo::row_of(dst, dst_bits, y) + x;
    // When the two images do not share memory, a destination row whose source
    // row repeats is a copy of the row above it.
    const uintptr_t dst_low = reinterpret_cast<uintptr_t>(d - (height - 1) * dst_stride);
    const uintptr_t dst_high = reinterpret_cast<uintptr_t>(d + width);
    const uintptr_t src_low = reinterpret_cast<uintptr_t>(src_bits);
    const uintptr_t src_high = src_low + static_cast<uintptr_t>(src_stride * src->biHeight);
    const bool reuse_rows = !keyed && (dst_high <= src_low || src_high <= dst_low);
    lumo::StretchAxis down(sy, src_height, given_height, skip_rows);
    int64_t previous = -1;
    for (int32_t j = 0; j < height; ++j, down.next(), d -= dst_stride) {
        const int64_t row = down.current();
        if (reuse_rows && row == previous) {
            std::memcpy(d, d + dst_stride, static_cast<size_t>(width));
            continue;
        }
        previous = row;
        const BYTE* s = src_bits + qlrules::BottomUpRowOffset(src->biHeight, row, src_stride) + sx;
        if (keyed) {
            for (int32_t i = 0; i < width; ++i) {
                const uint8_t v = s[columns[i]];
                d[i] = lumo::choose(v != key, v, d[i]);
            }
        } else {
            for (int32_t i = 0; i < width; ++i) d[i] = s[columns[i]];
        }
    }
    if (columns != local) delete[] columns;
}

}  // namespace

LUMO_API void _LumoStretchDIBBits(LumoInfo dst, LumoBits dst_bits, int32_t x, int32_t y, int32_t width, int32_t height,
                                  LumoInfo src, LumoBits src_bits, int32_t sx, int32_t sy, int32_t src_width,
                                  int32_t src_height) {
    stretch(dst, dst_bits, x, y, width, height, src, src_bits, sx, sy, src_width, src_height, false, 0);
}

LUMO_API void _LumoStretchTransparentDIBBits(LumoInfo dst, LumoBits dst_bits, int32_t x, int32_t y, int32_t width,
                                             int32_t height, LumoInfo src, LumoBits src_bits, int32_t sx, int32_t sy,
                                             int32_t src_width, int32_t src_height, int32_t key) {
    stretch(dst, dst_bits, x, y, width, height, src, src_bits, sx, sy, src_width, src_height, true,
            static_cast<uint8_t>(key & 0xFF));
}
