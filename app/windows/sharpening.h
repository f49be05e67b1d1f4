// "Netteté": thins the shapes of the current layer to lines one pixel wide.
// Every pixel that differs from the layer's background index is foreground;
// removed pixels take the background index, and no other index is written
// except when a one-pixel hole is filled with its left neighbour.
#pragma once

#include <cstdint>
#include <memory>

#include "core/doc/document.h"

// A plain 8-bit plane, rows from the top, no padding.
struct BytePlane {
    int32_t width = 0;
    int32_t height = 0;
    std::unique_ptr<uint8_t[]> pixels;

    // Zeroed pixels (left as they come with `zeroed` false); false (plane
    // left empty) for sides outside 1..32771 (the largest image with its
    // frames) or when memory runs out.
    bool Create(int32_t w, int32_t h, bool zeroed = true);
    uint8_t* Row(int32_t y) { return pixels.get() + int64_t(y) * width; }
    const uint8_t* Row(int32_t y) const { return pixels.get() + int64_t(y) * width; }
};

// Link bits of the outline analysis, stored at both ends of a link.
constexpr uint8_t kLinkDownLeft = 0x01, kLinkDown = 0x02, kLinkDownRight = 0x04, kLinkLeft = 0x08, kLinkRight = 0x10,
                  kLinkUpLeft = 0x20, kLinkUp = 0x40, kLinkUpRight = 0x80;

// The link plane K, (w + 2) x (h + 2) with a one-pixel frame, of the
// background pixels that border the foreground; false when a plane cannot
// be made (`links` is then empty).
bool AnalyseOutline(const BytePlane& work, int background, BytePlane* links);
// Fills holes and cuts stair steps (phase 1), thins by passes of boundary
// removal until stable or `pass_limit` passes (phase 2), and with a limit
// of 0 cuts the remaining convex corners (phase 3). 0, `work` unchanged,
// when the padded copy cannot be made.
int ThinForeground(BytePlane& work, int background, int pass_limit, const BytePlane& links);
// Thins the current layer; 1 when done, 0 (layer unchanged) without a layer
// or when memory runs out.
int SharpenCommand(ImageDocument* document);
