// The layer windows over one model: list order (top layer first), moves
// that keep the bottom layer undeletable, show/hide, merge down and the
// field edits, each marking the document modified. The manager keeps one
// thumbnail per layer and redraws only the part a dirty rectangle names.
#include "windows/layer_windows.h"

#include <cstdio>
#include <cstring>
#include <map>

#include "core/render/compositor.h"
#include "core/doc/layers.h"
#include "core/render/renderer.h"
#include "core/ui/active_document.h"
#include "core/ops/layer_ops.h"
#include "lumo32/copy.h"
#include "resources/layer_resources.h"
#include "state/frame_links.h"
#include "state/globals.h"
#include "state/settings.h"
#include "qlrules/window_place.h"

// ---------------------------------------------------------------- model ----

int CurrentLayerLine(const ImageDocument* d) {
    // Gives -1 when there is no document, no list or no current node. LayerMoveUp relies on this,
    // so its own null test on the document is the `line <= 0` check.
    if (!d || !d->layers || !d->current) return -1;
    int line = 0;
    // `d->layers` is the ring's head node and stands for no layer. Following `prev` from it visits
    // the top layer first, and `next` the bottom layer first. With three layers and the bottom one
    // current, the result is 2.
    for (LayerNode* node = d->layers->prev; node && node != d->layers; node = node->prev, ++line)
        if (node == d->current) return line;
    return -1;
}

namespace {

// Exchanges the layers held by two neighbouring nodes; the current layer
// stays the same layer.
void swap_nodes(ImageDocument* d, LayerNode* a, LayerNode* b) {
    // The nodes keep their places in the ring and only their layer pointers change hands, so a
    // LayerNode pointer held across a move refers to a different layer afterwards.
    std::swap(a->layer, b->layer);
    // The layer that was current now sits in the other node, so `current` has to follow it there.
    d->current = d->current == a ? b : a;
}

}  // namespace

// Moves the current layer one place towards the top by trading layers with the next node. Returns
// 0 and changes nothing when it is already the top line or there is no current layer.
int LayerMoveUp(ImageDocument* d) {
    const int line = CurrentLayerLine(d);
    if (line <= 0) return 0;
    LayerNode* node = d->current;
    LayerNode* above = node->next;
    // Read before the swap, while `node` still holds the layer being moved.
    const bool was_bottom = node->prev == d->layers;
    swap_nodes(d, node, above);
    if (was_bottom) {
        // The moved layer leaves the bottom place; the one now there takes it.
        above->layer->flags |= LAYER_DELETABLE;
        // After the swap `node` holds the layer that used to be above. It is now the bottom layer,
        // so it loses LAYER_DELETABLE; exactly one layer changes each way.
        node->layer->flags &= ~LAYER_DELETABLE;
    }
    d->flags |= DOC_MODIFIED;
    return 1;
}

int LayerMoveDown(ImageDocument* d) {
    const int line = CurrentLayerLine(d);
    if (line < 0 || line >= d->layer_count - 1) return 0;
    LayerNode* node = d->current;
    LayerNode* below = node->prev;
    // True when the node below is the bottom one, its `prev` being the head. Only then does the
    // deletable flag have to change hands.
    const bool to_bottom = below->prev == d->layers;
    swap_nodes(d, node, below);
    if (to_bottom) {
        // `below` now holds the moved layer, which has become the bottom one, while `node` holds
        // the former bottom layer, which may be deleted from now on.
        below->layer->flags &= ~LAYER_DELETABLE;
        node->layer->flags |= LAYER_DELETABLE;
    }
    d->flags |= DOC_MODIFIED;
    return 1;
}

// Flips each layer on its own, so a mix of shown and hidden layers stays a mix with the roles
// exchanged. Layers flagged LAYER_ALWAYS are set visible instead of flipped.
void LayerToggleAllVisibility(ImageDocument* d) {
    if (!d || !d->layers) return;
    for (LayerNode* node = d->layers->next; node && node != d->layers; node = node->next) {
        if (!node->layer) continue;
        if (node->layer->flags & LAYER_ALWAYS)
            node->layer->flags |= LAYER_VISIBLE;
        else
            node->layer->flags ^= LAYER_VISIBLE;
    }
    d->flags |= DOC_MODIFIED;
}

// Flips the given layer, which need not be the current one: the manager calls this for whichever
// row's icon was clicked.
void LayerToggleVisibility(ImageDocument* d, LayerRecord* layer) {
    if (!d || !layer) return;
    layer->flags ^= LAYER_VISIBLE;
    d->flags |= DOC_MODIFIED;
}

// Draws the current layer into the one beneath it, then deletes the current layer. Returns 0
// before touching any pixels when the current layer is the bottom one or one of the needed images
// is not ready; otherwise the result is that of the delete.
int LayerMergeDown(ImageDocument* d) {
    if (!d || !d->current || !d->current->layer || d->current->prev == d->layers) return 0;
    LayerRecord* top = d->current->layer;
    LayerRecord* below = d->current->prev->layer;
    LayerRecord* bottom = DocumentBottomLayer(d);
    if (!SurfaceReady(top->image) || !below || !SurfaceReady(below->image) || !bottom) return 0;
    // The size of the area drawn comes from the bottom layer, not from the two layers being
    // merged.
    const int32_t w = SurfaceWidth(bottom->image), h = SurfaceHeight(bottom->image);
    DibSurface* s = top->image;
    DibSurface* t = below->image;
    // The mask counts only when the flag is set and the mask has the image's size, because the
    // masked calls below read its bits alongside the image's.
    const bool masked = (top->flags & LAYER_OWN_MASK) && SurfaceSameSize(top->mask, top->image);
    // The flag decides, not the stored level: a layer without LAYER_OPACITY merges at full
    // strength whatever `opacity` holds.
    if (top->flags & LAYER_OPACITY) {
        if (masked)
            _LumoMaskTransparentDIBBitsEx(t->header, t->bits, 0, 0, w, h, s->header, s->bits, 0, 0, top->transparent,
                                          top->opacity, top->mask->bits);
        else
            _LumoTransparentDIBBitsEx(t->header, t->bits, 0, 0, w, h, s->header, s->bits, 0, 0, top->transparent,
                                      top->opacity);
    } else if (masked) {
        _LumoMaskTransparentDIBBits(t->header, t->bits, 0, 0, w, h, s->header, s->bits, 0, 0, top->transparent,
                                    top->mask->bits);
    } else {
        _LumoTransparentDIBBits(t->header, t->bits, 0, 0, w, h, s->header, s->bits, 0, 0, top->transparent);
    }
    // Both cached thumbnails are dropped before the delete. The lower layer's pixels have changed,
    // and the table is keyed by layer address, so the entry of a deleted layer must not stay
    // behind.
    LayerThumbnailForget(top);
    LayerThumbnailForget(below);
    d->flags |= DOC_MODIFIED;
    return DocumentDeleteLayer(d, 0);
}

// Stores a new name in the current layer, cut to fit its fixed field. Returns 1 only if the stored
// bytes changed, which is what on_field_edit uses to decide whether to tell other windows.
int LayerSetName(ImageDocument* d, const char* name) {
    LayerRecord* layer = DocumentCurrentLayerReady(d);
    if (!layer || !name) return 0;
    // Cut at a character boundary so the field stays valid UTF-8.
    size_t n = std::strlen(name);
    if (n > sizeof layer->name - 1) {
        // `name[n]` is the first byte that would be dropped. If it is a continuation byte
        // (10xxxxxx), the character started earlier, so the loop backs up to its lead byte and
        // drops the whole character.
        n = sizeof layer->name - 1;
        while (n > 0 && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) --n;
    }
    // Zero filled, so the name always ends in a null byte and the comparison of the whole field
    // below does not depend on leftovers after the text.
    char field[sizeof layer->name] = {};
    std::memcpy(field, name, n);
    if (std::memcmp(field, layer->name, sizeof field) == 0) return 0;
    std::memcpy(layer->name, field, sizeof field);
    d->flags |= DOC_MODIFIED;
    return 1;
}

namespace {

// Any nonzero `on` sets the flag; the other flags are kept.
void set_flag(LayerRecord* layer, uint32_t flag, int32_t on) {
    if (on)
        layer->flags |= flag;
    else
        layer->flags &= ~flag;
}

}  // namespace

namespace {

// The fields a dialog edits, to tell an edit from a value the layer holds.
struct EditedFields {
    uint32_t flags;
    int32_t transparent, background, opacity, delay_ms, disposal;
    BoxRect frame;
    // Covers each value LayerSetField can change. A field added there must be added here too, or
    // editing it would be taken for no change and the document would not be marked modified.
    bool operator==(const EditedFields& o) const {
        return flags == o.flags && transparent == o.transparent && background == o.background && opacity == o.opacity &&
               delay_ms == o.delay_ms && disposal == o.disposal && frame.x == o.frame.x && frame.y == o.frame.y &&
               frame.width == o.frame.width && frame.height == o.frame.height;
    }
};

EditedFields edited_fields(const LayerRecord* l) {
    return {l->flags, l->transparent, l->background, l->opacity, l->delay_ms, l->disposal, l->frame_rect};
}

}  // namespace

// Stores one dialog value in the current layer; `field` is the control's id. Returns 1 and marks
// the document modified only if the layer's values differ afterwards. An out-of-range value
// returns 0 and leaves the layer as it was.
int LayerSetField(ImageDocument* d, int field, int32_t v) {
    LayerRecord* layer = DocumentCurrentLayerReady(d);
    if (!layer) return 0;
    // Opacity 16 on a layer drawn without the flag is what it already shows:
    // its stored level stays.
    if (field == kFieldOpacity && v == 16 && !(layer->flags & LAYER_OPACITY)) return 0;
    const EditedFields before = edited_fields(layer);
    // The frame fields edit a copy, so that LayerSetFrameRect receives the whole rectangle with
    // one member replaced.
    BoxRect frame = layer->frame_rect;
    switch (field) {
    case kFieldVisible: set_flag(layer, LAYER_VISIBLE, v); break;
    case kFieldAlways: set_flag(layer, LAYER_ALWAYS, v); break;
    case kFieldOwnMask: set_flag(layer, LAYER_OWN_MASK, v); break;
    case kFieldWaitInput: set_flag(layer, LAYER_WAIT_INPUT, v); break;
    case kFieldFrameTransparent: set_flag(layer, LAYER_FRAME_TRANSPARENT, v); break;
    case kFieldTransparent:
        if (v < 0 || v > 255) return 0;
        layer->transparent = v;
        break;
    case kFieldBackground:
        if (v < 0 || v > 255) return 0;
        layer->background = v;
        break;
    case kFieldOpacity:
        if (v < 0 || v > 16) return 0;
        layer->opacity = v;
        // Levels 0 to 15 turn the opacity flag on and 16, full strength, turns it off. Setting 8
        // stores 8 with the flag; setting 16 afterwards stores 16 and clears it.
        set_flag(layer, LAYER_OPACITY, v != 16);
        break;
    case kFieldDelay:
        if (v < 0) return 0;
        layer->delay_ms = v;
        break;
    case kFieldFrameX: frame.x = v; break;
    case kFieldFrameY: frame.y = v; break;
    case kFieldFrameWidth: frame.width = v; break;
    case kFieldFrameHeight: frame.height = v; break;
    default:
        // The four disposal choices have consecutive ids and the id itself carries the value, so
        // `v` is not used: `kFieldDisposal + 2` stores 2.
        if (field < kFieldDisposal || field > kFieldDisposal + 3) return 0;
        layer->disposal = field - kFieldDisposal;
        break;
    }
    // Has to come before the comparison below, which judges the rectangle the layer really holds
    // after LayerSetFrameRect and not the one asked for.
    if (field >= kFieldFrameX && field <= kFieldFrameHeight) LayerSetFrameRect(layer, &frame);
    // A value the layer already holds is no edit (the dialogs fill their
    // controls with them).
    if (edited_fields(layer) == before) return 0;
    d->flags |= DOC_MODIFIED;
    return 1;
}

// ------------------------------------------------------------ thumbnails ----

namespace {

// Height of a manager row and of every thumbnail. draw_row copies thumbnails without scaling, so
// the two must stay equal.
constexpr int kRowHeight = 80;
constexpr int kIconWidth = 20;

// Holds a plain pointer and has no destructor, so the surface must be deleted by hand before an
// entry is erased. The source size tells LayerThumbnail when the image has been resized.
struct Thumb {
    DibSurface* surface = nullptr;
    int32_t source_width = 0, source_height = 0;
};
// Keyed by layer address. Entries are added by LayerThumbnail and removed by LayerThumbnailForget
// and LayerThumbnailsClear.
std::map<LayerRecord*, Thumb>& thumbs() {
    static std::map<LayerRecord*, Thumb> table;
    return table;
}

// Keeps the image's proportions at a height of 80, within 1 to 320 pixels. A 640 x 480 image gives
// 80 * 640 / 480 = 106; 2000 x 100 would give 1600 and is cut to 320; 10 x 1000 would give 0 and
// is raised to 1.
int32_t thumb_width(int32_t w, int32_t h) {
    const int64_t tw = static_cast<int64_t>(kRowHeight) * w / (h > 0 ? h : 1);
    return tw < 1 ? 1 : tw > 4 * kRowHeight ? 4 * kRowHeight : static_cast<int32_t>(tw);
}

// Nearest-neighbour sampling of the thumbnail rows and columns that the
// image rectangle touches.
void draw_thumb_part(Thumb& t, const DibSurface* image, DirtyRect r) {
    const int32_t tw = SurfaceWidth(t.surface), th = SurfaceHeight(t.surface);
    const int32_t w = t.source_width, h = t.source_height;
    // Start edges round down and end edges round up, so every thumbnail pixel sampled from the
    // rectangle is redrawn. With an image 640 wide and a thumbnail 106 wide, columns 100 to 110
    // give x0 = 10600 / 640 = 16 and x1 = (11660 + 639) / 640 = 19, so columns 16, 17 and 18 are
    // drawn. The products are 64-bit so that large images do not overflow.
    const int32_t x0 = static_cast<int32_t>(static_cast<int64_t>(r.left) * tw / w);
    const int32_t x1 = static_cast<int32_t>((static_cast<int64_t>(r.right) * tw + w - 1) / w);
    const int32_t y0 = static_cast<int32_t>(static_cast<int64_t>(r.top) * th / h);
    const int32_t y1 = static_cast<int32_t>((static_cast<int64_t>(r.bottom) * th + h - 1) / h);
    for (int32_t ty = y0; ty < y1 && ty < th; ++ty) {
        const BYTE* src = SurfaceRow(image, static_cast<int32_t>((static_cast<int64_t>(ty) * h) / th));
        BYTE* dst = SurfaceRow(t.surface, ty);
        // One byte per pixel is copied as a colour index, which is why the thumbnail needs the
        // layer's own colour table.
        for (int32_t tx = x0; tx < x1 && tx < tw; ++tx) dst[tx] = src[(static_cast<int64_t>(tx) * w) / tw];
    }
}

}  // namespace

// Returns the layer's cached thumbnail, brought up to date first. A null `dirty` redraws all of
// it. The surface still belongs to the table, so callers must not delete it or keep it past a
// resize, a LayerThumbnailForget or a LayerThumbnailsClear.
const DibSurface* LayerThumbnail(LayerRecord* layer, const DirtyRect* dirty) {
    if (!layer || !SurfaceReady(layer->image)) return nullptr;
    const int32_t w = SurfaceWidth(layer->image), h = SurfaceHeight(layer->image);
    Thumb& t = thumbs()[layer];
    // A new entry or a changed image size needs a new surface. The dirty rectangle is then
    // ignored, as the new surface has no earlier pixels to build on.
    const bool fresh = !t.surface || t.source_width != w || t.source_height != h;
    if (fresh) {
        SurfaceDelete(t.surface, 1);
        t.surface = SurfaceNewSized(thumb_width(w, h), kRowHeight);
        t.source_width = w;
        t.source_height = h;
        if (!t.surface) {
            // The lookup above has already added the entry, so it is taken out again; an entry in
            // the table thus keeps a real surface. `t` refers into the table and must not be used
            // after this.
            thumbs().erase(layer);
            return nullptr;
        }
    }
    // The colours are copied on every call, before the empty-rectangle return below, so a palette
    // change reaches the thumbnail even when no pixels are redrawn.
    std::memcpy(SurfaceColours(t.surface), SurfaceColours(layer->image), kSurfaceTableBytes);
    SurfaceSyncPalette(t.surface);
    DirtyRect r{0, 0, w, h};
    if (dirty && !fresh) {
        r = *dirty;
        // Clipped to the image because draw_thumb_part uses the edges unchecked to find its first
        // row and column. A rectangle wholly outside ends up empty and leaves the pixels alone.
        if (r.left < 0) r.left = 0;
        if (r.top < 0) r.top = 0;
        if (r.right > w) r.right = w;
        if (r.bottom > h) r.bottom = h;
        if (r.left >= r.right || r.top >= r.bottom) return t.surface;
    }
    draw_thumb_part(t, layer->image, r);
    return t.surface;
}

// To be called when a layer goes away: a later layer allocated at the same address would otherwise
// find the old entry. A layer without a thumbnail is ignored.
void LayerThumbnailForget(LayerRecord* layer) {
    auto it = thumbs().find(layer);
    if (it == thumbs().end()) return;
    SurfaceDelete(it->second.surface, 1);
    thumbs().erase(it);
}

void LayerThumbnailsClear() {
    for (auto& [layer, t] : thumbs()) SurfaceDelete(t.surface, 1);
    thumbs().clear();
}

// ----------------------------------------------------------- list views ----

void FillLayerListBox(HWND list, const ImageDocument* d) {
    // Emptied before the document is tested, so a null document leaves an empty list and not the
    // previous one's names.
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    if (!d || !d->layers) return;
    for (LayerNode* node = d->layers->prev; node && node != d->layers; node = node->prev)
        SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(node->layer ? node->layer->name : ""));
    // Line numbers match because CurrentLayerLine walks the ring in the same direction. Its -1 for
    // "no current layer" tells the list box to clear the selection.
    SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(CurrentLayerLine(d)), 0);
}

// Fills the manager's list and selects the current layer's row. Inserting and selecting send
// LVN_ITEMCHANGED to the parent, so the call goes through manager_refill, which holds `busy` up
// meanwhile.
void FillLayerListView(HWND list, const ImageDocument* d) {
    SendMessageA(list, LVM_DELETEALLITEMS, 0, 0);
    if (!d || !d->layers) return;
    int line = 0;
    for (LayerNode* node = d->layers->prev; node && node != d->layers; node = node->prev, ++line) {
        LVITEMA item{};
        item.mask = LVIF_TEXT | LVIF_PARAM;
        item.iItem = line;
        item.pszText = node->layer ? node->layer->name : const_cast<char*>("");
        // Each row carries its layer's address; draw_row and the icon click read it back. The list
        // must therefore be refilled after layers are added, deleted or moved.
        item.lParam = reinterpret_cast<LPARAM>(node->layer);
        SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
    }
    const int current = CurrentLayerLine(d);
    if (current < 0) return;
    LVITEMA state{};
    state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    state.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageA(list, LVM_SETITEMSTATE, static_cast<WPARAM>(current), reinterpret_cast<LPARAM>(&state));
    SendMessageA(list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(current), FALSE);
}

namespace {

// A counter and not a bool, so that nested spans work: the inner one ending does not open the
// outer one. on_field_edit and the manager's LVN_ITEMCHANGED branch do nothing while it is raised.
int busy = 0;   // above zero while a window writes its own controls

// The final TRUE writes the value as signed, so a negative frame position shows as -5 and not as a
// huge number; on_field_edit reads it back as signed too.
void set_int(HWND dialog, int id, int value) { SetDlgItemInt(dialog, id, static_cast<UINT>(value), TRUE); }

void make_updown(HWND dialog, int id, int buddy, int low, int high, int position) {
    HWND up = CreateWindowExA(0, UPDOWN_CLASSA, "",
                              WS_CHILD | WS_VISIBLE | WS_BORDER | UDS_ALIGNRIGHT | UDS_SETBUDDYINT, 0, 0, 0, 0,
                              dialog, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), program_instance, nullptr);
    if (!up) return;
    // The buddy is attached before range and position are set, because UDS_SETBUDDYINT makes the
    // control write its position into the buddy's text.
    SendMessageA(up, UDM_SETBUDDY, reinterpret_cast<WPARAM>(GetDlgItem(dialog, buddy)), 0);
    SendMessageA(up, UDM_SETRANGE32, static_cast<WPARAM>(low), high);
    SendMessageA(up, UDM_SETPOS32, 0, position);
}

// The up-downs write their starting positions into the edits: that is the
// dialog filling itself, not the user editing the layer.
void make_field_updowns(HWND dialog) {
    ++busy;
    make_updown(dialog, 1104, kFieldTransparent, 0, 255, 0);
    make_updown(dialog, 1106, kFieldBackground, 0, 255, 0);
    make_updown(dialog, 1105, kFieldOpacity, 0, 16, 16);
    --busy;
}

void check(HWND dialog, int id, bool on) { CheckDlgButton(dialog, id, on ? BST_CHECKED : BST_UNCHECKED); }

ImageDocument* active() { return GetImageDocument(nullptr); }

void move_to_stored_place(HWND dialog) {
    qlrules::MoveToOpeningPlace(dialog, layer_left, layer_top, qlrules::PlaceBeside::ToolWindow);
}

// Runs from WM_DESTROY, while the window still has a position to read. The next layer window opens
// at the stored place.
void store_place_and_uncheck(HWND dialog) {
    RECT r{};
    GetWindowRect(dialog, &r);
    layer_left = r.left;
    layer_top = r.top;
    // Cleared only if it still names this dialog, so closing one window cannot wipe the handle of
    // another.
    if (layer_window == dialog) layer_window = nullptr;
    if (frame_window)
        if (HMENU menu = GetMenu(frame_window)) CheckMenuItem(menu, 145, MF_BYCOMMAND | MF_UNCHECKED);
    if (main_toolbar) SendMessageA(main_toolbar, TB_CHECKBUTTON, 145, 0);
}

void send_layers_changed_to_bar() {
    if (main_toolbar_dialog) SendMessageA(main_toolbar_dialog, UM_LAYERS_CHANGED, 0, 0);
}

// Brings the picture up to date after a change to order or visibility: first the dirty area, which
// ComposeDirtyRect works from, then the composite, and the view last so that it shows the result.
void recompose(ImageDocument* d) {
    DocumentSetDirtyRect(d, nullptr);
    ComposeDirtyRect(d);
    RenderView(d);
}

// A field's notification: read the control and store it in the current layer.
void on_field_edit(HWND dialog, int id, int code) {
    // Writing text into an edit sends EN_CHANGE just as typing does. Without this test, filling
    // the dialog from one layer would be handled as a series of edits.
    if (busy) return;
    ImageDocument* d = active();
    if (!d) return;
    int changed = 0;
    if (id == kFieldName && code == EN_CHANGE) {
        char name[256] = {};
        GetDlgItemTextA(dialog, id, name, sizeof name);
        changed = LayerSetName(d, name);
        if (changed) {
            // Shows the name as stored, which may be shorter than the text typed.
            SetStatusText(3, DocumentGetCurrentLayer(d)->name);
            send_layers_changed_to_bar();
        }
    } else if (code == EN_CHANGE && (id == kFieldTransparent || id == kFieldBackground || id == kFieldOpacity ||
                                     id == kFieldDelay || (id >= kFieldFrameX && id <= kFieldFrameHeight))) {
        BOOL ok = FALSE;
        const int v = static_cast<int>(GetDlgItemInt(dialog, id, &ok, TRUE));
        // An edit that is empty or holds only a minus sign has no number yet. The layer keeps its
        // old value until the text can be read.
        if (!ok) return;
        changed = LayerSetField(d, id, v);
        // The transparent and background values are palette indices, so the palette window is told
        // as well when one of them really changes.
        if (changed && (id == kFieldTransparent || id == kFieldBackground) && palette_window)
            SendMessageA(palette_window, UM_COLOURS_CHANGED, 0, reinterpret_cast<LPARAM>(d));
    } else if (code == BN_CLICKED && (id == kFieldVisible || id == kFieldAlways || id == kFieldOwnMask ||
                                      id == kFieldWaitInput || id == kFieldFrameTransparent)) {
        changed = LayerSetField(d, id, IsDlgButtonChecked(dialog, id) == BST_CHECKED);
    } else if (code == BN_CLICKED && id >= kFieldDisposal && id <= kFieldDisposal + 3) {
        // The value 1 is a filler: LayerSetField takes the choice from the id.
        changed = LayerSetField(d, id, 1);
    }
    // Sent only after a real change, so retyping the same value causes no redraw elsewhere.
    if (changed) SendToActiveChild(UM_LAYERS_CHANGED, 0, 0);
}

// Tells which WM_COMMAND ids go to on_field_edit. It relies on the ids from kFieldName to
// kFieldBackground, the four frame ids and the four disposal ids each being consecutive.
bool is_field(int id) {
    return (id >= kFieldName && id <= kFieldBackground) || id == kFieldOwnMask || id == kFieldAlways ||
           id == kFieldDelay || (id >= kFieldFrameX && id <= kFieldFrameHeight) || id == kFieldWaitInput ||
           id == kFieldFrameTransparent || (id >= kFieldDisposal && id <= kFieldDisposal + 3);
}

// The picked list line becomes the current layer.
void pick_line(int line, int lines) {
    ImageDocument* d = active();
    // A line count that differs from the layer count means the list does not match the document,
    // and a line number would then name the wrong layer. The pick is ignored, as it is when no
    // line is selected (-1).
    if (!d || line < 0 || lines != d->layer_count) return;
    const int32_t n = LayerAtLine(line, lines);
    // Picking the layer that is already current sends no messages, so the image window is not made
    // to drop its work for nothing.
    if (LayerListAt(d->layers, n) == d->current) return;
    // The order matters: the image window hears of the change while the old layer is still
    // current, and of the selection once the new one is.
    SendToActiveChild(UM_LAYER_CHANGING, 0, 0);
    DocumentSelectLayer(d, n);
    SendToActiveChild(UM_LAYER_SELECTED, 0, 0);
}

bool confirm_delete(const char* text, const char* caption, UINT extra) {
    // Only an explicit Yes counts. If the box cannot be shown, MessageBoxA returns 0 and nothing
    // is deleted.
    return MessageBoxA(nullptr, text, caption, MB_YESNO | extra) == IDYES;
}

}  // namespace

// Writes one layer's values into whichever dialog has the field controls; both the classic dialog
// and the properties window use it. With a null layer the controls keep what they show.
void ShowLayerFields(HWND dialog, const LayerRecord* layer) {
    if (!dialog || !layer) return;
    ++busy;
    SetDlgItemTextA(dialog, kFieldName, layer->name);
    check(dialog, kFieldVisible, layer->flags & LAYER_VISIBLE);
    set_int(dialog, kFieldTransparent, layer->transparent);
    set_int(dialog, kFieldBackground, layer->background);
    check(dialog, kFieldAlways, layer->flags & LAYER_ALWAYS);
    // A layer without the opacity flag shows 16, whatever level it stores. LayerSetField leaves
    // that stored level alone when the same 16 comes back.
    const int opacity = (layer->flags & LAYER_OPACITY) ? layer->opacity : 16;
    set_int(dialog, kFieldOpacity, opacity);
    check(dialog, kFieldOwnMask, layer->flags & LAYER_OWN_MASK);
    set_int(dialog, kFieldDelay, layer->delay_ms);
    set_int(dialog, kFieldFrameX, layer->frame_rect.x);
    set_int(dialog, kFieldFrameY, layer->frame_rect.y);
    set_int(dialog, kFieldFrameWidth, layer->frame_rect.width);
    set_int(dialog, kFieldFrameHeight, layer->frame_rect.height);
    for (int k = 0; k < 4; ++k) check(dialog, kFieldDisposal + k, layer->disposal == k);
    check(dialog, kFieldWaitInput, layer->flags & LAYER_WAIT_INPUT);
    check(dialog, kFieldFrameTransparent, layer->flags & LAYER_FRAME_TRANSPARENT);
    // The up-downs keep a position of their own and rewrite their edits when it is set, so this
    // stays inside the `busy` span. They are created at run time by make_field_updowns, hence the
    // test for each.
    if (HWND up = GetDlgItem(dialog, 1104)) SendMessageA(up, UDM_SETPOS32, 0, layer->transparent);
    if (HWND up = GetDlgItem(dialog, 1106)) SendMessageA(up, UDM_SETPOS32, 0, layer->background);
    if (HWND up = GetDlgItem(dialog, 1105)) SendMessageA(up, UDM_SETPOS32, 0, opacity);
    --busy;
}

// ------------------------------------------------------ classic dialog ----

namespace {

// The preview: the layer (with the floating selection on it) never enlarged,
// centred on black.
void draw_preview(const DRAWITEMSTRUCT* item) {
    const RECT box = item->rcItem;
    FillRect(item->hDC, &box, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    ImageDocument* d = active();
    LayerRecord* layer = DocumentCurrentLayerReady(d);
    if (!layer) return;
    const DibSurface* shown = layer->image;
    // The composite serves as scratch space for the layer plus selection, which needs it to have
    // the layer's size. If it does not, the layer is shown without the floating selection.
    const bool with_floating = d->floating && SurfaceReady(d->floating) && SurfaceSameSize(d->composite, layer->image);
    if (with_floating) {
        SurfaceCopy(d->composite, layer->image);
        const SelectionRect& s = d->selection;
        DibSurface* f = d->floating;
        const int32_t fw = SurfaceWidth(f), fh = SurfaceHeight(f);
        DibSurface* c = d->composite;
        // The transparent colour is left out only for a layer with LAYER_FRAME_TRANSPARENT and
        // without LAYER_ALWAYS. In other cases the selection is copied as a solid block, and the
        // mask is not used.
        const bool keyed = (layer->flags & LAYER_FRAME_TRANSPARENT) && !(layer->flags & LAYER_ALWAYS);
        const bool masked = (layer->flags & LAYER_OWN_MASK) && !(layer->flags & 0x20) &&
                            SurfaceSameSize(layer->mask, layer->image);
        if (!keyed)
            _LumoCopyDIBBits(c->header, c->bits, s.left, s.top, fw, fh, f->header, f->bits, 0, 0);
        else if (masked)
            _LumoMaskTransparentDIBBits(c->header, c->bits, s.left, s.top, fw, fh, f->header, f->bits, 0, 0,
                                        layer->transparent, layer->mask->bits);
        else
            _LumoTransparentDIBBits(c->header, c->bits, s.left, s.top, fw, fh, f->header, f->bits, 0, 0,
                                    layer->transparent);
        shown = c;
    }
    const int bw = box.right - box.left, bh = box.bottom - box.top;
    const int32_t w = SurfaceWidth(shown), h = SurfaceHeight(shown);
    int dw = w, dh = h;
    if (w > bw || h > bh) {
        // Compares w / bw with h / bh by cross multiplication, to find the side that limits the
        // scale. An image of 640 x 480 in a 100 x 100 box is limited by its width: dw = 100, dh =
        // 480 * 100 / 640 = 75, and it is drawn 12 pixels below the top of the box.
        if (static_cast<int64_t>(w) * bh >= static_cast<int64_t>(h) * bw) {
            dw = bw;
            dh = static_cast<int>(static_cast<int64_t>(h) * bw / w);
        } else {
            dh = bh;
            dw = static_cast<int>(static_cast<int64_t>(w) * bh / h);
        }
    }
    // HALFTONE averages source pixels when shrinking, where the default mode would combine or drop
    // lines.
    SetStretchBltMode(item->hDC, HALFTONE);
    StretchDIBits(item->hDC, box.left + (bw - dw) / 2, box.top + (bh - dh) / 2, dw, dh, 0, 0, w, h, shown->bits,
                  reinterpret_cast<BITMAPINFO*>(shown->header), DIB_RGB_COLORS, SRCCOPY);
    // The composite was overwritten for the preview, so it is built again from the layers before
    // anything else shows it.
    if (with_floating) {
        DocumentSetDirtyRect(d, nullptr);
        ComposeDirtyRect(d);
    }
}

// Refills the list, the fields and the preview from `d`. A null document empties the list; control
// 200 is owner drawn, so invalidating it leads to WM_DRAWITEM and draw_preview.
void classic_refresh(HWND dialog, ImageDocument* d) {
    FillLayerListBox(GetDlgItem(dialog, 101), d);
    ShowLayerFields(dialog, DocumentCurrentLayerReady(d));
    InvalidateRect(GetDlgItem(dialog, 200), nullptr, FALSE);
}

void classic_add_delete(HWND dialog, bool add) {
    ImageDocument* d = active();
    if (!d) return;
    if (!add && !confirm_delete("Supprimer le calque Etes-vous sûr? ", "Suppr. Calque", MB_TASKMODAL)) return;
    // Sent before the layer list changes, while the current layer still exists for the image
    // window to finish with.
    SendToActiveChild(UM_LAYER_CHANGING, 0, 0);
    if (add)
        DocumentAddLayer(d);
    else
        DocumentDeleteLayer(d, 0);
    send_layers_changed_to_bar();
    FillLayerListBox(GetDlgItem(dialog, 101), d);
    // Handled by LayerDlgProc itself, which refreshes the list, fields and preview for the layer
    // that is current now.
    SendMessageA(dialog, UM_LAYER_SELECTED, 0, 0);
    SendToActiveChild(UM_LAYERS_CHANGED, 0, 0);
}

void classic_move(HWND dialog, bool up) {
    ImageDocument* d = active();
    // A refused move, such as the top layer up, ends here without any redraw or message.
    if (!d || !(up ? LayerMoveUp(d) : LayerMoveDown(d))) return;
    recompose(d);
    send_layers_changed_to_bar();
    classic_refresh(dialog, d);
    SendToActiveChild(UM_LAYERS_CHANGED, 0, 0);
}

void classic_command(HWND dialog, int id, int code) {
    switch (id) {
    case 101:
        if (code == LBN_SELCHANGE) {
            HWND list = GetDlgItem(dialog, 101);
            pick_line(static_cast<int>(SendMessageA(list, LB_GETCURSEL, 0, 0)),
                      static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0)));
            // Done even if pick_line ignored the pick, so the fields always describe the layer
            // that is really current.
            ShowLayerFields(dialog, DocumentCurrentLayerReady(active()));
            InvalidateRect(GetDlgItem(dialog, 200), nullptr, FALSE);
        }
        return;
    case 107: classic_add_delete(dialog, true); return;
    case 108: classic_add_delete(dialog, false); return;
    case 109: classic_move(dialog, true); return;
    case 110: classic_move(dialog, false); return;
    case 1069: DestroyWindow(dialog); return;
    }
    if (is_field(id)) on_field_edit(dialog, id, code);
}

}  // namespace

INT_PTR CALLBACK LayerDlgProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_INITDIALOG:
        move_to_stored_place(dialog);
        // The up-downs must exist before the refresh, because ShowLayerFields sets their positions
        // to the layer's values.
        make_field_updowns(dialog);
        classic_refresh(dialog, active());
        return TRUE;
    case WM_COMMAND: classic_command(dialog, LOWORD(wparam), HIWORD(wparam)); return TRUE;
    case WM_DRAWITEM:
        if (wparam == 200) draw_preview(reinterpret_cast<const DRAWITEMSTRUCT*>(lparam));
        return TRUE;
    case UM_DOCUMENT_CHANGED: classic_refresh(dialog, reinterpret_cast<ImageDocument*>(lparam)); return TRUE;
    case UM_COLOURS_CHANGED:
        ShowLayerFields(dialog, DocumentCurrentLayerReady(reinterpret_cast<ImageDocument*>(lparam)));
        return TRUE;
    case UM_LAYER_SELECTED: classic_refresh(dialog, active()); return TRUE;
    // Only the preview is redrawn. The fields are left alone, so an edit the user is typing in
    // keeps its text and caret.
    case UM_LAYERS_CHANGED: InvalidateRect(GetDlgItem(dialog, 200), nullptr, FALSE); return TRUE;
    case WM_SYSCOMMAND:
        // Windows uses the low four bits of the command internally, so they are masked off before
        // comparing. The dialog is modeless and is closed with DestroyWindow, not EndDialog.
        if ((wparam & 0xFFF0) == SC_CLOSE) {
            DestroyWindow(dialog);
            return TRUE;
        }
        return FALSE;
    case WM_DESTROY: store_place_and_uncheck(dialog); return TRUE;
    }
    return FALSE;
}

// ---------------------------------------------------------------- manager ----

namespace {

// State of the one layer manager: its window, the button bar, the optional properties window and
// the two row icons, which it owns. The handles are null while no manager is open, and the helpers
// below test for that.
struct Manager {
    HWND dialog = nullptr;
    HWND buttons = nullptr;
    HWND properties = nullptr;
    HBITMAP enable = nullptr, disable = nullptr;
};
Manager manager;

HWND manager_list() { return manager.dialog ? GetDlgItem(manager.dialog, 101) : nullptr; }

void to_properties(UINT message, LPARAM lparam) {
    if (manager.properties) SendMessageA(manager.properties, message, 0, lparam);
}

void draw_bitmap(HDC dc, HBITMAP bitmap, int x, int y) {
    if (!bitmap) return;
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(dc, x, y, kIconWidth, kIconWidth, memory, 0, 0, SRCCOPY);
    // The bitmap is taken out of the memory DC before the DC goes, since the manager keeps it for
    // the next row.
    SelectObject(memory, old);
    DeleteDC(memory);
}

// Paints one row from left to right: the visibility icon, the thumbnail, then the name on a plain
// or highlighted ground.
void draw_row(const DRAWITEMSTRUCT* item) {
    auto* layer = reinterpret_cast<LayerRecord*>(item->itemData);
    ImageDocument* d = active();
    // `itemData` is the layer address stored by FillLayerListView.
    if (!layer || !d) return;
    const RECT row = item->rcItem;
    const bool current = DocumentGetCurrentLayer(d) == layer;
    HPEN dotted = CreatePen(PS_DOT, 1, RGB(128, 128, 128));
    HGDIOBJ old_pen = SelectObject(item->hDC, dotted);
    MoveToEx(item->hDC, row.left, row.top, nullptr);
    LineTo(item->hDC, row.right, row.top);
    SelectObject(item->hDC, old_pen);
    DeleteObject(dotted);
    // A LAYER_ALWAYS layer has the enabled icon even when its visible flag is off.
    const bool shown = layer->flags & (LAYER_VISIBLE | LAYER_ALWAYS);
    draw_bitmap(item->hDC, shown ? manager.enable : manager.disable, row.left,
                row.top + (row.bottom - row.top - kIconWidth) / 2);
    int right_of_thumb = row.left + kIconWidth;
    // A null rectangle resamples the whole thumbnail on each paint, so the row is right even after
    // changes that named no dirty area. If there is none, the name simply starts right after the
    // icon.
    if (const DibSurface* t = LayerThumbnail(layer, nullptr)) {
        const int tw = SurfaceWidth(t);
        SetDIBitsToDevice(item->hDC, row.left + kIconWidth, row.top, static_cast<DWORD>(tw), kRowHeight, 0, 0, 0,
                          kRowHeight, t->bits, reinterpret_cast<const BITMAPINFO*>(t->header), DIB_RGB_COLORS);
        right_of_thumb += tw;
    }
    // Starts one pixel below the top so that the fill does not cover the dotted line drawn above.
    RECT rest{right_of_thumb, row.top + 1, row.right, row.bottom};
    HBRUSH fill = CreateSolidBrush(current ? GetSysColor(COLOR_HIGHLIGHT) : RGB(255, 255, 255));
    FillRect(item->hDC, &rest, fill);
    DeleteObject(fill);
    SetBkMode(item->hDC, TRANSPARENT);
    SetTextColor(item->hDC, current ? GetSysColor(COLOR_HIGHLIGHTTEXT) : RGB(0, 0, 0));
    // The y given to TextOutA is the baseline, so the letters stand on the middle of the row.
    SetTextAlign(item->hDC, TA_BASELINE | TA_LEFT);
    TextOutA(item->hDC, right_of_thumb + 16, (row.top + row.bottom) / 2, layer->name,
             static_cast<int>(std::strlen(layer->name)));
}

void manager_refill(ImageDocument* d) {
    // Without this, selecting the current row would come back as LVN_ITEMCHANGED and be handled as
    // a pick by the user.
    ++busy;
    FillLayerListView(manager_list(), d);
    --busy;
}

// Keeps the button bar at its own size along the bottom and gives the list the rest. In a client
// area 400 high with a bar of 30, the list takes 0 to 370 and the bar starts at 370. Without a bar
// the height is 0 and the list fills everything.
void manager_layout(HWND dialog) {
    RECT client{}, bar{};
    GetClientRect(dialog, &client);
    if (manager.buttons) GetWindowRect(manager.buttons, &bar);
    const int bar_height = bar.bottom - bar.top;
    if (manager.buttons)
        MoveWindow(manager.buttons, 0, client.bottom - bar_height, bar.right - bar.left, bar_height, TRUE);
    if (HWND list = manager_list()) {
        MoveWindow(list, 0, 0, client.right, client.bottom - bar_height, TRUE);
        SendMessageA(list, LVM_SETCOLUMNWIDTH, 0, client.right);
    }
}

void on_manager_create(HWND dialog) {
    // Set first, because manager_list finds the list through it, both here and in manager_layout
    // and manager_refill.
    manager.dialog = dialog;
    move_to_stored_place(dialog);
    manager.enable = LoadBitmapA(program_instance, "LAYER_ENABLE_BITMAP");
    manager.disable = LoadBitmapA(program_instance, "LAYER_DISABLE_BITMAP");
    manager.buttons = CreateDialogParamA(program_instance, "LAYERBUTTON_DIALOG", dialog, LayerButtonDlgProc, 0);
    if (HWND list = manager_list()) {
        LVCOLUMNA column{};
        column.mask = LVCF_TEXT | LVCF_WIDTH;
        column.pszText = const_cast<char*>("レイヤ");
        RECT r{};
        GetClientRect(list, &r);
        column.cx = r.right;
        SendMessageA(list, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&column));
    }
    manager_layout(dialog);
    manager_refill(active());
}

// Closes the two helper dialogs, stores the window's place, then frees the icons and the
// thumbnails. `manager` is reset only after its handles have been used.
void on_manager_destroy(HWND dialog) {
    if (manager.properties) DestroyWindow(manager.properties);
    if (manager.buttons) DestroyWindow(manager.buttons);
    manager.properties = manager.buttons = nullptr;
    store_place_and_uncheck(dialog);
    if (manager.enable) DeleteObject(manager.enable);
    if (manager.disable) DeleteObject(manager.disable);
    manager = Manager{};
    LayerThumbnailsClear();
}

LRESULT on_manager_notify(HWND dialog, const NMHDR* header) {
    if (header->idFrom != 101) return 0;
    if (header->code == LVN_ITEMCHANGED && !busy) {
        const auto* change = reinterpret_cast<const NMLISTVIEW*>(header);
        // Changing the selection reports both the row losing it and the row gaining it. Only the
        // change from unselected to selected is a pick.
        if ((change->uChanged & LVIF_STATE) && (change->uNewState & LVIS_SELECTED) &&
            !(change->uOldState & LVIS_SELECTED)) {
            pick_line(change->iItem, static_cast<int>(SendMessageA(header->hwndFrom, LVM_GETITEMCOUNT, 0, 0)));
            to_properties(UM_LAYER_SELECTED, 0);
            // The whole list is repainted, since the highlight leaves one row and appears on
            // another.
            InvalidateRect(header->hwndFrom, nullptr, FALSE);
        }
    } else if (header->code == NM_CLICK) {
        // A click on a row's icon flips that one layer.
        DWORD pos = GetMessagePos();
        // Screen coordinates are negative on a monitor left of or above the main one, so each half
        // is widened as a signed short.
        POINT p{static_cast<short>(LOWORD(pos)), static_cast<short>(HIWORD(pos))};
        ScreenToClient(header->hwndFrom, &p);
        LVHITTESTINFO hit{};
        hit.pt = p;
        const int row =
            static_cast<int>(SendMessageA(header->hwndFrom, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
        // The hit test gives -1 away from the rows. The icon takes the first 20 pixels, so x = 19
        // flips the layer and x = 20 does not.
        if (row >= 0 && p.x < kIconWidth) {
            ImageDocument* d = active();
            if (!d) return 0;
            LVITEMA item{};
            item.mask = LVIF_PARAM;
            item.iItem = row;
            SendMessageA(header->hwndFrom, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
            LayerToggleVisibility(d, reinterpret_cast<LayerRecord*>(item.lParam));
            recompose(d);
            InvalidateRect(header->hwndFrom, nullptr, FALSE);
            SendToActiveChild(UM_LAYERS_CHANGED, 0, 0);
            // The document goes along because the properties window ignores this message when its
            // lparam is null.
            to_properties(UM_LAYERS_CHANGED, reinterpret_cast<LPARAM>(d));
        }
    }
    (void)dialog;
    return 0;
}

// The current layer's row after the current layer changed some pixels.
void manager_layers_changed(const RECT* rect) {
    ImageDocument* d = active();
    LayerRecord* layer = DocumentCurrentLayerReady(d);
    HWND list = manager_list();
    if (!layer || !list) return;
    DirtyRect r{};
    if (rect) r = {rect->left, rect->top, rect->right, rect->bottom};
    // Called for its effect on the cached thumbnail; the row itself is painted later by draw_row.
    LayerThumbnail(layer, rect ? &r : nullptr);
    RECT row{};
    // LVM_GETITEMRECT reads the wanted part of the item from `left` before it writes the rectangle
    // there.
    row.left = LVIR_BOUNDS;
    if (SendMessageA(list, LVM_GETITEMRECT, static_cast<WPARAM>(CurrentLayerLine(d)), reinterpret_cast<LPARAM>(&row)))
        InvalidateRect(list, &row, FALSE);
}

}  // namespace

INT_PTR CALLBACK LayerManagerDlgProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_INITDIALOG: on_manager_create(dialog); return TRUE;
    case WM_SIZE: manager_layout(dialog); return TRUE;
    case WM_MEASUREITEM:
        // For a fixed-height owner-drawn list this arrives while the list is being created, before
        // WM_INITDIALOG, so it must not depend on anything in `manager`.
        reinterpret_cast<MEASUREITEMSTRUCT*>(lparam)->itemHeight = kRowHeight;
        return TRUE;
    case WM_DRAWITEM:
        if (wparam == 101) draw_row(reinterpret_cast<const DRAWITEMSTRUCT*>(lparam));
        return TRUE;
    case WM_NOTIFY: on_manager_notify(dialog, reinterpret_cast<const NMHDR*>(lparam)); return TRUE;
    case UM_DOCUMENT_CHANGED:
        manager_refill(reinterpret_cast<ImageDocument*>(lparam));
        to_properties(message, lparam);
        return TRUE;
    case UM_COLOURS_CHANGED: to_properties(message, lparam); return TRUE;
    case UM_LAYER_SELECTED:
        manager_refill(active());
        to_properties(message, lparam);
        return TRUE;
    // Here lparam is a rectangle or null, while LayerPropDlgProc reads the lparam of the same
    // message as a document. That is why this message must not be passed on unchanged like the
    // ones above.
    case UM_LAYERS_CHANGED: manager_layers_changed(reinterpret_cast<const RECT*>(lparam)); return TRUE;
    case WM_SYSCOMMAND:
        if ((wparam & 0xFFF0) == SC_CLOSE) {
            DestroyWindow(dialog);
            return TRUE;
        }
        return FALSE;
    case WM_DESTROY: on_manager_destroy(dialog); return TRUE;
    }
    return FALSE;
}

namespace {

void bar_add_delete(bool add) {
    ImageDocument* d = active();
    if (!d) return;
    if (!add && !confirm_delete("Supprimer le calque  Etes-vous sûr?", "Suppr. calque", 0)) return;
    // The image window lets go of the current layer's work first.
    SendToActiveChild(UM_LAYER_CHANGING, 0, 0);
    if (add)
        DocumentAddLayer(d);
    else
        DocumentDeleteLayer(d, 0);
    recompose(d);
    send_layers_changed_to_bar();
    // The rows hold layer addresses, so the list is rebuilt before anything can paint or click a
    // row of a deleted layer.
    manager_refill(d);
    to_properties(UM_LAYER_SELECTED, 0);
    SendToActiveChild(UM_LAYERS_CHANGED, 0, 0);
}

// Runs one list change (move up, move down or merge) and refreshes everything that shows the
// layers. `change` returns 0 when it did nothing, and then no window is disturbed.
void bar_change(int (*change)(ImageDocument*)) {
    ImageDocument* d = active();
    if (!d || !change(d)) return;
    recompose(d);
    send_layers_changed_to_bar();
    manager_refill(d);
    SendToActiveChild(UM_LAYERS_CHANGED, 0, 0);
}

int merge_down(ImageDocument* d) {
    // Tested before the message goes out, so asking to merge the bottom layer does not make the
    // image window give up its current work. `d` is never null here, as bar_change has checked it.
    if (!d->current || d->current->prev == d->layers) return 0;
    SendToActiveChild(UM_LAYER_CHANGING, 0, 0);
    return LayerMergeDown(d);
}

}  // namespace

INT_PTR CALLBACK LayerButtonDlgProc(HWND dialog, UINT message, WPARAM wparam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG: return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wparam)) {
        case 107: bar_add_delete(true); break;
        case 108: bar_add_delete(false); break;
        case 1086: bar_change(merge_down); break;
        case 109: bar_change(LayerMoveUp); break;
        case 110: bar_change(LayerMoveDown); break;
        case 1087: {
            ImageDocument* d = active();
            if (!d) break;
            LayerToggleAllVisibility(d);
            recompose(d);
            // Order and current layer are unchanged, so repainting the rows is enough and no
            // refill is needed.
            if (HWND list = manager_list()) InvalidateRect(list, nullptr, FALSE);
            SendToActiveChild(UM_LAYERS_CHANGED, 0, 0);
            break;
        }
        case 1088:
            // At most one properties window is open; pressing the button again while it exists
            // does nothing.
            if (!manager.properties)
                manager.properties =
                    CreateDialogParamA(program_instance, "LAYER_PROP_DIALOG", dialog, LayerPropDlgProc, 0);
            break;
        }
        return TRUE;
    }
    return FALSE;
}

INT_PTR CALLBACK LayerPropDlgProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_INITDIALOG:
        make_field_updowns(dialog);
        ShowLayerFields(dialog, DocumentCurrentLayerReady(active()));
        return TRUE;
    case WM_COMMAND:
        // OK only closes the window: each edit was stored as it was made, so nothing is left to
        // apply.
        if (LOWORD(wparam) == IDOK) {
            DestroyWindow(dialog);
        } else if (is_field(LOWORD(wparam))) {
            on_field_edit(dialog, LOWORD(wparam), HIWORD(wparam));
            // The rows show the name and the visibility icon, both of which can be edited here.
            if (HWND list = manager_list()) InvalidateRect(list, nullptr, FALSE);
        }
        return TRUE;
    case UM_DOCUMENT_CHANGED:
    case UM_COLOURS_CHANGED:
    case UM_LAYERS_CHANGED:
        // The three messages carry a document in lparam. With null the fields keep what they show.
        if (lparam) ShowLayerFields(dialog, DocumentCurrentLayerReady(reinterpret_cast<ImageDocument*>(lparam)));
        return TRUE;
    case UM_LAYER_SELECTED: ShowLayerFields(dialog, DocumentCurrentLayerReady(active())); return TRUE;
    case WM_SYSCOMMAND:
        if ((wparam & 0xFFF0) == SC_CLOSE) {
            DestroyWindow(dialog);
            return TRUE;
        }
        return FALSE;
    case WM_DESTROY:
        // Lets the button bar open a new properties window later, and keeps on_manager_destroy
        // from destroying this one twice.
        if (manager.properties == dialog) manager.properties = nullptr;
        return TRUE;
    }
    return FALSE;
}

HWND LayerPropWindow() { return manager.properties; }

// Creates the manager when `use_manager` is nonzero and the classic dialog otherwise. Both are
// modeless, so this returns at once with the window handle, or null if creation failed.
HWND CreateLayerWindow(HWND frame, int use_manager) {
    return use_manager ? CreateDialogParamA(program_instance, "LAYERMAN_DIALOG", frame, LayerManagerDlgProc, 0)
                       : CreateDialogParamA(program_instance, "LAYER_DIALOG", frame, LayerDlgProc, 0);
}

// ------------------------------------------------------------ the picker ----

namespace {
// Carries the choice from the dialog procedure to SelectLayerDialog, since EndDialog passes back
// only an integer.
LayerRecord* picked_layer = nullptr;
}

INT_PTR CALLBACK SelectLayerDlgProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_INITDIALOG:
        // The document stays with the window as a property until a button is pressed. Both ways
        // out remove it, as a window's properties must be removed before it is destroyed.
        SetPropA(dialog, "QL layer doc", reinterpret_cast<HANDLE>(lparam));
        FillLayerListBox(GetDlgItem(dialog, 101), reinterpret_cast<ImageDocument*>(lparam));
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wparam) == IDOK) {
            auto* d = static_cast<ImageDocument*>(GetPropA(dialog, "QL layer doc"));
            HWND list = GetDlgItem(dialog, 101);
            const int line = static_cast<int>(SendMessageA(list, LB_GETCURSEL, 0, 0));
            const int lines = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
            picked_layer = nullptr;
            // OK with no line selected, or with a list that no longer matches the document, leaves
            // the pick null.
            if (d && line >= 0 && lines == d->layer_count)
                if (LayerNode* node = LayerListAt(d->layers, LayerAtLine(line, lines)))
                    picked_layer = node == d->layers ? nullptr : node->layer;
            RemovePropA(dialog, "QL layer doc");
            EndDialog(dialog, IDOK);
        } else if (LOWORD(wparam) == IDCANCEL) {
            picked_layer = nullptr;
            RemovePropA(dialog, "QL layer doc");
            EndDialog(dialog, IDCANCEL);
        }
        return TRUE;
    }
    return FALSE;
}

// Shows the picker and waits for it. Returns the chosen layer, which still belongs to the
// document, or null on cancel, on OK without a valid line, or if the dialog could not be opened.
// The current layer is selected at the start, so OK alone returns that one.
LayerRecord* SelectLayerDialog(ImageDocument* document) {
    if (!document) return nullptr;
    picked_layer = nullptr;
    const INT_PTR result = DialogBoxParamA(program_instance, "SELECTLAYER_DIALOG", frame_window, SelectLayerDlgProc,
                                           reinterpret_cast<LPARAM>(document));
    return result == IDOK ? picked_layer : nullptr;
}
