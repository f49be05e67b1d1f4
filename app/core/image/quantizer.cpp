/*
 * Turns 24- and 32-bit pixels into the indices of an 8-bit DibImage through a map from 65,536
 * colour cells to table entries. With `build`, the cells are counted, put in one root node and
 * split by planes eight levels deep; each leaf's weighted mean becomes a table entry. Without it,
 * the map comes from the nearest entries of the present table. The rows are then sent through the
 * map, with diffusion, ordered or no dithering. A node's statistics must be computed before it is
 * split or made into a colour, since both steps read its weight and sums.
 */
#include "core/image/quantizer.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "core/image/dib_image.h"
#include "core/image/palette.h"
#include "qlrules/dib_rows.h"
#include "qlrules/image_limits.h"

namespace {

// Shared by all images and read again at each conversion, so a new query counts from the next
// call.
QuantDitherMethodQuery dither_method_query = nullptr;

uint32_t SourceStride(int bits, int width) { return static_cast<uint32_t>(qlrules::RowStride(bits, width)); }

// Row `top_index` counted from the top of a source that may be stored either way up.
const uint8_t* SourceRowFromTop(const BITMAPINFOHEADER* header, const uint8_t* rows, int top_index) {
    // The signed height is passed on because its sign tells whether the rows run bottom-up or
    // top-down.
    const uint32_t stride = SourceStride(header->biBitCount, header->biWidth);
    return rows + qlrules::RowOffset(header->biHeight, top_index, stride);
}

bool SourceShapeOk(const BITMAPINFOHEADER* header, const uint8_t* rows) {
    if (!header || !rows) return false;
    if (header->biBitCount != 24 && header->biBitCount != 32) return false;
    // Widened before negation, because the negative of -2147483648 does not fit in 32 bits.
    const int64_t height = header->biHeight < 0 ? -int64_t(header->biHeight) : header->biHeight;
    return qlrules::ImageSideOk(header->biWidth) && qlrules::ImageSideOk(height);
}

inline int Clamp255(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }

}  // namespace

void SetQuantDitherMethodQuery(QuantDitherMethodQuery query) { dither_method_query = query; }

// Repeats the high bits in the low ones so that the range reaches 255: a 5-bit 31 gives 255, not
// 248, and 16 gives 132. The top bits stay those of the cell, which QuantBuildPalette relies on
// when it turns an entry's colour back into its cell.
void QuantCellColour(uint32_t cell, uint8_t* red, uint8_t* green, uint8_t* blue) {
    const uint32_t r5 = (cell >> 11) & 31, g6 = (cell >> 5) & 63, b5 = cell & 31;
    *red = uint8_t((r5 << 3) | (r5 >> 2));
    *green = uint8_t((g6 << 2) | (g6 >> 4));
    *blue = uint8_t((b5 << 3) | (b5 >> 2));
}

// Returns a root whose list holds one entry for each cell, in cell order, or null for a refused
// source or lack of memory. The caller computes the root's statistics before splitting it and
// releases it with QuantFreeTree.
QuantNode* QuantBuildTree(const BITMAPINFOHEADER* header, const uint8_t* rows, bool keyed) {
    if (!SourceShapeOk(header, rows)) return nullptr;
    // The key is the fourth byte, which only a 32-bit pixel has.
    if (keyed && header->biBitCount != 32) return nullptr;
    uint32_t* counts = static_cast<uint32_t*>(std::calloc(65536, sizeof(uint32_t)));
    if (!counts) return nullptr;
    const int width = header->biWidth;
    const int height = header->biHeight < 0 ? -header->biHeight : header->biHeight;
    const int step = header->biBitCount / 8;
    for (int i = 0; i < height; ++i) {
        const uint8_t* p = SourceRowFromTop(header, rows, i);
        for (int j = 0; j < width; ++j, p += step)
            if (!keyed || p[3] != 0) counts[QuantCellOf(p[2], p[1], p[0])]++;
    }
    QuantNode* root = new (std::nothrow) QuantNode;
    if (!root) {
        std::free(counts);
        return nullptr;
    }
    // Cells with a count of 0 get an entry too: they weigh nothing in the splits but must end in
    // some leaf, or the cell map would have gaps where dithering can land.
    for (uint32_t cell = 0; cell < 65536; ++cell) {
        ColourEntry* e = new (std::nothrow) ColourEntry;
        if (!e) {
            QuantFreeTree(root);
            std::free(counts);
            return nullptr;
        }
        e->count = counts[cell];
        QuantCellColour(cell, &e->red, &e->green, &e->blue);
        ListInsertBefore(&root->entries, e);
    }
    std::free(counts);
    return root;
}

// Weighs a cell by the square root of its pixel count, so large areas do not crowd out small ones:
// 10,000 pixels weigh 100 and 4 pixels weigh 2, a ratio of 50 instead of 2,500. The sums are not
// divided, so a centroid is sum / weight and exists only for a weight above 0.
void QuantNodeComputeStats(QuantNode* node) {
    double weight = 0, sr = 0, sg = 0, sb = 0;
    for (ListNode* p = node->entries.next; p != &node->entries; p = p->next) {
        const ColourEntry* e = static_cast<const ColourEntry*>(p);
        const double w = std::sqrt(double(e->count));
        weight += w;
        sr += w * e->red;
        sg += w * e->green;
        sb += w * e->blue;
    }
    node->weight = weight;
    node->sum_red = sr;
    node->sum_green = sg;
    node->sum_blue = sb;
}

namespace {

// Moves every entry of `from` to the child on its side of the node's plane.
void Distribute(QuantNode* node, ListNode* from) {
    // Ends when the list head points to itself. `from` must not be a child's own list: an entry
    // put back at its tail would keep the loop running forever.
    while (from->next != from) {
        ColourEntry* e = static_cast<ColourEntry*>(from->next);
        ListUnlink(e);
        const double value =
            node->plane_red * e->red + node->plane_green * e->green + node->plane_blue * e->blue + node->plane_offset;
        // A value of exactly 0 goes left, so colours on the plane stay together.
        ListInsertBefore(value >= 0 ? &node->left->entries : &node->right->entries, e);
    }
}

void MoveAll(ListNode* from, ListNode* to) {
    while (from->next != from) {
        ListNode* e = from->next;
        ListUnlink(e);
        ListInsertBefore(to, e);
    }
}

// When both planes leave all the weight on one side although the node holds
// colours that differ (pure red and pure blue lie on one plane across
// (1, 2, 1) and on one across their own centroid), the node is split across
// the component of widest weighted spread, through the centroid. Returns
// false when the weighted colours are all equal.
bool SplitAcrossWidestComponent(QuantNode* node) {
    // Reached only when the left child has weight and the right has none. The division is
    // therefore defined, and the left list alone gives the whole spread.
    const double w = node->weight;
    const double mean[3] = {node->sum_red / w, node->sum_green / w, node->sum_blue / w};
    double spread[3] = {0, 0, 0};
    for (ListNode* n = node->left->entries.next; n != &node->left->entries; n = n->next) {
        const ColourEntry* e = static_cast<const ColourEntry*>(n);
        const double weight = std::sqrt(double(e->count));
        const double c[3] = {double(e->red), double(e->green), double(e->blue)};
        for (int k = 0; k < 3; ++k) spread[k] += weight * (c[k] - mean[k]) * (c[k] - mean[k]);
    }
    int axis = 0;
    for (int k = 1; k < 3; ++k)
        if (spread[k] > spread[axis]) axis = k;
    if (spread[axis] <= 0) return false;
    // The plane value is w * component - sum, which is 0 or more from the mean upwards. With one
    // pure red and one pure blue pixel, w is 2 and the red sum 255; red and blue spread tie, so
    // red is taken. Red gives 2 * 255 - 255 = 255 and goes left, blue gives -255 and goes right.
    node->plane_red = axis == 0 ? w : 0;
    node->plane_green = axis == 1 ? w : 0;
    node->plane_blue = axis == 2 ? w : 0;
    node->plane_offset = -(axis == 0 ? node->sum_red : axis == 1 ? node->sum_green : node->sum_blue);
    MoveAll(&node->left->entries, &node->entries);
    MoveAll(&node->right->entries, &node->entries);
    Distribute(node, &node->entries);
    QuantNodeComputeStats(node->left);
    QuantNodeComputeStats(node->right);
    return true;
}

}  // namespace

// Splits a node with computed statistics into two children, leaving its own list empty and both
// children's statistics ready. Returns 0 only when memory runs out, before the node is changed; 1
// does not promise weight on both sides.
int QuantNodeSplit(QuantNode* node) {
    QuantNode* left = new (std::nothrow) QuantNode;
    QuantNode* right = new (std::nothrow) QuantNode;
    if (!left || !right) {
        delete left;
        delete right;
        return 0;
    }
    node->left = left;
    node->right = right;
    // First plane: through the weighted centroid, across the axis (1, 2, 1).
    node->plane_red = -node->weight;
    node->plane_green = -2 * node->weight;
    node->plane_blue = -node->weight;
    // The value is the weight times the amount by which the centroid's r + 2g + b exceeds the
    // entry's, so darker colours go left. A node without weight has all coefficients 0 and sends
    // every entry left.
    node->plane_offset = node->sum_red + 2 * node->sum_green + node->sum_blue;
    Distribute(node, &node->entries);
    QuantNodeComputeStats(left);
    QuantNodeComputeStats(right);

    // Refinement: across the line joining the two halves' centroids.
    const double a = left->weight, b = right->weight;
    double nr, ng, nb;
    if (a > 0 && b > 0) {
        // Equals the left centroid minus the right one, so the normal points to the left half.
        // When one half has no weight, the branches below use the other's centroid alone as the
        // direction.
        nr = (b * left->sum_red - a * right->sum_red) / (a * b);
        ng = (b * left->sum_green - a * right->sum_green) / (a * b);
        nb = (b * left->sum_blue - a * right->sum_blue) / (a * b);
    } else if (a > 0) {
        nr = left->sum_red / a;
        ng = left->sum_green / a;
        nb = left->sum_blue / a;
    } else if (b > 0) {
        nr = right->sum_red / b;
        ng = right->sum_green / b;
        nb = right->sum_blue / b;
    } else {
        return 1;  // no weight on either side: nothing to refine
    }
    // A zero normal would give 0 for every entry and move them all left, so the first division is
    // kept.
    if (nr == 0 && ng == 0 && nb == 0) return 1;
    node->plane_red = nr * node->weight;
    node->plane_green = ng * node->weight;
    node->plane_blue = nb * node->weight;
    // The plane passes through the centroid of the whole node, not through the midpoint between
    // the two halves.
    node->plane_offset = -(nr * node->sum_red + ng * node->sum_green + nb * node->sum_blue);
    // Both children must be emptied into the node first, as Distribute appends to their lists.
    MoveAll(&left->entries, &node->entries);
    MoveAll(&right->entries, &node->entries);
    Distribute(node, &node->entries);
    QuantNodeComputeStats(left);
    QuantNodeComputeStats(right);
    // Only the right side needs the test: the plane runs through the centroid, so apart from
    // rounding the weight cannot all lie on its strictly negative side. If this split fails too,
    // the right leaf stays without weight and QuantBuildPalette gives its cells another entry.
    if (right->weight <= 0 && left->weight > 0) SplitAcrossWidestComponent(node);
    return 1;
}

// Nodes at depths 0 to 7 are split, even those without weight, which gives 2^8 = 256 leaves, one
// for each index. After a failure the partial tree is left for the caller to free.
int QuantSplitTree(QuantNode* node, int depth) {
    if (depth >= 8) return 1;
    if (!QuantNodeSplit(node)) return 0;
    return QuantSplitTree(node->left, depth + 1) && QuantSplitTree(node->right, depth + 1);
}

// The left-to-right order fixes the table index: the first split gives its highest bit, with left
// as 0 and right as 1, so the path of eight rights is leaf 255.
void QuantCollectLeaves(QuantNode* node, QuantNode** leaves, int* count) {
    if (!node) return;
    if (!node->left && !node->right) {
        if (*count < 256) leaves[(*count)++] = node;
        return;
    }
    QuantCollectLeaves(node->left, leaves, count);
    QuantCollectLeaves(node->right, leaves, count);
}

// Fills the table and the map from leaves with computed statistics. `reserved` is an index to keep
// black, or -1 for none; the leaf at that index is treated as weightless even if it holds picture
// colours, so its cells go to the nearest other entry.
void QuantBuildPalette(QuantNode* root, RGBQUAD* palette, uint8_t* cell_map, int reserved) {
    QuantNode* leaves[256];
    int count = 0;
    QuantCollectLeaves(root, leaves, &count);
    std::memset(palette, 0, 256 * sizeof(RGBQUAD));
    bool weighted[256] = {};
    for (int i = 0; i < count; ++i) {
        const QuantNode* leaf = leaves[i];
        if (leaf->weight > 0 && i != reserved) {
            weighted[i] = true;
            palette[i].rgbRed = uint8_t(Clamp255(int(leaf->sum_red / leaf->weight)));
            palette[i].rgbGreen = uint8_t(Clamp255(int(leaf->sum_green / leaf->weight)));
            palette[i].rgbBlue = uint8_t(Clamp255(int(leaf->sum_blue / leaf->weight)));
        }
    }
    // Cells of a leaf without weight hold no colour of the picture, yet
    // dithering and diffusion look colours up there: they take the nearest
    // entry of a leaf with weight (squared distance, the lower index on
    // ties), never the black of an unused entry. Without memory for the
    // search they keep their own leaf.
    uint32_t* nearest = static_cast<uint32_t*>(std::malloc(65536 * sizeof(uint32_t)));
    // Stays false without memory or without any usable leaf, and then each cell maps to its own
    // leaf.
    bool any_weighted = false;
    if (nearest) {
        for (int c = 0; c < 65536; ++c) nearest[c] = kNoColourYet;
        for (int j = 0; j < count; ++j)
            if (weighted[j]) {
                ColourTableEntryPass(nearest, palette[j].rgbRed, palette[j].rgbGreen, palette[j].rgbBlue, uint8_t(j));
                any_weighted = true;
            }
    }
    for (int i = 0; i < count; ++i) {
        const QuantNode* leaf = leaves[i];
        for (const ListNode* p = leaf->entries.next; p != &leaf->entries; p = p->next) {
            const ColourEntry* e = static_cast<const ColourEntry*>(p);
            const uint32_t cell = QuantCellOf(e->red, e->green, e->blue);
            // The low byte of `nearest` is the index. A cell in a leaf with weight keeps that leaf
            // even where another entry is closer.
            cell_map[cell] = uint8_t(!weighted[i] && any_weighted ? nearest[cell] & 0xFF : uint32_t(i));
        }
    }
    std::free(nearest);
}

void QuantFreeTree(QuantNode* node) {
    if (!node) return;
    QuantFreeTree(node->left);
    QuantFreeTree(node->right);
    ListDeleteAll(&node->entries);
    delete node;
}

// The query runs before the source is checked, so it is asked even for a conversion that then
// returns 0.
int DibImage::QuantizeTo8Bit(const BITMAPINFOHEADER* header, const uint8_t* rows, int build) {
    const int method = dither_method_query ? dither_method_query() : DITHER_ORDERED;
    return QuantizeTo8Bit(header, rows, build, method);
}

int DibImage::QuantizeTo8Bit(const BITMAPINFOHEADER* header, const uint8_t* rows, int build, int method) {
    return Quantize(header, rows, build, method, false);
}

int DibImage::QuantizeKeyedTo8Bit(const BITMAPINFOHEADER* header, const uint8_t* rows) {
    const int method = dither_method_query ? dither_method_query() : DITHER_ORDERED;
    return Quantize(header, rows, 1, method, true);
}

// The common path of the public calls. Each return of 0 comes before the first pixel is written.
int DibImage::Quantize(const BITMAPINFOHEADER* header, const uint8_t* rows, int build, int method, bool keyed) {
    if (!info || !colours || !pixels || Depth() != 8) return 0;
    if (!SourceShapeOk(header, rows)) return 0;
    if (keyed && (header->biBitCount != 32 || !build)) return 0;
    const int width = header->biWidth;
    const int height = header->biHeight < 0 ? -header->biHeight : header->biHeight;
    if (width != Width() || height != Height()) return 0;

    uint8_t* map = static_cast<uint8_t*>(std::calloc(65536, 1));
    if (!map) return 0;
    if (build) {
        QuantNode* root = QuantBuildTree(header, rows, keyed);
        if (!root) {
            std::free(map);
            return 0;
        }
        // QuantNodeSplit computes the statistics of the children it makes, so only the root needs
        // this call.
        QuantNodeComputeStats(root);
        const int ok = QuantSplitTree(root, 0);
        if (ok) QuantBuildPalette(root, colours, map, keyed ? kSeeThroughIndex : -1);
        QuantFreeTree(root);
        if (!ok) {
            std::free(map);
            return 0;
        }
    } else {
        // Nearest entry of the present table for every cell, ties to the lower index.
        uint32_t* best = static_cast<uint32_t*>(std::malloc(65536 * sizeof(uint32_t)));
        if (!best) {
            std::free(map);
            return 0;
        }
        // A squared distance is at most 3 * 255 * 255 = 195,075, or 49,939,200 after the shift by
        // 8. That is below the start value, so the first entry takes every cell.
        for (int i = 0; i < 65536; ++i) best[i] = kNoColourYet;
        for (int j = 0; j < 256; ++j)
            ColourTableEntryPass(best, colours[j].rgbRed, colours[j].rgbGreen, colours[j].rgbBlue, uint8_t(j));
        for (int i = 0; i < 65536; ++i) map[i] = uint8_t(best[i]);
        std::free(best);
    }

    const int step = header->biBitCount / 8;
    const uint32_t stride = Stride();
    int* cur = nullptr;
    int* next = nullptr;
    if (method == DITHER_DIFFUSION) {
        cur = static_cast<int*>(std::malloc(size_t(width) * 3 * sizeof(int)));
        next = static_cast<int*>(std::malloc(size_t(width) * 3 * sizeof(int)));
        if (!cur || !next) {
            std::free(cur);
            std::free(next);
            std::free(map);
            return 0;
        }
        // Only the top row is loaded here; each later row is loaded while the row above it is
        // handled.
        const uint8_t* p = SourceRowFromTop(header, rows, 0);
        for (int j = 0; j < width; ++j, p += step) {
            cur[3 * j] = p[2];
            cur[3 * j + 1] = p[1];
            cur[3 * j + 2] = p[0];
        }
    }
    for (int i = 0; i < height; ++i) {
        const uint8_t* src = SourceRowFromTop(header, rows, i);
        // Rows are counted from the top but stored bottom-up in this image, whichever way the
        // source runs.
        uint8_t* dst = pixels + qlrules::BottomUpRowOffset(height, i, stride);
        if (method == DITHER_DIFFUSION) {
            const bool last_row = i == height - 1;
            // The next row must be loaded before this one is handled, or loading would wipe out
            // the errors added to it.
            if (!last_row) {
                const uint8_t* p = SourceRowFromTop(header, rows, i + 1);
                for (int j = 0; j < width; ++j, p += step) {
                    next[3 * j] = p[2];
                    next[3 * j + 1] = p[1];
                    next[3 * j + 2] = p[0];
                }
            }
            for (int j = 0; j < width; ++j) {
                int* px = cur + 3 * j;
                // A see-through pixel passes no error on.
                const bool hidden = keyed && src[4 * j + 3] == 0;
                const uint8_t index = hidden ? uint8_t(kSeeThroughIndex) : map[QuantCellOf(px[0], px[1], px[2])];
                dst[j] = index;
                const int chosen[3] = {colours[index].rgbRed, colours[index].rgbGreen, colours[index].rgbBlue};
                const bool last_col = j == width - 1;
                for (int c = 0; c < 3; ++c) {
                    const int e = hidden ? 0 : px[c] - chosen[c];
                    // A quarter of the error goes right, a quarter down and an eighth diagonally;
                    // the rest is dropped. An error of 20 passes on 5, 5 and 2. Clamping keeps
                    // each component within 0..255 for the cell lookup.
                    if (!last_col) px[3 + c] = Clamp255(px[3 + c] + (2 * e) / 8);
                    if (!last_row) {
                        next[3 * j + c] = Clamp255(next[3 * j + c] + (2 * e) / 8);
                        if (!last_col) next[3 * j + 3 + c] = Clamp255(next[3 * j + 3 + c] + e / 8);
                    }
                }
            }
            int* t = cur;
            cur = next;
            next = t;
        } else if (method == DITHER_ORDERED) {
            for (int j = 0; j < width; ++j, src += step) {
                const int m = ordered_dither_4x4[(i & 3) * 4 + (j & 3)];
                const int r = Clamp255(src[2] + m);
                // Green has six bits against five for red and blue, so its steps are half as wide
                // and it gets about half the offset: 200 with an offset of 3 gives (3 + 1 + 400)
                // >> 1 = 202.
                const int g = Clamp255((m + (src[1] >> 7) + 2 * src[1]) >> 1);
                const int b = Clamp255(src[0] + m);
                dst[j] = keyed && src[3] == 0 ? uint8_t(kSeeThroughIndex) : map[QuantCellOf(r, g, b)];
            }
        } else {
            // Any method other than the two above ends here and is mapped without dithering.
            for (int j = 0; j < width; ++j, src += step)
                dst[j] = keyed && src[3] == 0 ? uint8_t(kSeeThroughIndex) : map[QuantCellOf(src[2], src[1], src[0])];
        }
    }
    std::free(cur);
    std::free(next);
    std::free(map);
    return 1;
}
