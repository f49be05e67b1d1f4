// The stretch, resize and colour-count dialogs and their commands.
#include "windows/size_dialogs.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/doc/layers.h"
#include "core/doc/undo.h"
#include "core/ops/layer_ops.h"
#include "core/render/compositor.h"
#include "lumo32.h"
#include "state/globals.h"
#include "windows/stretch_scale.h"

// Three modal dialogs ask for a size or a colour depth, and the matching command then changes the
// document. Both size dialogs run through SizeDlgProc, which keeps a SizeDialog on the heap from
// WM_INITDIALOG to WM_DESTROY and reports through the caller's SizeDialogParams; the colour dialog
// answers through the globals below. A command goes on when its dialog ends with 1. Stretching
// scales each target layer into one shared floating surface, copies it back into the layer from
// there, and leaves that surface as the floating selection.
int keep_ratio = 1;
int stretch_content = 0;
int decrease_depth = 7;
int decrease_dither = 0;
int decrease_use_clipboard = 0;

namespace {

// The three edit ids must stay consecutive and in this order: SetPosition and OnInit derive the
// up-down ids from them, so the percentage edit 103 pairs with 1101 + (103 - 101) = 1103.
constexpr int kWidthEdit = 101, kHeightEdit = 102, kPercentEdit = 103, kRatioBox = 104, kContentBox = 105;
constexpr int kStartStatic = 300, kFirstUpDown = 1101;
constexpr int32_t kMaxSide = kSurfaceMaxSide;

// One size dialog's state, kept in a window property for its life.
struct SizeDialog {
    // Belongs to the command waiting in DialogBoxParamA, so it outlives the dialog; it is written
    // by OnOk alone.
    SizeDialogParams* params;
    // At least 1 each, because the proportion sums divide by them.
    int32_t start_width, start_height;
    // True while the code itself writes the edits. Each write sends EN_CHANGE back to the dialog,
    // and without this flag the fields would go on recomputing each other.
    bool busy;
};
constexpr const char* kStateProp = "QL size dialog";

// Null until OnInit has set the property and again once WM_DESTROY has removed it; Windows sends
// messages in both periods.
SizeDialog* StateOf(HWND dialog) { return static_cast<SizeDialog*>(GetPropA(dialog, kStateProp)); }

// Takes 64 bits so that a product of a typed number and a side reaches the clamp whole; 0 comes
// out as 1.
int32_t Clamp(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, 1, kMaxSide)); }

// The number in an edit; 0 when it holds none.
int64_t Number(HWND dialog, int id) {
    BOOL ok = FALSE;
    const UINT n = GetDlgItemInt(dialog, id, &ok, FALSE);
    return ok ? n : 0;
}

// Moves the up-down, which rewrites its edit through UDS_SETBUDDYINT. That raises EN_CHANGE, so
// callers set `busy` first.
void SetPosition(HWND dialog, int edit, int64_t value) {
    SendMessageA(GetDlgItem(dialog, kFirstUpDown + (edit - kWidthEdit)), UDM_SETPOS32, 0, Clamp(value));
}

void OnInit(HWND dialog, SizeDialogParams* params, bool resize) {
    // Starts busy: creating the up-downs below fills the edits, and the resulting EN_CHANGE
    // messages must not count as typing.
    auto* s = new SizeDialog{params, std::max(params->width, 1), std::max(params->height, 1), true};
    SetPropA(dialog, kStateProp, s);
    // In the order of the edit ids; the percentage starts at 100 and shares the 1 to kMaxSide
    // range of the sides.
    const int32_t positions[3] = {s->start_width, s->start_height, 100};
    for (int i = 0; i < 3; ++i)
        CreateUpDownControl(
            WS_CHILD | WS_VISIBLE | WS_BORDER | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS | UDS_NOTHOUSANDS, 0,
            0, 0, 0, dialog, kFirstUpDown + i, program_instance, GetDlgItem(dialog, kWidthEdit + i), kMaxSide, 1,
            Clamp(positions[i]));
    CheckDlgButton(dialog, kRatioBox, keep_ratio ? BST_CHECKED : BST_UNCHECKED);
    // The percentage scales both sides alike, so it is open to typing just while the proportions
    // are kept.
    EnableWindow(GetDlgItem(dialog, kPercentEdit), keep_ratio ? TRUE : FALSE);
    if (resize) CheckDlgButton(dialog, kContentBox, stretch_content ? BST_CHECKED : BST_UNCHECKED);
    char text[64];
    std::snprintf(text, sizeof text, "L:%d x H:%d", s->start_width, s->start_height);
    SetDlgItemTextA(dialog, kStartStatic, text);
    s->busy = false;
}

// A side typed with the proportions kept: the other side and the
// percentage follow.
void OnSideChanged(HWND dialog, SizeDialog* s, int edit) {
    if (s->busy || !keep_ratio) return;
    // From 640 x 480, typing a width of 320 gives a height of 320 * 480 / 640 = 240 and 320 * 100
    // / 640 = 50 percent. Divisions round down, and an emptied field counts as 0, which
    // SetPosition turns into 1. The field being typed in is not rewritten.
    const int64_t a = Number(dialog, edit);
    const bool width = edit == kWidthEdit;
    const int64_t own = width ? s->start_width : s->start_height, other = width ? s->start_height : s->start_width;
    s->busy = true;
    SetPosition(dialog, width ? kHeightEdit : kWidthEdit, a * other / own);
    SetPosition(dialog, kPercentEdit, a * 100 / own);
    s->busy = false;
}

// Both sides come from the starting size, not from the present fields, so rounding does not build
// up: 150 percent of 640 x 480 is 960 x 720.
void OnPercentChanged(HWND dialog, SizeDialog* s) {
    if (s->busy) return;
    int64_t p = Number(dialog, kPercentEdit);
    if (p == 0) p = 1;
    s->busy = true;
    SetPosition(dialog, kWidthEdit, p * s->start_width / 100);
    SetPosition(dialog, kHeightEdit, p * s->start_height / 100);
    s->busy = false;
}

void OnOk(HWND dialog, SizeDialog* s) {
    // Read from the edits rather than the up-downs, so a typed number beyond the range is seen and
    // refused instead of being clamped.
    const int64_t w = Number(dialog, kWidthEdit), h = Number(dialog, kHeightEdit);
    if (w < 1 || h < 1 || w > kMaxSide || h > kMaxSide) return;  // the dialog stays open
    s->params->width = static_cast<int32_t>(w);
    s->params->height = static_cast<int32_t>(h);
    EndDialog(dialog, 1);
}

INT_PTR SizeDlgProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam, bool resize) {
    SizeDialog* s = StateOf(dialog);
    switch (message) {
    case WM_INITDIALOG: OnInit(dialog, reinterpret_cast<SizeDialogParams*>(lparam), resize); return TRUE;
    // RemovePropA hands back the pointer and detaches it in one step, so a later message finds no
    // state; deleting null is harmless if OnInit never ran.
    case WM_DESTROY: delete static_cast<SizeDialog*>(RemovePropA(dialog, kStateProp)); return FALSE;
    case WM_COMMAND:
        if (!s) return FALSE;
        switch (LOWORD(wparam)) {
        case kWidthEdit:
        case kHeightEdit:
            if (HIWORD(wparam) == EN_CHANGE) OnSideChanged(dialog, s, LOWORD(wparam));
            return TRUE;
        case kPercentEdit:
            if (HIWORD(wparam) == EN_CHANGE) OnPercentChanged(dialog, s);
            return TRUE;
        case kRatioBox:
            // Stored at once, so the choice stays even if the dialog is cancelled. The sides are
            // not recomputed until the next edit.
            keep_ratio = IsDlgButtonChecked(dialog, kRatioBox) == BST_CHECKED ? 1 : 0;
            EnableWindow(GetDlgItem(dialog, kPercentEdit), keep_ratio ? TRUE : FALSE);
            return TRUE;
        case kContentBox:
            if (resize) stretch_content = IsDlgButtonChecked(dialog, kContentBox) == BST_CHECKED ? 1 : 0;
            return TRUE;
        case IDOK: OnOk(dialog, s); return TRUE;
        case IDCANCEL: EndDialog(dialog, 0); return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}

// Radio ids do not follow the depths (102 stands for depth 4, or 16 colours), hence a table
// instead of arithmetic.
constexpr struct {
    int id, depth;
} kDepthRadios[7] = {{110, 7}, {111, 6}, {112, 5}, {102, 4}, {114, 3}, {115, 2}, {116, 1}};
constexpr int kDitherBox = 103, kClipboardBox = 105;

// Calls `f` for the current layer, or with DOC_ALL_LAYERS for each layer whose image has the
// current one's size. Layers of another size are passed over, as the rectangle was cut to fit this
// size.
template <typename F>
void ForTargetLayers(ImageDocument* d, LayerRecord* current, F f) {
    if (!(d->flags & DOC_ALL_LAYERS)) {
        f(current);
        return;
    }
    // The list is a ring whose head node ends the walk and is not visited itself.
    for (LayerNode* node = d->layers->next; node != d->layers; node = node->next)
        if (node->layer && SurfaceSameSize(node->layer->image, current->image)) f(node->layer);
}

// Scales the source rectangle of `from` into all of `to`; the engine's own
// stretch, slower, when the maps cannot be made.
void Scale(DibSurface* to, const DibSurface* from, const SelectionRect& r) {
    // Rectangle edges are inclusive, hence the + 1: left 10 and right 19 make 10 columns.
    if (ScaleSurfaceRect(to, from, r.left, r.top, r.right - r.left + 1, r.bottom - r.top + 1)) return;
    _LumoStretchDIBBits(to->header, to->bits, 0, 0, SurfaceWidth(to), SurfaceHeight(to), from->header, from->bits,
                        r.left, r.top, r.right - r.left + 1, r.bottom - r.top + 1);
}

}  // namespace

INT_PTR CALLBACK StretchDlgProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    return SizeDlgProc(dialog, message, wparam, lparam, false);
}

INT_PTR CALLBACK ResizeDlgProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    return SizeDlgProc(dialog, message, wparam, lparam, true);
}

INT_PTR CALLBACK DecreaseDlgProc(HWND dialog, UINT message, WPARAM wparam, LPARAM) {
    switch (message) {
    // Each opening starts at id 110, depth 7, whatever was chosen last time.
    case WM_INITDIALOG: CheckRadioButton(dialog, 102, 116, 110); return TRUE;
    case WM_COMMAND:
        if (LOWORD(wparam) == IDOK) {
            decrease_dither = IsDlgButtonChecked(dialog, kDitherBox) == BST_CHECKED ? 1 : 0;
            decrease_use_clipboard = IsDlgButtonChecked(dialog, kClipboardBox) == BST_CHECKED ? 1 : 0;
            // Stands if no radio button turns out to be checked.
            decrease_depth = 1;
            for (const auto& r : kDepthRadios)
                if (IsDlgButtonChecked(dialog, r.id) == BST_CHECKED) decrease_depth = r.depth;
            EndDialog(dialog, 1);
            return TRUE;
        }
        if (LOWORD(wparam) == IDCANCEL) {
            EndDialog(dialog, 0);
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}

bool StretchSource(const ImageDocument* d, SelectionRect* source) {
    const int32_t w = DocumentWidth(d), h = DocumentHeight(d);
    // Edges are inclusive, so a selection from -5 to 20 on an image 100 wide becomes 0 to 20,
    // which is 21 columns. `source` is left untouched when nothing remains.
    SelectionRect r{0, 0, w - 1, h - 1};
    if (d->flags & DOC_SELECTION) {
        r.left = std::max(d->selection.left, 0);
        r.top = std::max(d->selection.top, 0);
        r.right = std::min(d->selection.right, w - 1);
        r.bottom = std::min(d->selection.bottom, h - 1);
    }
    if (r.left > r.right || r.top > r.bottom) return false;
    *source = r;
    return true;
}

// `r` must lie inside the image, as StretchSource ensures. The new surface F is made before the
// document is touched, so a refusal or lack of memory changes nothing; after that there is no
// failing return.
int StretchImageTo(ImageDocument* d, const SelectionRect& r, int32_t width, int32_t height) {
    LayerRecord* current = DocumentCurrentLayerReady(d);
    if (!current || width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) return 0;
    // Every scale writes all of F, so its memory is not zero-filled first;
    // it is cleared at the end only when nothing was scaled into it.
    DibSurface* f = SurfaceNewSizedUnfilled(width, height);
    if (!f) return 0;
    bool f_written = false;
    // The scaled pixels are indices, so F needs the current layer's colour table to show the same
    // colours.
    std::memcpy(SurfaceColours(f), SurfaceColours(current->image), kSurfaceTableBytes);
    SurfaceSyncPalette(f);
    d->flags |= DOC_MODIFIED;
    DocumentSetFloating(d, f);
    // One copy serves the whole command, so the flag changes near the end do not alter the choices
    // made here.
    const uint32_t flags = d->flags;
    const bool mask_branch = flags & (DOC_MASK_VIEW | DOC_MASK_MERGE);
    // Mask view without merge changes the mask alone; with merge, both the mask and the image are
    // scaled.
    const bool mask_only = (flags & DOC_MASK_VIEW) && !(flags & DOC_MASK_MERGE);
    const int32_t x0 = r.left, y0 = r.top;
    ForTargetLayers(d, current, [&](LayerRecord* layer) {
        // A mask of another size than its image counts as no mask, since the masked copies walk
        // both together.
        DibSurface* mask = SurfaceSameSize(layer->mask, layer->image) ? layer->mask : nullptr;
        const bool keyed = flags & DOC_TRANSPARENCY;
        const bool gated =
            (flags & DOC_MASK_ON) && !(flags & DOC_MASK_MERGE) && !(layer->flags & LAYER_OWN_MASK) && mask;
        // A plain copy from the top-left corner at least as large as the
        // image rewrites every pixel: the undo copy is taken by exchanging
        // image and backup, and the scale reads the backup.
        const bool rewrites_all = !mask_only && !keyed && !gated && x0 == 0 && y0 == 0 &&
                                  width >= SurfaceWidth(layer->image) && height >= SurfaceHeight(layer->image);
        const bool exchanged = rewrites_all && LayerSnapshotForOverwrite(layer);
        if (!exchanged) LayerSnapshot(layer);
        // Fetched after the snapshot, because the exchange trades the image for the backup.
        DibSurface* image = layer->image;
        const DibSurface* source = exchanged ? layer->backup : image;
        // The mask passes through F before the image does: F is shared, and scaling the image
        // overwrites it.
        if (mask_branch && mask) {
            Scale(f, mask, r);
            f_written = true;
            // The mask region: 255 where the scaled mask is 255, 0 elsewhere.
            _LumoExchangeCopyDIBBits(mask->header, mask->bits, x0, y0, width, height, f->header, f->bits, 0, 0, 255,
                                     255);
            _LumoTransparentDIBBitsExColor(mask->header, mask->bits, x0, y0, width, height, f->header, f->bits, 0, 0,
                                           255, 0, 16);
        }
        if (mask_only) return;
        f_written = true;
        // The plain copy back over the whole image is made row by row by the scaler.
        if (exchanged && ScaleSurfaceRect(f, source, r.left, r.top, r.right - r.left + 1, r.bottom - r.top + 1,
                                          ScaleRoutine::kBest, image))
            return;
        Scale(f, source, r);
        const int32_t key = layer->transparent & 0xFF;
        if (gated) {
            if (keyed)
                _LumoMaskTransparentDIBBits(image->header, image->bits, x0, y0, width, height, f->header, f->bits, 0, 0,
                                            key, mask->bits);
            else
                _LumoMaskCopyDIBBits(image->header, image->bits, x0, y0, width, height, f->header, f->bits, 0, 0,
                                     mask->bits);
        } else if (keyed) {
            _LumoTransparentDIBBits(image->header, image->bits, x0, y0, width, height, f->header, f->bits, 0, 0, key);
        } else {
            _LumoCopyDIBBits(image->header, image->bits, x0, y0, width, height, f->header, f->bits, 0, 0);
        }
    });
    // The floating selection shows the picture as it was before the command:
    // the composite, or the current layer's undo copy, which is what the
    // loop's one layer scaled into it last.
    if (flags & (DOC_ALL_LAYERS | DOC_MASK_VIEW)) {
        if (SurfaceSameSize(d->composite, current->image)) {
            Scale(f, d->composite, r);
            f_written = true;
        }
    }
    // Reached unwritten when, for instance, a mask-only view has no usable mask and the composite
    // does not fit; F's memory would otherwise show whatever it held.
    if (!f_written) std::memset(f->bits, 0, size_t(SurfaceStride(width)) * size_t(height));
    // Inclusive again: x0 = 10 and a width of 50 end at 59. An enlargement may reach past the
    // image's edge.
    const SelectionRect selection{x0, y0, x0 + width - 1, y0 + height - 1};
    DocumentSetSelection(d, &selection);
    d->flags |= DOC_SELECTION | DOC_FLOAT_PASTED;
    DocumentSetDirtyRect(d, nullptr);
    ComposeDirtyRect(d);
    return 1;
}

int StretchImage(ImageDocument* d) {
    SelectionRect source;
    if (!d || !DocumentCurrentLayerReady(d) || !StretchSource(d, &source)) return 0;
    SizeDialogParams params{source.right - source.left + 1, source.bottom - source.top + 1};
    // OnOk alone ends with 1; Cancel gives 0 and a dialog that cannot be opened gives -1, so both
    // stop here.
    if (DialogBoxParamA(program_instance, "STRETCH_DIALOG", frame_window, StretchDlgProc,
                        reinterpret_cast<LPARAM>(&params)) != 1)
        return 0;
    return StretchImageTo(d, source, params.width, params.height);
}

int ResizeCanvas(ImageDocument* d) {
    LayerRecord* bottom = d ? DocumentBottomLayer(d) : nullptr;
    if (!bottom || !SurfaceReady(bottom->image)) return 0;
    // The canvas size is taken from the bottom layer, not the current one.
    SizeDialogParams params{SurfaceWidth(bottom->image), SurfaceHeight(bottom->image)};
    if (DialogBoxParamA(program_instance, "RESIZE_DIALOG", frame_window, ResizeDlgProc,
                        reinterpret_cast<LPARAM>(&params)) != 1)
        return 0;
    return DocumentResize(d, params.width, params.height, stretch_content);
}

int DecreaseColorsTo(ImageDocument* d, int depth, const RGBQUAD* palette, int dither) {
    if (!d || !DocumentCurrentLayerReady(d)) return 0;
    // A local copy, so the caller's read-only palette is not handed to the engine.
    RGBQUAD table[256];
    if (palette) std::memcpy(table, palette, sizeof table);
    d->flags |= DOC_MODIFIED;
    for (LayerNode* node = d->layers->next; node != d->layers; node = node->next) {
        LayerRecord* layer = node->layer;
        if (!layer || !SurfaceReady(layer->image)) continue;
        LayerSnapshot(layer);
        // Depths outside 1 to 7 are pulled into range, so 8 reduces to 2^7 = 128 colours.
        _LumoDecreaseColorDepth(layer->image->header, layer->image->bits, std::clamp(depth, 1, 7),
                                palette ? table : nullptr, dither, 0);
        LayerSyncPalette(layer);
    }
    DocumentPaletteChanged(d, 0);
    return 1;
}

int DecreaseColors(ImageDocument* d) {
    if (!d || !DocumentCurrentLayerReady(d)) return 0;
    if (DialogBoxParamA(program_instance, "DECREASE_DIALOG", frame_window, DecreaseDlgProc, 0) != 1) return 0;
    // With nothing usable on the clipboard the palette stays null, and each layer is reduced on
    // its own table.
    BITMAPINFOHEADER* clip = decrease_use_clipboard ? _LumoPasteDIB(frame_window) : nullptr;
    // The engine block: the 40-byte header, then its 256 colours.
    const RGBQUAD* palette = clip ? reinterpret_cast<const RGBQUAD*>(clip + 1) : nullptr;
    const int done = DecreaseColorsTo(d, decrease_depth, palette, decrease_dither);
    // The palette points into this block, so it is released after the reduction.
    if (clip) _LumoDestroyDIB(clip);
    return done;
}
