// Contour smoothing: the blend, its dialog and the command.
#include "windows/contour_smoothing.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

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

// True when one of the 8 bytes from p on equals the byte repeated in b8.
inline bool HoldsByte(const uint8_t* p, uint64_t b8) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    v ^= b8;
    return ((v - 0x0101010101010101ull) & ~v & 0x8080808080808080ull) != 0;
}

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
    auto is_line = [&](int32_t x, int32_t y) {
        return x >= 0 && y >= 0 && x < w && y < h && SurfaceRow(source, y)[x] == b;
    };
    const uint64_t b8 = uint64_t(b) * 0x0101010101010101ull;
    HeldLookup lookup(d->colour_task);
    for (int32_t y = area.top; line_is_index && y <= area.bottom; ++y) {
        const uint8_t* row = SurfaceRow(source, y);
        const uint8_t* above = y > 0 ? SurfaceRow(source, y - 1) : nullptr;
        const uint8_t* below = y + 1 < h ? SurfaceRow(source, y + 1) : nullptr;
        const uint8_t* mask_row = mask ? SurfaceRow(mask, y) : nullptr;
        uint8_t* target = SurfaceRow(layer->image, y);
        for (int32_t x = area.left; x <= area.right; ++x) {
            // Eight pixels none of which touches the line colour stay as they are.
            if (above && below && x >= 1 && x + 9 <= w && x + 7 <= area.right && !HoldsByte(row + x - 1, b8) &&
                !HoldsByte(row + x + 1, b8) && !HoldsByte(above + x, b8) && !HoldsByte(below + x, b8)) {
                x += 7;
                continue;
            }
            if (row[x] == b || (mask_row && mask_row[x] == 0)) continue;
            const bool left = x > 0 && row[x - 1] == b, right = x + 1 < w && row[x + 1] == b;
            const bool up = above && above[x] == b, down = below && below[x] == b;
            const int k = left + right + up + down;
            if (k == 0 || (k == 1 && size == 1)) continue;
            int weight = 1;
            if (k == 1) {
                weight = 0;
                for (int32_t dist = 2; dist <= size && !weight; ++dist) {
                    const bool found = left || right ? is_line(x, y - dist) || is_line(x, y + dist)
                                                     : is_line(x - dist, y) || is_line(x + dist, y);
                    if (found) weight = dist;
                }
                if (!weight) continue;
            }
            const RGBQUAD& self = colours[row[x]];
            int red = self.rgbRed * weight, green = self.rgbGreen * weight, blue = self.rgbBlue * weight;
            int count = weight;
            auto add = [&](uint8_t index) {
                const RGBQUAD& c = colours[index];
                red += c.rgbRed;
                green += c.rgbGreen;
                blue += c.rgbBlue;
                ++count;
            };
            if (x > 0) add(row[x - 1]);
            if (x + 1 < w) add(row[x + 1]);
            if (above) add(above[x]);
            if (below) add(below[x]);
            target[x] = lookup(red / count, green / count, blue / count, x, y);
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
