// Engine-wide state: the tone-pattern tables, the static colours, and the common clip rule.
#include "engine_internal.h"

namespace lumo {

const uint16_t kBasePatterns[17] = {0x0000, 0x0001, 0x0401, 0x0405, 0x0505, 0x0525, 0x8525, 0x85A5, 0xA5A5,
                                    0xA5A7, 0xADA7, 0xADAF, 0xAFAF, 0xAFBF, 0xEFBF, 0xEFFF, 0xFFFF};

std::atomic<uint16_t> g_patterns[17] = {0x0000, 0x0001, 0x0401, 0x0405, 0x0505, 0x0525, 0x8525, 0x85A5, 0xA5A5,
                                        0xA5A7, 0xADA7, 0xADAF, 0xAFAF, 0xAFBF, 0xEFBF, 0xEFFF, 0xFFFF};

const BYTE kStaticColours[20][3] = {
    {0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
    {128, 0, 128},   {0, 128, 128},   {192, 192, 192}, {192, 220, 192}, {166, 202, 240},
    {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0},
    {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255},
};

bool clip_rect(const BITMAPINFOHEADER* info, int32_t& x, int32_t& y, int32_t& width, int32_t& height,
               int32_t* skipped_columns, int32_t* skipped_rows) {
    // 64-bit sums: a rectangle near the int32 limits must not wrap.
    const int64_t W = info->biWidth, H = info->biHeight;
    int64_t rows = height, columns = width, top = y, left = x;
    int64_t skip_rows = 0, skip_columns = 0;
    if (top + rows > H) rows = H - top;
    if (top < 0) {
        skip_rows = -top;
        rows += top;
        top = 0;
    }
    if (left + columns > W) columns = W - left;
    if (left < 0) {
        skip_columns = -left;
        columns += left;
        left = 0;
    }
    if (rows < 1 || columns < 1) return false;
    x = static_cast<int32_t>(left);
    y = static_cast<int32_t>(top);
    width = static_cast<int32_t>(columns);
    height = static_cast<int32_t>(rows);
    if (skipped_columns) *skipped_columns = static_cast<int32_t>(skip_columns);
    if (skipped_rows) *skipped_rows = static_cast<int32_t>(skip_rows);
    return true;
}

}  // namespace lumo
