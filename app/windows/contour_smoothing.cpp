// Contour smoothing: the blend, its dialog and the command.
#include "windows/contour_smoothing.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstring>
#include <new>
#include <thread>
#include <vector>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "canvas/select_tool.h"
#include "core/doc/undo.h"
#include "core/render/compositor.h"
#include "core/render/renderer.h"
#include "qlrules/image_limits.h"
#include "state/globals.h"

SmoothSettings smooth_settings;

namespace {

// Holds the document's nearest-colour table for a whole pass: waits while
// a rebuild fills it, then keeps the builder from publishing until done, so
// each pixel's lookup needs no lock of its own.
class HeldLookup {
public:
    explicit HeldLookup(ColourTableTask& task) : task_(task) {
        if (!task_.table.index_table) task_.Restart();
        thread_ = task_.thread;
        if (!thread_) return;
        for (;;) {
            thread_->Lock();
            if (task_.busy.load() == 0) break;
            thread_->Unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    ~HeldLookup() {
        if (thread_) thread_->Unlock();
    }
    HeldLookup(const HeldLookup&) = delete;
    HeldLookup& operator=(const HeldLookup&) = delete;
    uint8_t operator()(int r, int g, int b, int x, int y) const { return task_.table.LookupDithered(r, g, b, x, y); }

private:
    ColourTableTask& task_;
    WorkerThread* thread_ = nullptr;
};

// Rows of the source and mask seen around one row: a missing row above or
// below reads as `none` (no pixel of the line colour), a missing mask as
// `open` (every pixel writable).
struct RowView {
    const uint8_t* row;
    const uint8_t* above;
    const uint8_t* below;
    const uint8_t* mask;
};

// The sides of a pixel on which the line colour lies, and how many they are
// for each set of them (a table: the baseline processor counts bits by a call).
constexpr uint8_t kLeft = 1, kRight = 2, kUp = 4, kDown = 8;
constexpr uint8_t kSideCount[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};

// sides[x] := the sides of pixel x of the row on which the line colour `b`
// lies, or 0 when the pixel is of that colour or protected, for x in
// first..last (inclusive). Columns 0 and width - 1 have no left or right
// pixel. Branch-free over the inner columns, so the compiler makes it vector
// code.
void MarkSides(uint8_t* sides, const RowView& v, int32_t first, int32_t last, int32_t width, uint8_t b) {
    auto mark = [&](int32_t x, bool left, bool right) {
        const int s = left * kLeft | right * kRight | (v.above[x] == b) * kUp | (v.below[x] == b) * kDown;
        sides[x] = uint8_t(v.row[x] != b && v.mask[x] != 0 ? s : 0);
    };
    int32_t x = first;
    if (x == 0 && x <= last) {
        mark(0, false, width > 1 && v.row[1] == b);
        ++x;
    }
    const int32_t inner_end = std::min(last, width - 2);
    for (; x <= inner_end; ++x) {
        const uint8_t s = uint8_t((v.row[x - 1] == b) * kLeft | (v.row[x + 1] == b) * kRight | (v.above[x] == b) * kUp |
                                  (v.below[x] == b) * kDown);
        const uint8_t keep = uint8_t(-uint8_t((v.row[x] != b) & (v.mask[x] != 0)));
        sides[x] = s & keep;
    }
    if (x <= last) mark(x, x > 0 && v.row[x - 1] == b, false);
}

// A colour table's red, green and blue in 21-bit fields of one word, so that
// a blend adds whole colours: weights up to kPackedWeight keep every sum of
// five colours inside its field.
constexpr int kPackedWeight = 8000;
inline uint64_t Packed(const RGBQUAD& c) {
    return uint64_t(c.rgbRed) | uint64_t(c.rgbGreen) << 21 | uint64_t(c.rgbBlue) << 42;
}

// floor(n / count) by a multiply for the counts a blend can have with small
// sizes: exact while n * count < 2^40, and n is at most 255 x count.
class Quotients {
public:
    static constexpr int kCounts = 68;
    Quotients() {
        for (int c = 1; c <= kCounts; ++c) factor_[c] = (uint64_t(1) << 40) / uint64_t(c) + 1;
    }
    int operator()(int n, int count) const {
        return count <= kCounts ? int((uint64_t(n) * factor_[count]) >> 40) : n / count;
    }

private:
    uint64_t factor_[kCounts + 1] = {};
};

#if defined(__SSE2__)
// Bit k set where p[k] is `b`, for k in 0..15.
inline unsigned Matches16(const uint8_t* p, uint8_t b) {
    const __m128i sixteen = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    return unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(sixteen, _mm_set1_epi8(static_cast<char>(b)))));
}
#endif

// Calls f(i) for each i in [0, n) where row[i] is `b`, from the left:
// sixteen columns a compare, so that a row with few line pixels costs little.
template <typename F>
void ForEachLinePixel(const uint8_t* row, int32_t n, uint8_t b, F f) {
    int32_t i = 0;
#if defined(__SSE2__)
    for (; i + 16 <= n; i += 16)
        for (unsigned hits = Matches16(row + i, b); hits; hits &= hits - 1) f(i + std::countr_zero(hits));
#endif
    for (; i < n; ++i)
        if (row[i] == b) f(i);
}

// A row or column farther than any size from any row or column.
constexpr int32_t kFar = 1 << 20;

// The first column from `from` on, before `end`, where `row` holds `b`,
// else kFar.
int32_t FindLine(const uint8_t* row, int32_t from, int32_t end, uint8_t b) {
#if defined(__SSE2__)
    for (; from + 16 <= end; from += 16)
        if (const unsigned hits = Matches16(row + from, b)) return from + std::countr_zero(hits);
#endif
    for (; from < end; ++from)
        if (row[from] == b) return from;
    return kFar;
}

// The last column before `end`, from `from` on, where `row` holds `b`, else
// -kFar.
int32_t FindLineBack(const uint8_t* row, int32_t from, int32_t end, uint8_t b) {
#if defined(__SSE2__)
    for (; end - 16 >= from; end -= 16)
        if (const unsigned hits = Matches16(row + end - 16, b)) return end - 1 - (std::countl_zero(hits) - 16);
#endif
    for (; end > from; --end)
        if (row[end - 1] == b) return end - 1;
    return -kFar;
}

// The distance from a pixel to the line's next step: the nearest pixel of
// the line colour along its column (for a line on its left or right) or
// along its row (for a line above or below), when it lies within `size`.
// Found at once, where a step by step search would walk up to `size`
// pixels each way from every pixel:
// - along columns, from a map of the line pixels in the rows the search can
//   reach: a word per column and band of 64 rows, one bit a pixel, made in
//   one pass the first time a column is asked about; with, per column, the
//   last line row above the current band and the next one below each band;
// - along a row, asked from left to right, from the last line column left
//   of the pixel and the next one right of it, which only move forward.
// No pixel is read more than a few times, whatever the size.
class StepDistances {
public:
    static constexpr int32_t kNone = INT32_MAX;  // no step within the size

    // Room for the search around `area` (not empty) of an image `height`
    // rows high; false without memory.
    bool Reserve(const SelectionRect& area, int32_t height, int32_t size) {
        columns_ = area.right - area.left + 1;
        first_ = area.left;
        reach_top_ = std::max(0, area.top - size);
        reach_end_ = std::min(height, area.bottom + size + 1);
        bands_ = (reach_end_ - reach_top_ + kBandRows - 1) / kBandRows;
        try {
            lines_.resize(size_t(bands_) * size_t(columns_));
            below_.resize(size_t(bands_) * size_t(columns_));
            above_.resize(size_t(columns_));
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }

    // Starts on the source whose row 0 is `top`, `down` the step from a
    // row to the next.
    void Start(const uint8_t* top, int64_t down, int32_t width, uint8_t b, int32_t size) {
        top_ = top;
        down_ = down;
        width_ = width;
        b_ = b;
        size_ = size;
        mapped_ = false;
    }
    // Row `y` becomes the current row; rows are taken from the top.
    void Row(int32_t y) {
        y_ = y;
        row_ = top_ + y * down_;
        row_started_ = false;
    }

    // The nearest line pixel up or down column x from the current row.
    int32_t AlongColumn(int32_t x) {
        if (!mapped_) Map();
        const int32_t band = (y_ - reach_top_) / kBandRows, bit = (y_ - reach_top_) % kBandRows;
        while (band_ < band) PassBand();
        const size_t i = size_t(band) * size_t(columns_) + size_t(x - first_);
        const uint64_t lines = lines_[i];
        // Within the band, else the nearest line row outside it.
        const uint64_t after = bit == kBandRows - 1 ? 0 : lines >> (bit + 1);
        const int32_t down = after ? std::countr_zero(after) + 1 : int32_t(below_[i]) - y_;
        const uint64_t before = lines & ((uint64_t(1) << bit) - 1);
        const int32_t up = before ? bit - (63 - std::countl_zero(before)) : y_ - above_[size_t(x - first_)];
        const int32_t near = std::min(up, down);
        return near <= size_ ? near : kNone;
    }
    // The nearest line pixel left or right of column x in the current row;
    // asked for columns from left to right.
    int32_t AlongRow(int32_t x) {
        if (!row_started_) {
            // Line pixels farther left than the size never count.
            last_line_ = -kFar;
            next_line_ = FindLine(row_, std::max(0, x - size_), width_, b_);
            row_started_ = true;
        }
        if (next_line_ < x) {
            last_line_ = FindLineBack(row_, next_line_, x, b_);
            next_line_ = FindLine(row_, x, width_, b_);
        }
        const int32_t near = std::min(x - last_line_, next_line_ - x);
        return near <= size_ ? near : kNone;
    }

private:
    static constexpr int32_t kBandRows = 64;
    // No line row below: rows fit in 16 bits, and this lies farther than any size.
    static constexpr uint16_t kNoRow = 0xFFFF;
    static_assert(kNoRow - (qlrules::kMaxImageSide - 1) > qlrules::kMaxImageSide);

    // The map of line pixels in the rows within reach, then from the bottom
    // band up the next line row below each band.
    void Map() {
        const size_t n = size_t(columns_);
        std::fill(lines_.begin(), lines_.end(), 0);
        for (int32_t r = reach_top_; r < reach_end_; ++r) {
            uint64_t* band = lines_.data() + size_t((r - reach_top_) / kBandRows) * n;
            const uint64_t bit = uint64_t(1) << ((r - reach_top_) % kBandRows);
            ForEachLinePixel(top_ + r * down_ + first_, columns_, b_, [&](int32_t i) { band[i] |= bit; });
        }
        std::fill_n(below_.begin() + ptrdiff_t(bands_ - 1) * columns_, n, kNoRow);
        for (int32_t band = bands_ - 2; band >= 0; --band) {
            const uint64_t* next_lines = lines_.data() + size_t(band + 1) * n;
            const uint16_t* next_below = below_.data() + size_t(band + 1) * n;
            uint16_t* below = below_.data() + size_t(band) * n;
            const int32_t next_top = reach_top_ + (band + 1) * kBandRows;
            for (size_t i = 0; i < n; ++i)
                below[i] = next_lines[i] ? uint16_t(next_top + std::countr_zero(next_lines[i])) : next_below[i];
        }
        std::fill(above_.begin(), above_.end(), -kFar);
        band_ = 0;
        mapped_ = true;
    }
    // The current band's line pixels become the last line rows above the next.
    void PassBand() {
        const uint64_t* lines = lines_.data() + size_t(band_) * size_t(columns_);
        const int32_t bottom = reach_top_ + band_ * kBandRows + 63;
        for (int32_t i = 0; i < columns_; ++i)
            if (lines[i]) above_[size_t(i)] = bottom - std::countl_zero(lines[i]);
        ++band_;
    }

    const uint8_t* top_ = nullptr;
    int64_t down_ = 0;
    int32_t width_ = 0;
    uint8_t b_ = 0;
    int32_t size_ = 1;
    int32_t first_ = 0, columns_ = 0;
    int32_t reach_top_ = 0, reach_end_ = 0, bands_ = 0;  // the rows the search can reach, in bands
    std::vector<uint64_t> lines_;  // per band and column: bit j set where row reach_top_ + 64 x band + j is of the line
    std::vector<uint16_t> below_;  // per band and column: the next line row below the band
    std::vector<int32_t> above_;   // per column: the last line row above the band of the current row
    bool mapped_ = false;
    int32_t band_ = 0;  // the band above_ stands for
    int32_t y_ = 0;
    const uint8_t* row_ = nullptr;
    // The current row's line columns around the pixel asked about last.
    bool row_started_ = false;
    int32_t last_line_ = -kFar, next_line_ = kFar;
};

// Pastes the floating selection where it is shown, its rectangle unchanged.
void CommitFloating(ImageDocument* d) {
    const int32_t x = d->point_x, y = d->point_y;
    d->point_x = d->prev_x;
    d->point_y = d->prev_y;
    CommitFloatingSelection(d);
    d->point_x = x;
    d->point_y = y;
    d->flags &= ~DOC_SELECTION;
}

}  // namespace

int SmoothContours(ImageDocument* d, const SmoothSettings& settings) {
    LayerRecord* layer = d ? DocumentCurrentLayerReady(d) : nullptr;
    if (!layer) return 0;
    const int32_t w = SurfaceWidth(layer->image), h = SurfaceHeight(layer->image);
    // A floating selection's rectangle (inclusive), in the image, is the
    // area, else the whole layer. One wholly outside leaves it empty.
    SelectionRect area{0, 0, w - 1, h - 1};
    if (d->floating)
        area = SelectionRect{std::max(d->selection.left, 0), std::max(d->selection.top, 0),
                             std::min(d->selection.right, w - 1), std::min(d->selection.bottom, h - 1)};
    const bool empty = area.left > area.right || area.top > area.bottom;
    // A step farther than the image is long never exists.
    const int32_t size = std::clamp(settings.size, 1, std::max(w, h));
    // Row-long scratch: a missing row, a missing mask, the row's marked
    // sides; the step search's tables.
    std::vector<uint8_t> none, open, marked;
    StepDistances steps;
    try {
        none.resize(size_t(w));
        open.assign(size_t(w), 1);
        marked.assign(size_t(w) + 8, 0);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    if (size > 1 && !empty && !steps.Reserve(area, h, size)) return 0;
    if (d->floating) CommitFloating(d);
    // The undo copy, taken after the paste, is also the blend's source, so
    // results never feed later pixels.
    LayerSnapshot(layer);
    const DibSurface* source = settings.all_layers ? d->composite : layer->backup;
    if (!SurfaceSameSize(source, layer->image)) return 0;
    const DibSurface* mask =
        (d->flags & DOC_MASK_ON) && SurfaceSameSize(layer->mask, layer->image) ? layer->mask : nullptr;
    const RGBQUAD* colours = SurfaceColours(layer->image);
    const uint8_t b = static_cast<uint8_t>(settings.line);
    const bool line_is_index = settings.line >= 0 && settings.line <= 255;
    HeldLookup lookup(d->colour_task);
    const Quotients divide;
    uint64_t packed[256];
    for (int i = 0; i < 256; ++i) packed[i] = Packed(colours[i]);
    std::fill(none.begin(), none.end(), uint8_t(b ^ 1));
    // From a row to the one below it in the source.
    const int64_t down = h > 1 ? SurfaceRow(source, 1) - SurfaceRow(source, 0) : 0;
    const bool search = line_is_index && !empty && size > 1;
    if (search) steps.Start(SurfaceRow(source, 0), down, w, b, size);
    for (int32_t y = area.top; line_is_index && !empty && y <= area.bottom; ++y) {
        const uint8_t* row = SurfaceRow(source, y);
        if (search) steps.Row(y);
        const RowView v{row, y > 0 ? row - down : none.data(), y + 1 < h ? row + down : none.data(),
                        mask ? SurfaceRow(mask, y) : open.data()};
        uint8_t* target = SurfaceRow(layer->image, y);
        MarkSides(marked.data(), v, area.left, area.right, w, b);
        // The last step may read past the area: nothing is marked there.
        std::memset(marked.data() + area.right + 1, 0, 8);
        // Neighbours above and below lie inside the image on the whole row.
        const int vertical = (y > 0) + (y + 1 < h);
        // A marked pixel: its blend, when the line lies on two sides or its
        // next step is near enough.
        auto smooth_pixel = [&](int32_t x, uint8_t sides) {
            const int k = kSideCount[sides];
            if (k == 1 && size == 1) return;
            int weight = 1;
            if (k == 1) {
                // The line's next step, across the line neighbour's direction;
                // the other neighbours are not of the line, so it lies 2 or
                // more pixels away.
                weight = sides & (kLeft | kRight) ? steps.AlongColumn(x) : steps.AlongRow(x);
                if (weight == StepDistances::kNone) return;
            }
            const int count = weight + vertical + (x > 0) + (x + 1 < w);
            int red, green, blue;
            if (weight <= kPackedWeight) {
                uint64_t sum = packed[row[x]] * uint64_t(weight);
                if (x > 0) sum += packed[row[x - 1]];
                if (x + 1 < w) sum += packed[row[x + 1]];
                if (y > 0) sum += packed[v.above[x]];
                if (y + 1 < h) sum += packed[v.below[x]];
                red = int(sum & 0x1FFFFF);
                green = int(sum >> 21 & 0x1FFFFF);
                blue = int(sum >> 42);
            } else {
                const RGBQUAD& self = colours[row[x]];
                red = self.rgbRed * weight;
                green = self.rgbGreen * weight;
                blue = self.rgbBlue * weight;
                auto add = [&](uint8_t index) {
                    red += colours[index].rgbRed;
                    green += colours[index].rgbGreen;
                    blue += colours[index].rgbBlue;
                };
                if (x > 0) add(row[x - 1]);
                if (x + 1 < w) add(row[x + 1]);
                if (y > 0) add(v.above[x]);
                if (y + 1 < h) add(v.below[x]);
            }
            target[x] = lookup(divide(red, count), divide(green, count), divide(blue, count), x, y);
        };
        // Eight marked bytes a step; only the marked pixels are looked at.
        for (int32_t at = area.left; at <= area.right; at += 8) {
            uint64_t eight;
            std::memcpy(&eight, marked.data() + at, sizeof eight);
            while (eight) {
                const int byte = std::countr_zero(eight) / 8;
                smooth_pixel(at + byte, uint8_t(eight >> (8 * byte)));
                eight &= ~(uint64_t(0xFF) << (8 * byte));
            }
        }
    }
    // The area includes its right column and bottom row.
    const DirtyRect dirty{area.left, area.top, area.right + 1, area.bottom + 1};
    DocumentSetDirtyRect(d, &dirty);
    ComposeDirtyRect(d);
    RenderViewDirtyRect(d);
    return 1;
}

namespace {

constexpr int kSizeEdit = 1070, kLineButton = 1071, kAllLayersBox = 1072;

void DrawLineButton(const DRAWITEMSTRUCT* item, ImageDocument* d) {
    LayerRecord* layer = d ? DocumentCurrentLayerReady(d) : nullptr;
    COLORREF colour = RGB(0, 0, 0);
    if (layer && smooth_settings.line >= 0 && smooth_settings.line <= 255) {
        const RGBQUAD& c = SurfaceColours(layer->image)[smooth_settings.line];
        colour = RGB(c.rgbRed, c.rgbGreen, c.rgbBlue);
    }
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(item->hDC, &item->rcItem, brush);
    DeleteObject(brush);
}

}  // namespace

INT_PTR CALLBACK SmoothContoursDlgProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* d = static_cast<ImageDocument*>(GetPropA(dialog, "QL smooth doc"));
    switch (message) {
    case WM_INITDIALOG:
        SetPropA(dialog, "QL smooth doc", reinterpret_cast<HANDLE>(lparam));
        SetDlgItemInt(dialog, kSizeEdit, static_cast<UINT>(smooth_settings.size), FALSE);
        CheckDlgButton(dialog, kAllLayersBox, smooth_settings.all_layers ? BST_CHECKED : BST_UNCHECKED);
        return TRUE;
    case WM_DRAWITEM:
        if (wparam == kLineButton) DrawLineButton(reinterpret_cast<const DRAWITEMSTRUCT*>(lparam), d);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wparam)) {
        case kSizeEdit:
            if (HIWORD(wparam) == EN_CHANGE) {
                BOOL ok = FALSE;
                const UINT n = GetDlgItemInt(dialog, kSizeEdit, &ok, FALSE);
                smooth_settings.size = ok && n >= 1 ? static_cast<int32_t>(std::min<UINT>(n, 0x7FFFFFFF)) : 1;
            }
            return TRUE;
        case kLineButton:
            if (d) smooth_settings.line = d->primary;
            InvalidateRect(GetDlgItem(dialog, kLineButton), nullptr, TRUE);
            return TRUE;
        case kAllLayersBox:
            smooth_settings.all_layers = IsDlgButtonChecked(dialog, kAllLayersBox) == BST_CHECKED ? 1 : 0;
            return TRUE;
        case IDOK:
        case IDCANCEL:
            RemovePropA(dialog, "QL smooth doc");
            EndDialog(dialog, LOWORD(wparam) == IDOK ? 1 : 0);
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}

int SmoothContoursCommand(ImageDocument* d) {
    LayerRecord* layer = d ? DocumentCurrentLayerReady(d) : nullptr;
    if (!layer) return 0;
    if (DialogBoxParamA(program_instance, "AA_DIALOG", frame_window, SmoothContoursDlgProc,
                        reinterpret_cast<LPARAM>(d)) != 1)
        return 0;
    d->flags |= DOC_MODIFIED;
    return SmoothContours(d, smooth_settings);
}
