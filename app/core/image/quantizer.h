// Colour quantizer: a 256-colour palette by binary splitting of the colour
// histogram over a 5-6-5 cube, and the pixel pass (none, ordered, diffusion).
#pragma once

#include <cstdint>

#include "core/base/list.h"
#include "qlwin.h"

// One histogram cell.
class ColourEntry : public ListNode {
public:
    ColourEntry() = default;
    ~ColourEntry() override = default;
    uint32_t count = 0;
    uint8_t red = 0, green = 0, blue = 0;
};

// One node of the split tree; a leaf has no children.
struct QuantNode {
    QuantNode* left = nullptr;
    QuantNode* right = nullptr;
    ListNode entries;
    double sum_red = 0, sum_green = 0, sum_blue = 0;
    double weight = 0;
    double plane_red = 0, plane_green = 0, plane_blue = 0, plane_offset = 0;
    uint32_t reserved = 0;
};

// Histogram of a 24- or 32-bit source: a root holding one entry per cell
// (also empty ones), in cell order; null for other depths or no memory.
// `keyed` (32 bits only): pixels whose fourth byte is 0 are not counted.
QuantNode* QuantBuildTree(const BITMAPINFOHEADER* header, const uint8_t* rows, bool keyed = false);
void QuantNodeComputeStats(QuantNode* node);
// Splits the node's entries into two new children; 0 when memory runs out.
int QuantNodeSplit(QuantNode* node);
int QuantSplitTree(QuantNode* node, int depth);
void QuantCollectLeaves(QuantNode* node, QuantNode** leaves, int* count);
// Leaf i gives entry i (black without weight); every cell maps to its
// leaf's entry, or, in a leaf without weight, to the nearest entry of a leaf
// with weight. `reserved` (or -1) is an entry treated as a leaf without
// weight, kept black and never mapped to.
void QuantBuildPalette(QuantNode* root, RGBQUAD* palette, uint8_t* cell_map, int reserved = -1);
void QuantFreeTree(QuantNode* node);

// The 5-6-5 cell of a colour and the colour a cell stands for.
inline uint32_t QuantCellOf(int red, int green, int blue) {
    return (uint32_t(red >> 3) << 11) | (uint32_t(green >> 2) << 5) | uint32_t(blue >> 3);
}
void QuantCellColour(uint32_t cell, uint8_t* red, uint8_t* green, uint8_t* blue);
