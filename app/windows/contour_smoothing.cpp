// Contour smoothing: the blend, its dialog and the command.
#include "windows/contour_smoothing.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

#include "canvas/select_tool.h"
#include "core/doc/undo.h"
#include "core/render/compositor.h"
#include "core/render/renderer.h"
#include "shell/globals.h"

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

// Pastes a floating selection where it is shown; its rectangle (inclusive)
// becomes the area. False when there is none.
bool CommitFloating(ImageDocument* d, SelectionRect* area) {
    if (!d->floating) return false;
    const int32_t x = d->point_x, y = d->point_y;
    d->point_x = d->prev_x;
    d->point_y = d->prev_y;
    CommitFloatingSelection(d);
    d->point_x = x;
    d->point_y = y;
    *area = d->selection;
    d->flags &= ~DOC_SELECTION;
    return true;
}

}  // namespace

int SmoothContours(ImageDocument* d, const SmoothSettings& settings) {
    LayerRecord* layer = d ? DocumentCurrentLayerReady(d) : nullptr;
    if (!layer) return 0;
    const int32_t w = SurfaceWidth(layer->image), h = SurfaceHeight(layer->image);
    // Row-long scratch: a missing row, a missing mask, the row's marked sides.
    std::vector<uint8_t> none, open, marked;
    try {
        none.resize(size_t(w));
        open.assign(size_t(w), 1);
        marked.assign(size_t(w) + 8, 0);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    SelectionRect area{0, 0, w - 1, h - 1};
    if (CommitFloating(d, &area)) {
        area.left = std::max(area.left, 0);
        area.top = std::max(area.top, 0);
        area.right = std::min(area.right, w - 1);
        area.bottom = std::min(area.bottom, h - 1);
    }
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
    // A step farther than the image is long never exists.
    const int32_t size = std::clamp(settings.size, 1, std::max(w, h));
    HeldLookup lookup(d->colour_task);
    const Quotients divide;
    uint64_t packed[256];
    for (int i = 0; i < 256; ++i) packed[i] = Packed(colours[i]);
    std::fill(none.begin(), none.end(), uint8_t(b ^ 1));
    // From a row to the one below it in the source.
    const int64_t down = h > 1 ? SurfaceRow(source, 1) - SurfaceRow(source, 0) : 0;
    // A floating selection wholly outside the image leaves no column.
    const bool columns = area.left <= area.right;
    for (int32_t y = area.top; line_is_index && columns && y <= area.bottom; ++y) {
        const uint8_t* row = SurfaceRow(source, y);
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
                // The line's next step, across the line neighbour's direction.
                weight = 0;
                if (sides & (kLeft | kRight)) {
                    for (int32_t dist = 2; dist <= size && !weight; ++dist)
                        if ((y - dist >= 0 && row[-dist * down + x] == b) ||
                            (y + dist < h && row[dist * down + x] == b))
                            weight = dist;
                } else {
                    for (int32_t dist = 2; dist <= size && !weight; ++dist)
                        if ((x - dist >= 0 && row[x - dist] == b) || (x + dist < w && row[x + dist] == b))
                            weight = dist;
                }
                if (!weight) return;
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
