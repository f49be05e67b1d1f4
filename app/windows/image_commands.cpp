// The image window's command table.
#include "windows/image_commands.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "canvas/image_window.h"
#include "core/doc/layers.h"
#include "core/doc/undo.h"
#include "core/ops/paint.h"
#include "core/render/compositor.h"
#include "core/render/renderer.h"
#include "files/clipboard_surface.h"
#include "files/file_commands.h"
#include "lumo32.h"
#include "quillet_plugin.h"
#include "state/frame_links.h"
#include "state/globals.h"
#include "windows/album.h"
#include "windows/colour_chooser.h"
#include "windows/image_tool_commands.h"
#include "windows/layer_windows.h"

// Carries out an image window's menu commands on its document. RunImageWindowCommand offers an id
// first to RunImageToolCommand, then tests the zoom range, and last picks a handler in its switch.
// Handlers read the document's flags to choose between image and mask and between the current
// layer and all of them, then write straight into the layers' surfaces. The floating selection and
// current_tool are shared with the canvas and tool windows, so commands that start a new floating
// selection first make the old tool leave. Changed pixels are recomposed and rendered before the
// zoom window is told.
ImageCommandChoosers image_command_choosers = {SelectColourDialog, SelectLayerDialog};

namespace {

// Zoom ids are consecutive from here, one per level, so the level is the id minus this base: 1415
// is level 2.
constexpr int kFirstZoomCommand = 1413;

// The canvas is found as the window's first child; the tool messages go to it, not to the image
// window itself.
HWND canvas_of(HWND window) { return GetWindow(window, GW_CHILD); }

// A null handle means the window is not open and the notice is dropped. SendMessageA returns only
// after the receiver has handled the message, so the document must already be in the state the
// receiver should see.
void send_if_open(HWND window, UINT message, WPARAM wparam = 0, LPARAM lparam = 0)
{
    if (window) SendMessageA(window, message, wparam, lparam);
}

LPARAM as_lparam(ImageDocument* d) { return reinterpret_cast<LPARAM>(d); }

void repaint_all(ImageDocument* d)
{
    // The order is fixed: composing works from the dirty rectangle set here, and the view is
    // rendered last so that it shows the new composite.
    DocumentSetDirtyRect(d, nullptr);
    ComposeDirtyRect(d);
    RenderView(d);
}

void zoom_notice() { send_if_open(zoom_window, UM_PIXELS_CHANGED, 0, 0); }
void layers_notice() { send_if_open(layer_window, UM_LAYERS_CHANGED, 0, 0); }

void check_item(UINT id, bool on)
{
    // Without a frame window or a menu the check mark is skipped; the document flag the caller
    // changed stays changed.
    if (HMENU menu = frame_window ? GetMenu(frame_window) : nullptr)
        CheckMenuItem(menu, id, MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED));
}

// Flips a document flag and the menu check that shows it; true when now on.
bool toggle(ImageDocument* d, uint32_t flag, UINT id)
{
    // Exclusive or flips the one bit and leaves the others: flags 5 with flag 4 become 1 (now
    // off), and a second call gives 5 again.
    d->flags ^= flag;
    const bool on = d->flags & flag;
    check_item(id, on);
    return on;
}

// The mask is treated with mask view or mask merge; only the mask in mask
// view without merge.
bool treats_mask(const ImageDocument* d) { return d->flags & (DOC_MASK_VIEW | DOC_MASK_MERGE); }
// Together with treats_mask this gives three cases: neither flag writes the image only, mask view
// alone writes the mask only, and merge writes both, with or without mask view. Handlers therefore
// do the mask step first and then return if this is true.
bool mask_only(const ImageDocument* d) { return (d->flags & DOC_MASK_VIEW) && !(d->flags & DOC_MASK_MERGE); }

// Writes into `target` only where its mask allows.
bool gated_by_mask(const ImageDocument* d, const LayerRecord* target)
{
    // A layer with LAYER_OWN_MASK is written without the gate, even while DOC_MASK_ON is set.
    return (d->flags & DOC_MASK_ON) && !(d->flags & DOC_MASK_MERGE) && !(target->flags & LAYER_OWN_MASK);
}

// Copies a rectangle of `source` into the target layer's image at (x, y):
// gated by the target's mask when the document says so; keyed by the
// current layer's transparent index with DOC_TRANSPARENCY when `keyed`.
void copy_into_layer(const ImageDocument* d, LayerRecord* target, int32_t x, int32_t y, int32_t w, int32_t h,
                     const DibSurface* source, int32_t sx, int32_t sy, bool keyed)
{
    DibSurface* image = target->image;
    const LayerRecord* current = DocumentGetCurrentLayer(d);
    // With no current layer there is no key, so the copy falls back to an opaque one and the 0
    // below is not used.
    const bool transparent = keyed && (d->flags & DOC_TRANSPARENCY) && current;
    const int32_t key = current ? current->transparent : 0;
    // A target whose mask is not ready is written ungated. The masked routines get only the mask's
    // bits and no header, so the mask must have the same dimensions as the image.
    if (gated_by_mask(d, target) && SurfaceReady(target->mask)) {
        if (transparent)
            _LumoMaskTransparentDIBBits(image->header, image->bits, x, y, w, h, source->header, source->bits, sx, sy,
                                        key, target->mask->bits);
        else
            _LumoMaskCopyDIBBits(image->header, image->bits, x, y, w, h, source->header, source->bits, sx, sy,
                                 target->mask->bits);
    } else if (transparent) {
        _LumoTransparentDIBBits(image->header, image->bits, x, y, w, h, source->header, source->bits, sx, sy, key);
    } else {
        _LumoCopyDIBBits(image->header, image->bits, x, y, w, h, source->header, source->bits, sx, sy);
    }
}

// The layers a command treats: the current one, or all from the bottom.
template <class F>
void for_treated_layers(ImageDocument* d, F&& f)
{
    // Without DOC_ALL_LAYERS the function runs once, or not at all when the current layer is not
    // ready.
    if (!(d->flags & DOC_ALL_LAYERS)) {
        if (LayerRecord* layer = DocumentCurrentLayerReady(d)) f(layer);
        return;
    }
    // The list is circular and d->layers is its head, not a layer, so the walk starts after it and
    // stops on reaching it again. The next link is read after f returns, so f must not remove the
    // node. Layers lacking a ready image or mask are skipped.
    for (LayerNode* n = d->layers ? d->layers->next : nullptr; n && n != d->layers; n = n->next)
        if (n->layer && SurfaceReady(n->layer->image) && SurfaceReady(n->layer->mask)) f(n->layer);
}

// A rectangle by corner and size, as the pixel routines take it, whereas SelectionRect holds
// inclusive edges.
struct Box {
    int32_t x, y, w, h;
};

Box selection_box(const ImageDocument* d)
{
    const SelectionRect& s = d->selection;
    // Right and bottom belong to the selection, hence the added 1: left 10 and right 19 make a
    // width of 10.
    return {s.left, s.top, s.right - s.left + 1, s.bottom - s.top + 1};
}

Box image_box(const ImageDocument* d) { return {0, 0, DocumentWidth(d), DocumentHeight(d)}; }

// What copy and "copy to the album" take: the floating selection, the
// composite of all layers, the mask in mask view, or the layer's image.
const DibSurface* picture_of(ImageDocument* d)
{
    // The floating selection wins over every flag. The surface returned still belongs to the
    // document, so callers must not delete it, and must copy it if it is to be kept.
    if (d->floating) return d->floating;
    if (d->flags & DOC_ALL_LAYERS) {
        // The whole composite is rebuilt before it is handed out, so it reflects the layers as
        // they are now; nothing is drawn on screen.
        DocumentSetDirtyRect(d, nullptr);
        ComposeDirtyRect(d);
        return d->composite;
    }
    LayerRecord* layer = DocumentCurrentLayerReady(d);
    if (!layer) return nullptr;
    return (d->flags & DOC_MASK_VIEW) ? layer->mask : layer->image;
}

// A copy of a surface (size, colour table, pixels); null when it cannot be made.
DibSurface* copy_of(const DibSurface* source)
{
    if (!SurfaceReady(source)) return nullptr;
    DibSurface* s = SurfaceNewSized(SurfaceWidth(source), SurfaceHeight(source));
    // A failed allocation falls through and returns null; a failed copy frees the half-made
    // surface first. On success the caller owns the result.
    if (s && !SurfaceCopy(s, source)) {
        SurfaceDelete(s, 1);
        return nullptr;
    }
    return s;
}

// The surface becomes the floating selection (the selection tool takes
// over), its colours brought onto the layer's palette; `selection` is set
// before the repaint.
void start_floating(HWND window, ImageDocument* d, DibSurface* surface, const SelectionRect& selection)
{
    // The old tool leaves before anything else changes, because leaving can paste the previous
    // floating selection, which needs its surface and rectangle still in place.
    SendMessageA(canvas_of(window), UM_TOOL_LEAVE, 0, 0);
    current_tool = 2;
    // The document takes over the surface here; callers do not delete it afterwards.
    DocumentSetFloating(d, surface);
    // DOC_FLOAT_PASTED records that these pixels were not lifted from the layer; mirror refuses to
    // work in place on such a selection.
    d->flags |= DOC_SELECTION | DOC_FLOAT_PASTED;
    d->selection = selection;
    repaint_all(d);
    send_if_open(tool_window, UM_TOOL_ENTER, 2, 0);
    zoom_notice();
    layers_notice();
}

void float_whole(HWND window, ImageDocument* d, DibSurface* surface)
{
    // The undo copy is taken before start_floating, since the old tool may paste into the layer as
    // it leaves.
    if (LayerRecord* layer = DocumentCurrentLayerReady(d)) LayerSnapshot(layer);
    // The edges are inclusive, so a surface of 100 by 50 gets the rectangle 0, 0, 99, 49.
    start_floating(window, d, surface, {0, 0, SurfaceWidth(surface) - 1, SurfaceHeight(surface) - 1});
}

// ---- Commands ----

void close_image(HWND window, ImageDocument* d)
{
    if (d && (d->flags & DOC_MODIFIED)) {
        char text[1200];
        // snprintf cuts an overlong file name to fit the buffer and still ends the text with a
        // zero.
        std::snprintf(text, sizeof text,
                      "%s\n\na été changé.   Enregistrer avant de fermer l'image?         ", d->file_name);
        const int answer = MessageBoxA(nullptr, text, "Fermer", MB_YESNOCANCEL | MB_ICONQUESTION | MB_TASKMODAL);
        // Cancel keeps the window open, and so does Yes when saving fails or no save service is
        // installed. No goes on and closes without saving.
        if (answer == IDCANCEL) return;
        if (answer == IDYES && !(frame_services.save_document && frame_services.save_document(d, 1))) return;
    }
    if (d && (d->flags & DOC_HAS_FILE) && frame_services.add_recent_file) frame_services.add_recent_file(d->file_name);
    if (animation_window && IsWindow(animation_window)) DestroyWindow(animation_window);
    // An MDI child is closed by asking its client window, not by DestroyWindow. This comes last
    // because the document is not to be used once its window is gone.
    if (HWND client = GetParent(window)) SendMessageA(client, WM_MDIDESTROY, reinterpret_cast<WPARAM>(window), 0);
}

void undo(HWND window, ImageDocument* d)
{
    DocumentUndo(d);
    repaint_all(d);
    zoom_notice();
    send_if_open(palette_window, UM_PALETTE_CHANGED, 0, as_lparam(d));
    // The canvas tool is reset after the document has been restored and repainted, so it starts
    // again from the restored state.
    SendMessageA(canvas_of(window), UM_TOOL_RESET, 0, 0);
    layers_notice();
}

void copy(ImageDocument* d)
{
    if (const DibSurface* picture = picture_of(d)) SurfaceCopyToClipboard(picture, frame_window, nullptr);
}

void delete_selection(ImageDocument* d)
{
    // Only a floating selection can be deleted; a bare rectangle is ignored and nothing is marked
    // as modified.
    if (!d->floating) return;
    d->flags |= DOC_MODIFIED;
    DocumentSetFloating(d, nullptr);
    // The rectangle is read from d->selection after the floating pixels are dropped, and
    // DOC_SELECTION is cleared only once the layers are filled.
    const Box b = selection_box(d);
    for_treated_layers(d, [&](LayerRecord* layer) {
        LayerSnapshot(layer);
        if (treats_mask(d)) _LumoFillRect(layer->mask->header, layer->mask->bits, b.x, b.y, b.w, b.h, 255);
        // Past this point a mask that was just filled implies merge, and gated_by_mask is false
        // with merge, so the gated fill below never goes through a mask this command has changed.
        if (mask_only(d)) return;
        DibSurface* image = layer->image;
        if (gated_by_mask(d, layer))
            _LumoMaskFillRect(image->header, image->bits, b.x, b.y, b.w, b.h, layer->background, layer->mask->bits);
        else
            _LumoFillRect(image->header, image->bits, b.x, b.y, b.w, b.h, layer->background);
    });
    d->flags &= ~DOC_SELECTION;
    repaint_all(d);
    zoom_notice();
    layers_notice();
}

void mirror(ImageDocument* d, bool left_right)
{
    d->flags |= DOC_MODIFIED;
    LayerRecord* current = DocumentCurrentLayerReady(d);
    if (!current) return;
    DibSurface* scratch = nullptr;
    Box b{};
    if (d->floating) {
        // Only a selection lifted from the layer and not moved mirrors in place.
        if ((d->flags & DOC_FLOAT_PASTED) || d->selection.left != d->anchor_x || d->selection.top != d->anchor_y)
            return;
        // The floating surface itself serves as the work buffer, so its pixels are overwritten
        // below and it is dropped at the end.
        scratch = d->floating;
        b = selection_box(d);
    } else {
        // Without a floating selection the whole image is mirrored through a temporary surface of
        // the same size.
        b = image_box(d);
        scratch = SurfaceNewSized(b.w, b.h);
        if (!scratch) return;
        std::memcpy(SurfaceColours(scratch), SurfaceColours(current->image), kSurfaceTableBytes);
        SurfaceSyncPalette(scratch);
    }
    // Both routines take the same arguments, so one pointer serves both directions; left to right
    // turns a row 1 2 3 4 into 4 3 2 1.
    const auto flip = left_right ? _LumoCopyDIBBitsLRInvert : _LumoCopyDIBBitsUDInvert;
    BITMAPINFOHEADER* sh = scratch->header;
    BYTE* sb = scratch->bits;
    for_treated_layers(d, [&](LayerRecord* layer) {
        LayerSnapshot(layer);
        if (treats_mask(d)) {
            DibSurface* mask = layer->mask;
            // The buffer is shared by mask and image and by successive layers, so each flipped
            // result must be written back before the next flip overwrites it.
            flip(sh, sb, 0, 0, b.w, b.h, mask->header, mask->bits, b.x, b.y);
            // A clean mask: 255 where the mirrored mask is 255, 0 elsewhere.
            _LumoExchangeCopyDIBBits(mask->header, mask->bits, b.x, b.y, b.w, b.h, sh, sb, 0, 0, 255, 255);
            // This pass skips the 255 pixels written above and sets the others to 0, so a mirrored
            // mask value of 128 ends as 0.
            _LumoTransparentDIBBitsExColor(mask->header, mask->bits, b.x, b.y, b.w, b.h, sh, sb, 0, 0, 255, 0, 16);
        }
        if (mask_only(d)) return;
        DibSurface* image = layer->image;
        flip(sh, sb, 0, 0, b.w, b.h, image->header, image->bits, b.x, b.y);
        // Opaque: a keyed copy would let the unmirrored picture show through.
        copy_into_layer(d, layer, b.x, b.y, b.w, b.h, scratch, 0, 0, false);
    });
    // A floating buffer belongs to the document and is released through it; a temporary one is
    // deleted here. Mixing up the two would free a surface the document still points to.
    if (scratch == d->floating)
        DocumentSetFloating(d, nullptr);
    else
        SurfaceDelete(scratch, 1);
    d->flags &= ~DOC_SELECTION;
    repaint_all(d);
    zoom_notice();
    layers_notice();
}

// The layer a colour or selection command writes into: a new layer above
// (the current layer stays current) or one the user picks.
LayerRecord* target_layer(ImageDocument* d, bool make_new, bool refuse_current)
{
    if (make_new) {
        // DocumentAddLayer makes the new layer current, so the old index is kept, the new record
        // is fetched while it is current, and only then is the old layer selected again.
        const int32_t remembered = DocumentCurrentLayerIndex(d);
        if (!DocumentAddLayer(d)) return nullptr;
        LayerRecord* added = DocumentCurrentLayerReady(d);
        DocumentSelectLayer(d, remembered);
        send_if_open(layer_window, UM_DOCUMENT_CHANGED, 0, as_lparam(d));
        send_if_open(main_toolbar_dialog, UM_DOCUMENT_CHANGED, 0, as_lparam(d));
        return added;
    }
    LayerRecord* chosen = image_command_choosers.layer ? image_command_choosers.layer(d) : nullptr;
    // An absent chooser counts as a cancelled choice. The colour commands refuse the current layer
    // as target, while the selection commands accept it.
    if (!chosen || !SurfaceReady(chosen->image) || (refuse_current && chosen == DocumentGetCurrentLayer(d)))
        return nullptr;
    return chosen;
}

int choose_colour(const ImageDocument* d)
{
    // An absent chooser gives -1, the same as cancelling, so callers need only test for a negative
    // index.
    return image_command_choosers.colour ? image_command_choosers.colour(d->primary) : -1;
}

const DibSurface* colour_source(const ImageDocument* d, const LayerRecord* current)
{
    return (d->flags & DOC_ALL_LAYERS) ? d->composite : current->image;
}

// 112, 113: the pixels of one colour copied into another layer.
void colour_layer(ImageDocument* d, bool make_new)
{
    LayerRecord* current = DocumentCurrentLayerReady(d);
    if (!current || (d->flags & DOC_MASK_VIEW)) return;
    const int index = choose_colour(d);
    if (index < 0) return;
    // Marked only once the user went on: a cancelled choice changes nothing.
    d->flags |= DOC_MODIFIED;
    LayerRecord* target = target_layer(d, make_new, true);
    if (!target) return;
    // The undo copy is taken of the target, since that is the layer written; the current layer is
    // only read.
    LayerSnapshot(target);
    const DibSurface* source = colour_source(d, current);
    const Box b = image_box(d);
    DibSurface* image = target->image;
    // Unlike gated_by_mask, this test leaves out DOC_MASK_MERGE, so the target's mask also limits
    // the copy while merge is on. Both routines write the index where the source holds it and
    // leave the target's other pixels alone.
    if ((d->flags & DOC_MASK_ON) && !(target->flags & LAYER_OWN_MASK) && SurfaceReady(target->mask))
        _LumoMaskExchangeCopyDIBBits(image->header, image->bits, 0, 0, b.w, b.h, source->header, source->bits, 0, 0,
                                     index, index, target->mask->bits);
    else
        _LumoExchangeCopyDIBBits(image->header, image->bits, 0, 0, b.w, b.h, source->header, source->bits, 0, 0,
                                 index, index);
    repaint_all(d);
    zoom_notice();
}

// 139, 141, 156, 159, 40007: the current layer's mask from one colour.
void colour_mask(ImageDocument* d, int id)
{
    LayerRecord* current = DocumentCurrentLayerReady(d);
    if (!current || !SurfaceReady(current->mask) || (d->flags & DOC_MASK_VIEW)) return;
    const int index = choose_colour(d);
    if (index < 0) return;
    d->flags |= DOC_MODIFIED;
    const DibSurface* source = colour_source(d, current);
    DibSurface* mask = current->mask;
    const Box b = image_box(d);
    // The ids differ in what the chosen colour gets and what happens to the rest. With colour 7,
    // source pixels 7 and 3, and old mask values 128 and 128: 139 gives 0 and 255, 141 gives 0 and
    // 128, 156 gives 255 and 0, 159 gives 128 and 0, and 40007 gives 255 and 128. The fill with
    // 255 is what discards the old mask in 139 and 156, so it must come first.
    if (id == 139 || id == 156) _LumoFillDIB(mask->header, mask->bits, 255);
    if (id == 139 || id == 141)
        _LumoExchangeCopyDIBBits(mask->header, mask->bits, 0, 0, b.w, b.h, source->header, source->bits, 0, 0, 0,
                                 index);
    else if (id == 156 || id == 159)
        _LumoTransparentDIBBitsExColor(mask->header, mask->bits, 0, 0, b.w, b.h, source->header, source->bits, 0, 0,
                                       index, 0, 16);
    else
        _LumoExchangeCopyDIBBits(mask->header, mask->bits, 0, 0, b.w, b.h, source->header, source->bits, 0, 0, 255,
                                 index);
}

// 140, 142: the selection's rectangle of the current layer copied into another.
void selection_layer(ImageDocument* d, bool make_new)
{
    LayerRecord* current = DocumentCurrentLayerReady(d);
    if (!current) return;
    d->flags |= DOC_MODIFIED;
    LayerRecord* target = target_layer(d, make_new, false);
    if (!target) return;
    LayerSnapshot(target);
    // The box is used for both source and target, so the copied part keeps its place; without a
    // floating selection the whole layer is copied.
    const Box b = d->floating ? selection_box(d) : image_box(d);
    if (treats_mask(d) && SurfaceReady(target->mask) && SurfaceReady(current->mask))
        _LumoCopyDIBBits(target->mask->header, target->mask->bits, b.x, b.y, b.w, b.h, current->mask->header,
                         current->mask->bits, b.x, b.y);
    // The copy is keyed: with DOC_TRANSPARENCY on, pixels of the current layer's transparent index
    // leave the target as it was.
    if (!mask_only(d)) copy_into_layer(d, target, b.x, b.y, b.w, b.h, current->image, b.x, b.y, true);
    repaint_all(d);
    zoom_notice();
}

void show_image(HWND window, ImageDocument* d)
{
    d->flags &= ~DOC_MASK_VIEW;
    // Items 115 and 116 act as a pair, so each handler sets one check and clears the other.
    check_item(116, false);
    check_item(115, true);
    repaint_all(d);
    zoom_notice();
    SendMessageA(canvas_of(window), UM_TOOL_RESET, 0, 0);
}

void show_mask(HWND window, ImageDocument* d)
{
    // Merge is left as it is, so with DOC_MASK_MERGE set, later commands still write both mask and
    // image.
    d->flags |= DOC_MASK_VIEW;
    check_item(116, true);
    check_item(115, false);
    repaint_all(d);
    // Drawing in the mask: black or white after the brightness of each colour.
    DocumentUpdateSwatch(d);
    DocumentPaletteChanged(d, 0);
    send_if_open(palette_window, UM_COLOURS_CHANGED, 0, 0);
    zoom_notice();
    SendMessageA(canvas_of(window), UM_TOOL_RESET, 0, 0);
}

void mask_changed(ImageDocument* d)
{
    // Outside mask view a changed mask causes no repaint here.
    if (!(d->flags & DOC_MASK_VIEW)) return;
    repaint_all(d);
    zoom_notice();
}

void copy_to_album(ImageDocument* d)
{
    // The album gets its own copy, because the surface from picture_of belongs to the document and
    // may change or go away.
    DibSurface* copy = copy_of(picture_of(d));
    if (!copy || !AlbumAppend(copy, "Scrapped%d")) return;
    send_if_open(album_window, UM_LAYERS_CHANGED, 0, 0);
}

void paste_from_album(HWND window, ImageDocument* d)
{
    if (!album_selected || !SurfaceReady(album_selected->image)) return;
    // The document takes over a copy, so the album's picture stays intact however the selection is
    // edited.
    if (DibSurface* copy = copy_of(album_selected->image)) float_whole(window, d, copy);
}

void select_all(HWND window, ImageDocument* d)
{
    LayerRecord* layer = DocumentCurrentLayerReady(d);
    if (!layer) return;
    LayerSnapshot(layer);
    // Leaving the old tool first lets it paste a floating selection, so those pixels are already
    // in the layer when it is copied below.
    SendMessageA(canvas_of(window), UM_TOOL_LEAVE, 0, 0);
    // Mask view is tested before all layers here, the reverse of picture_of, so with both flags
    // set the mask is selected.
    const DibSurface* source = (d->flags & DOC_MASK_VIEW)    ? layer->mask
                               : (d->flags & DOC_ALL_LAYERS) ? d->composite
                                                             : layer->image;
    DibSurface* s = SurfaceNewSized(DocumentWidth(d), DocumentHeight(d));
    if (!s) return;
    // The colour table is the current layer's, even when the pixels come from the mask or the
    // composite.
    std::memcpy(SurfaceColours(s), SurfaceColours(layer->image), kSurfaceTableBytes);
    SurfaceSyncPalette(s);
    // The block is copied in one go, which requires the source to have the document's size. Rows
    // are padded to 4 bytes: a width of 10 takes 12 bytes, so 5 rows make 60.
    if (SurfaceReady(source)) std::memcpy(s->bits, source->bits, size_t(SurfaceStride(SurfaceWidth(s))) * SurfaceHeight(s));
    current_tool = 2;
    DocumentSetFloating(d, s);
    // The anchor equals the selection's corner, which is how mirror later recognises a selection
    // that has not been moved.
    DocumentSetAnchor(d, 0, 0);
    const SelectionRect all{0, 0, DocumentWidth(d) - 1, DocumentHeight(d) - 1};
    DocumentSetSelection(d, &all);
    repaint_all(d);
    send_if_open(tool_window, UM_TOOL_ENTER, 2, 0);
}

void frame_to_selection(ImageDocument* d)
{
    LayerRecord* layer = DocumentCurrentLayerReady(d);
    if (!layer) return;
    // The flag decides here, not the floating surface, so a selection rectangle without floating
    // pixels counts too.
    const Box b = (d->flags & DOC_SELECTION) ? selection_box(d) : image_box(d);
    BoxRect r{b.x, b.y, b.w, b.h};
    LayerSetFrameRect(layer, &r);
    send_if_open(layer_window, UM_COLOURS_CHANGED, 0, as_lparam(d));
}

void transparency(ImageDocument* d)
{
    if (d->flags & DOC_TRANSPARENCY) {
        // Only switching off takes the other layers' undo copies, and it does so while the flag is
        // still set.
        DocumentSnapshotOtherLayers(d);
        d->flags &= ~DOC_TRANSPARENCY;
    } else {
        d->flags |= DOC_TRANSPARENCY;
    }
    check_item(150, d->flags & DOC_TRANSPARENCY);
    layers_notice();
    repaint_all(d);
    zoom_notice();
}

void current_only(ImageDocument* d)
{
    const bool on = toggle(d, DOC_CURRENT_ONLY, 193);
    // Item 194 can be chosen only while 193 is on; its own flag is left unchanged when it is
    // greyed.
    if (HMENU menu = frame_window ? GetMenu(frame_window) : nullptr)
        EnableMenuItem(menu, 194, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED));
    repaint_all(d);
    zoom_notice();
}

void fit_window(HWND window, ImageDocument* d)
{
    // Each step feeds the next: the window is sized, its new client area is measured, LayoutView
    // derives the canvas position from that, and only then is the canvas moved.
    FitImageWindow(window);
    RECT client{};
    GetClientRect(window, &client);
    LayoutView(d, &client, 1);
    MoveWindow(canvas_of(window), d->canvas_x, d->canvas_y, d->canvas_width, d->canvas_height, TRUE);
    UpdateImageScrollBars(window);
}

void paste_from_file(HWND window, ImageDocument* d)
{
    DibSurface* s = OpenImageAsBitmap(window);
    if (!s) return;
    // A surface without usable pixels is freed here; a usable one passes to the document through
    // float_whole.
    if (!SurfaceReady(s)) {
        SurfaceDelete(s, 1);
        return;
    }
    float_whole(window, d, s);
}

}  // namespace

int PasteClipboardIntoDocument(HWND window, ImageDocument* d)
{
    LayerRecord* layer = d ? DocumentCurrentLayerReady(d) : nullptr;
    // The clipboard is opened as the last test, so an early return never leaves it open to block
    // other programs.
    if (!layer || !OpenClipboard(window)) return 0;
    DibSurface* pasted = nullptr;
    // The handle belongs to the clipboard and must not be freed. It is valid only until
    // CloseClipboard, so the pixels are turned into a surface of our own before that.
    if (HANDLE block = GetClipboardData(CF_DIB)) {
        // The block's real size goes along with the data, so the reader can check the header's
        // claims against it.
        const SIZE_T size = GlobalSize(block);
        if (const auto* data = static_cast<const uint8_t*>(GlobalLock(block))) {
            pasted = SurfaceFromClipboardDib(data, size, SurfaceColours(layer->image));
            GlobalUnlock(block);
        }
    }
    // The clipboard is closed before any tool window is sent a message, so their handlers do not
    // run while it is held.
    CloseClipboard();
    if (!pasted) return 0;
    LayerSnapshot(layer);
    // The previous selection's corner, kept so that 16 pixels stay inside.
    const int32_t x = std::max(0, std::min(d->selection.left, DocumentWidth(d) - 16));
    // The inner minimum keeps 16 pixels in view and the outer maximum guards small images: at
    // height 100 an old top of 95 becomes 84, and at height 10 the limit of -6 becomes 0.
    const int32_t y = std::max(0, std::min(d->selection.top, DocumentHeight(d) - 16));
    start_floating(window, d, pasted, {x, y, x + SurfaceWidth(pasted) - 1, y + SurfaceHeight(pasted) - 1});
    return 1;
}

int RunImageWindowCommand(HWND window, ImageDocument* d, WPARAM wparam, LPARAM)
{
    const int id = LOWORD(wparam);
    if (!d) return 0;
    // The tool commands answer 1 for their own ids even when no layer is ready, so such an id
    // never reaches the switch below.
    if (RunImageToolCommand(window, d, id)) return 1;
    if (id >= kFirstZoomCommand && id < kFirstZoomCommand + kZoomLevelTotal) {
        ZoomImageWindow(window, id - kFirstZoomCommand);
        return 1;
    }
    switch (id) {
    case 105: close_image(window, d); break;
    case 107: undo(window, d); break;
    case 108: copy(d); break;
    case 109: PasteClipboardIntoDocument(window, d); break;
    case 110:
        // Without a floating selection, cut does nothing but still counts as handled.
        if (!d->floating) break;
        copy(d);
        // Deleting comes after copying because it drops the floating surface; it goes through the
        // window as command 111 and finishes before this call returns.
        SendMessageA(window, WM_COMMAND, 111, 0);
        layers_notice();
        break;
    case 111: delete_selection(d); break;
    case 112: colour_layer(d, true); break;
    case 113: colour_layer(d, false); break;
    case 114:
        toggle(d, DOC_MASK_ON, 114);
        layers_notice();
        break;
    case 115: show_image(window, d); break;
    case 116: show_mask(window, d); break;
    case 128: mirror(d, true); break;
    case 157: mirror(d, false); break;
    case 137:
        if (LayerRecord* layer = DocumentCurrentLayerReady(d); layer && SurfaceReady(layer->mask)) {
            d->flags |= DOC_MODIFIED;
            _LumoFillDIB(layer->mask->header, layer->mask->bits, 255);
            mask_changed(d);
        }
        break;
    case 138:
        if (LayerRecord* layer = DocumentCurrentLayerReady(d); layer && SurfaceReady(layer->mask)) {
            d->flags |= DOC_MODIFIED;
            InvertMask(layer->mask);
            mask_changed(d);
        }
        break;
    case 139:
    case 141:
    case 156:
    case 159:
    case 40007: colour_mask(d, id); break;
    case 140: selection_layer(d, true); break;
    case 142: selection_layer(d, false); break;
    case 143: paste_from_file(window, d); break;
    case 144:
        if (d->floating) PasteToFile(d->floating);
        break;
    case 149:
        toggle(d, DOC_MASK_OVER_IMAGE, 149);
        repaint_all(d);
        zoom_notice();
        break;
    case 150: transparency(d); break;
    // This flag decides which layers later commands treat, so flipping it repaints nothing.
    case 151: toggle(d, DOC_ALL_LAYERS, 151); break;
    case 153: copy_to_album(d); break;
    case 154: paste_from_album(window, d); break;
    case 160: select_all(window, d); break;
    case 161: frame_to_selection(d); break;
    case 164: toggle(d, DOC_MASK_MERGE, 164); break;
    case 190: toggle(d, DOC_SNAP, 190); break;
    case 191:
        toggle(d, DOC_GRID, 191);
        // The grid needs only a new rendering; the composite is not rebuilt.
        RenderView(d);
        break;
    case 193: current_only(d); break;
    case 194:
        toggle(d, DOC_WITH_BELOW, 194);
        repaint_all(d);
        zoom_notice();
        break;
    case 40018: fit_window(window, d); break;
    default: return 0;
    }
    // Handled means recognised: 1 is also returned when a command was cancelled or found nothing
    // to do.
    return 1;
}

// The image window calls the table through this pointer, so it must be set before menu commands
// can arrive here.
void InstallImageWindowCommands() { image_window_commands = RunImageWindowCommand; }
