// The shape tool and its two dialogs. The tool creates a shape per drag in
// creation mode and selects, moves and reshapes shapes in modify mode; the
// dialog lists the shapes and runs the commands on them. Every change that
// the native file stores marks the document modified.
#include "canvas/shape_tool.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "canvas/rich_text_edit.h"
#include "canvas/tool_support.h"
#include "core/base/text.h"
#include "core/doc/layers.h"
#include "core/ops/shape_render.h"
#include "core/render/compositor.h"
#include "core/render/renderer.h"
#include "core/ui/active_document.h"
#include "core/ui/dialog_fields.h"
#include "lumo32.h"
#include "quillet_plugin.h"
#include "state/frame_links.h"
#include "state/globals.h"
#include "qlrules/window_place.h"

namespace {

// Null while the dialog is closed. on_destroy clears it, so the next tool entry can create a new
// one.
HWND shape_dialog;
// The shape being dragged out in creation mode. It is owned here and belongs to no document list
// until the button is released.
Shape* pending_shape;
int32_t drag_start_x, drag_start_y;
// A counter, not a flag, so that guarded calls can nest. While it isn't zero, change notices
// caused by the code's own writes to the controls are ignored.
int shape_list_updating;
// While set, the text dialog ignores face, size, colour, bold and italic commands, and the next
// selection notice copies the format at the selection into the controls and clears it.
int text_dialog_updating;
// Lives as long as the shape dialog. Besides the buttons, RenderShapeInto uses it as its tile.
DibSurface* shape_swatch;
// Loaded just for the time the text dialog is open.
HMODULE richedit_library;
// One set shared by the tool and both dialogs, and the one that is loaded and saved.
ShapeToolSettings settings;

constexpr int kList = 1023, kModify = 1025, kCreate = 1026, kPicker = 1027, kPoints = 1028, kFill = 1030,
              kOutline = 1031, kWidth = 1032, kKey = 1034, kUp = 1035, kDown = 1036, kGroup = 1037,
              kUngroup = 1038, kDelete = 1039, kToImage = 1040, kToLayer = 1041, kText = 1042;
constexpr int kPointsUpDown = 1078, kWidthUpDown = 1079;
constexpr int kEdit = 1044, kFace = 1045, kSize = 1046, kColour = 1048, kBold = 1049, kItalic = 1050,
              kVertical = 1051, kSpacing = 1052, kCharSpacing = 1053, kAlignLeft = 1054;
constexpr int kSizeUpDown = 1074, kSpacingUpDown = 1075, kCharSpacingUpDown = 1076;
constexpr int32_t kLargestCount = 999;
constexpr int32_t kLargestTextNumber = 1024;

int32_t clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

// Safe to call with nothing pending, as deleting a null pointer does nothing.
void free_pending() {
    delete pending_shape;
    pending_shape = nullptr;
}

RECT image_rect(const ImageDocument* d) { return {0, 0, DocumentWidth(d), DocumentHeight(d)}; }

// Redraws R of the overlay, recomposes it and repaints the view.
void refresh_rect(ImageDocument* d, RECT r) {
    const RECT image = image_rect(d);
    // Cuts the rectangle to the image and also tells whether anything is left; a change wholly
    // outside the image costs no redraw.
    if (!IntersectRect(&r, &r, &image)) return;
    // The order matters: the overlay is drawn first, then composed with the layers, then shown.
    // Swapped steps would show the old shapes.
    ShapeLayerSetDirty(&d->shapes, &r);
    ShapeLayerRender(&d->shapes);
    const DirtyRect dirty{r.left, r.top, r.right, r.bottom};
    DocumentSetDirtyRect(d, &dirty);
    ComposeDirtyRect(d);
    RenderView(d);
}

void full_refresh(ImageDocument* d) {
    // A null rectangle stands for the whole image, here for the overlay and below for the
    // document.
    ShapeLayerSetDirty(&d->shapes, nullptr);
    ShapeLayerRender(&d->shapes);
    DocumentSetDirtyRect(d, nullptr);
    ComposeDirtyRect(d);
    RenderView(d);
}

void changed(ImageDocument* d) { d->flags |= DOC_MODIFIED; }

NewShapeOptions options() {
    // Filled by position, so this order has to match the order of the fields in NewShapeOptions.
    return {settings.shape, settings.v,   settings.LC,  settings.RC,  settings.mix,
            settings.BLC,   settings.BRC, settings.Bmix, settings.size};
}

// The drag rectangle: never empty.
RECT drag_rect(const ImageDocument* d) {
    RECT r{std::min(drag_start_x, d->point_x), std::min(drag_start_y, d->point_y),
           std::max(drag_start_x, d->point_x), std::max(drag_start_y, d->point_y)};
    // A click without movement at (5, 5) becomes {5, 5, 6, 6}, so FitToRect gets a width and
    // height of at least one.
    if (r.right == r.left) r.right = r.left + 1;
    if (r.bottom == r.top) r.bottom = r.top + 1;
    return r;
}

RECT union_of(RECT a, const RECT& b) {
    UnionRect(&a, &a, &b);
    return a;
}

std::string list_caption(const char* prefix, const Shape* s) {
    // The prefix is a printf format that must hold exactly one %d, for the shape's number.
    char head[32];
    std::snprintf(head, sizeof head, prefix, s->number);
    std::string out = head;
    if (s->text && RichTextLength(s->text)) {
        // The first 32 bytes, cut at a character; line breaks show as blanks.
        char field[33];
        TextCopyField(field, sizeof field, std::string(RichTextChars(s->text), RichTextLength(s->text)));
        for (char* c = field; *c; ++c)
            if (*c == '\r' || *c == '\n') *c = ' ';
        out += field;
    }
    return out;
}

void swatch_table(const ImageDocument* d) {
    if (!SurfaceReady(shape_swatch) || !d) return;
    const LayerRecord* layer = DocumentCurrentLayerReady(d);
    if (!layer) return;
    // The 1024 bytes are the 256 four-byte entries of the layer's colour table. With them, the
    // indices drawn in the swatch show the colours they have in the image.
    std::memcpy(SurfaceColours(shape_swatch), SurfaceColours(layer->image), 1024);
    SurfaceSyncPalette(shape_swatch);
}

// Draws the swatch (first, second, level) centred into an owner-drawn button.
void draw_swatch(const DRAWITEMSTRUCT* item, int first, int second, int level) {
    if (!SurfaceReady(shape_swatch)) return;
    _LumoDrawRectangleEx(shape_swatch->header, shape_swatch->bits, 0, 0, 16, 16, first, second, level);
    const RECT& r = item->rcItem;
    FillRect(item->hDC, &r, static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)));
    // Centres the 16-pixel square: a button from 0 to 40 puts it at 12.
    const int x = (r.left + r.right - 16) / 2, y = (r.top + r.bottom - 16) / 2;
    StretchDIBits(item->hDC, x, y, 16, 16, 0, 0, 16, 16, shape_swatch->bits,
                  reinterpret_cast<BITMAPINFO*>(shape_swatch->header), DIB_RGB_COLORS, SRCCOPY);
}

// The picker: the six kinds drawn in their cells, the chosen one framed in red.
void draw_picker(const DRAWITEMSTRUCT* item) {
    HDC dc = item->hDC;
    FillRect(dc, &item->rcItem, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    HGDIOBJ old_pen = SelectObject(dc, GetStockObject(BLACK_PEN));
    HGDIOBJ old_brush = SelectObject(dc, GetStockObject(LTGRAY_BRUSH));
    // Cells: ellipse, rectangle, star; polygon, cloud, burst.
    const int kinds[6] = {0, 1, 2, 3, 4, 5};
    for (int cell = 0; cell < 6; ++cell) {
        // Cells are 32 wide and 48 high, three to a row, so cell 4 starts at (32, 48). ShapeKindAt
        // uses the same grid for clicks, and the two must change together.
        const int cx = (cell % 3) * 32, cy = (cell / 3) * 48;
        NewShapeOptions o{};
        o.kind = kinds[cell];
        o.points = kinds[cell] >= 4 ? 5 : 5;
        Shape* s = NewShape(o);
        // A shape that can't be created leaves its cell empty and the others are still drawn.
        if (!s) continue;
        // Insets of 4 and 10 pixels leave the shape 24 by 28 within its cell, clear of the red
        // frame.
        s->FitToRect({cx + 4, cy + 10, cx + 28, cy + 38});
        s->UpdateBounds();
        HRGN r = s->MakeRegion(dc);
        if (r) {
            FillRgn(dc, r, static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)));
            FrameRgn(dc, r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)), 1, 1);
        }
        delete s;
    }
    // Kind 5 gives column 2, row 1, the reverse of the sum in ShapeKindAt.
    const int column = settings.shape % 3, row = settings.shape / 3;
    HPEN red = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    SelectObject(dc, red);
    SelectObject(dc, GetStockObject(HOLLOW_BRUSH));
    Rectangle(dc, column * 32, row * 48, column * 32 + 31, row * 48 + 47);
    // The first selected objects go back in, which frees the red pen from the device context so it
    // can be deleted.
    SelectObject(dc, old_pen);
    SelectObject(dc, old_brush);
    DeleteObject(red);
}

HWND make_updown(HWND dialog, int id, int buddy, int lo, int hi, int value) {
    // The upper limit comes before the lower one in this call. The size is zero because the
    // alignment style places the control against its buddy field. Setting the buddy's number
    // raises a change notice, so callers hold their updating guard.
    HWND w = CreateUpDownControl(WS_CHILD | WS_VISIBLE | WS_BORDER | UDS_SETBUDDYINT | UDS_ALIGNRIGHT |
                                     UDS_NOTHOUSANDS | UDS_ARROWKEYS,
                                 0, 0, 0, 0, dialog, id, program_instance, GetDlgItem(dialog, buddy), hi, lo, value);
    return w;
}

void set_number(HWND dialog, int id, int value) {
    // SetDlgItemInt delivers EN_CHANGE before it returns. Without the guard, on_width would take
    // the number shown for one shape as an edit by the user.
    ++shape_list_updating;
    SetDlgItemInt(dialog, id, static_cast<UINT>(value), TRUE);
    --shape_list_updating;
}

void repaint_swatches(HWND dialog) {
    for (int id : {kFill, kOutline, kKey}) InvalidateRect(GetDlgItem(dialog, id), nullptr, TRUE);
}

void list_refresh(HWND dialog, const ImageDocument* d) {
    HWND list = GetDlgItem(dialog, kList);
    // Refilling empties the list box and with it the selection, so the sync has to come second.
    FillShapeList(list, d);
    SyncShapeListSelection(list, d);
}

// The top-level shapes whose entries are selected, in list order.
std::vector<Shape*> selected_shapes(HWND list, const ImageDocument* d) {
    std::vector<Shape*> out;
    const int count = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        // LB_GETSEL gives a positive value for a selected entry, 0 for an unselected one and a
        // negative one on error.
        if (SendMessageA(list, LB_GETSEL, i, 0) <= 0) continue;
        Shape* s = ShapeAtListIndex(d, i);
        // Children are left out: a group's commands work on it as a whole, and an entry for one of
        // its members alone selects nothing here.
        if (s && !s->parent && std::find(out.begin(), out.end(), s) == out.end()) out.push_back(s);
    }
    return out;
}

// Selected top-level shapes painted into the image and deleted.
void paint_and_delete(ImageDocument* d, DibSurface* target, const std::vector<Shape*>& chosen) {
    for (Shape* s : chosen) {
        // Painted before the delete, while the shape still exists.
        RenderShapeInto(target, d, s);
        // Checked before the delete, because the test reads the selected shape's parent. The
        // document must not go on pointing to a shape that is gone, or to one of its children,
        // while the next ones are painted.
        if (d->shapes.selected == s || (d->shapes.selected && d->shapes.selected->parent == s))
            d->shapes.selected = nullptr;
        delete s;
    }
    d->shapes.selected = nullptr;
}

// ---- SHAPE_DIALOG commands

void on_list(HWND dialog, ImageDocument* d, int code) {
    HWND list = GetDlgItem(dialog, kList);
    if (code == LBN_DBLCLK) {
        // A double click acts as the text button, through the dialog's own command path.
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(kText, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, kText)));
        return;
    }
    // With none or several entries selected, the document's selected shape stays what it was.
    if (code != LBN_SELCHANGE || SendMessageA(list, LB_GETSELCOUNT, 0, 0) != 1) return;
    if (!shape_list_updating) {
        // The one selected entry.
        const int count = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
        int chosen = -1;
        for (int i = 0; i < count && chosen < 0; ++i)
            if (SendMessageA(list, LB_GETSEL, i, 0) > 0) chosen = i;
        // Entries count groups and their children alike, so the result can be a single member of a
        // group.
        d->shapes.selected = ShapeAtListIndex(d, chosen);
        d->shapes.handle_drag = 0;
        RenderView(d);
    }
    // In modify mode the width field shows the selected shape's border. set_number keeps that from
    // being stored as a new setting.
    if (d->shapes.selected && settings.editmode == 0) set_number(dialog, kWidth, d->shapes.selected->border_width);
    repaint_swatches(dialog);
}

void on_colours(HWND dialog, ImageDocument* d, bool outline) {
    // One routine serves both buttons: the references pick the outline or the fill settings.
    int32_t& first = outline ? settings.BLC : settings.LC;
    int32_t& second = outline ? settings.BRC : settings.RC;
    int32_t& level = outline ? settings.Bmix : settings.mix;
    // The colours are palette indices, so they are cut to 0-255, and the mixing level is held
    // within 0-16.
    first = d->primary & 0xFF;
    second = d->secondary & 0xFF;
    level = clamp(d->pattern, 0, 16);
    repaint_swatches(dialog);
    Shape* s = d->shapes.selected;
    // The settings have already changed in either mode. Only in modify mode, with a shape
    // selected, does that shape take them too.
    if (settings.editmode != 0 || shape_list_updating || !s) return;
    if (outline) {
        s->border_primary = first, s->border_secondary = second, s->border_pattern = level;
    } else {
        s->fill_primary = first, s->fill_secondary = second, s->fill_pattern = level;
    }
    changed(d);
    refresh_rect(d, s->bounds);
}

void on_width(HWND dialog, ImageDocument* d) {
    if (shape_list_updating) return;
    BOOL ok = FALSE;
    const int v = static_cast<int>(GetDlgItemInt(dialog, kWidth, &ok, TRUE));
    // An empty or unreadable field, common while typing, leaves the width as it was.
    if (!ok) return;
    // The stored value is limited to 0-999 but the field isn't rewritten, so typing 1500 stores
    // 999 while the text stays.
    settings.size = clamp(v, 0, kLargestCount);
    Shape* s = d->shapes.selected;
    if (settings.editmode == 0 && s) {
        const RECT before = s->bounds;
        s->border_width = settings.size;
        changed(d);
        refresh_rect(d, before);
    }
}

void on_order(HWND dialog, ImageDocument* d, bool up) {
    HWND list = GetDlgItem(dialog, kList);
    Shape* s = d->shapes.selected;
    // The command needs a single selected entry; with several it would be unclear which one moves.
    if (SendMessageA(list, LB_GETSELCOUNT, 0, 0) != 1 || !s) return;
    // Top-level shapes form a circular list that ends at the head node inside the shape layer. A
    // group's children form a ring without a head, so for them the first child marks both ends.
    ListNode* head = s->parent ? nullptr : static_cast<ListNode*>(&d->shapes);
    if (up) {
        // Up exchanges the shape with the one after it in the list, down with the one before it.
        // At the end of the list or ring nothing happens, so a shape never wraps around to the
        // other side.
        ListNode* after = s->next;
        if (after == head || (s->parent && after == s->parent->children)) return;
        ListSwap(s, after);
    } else {
        ListNode* before = s->prev;
        if (before == head || (s->parent && s == s->parent->children)) return;
        ListSwap(before, s);
    }
    if (s->parent) {
        // Keep the group's first child the first in its order.
        Shape* first = s->parent->children;
        // The ring's order has changed but the children pointer hasn't. With A, B, C, moving A up
        // gives B, A, C, and A's predecessor B becomes first. Moving B down gives the same ring,
        // where B now stands before the old first child A and takes over as first.
        if (up && first == s) s->parent->children = static_cast<Shape*>(s->prev);
        if (!up && s->next == first) s->parent->children = s;
    }
    changed(d);
    list_refresh(dialog, d);
    full_refresh(d);
}

void on_group(HWND dialog, ImageDocument* d) {
    std::vector<Shape*> chosen = selected_shapes(GetDlgItem(dialog, kList), d);
    // Only top-level shapes count, so selecting one shape and some children of a group is not
    // enough.
    if (chosen.size() < 2) return;
    Shape* g = GroupShapes(&d->shapes, chosen.data(), static_cast<int>(chosen.size()));
    if (!g) return;
    changed(d);
    // GroupShapes can hand back a plain shape; only a real group becomes the new selection.
    if (g->is_group) {
        d->shapes.selected = g;
        d->shapes.handle_drag = 0;
    }
    list_refresh(dialog, d);
    full_refresh(d);
}

void on_ungroup(HWND dialog, ImageDocument* d) {
    Shape* g = d->shapes.selected;
    // Works on top-level groups only; a member of a group or a shape without children is left
    // alone.
    if (!g || g->parent || !g->children) return;
    UngroupShape(&d->shapes, g);
    d->shapes.selected = nullptr;
    changed(d);
    // The list is only refilled, without a sync, because nothing is selected any more.
    FillShapeList(GetDlgItem(dialog, kList), d);
    full_refresh(d);
}

void on_delete(HWND dialog, ImageDocument* d) {
    std::vector<Shape*> chosen = selected_shapes(GetDlgItem(dialog, kList), d);
    if (chosen.empty()) return;
    // The chosen shapes are all top-level, so none of them is a child of another and no pointer in
    // the vector refers to a shape inside an already deleted group.
    for (Shape* s : chosen) delete s;
    d->shapes.selected = nullptr;
    changed(d);
    FillShapeList(GetDlgItem(dialog, kList), d);
    full_refresh(d);
}

void on_to_image(HWND dialog, ImageDocument* d) {
    std::vector<Shape*> chosen = selected_shapes(GetDlgItem(dialog, kList), d);
    LayerRecord* layer = DocumentCurrentLayerReady(d);
    // Tested before the backup is overwritten, so an empty selection leaves the layer's undo state
    // alone.
    if (chosen.empty() || !layer) return;
    // The painting can be undone like any other change of the layer.
    SurfaceCopy(layer->backup, layer->image);
    paint_and_delete(d, layer->image, chosen);
    changed(d);
    FillShapeList(GetDlgItem(dialog, kList), d);
    full_refresh(d);
    if (layer_window) SendMessageA(layer_window, UM_LAYERS_CHANGED, 0, 0);
}

void on_to_layer(HWND dialog, ImageDocument* d) {
    std::vector<Shape*> chosen = selected_shapes(GetDlgItem(dialog, kList), d);
    if (chosen.empty()) return;
    // On failure the shapes remain in the list. The document isn't marked as modified here,
    // because ShapesToNewLayer does that itself.
    if (!ShapesToNewLayer(d, chosen.data(), static_cast<int>(chosen.size()))) return;
    FillShapeList(GetDlgItem(dialog, kList), d);
    full_refresh(d);
    if (main_toolbar_dialog) SendMessageA(main_toolbar_dialog, UM_LAYERS_CHANGED, 0, 0);
    if (layer_window) SendMessageA(layer_window, UM_DOCUMENT_CHANGED, 0, reinterpret_cast<LPARAM>(d));
    SendToActiveChild(UM_LAYERS_CHANGED, 0, 0);
}

void on_text(HWND dialog, ImageDocument* d) {
    Shape* s = d->shapes.selected;
    // A shape with children takes no text; select one of its members instead.
    if (!s || s->children) return;
    // The library registers the rich-edit window class, so it must be loaded before the dialog
    // that holds such a control is created, and may be freed only once that dialog has closed.
    if (!richedit_library) richedit_library = LoadLibraryA("riched32.dll");
    text_dialog_updating = 1;
    const INT_PTR result = DialogBoxParamA(program_instance, "SHAPE_TEXT_DIALOG", dialog, ShapeTextDlgProc, 0);
    // The shape's text is written only by the OK path, so after a cancel there is nothing to
    // redraw.
    if (result == IDOK) {
        changed(d);
        list_refresh(dialog, d);
        full_refresh(d);
    }
    if (richedit_library) FreeLibrary(richedit_library);
    richedit_library = nullptr;
}

void on_command(HWND dialog, int id, int code, LPARAM) {
    // Looked up for each command, because the dialog stays open while the user switches between
    // documents.
    ImageDocument* d = GetImageDocument(nullptr);
    if (!d || !DocumentCurrentLayerReady(d)) return;
    switch (id) {
    case kList:
        on_list(dialog, d, code);
        break;
    case kText:
        on_text(dialog, d);
        break;
    case kModify:
        settings.editmode = 0;
        // Changing to modify mode shows the selected shape's width; changing back to creation
        // shows the stored setting again.
        if (d->shapes.selected) set_number(dialog, kWidth, d->shapes.selected->border_width);
        repaint_swatches(dialog);
        break;
    case kCreate:
        settings.editmode = 1;
        set_number(dialog, kWidth, settings.size);
        repaint_swatches(dialog);
        break;
    case kPicker:
        if (code == BN_CLICKED) {
            POINT p;
            // The click notice carries no position, so the cursor is read and converted to the
            // picker's own coordinates.
            GetCursorPos(&p);
            ScreenToClient(GetDlgItem(dialog, kPicker), &p);
            settings.shape = ShapeKindAt(p.x, p.y);
            InvalidateRect(GetDlgItem(dialog, kPicker), nullptr, TRUE);
        }
        break;
    case kPoints:
        if (code == EN_CHANGE && !shape_list_updating) {
            BOOL ok = FALSE;
            const int v = static_cast<int>(GetDlgItemInt(dialog, kPoints, &ok, TRUE));
            // At least 1 and at most 999; an unreadable field keeps the old count.
            if (ok) settings.v = clamp(v, 1, kLargestCount);
        }
        break;
    case kFill:
    case kOutline:
        if (code == BN_CLICKED) on_colours(dialog, d, id == kOutline);
        break;
    case kWidth:
        if (code == EN_CHANGE) on_width(dialog, d);
        break;
    case kKey:
        if (code == BN_CLICKED) {
            // The key belongs to the document's shape layer, not to one shape, so the whole
            // overlay is drawn again.
            d->shapes.key = d->primary & 0xFF;
            changed(d);
            repaint_swatches(dialog);
            full_refresh(d);
        }
        break;
    case kUp:
    case kDown:
        on_order(dialog, d, id == kUp);
        break;
    case kGroup:
        on_group(dialog, d);
        break;
    case kUngroup:
        on_ungroup(dialog, d);
        break;
    case kDelete:
        on_delete(dialog, d);
        break;
    case kToImage:
        on_to_image(dialog, d);
        break;
    case kToLayer:
        on_to_layer(dialog, d);
        break;
    default:
        break;
    }
}

void on_draw_item(HWND, const DRAWITEMSTRUCT* item) {
    const ImageDocument* d = GetImageDocument(nullptr);
    const Shape* s = d ? d->shapes.selected : nullptr;
    // The fill and outline swatches show the tool's settings in creation mode or when nothing is
    // selected, else the colours of the selected shape.
    const bool own = settings.editmode == 1 || !s;
    switch (item->CtlID) {
    case kPicker:
        draw_picker(item);
        break;
    case kFill:
        if (own)
            draw_swatch(item, settings.LC, settings.RC, settings.mix);
        else
            draw_swatch(item, s->fill_primary, s->fill_secondary, s->fill_pattern);
        break;
    case kOutline:
        if (own)
            draw_swatch(item, settings.BLC, settings.BRC, settings.Bmix);
        else
            draw_swatch(item, s->border_primary, s->border_secondary, s->border_pattern);
        break;
    case kKey:
        if (d) draw_swatch(item, d->shapes.key, d->shapes.key, 0);
        break;
    default:
        break;
    }
}

void on_init(HWND dialog) {
    // Held through the whole setup, since filling the fields and attaching the up-down controls
    // raises change notices that would be taken for user input.
    ++shape_list_updating;
    qlrules::MoveToOpeningPlace(dialog, settings.has_position ? settings.left : 0,
                                settings.has_position ? settings.top : 0, qlrules::PlaceBeside::ToolWindow);
    shape_swatch = SurfaceNewSized(16, 16);
    CheckRadioButton(dialog, kModify, kCreate, settings.editmode ? kCreate : kModify);
    SetDlgItemInt(dialog, kPoints, static_cast<UINT>(settings.v), FALSE);
    SetDlgItemInt(dialog, kWidth, static_cast<UINT>(settings.size), FALSE);
    make_updown(dialog, kPointsUpDown, kPoints, 1, kLargestCount, settings.v);
    make_updown(dialog, kWidthUpDown, kWidth, 0, kLargestCount, settings.size);
    ImageDocument* d = GetImageDocument(nullptr);
    if (d && DocumentCurrentLayerReady(d)) {
        // The swatch needs the image's colour table before the first button is drawn, or its
        // indices would show in other colours.
        swatch_table(d);
        FillShapeList(GetDlgItem(dialog, kList), d);
    }
    --shape_list_updating;
}

void on_destroy(HWND dialog) {
    RECT r;
    if (GetWindowRect(dialog, &r)) {
        // Remembered for the next opening in this session, and for SaveShapeToolSettings.
        settings.left = r.left;
        settings.top = r.top;
        settings.has_position = 1;
    }
    SurfaceDelete(shape_swatch, 1);
    shape_swatch = nullptr;
    // Cleared only if it names this window, so a handle to another dialog would survive.
    if (shape_dialog == dialog) shape_dialog = nullptr;
}

// ---- SHAPE_TEXT_DIALOG

void text_set_format(HWND dialog, DWORD mask, const CHARFORMATA& values) {
    HWND edit = GetDlgItem(dialog, kEdit);
    CHARFORMATA cf{};
    cf.cbSize = sizeof cf;
    // Reads the present format first, so that the effect bits not being changed keep their values.
    SendMessageA(edit, EM_GETCHARFORMAT, TRUE, reinterpret_cast<LPARAM>(&cf));
    // Set after the read, because the control writes its own mask into the structure. The mask
    // limits what EM_SETCHARFORMAT changes: with CFM_BOLD alone, mixed sizes and faces in the
    // selection survive.
    cf.dwMask = mask;
    if (mask & CFM_BOLD) cf.dwEffects = (cf.dwEffects & ~CFE_BOLD) | (values.dwEffects & CFE_BOLD);
    if (mask & CFM_ITALIC) cf.dwEffects = (cf.dwEffects & ~CFE_ITALIC) | (values.dwEffects & CFE_ITALIC);
    if (mask & CFM_COLOR) {
        // With the automatic colour left on, the control would ignore crTextColor.
        cf.dwEffects &= ~CFE_AUTOCOLOR;
        cf.crTextColor = values.crTextColor;
    }
    if (mask & CFM_SIZE) cf.yHeight = values.yHeight;
    if (mask & CFM_FACE) {
        std::memcpy(cf.szFaceName, values.szFaceName, sizeof cf.szFaceName);
        cf.bCharSet = values.bCharSet;
        cf.bPitchAndFamily = 0;
    }
    SendMessageA(edit, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
}

COLORREF entry_colour(const ImageDocument* d, int index) {
    const LayerRecord* layer = DocumentCurrentLayerReady(d);
    // Without a ready layer there is no colour table, and the result is black.
    if (!layer) return 0;
    const RGBQUAD& q = SurfaceColours(layer->image)[index & 0xFF];
    return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue);
}

int CALLBACK add_face(const LOGFONTA* font, const TEXTMETRICA*, DWORD, LPARAM data) {
    if (font->lfFaceName[0] != '@')
        SendMessageA(reinterpret_cast<HWND>(data), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(font->lfFaceName));
    // A result other than zero keeps the enumeration going.
    return 1;
}

void text_follow_selection(HWND dialog, ImageDocument* d);

// Selects a face in the face list; a face the system lacks shows as the
// face drawn in its place.
void select_face(HWND combo, const char* face) {
    // Starting at -1 searches the whole list. The search goes by the beginning of an entry, so a
    // longer name that starts with the given one can match too.
    if (SendMessageA(combo, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(face)) == CB_ERR)
        SendMessageA(combo, CB_SELECTSTRING, static_cast<WPARAM>(-1),
                     reinterpret_cast<LPARAM>(FaceInUse(face).c_str()));
}

void text_init(HWND dialog) {
    // Set before the controls are filled, so their change notices don't format the edit control.
    text_dialog_updating = 1;
    qlrules::MoveToOpeningPlace(dialog, settings.text_has_position ? settings.text_left : 0,
                                settings.text_has_position ? settings.text_top : 0, qlrules::PlaceBeside::ToolWindow);
    HWND combo = GetDlgItem(dialog, kFace);
    HDC screen = GetDC(nullptr);
    EnumFontsA(screen, nullptr, add_face, reinterpret_cast<LPARAM>(combo));
    ReleaseDC(nullptr, screen);
    select_face(combo, settings.font);
    SetDlgItemInt(dialog, kSize, static_cast<UINT>(settings.fontsize), FALSE);
    SetDlgItemInt(dialog, kSpacing, static_cast<UINT>(settings.spacing), FALSE);
    SetDlgItemInt(dialog, kCharSpacing, static_cast<UINT>(settings.char_spacing), FALSE);
    make_updown(dialog, kSizeUpDown, kSize, 1, kLargestTextNumber, settings.fontsize);
    make_updown(dialog, kSpacingUpDown, kSpacing, 0, kLargestTextNumber, settings.spacing);
    make_updown(dialog, kCharSpacingUpDown, kCharSpacing, 0, kLargestTextNumber, settings.char_spacing);
    CheckDlgButton(dialog, kBold, settings.bold ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dialog, kItalic, settings.italic ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dialog, kVertical, settings.vert ? BST_CHECKED : BST_UNCHECKED);
    // The three alignment buttons have consecutive ids, so alignment 0, 1 or 2 is simply added to
    // the first one; text_command subtracts it again.
    CheckRadioButton(dialog, kAlignLeft, kAlignLeft + 2, kAlignLeft + settings.align);
    HWND edit = GetDlgItem(dialog, kEdit);
    // Without this mask the control sends no EN_SELCHANGE, and the controls would not follow the
    // text.
    SendMessageA(edit, EM_SETEVENTMASK, 0, ENM_SELCHANGE);
    ImageDocument* d = GetImageDocument(nullptr);
    Shape* s = d ? d->shapes.selected : nullptr;
    // The dialog edits the selected shape's text, so without one it closes at once as cancelled.
    if (!s) {
        EndDialog(dialog, IDCANCEL);
        return;
    }
    if (s->text) {
        // Loading moves the selection before it formats the runs: the first
        // notice came too early. The controls follow the loaded text.
        RichTextToEdit(s->text, edit);
        // Set again, because a selection notice during the loading may already have cleared it and
        // text_follow_selection would then do nothing.
        text_dialog_updating = 1;
        text_follow_selection(dialog, d);
    } else {
        CHARFORMATA cf{};
        cf.cbSize = sizeof cf;
        cf.dwMask = CFM_BOLD | CFM_ITALIC | CFM_SIZE | CFM_COLOR | CFM_FACE | CFM_CHARSET;
        cf.dwEffects = (settings.bold ? CFE_BOLD : 0) | (settings.italic ? CFE_ITALIC : 0);
        // Heights are kept at 16 per unit of font size: size 12 becomes 192. text_follow_selection
        // divides by 16 and text_ok gives the block the same divisor, so the three must agree.
        cf.yHeight = settings.fontsize * 16;
        cf.crTextColor = entry_colour(d, settings.fontcolor);
        TextCopyField(cf.szFaceName, sizeof cf.szFaceName, settings.font);
        cf.bCharSet = FaceCharset(settings.font);
        // The control is still empty, so the format is set as the default for the text to be
        // typed.
        SendMessageA(edit, EM_SETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&cf));
    }
    SetFocus(edit);
}

void text_follow_selection(HWND dialog, ImageDocument* d) {
    // Works only while the flag is set, and clears it at the end. Later selection changes leave
    // the controls and the settings as the user last set them.
    if (text_dialog_updating) {
        CHARFORMATA cf{};
        cf.cbSize = sizeof cf;
        SendMessageA(GetDlgItem(dialog, kEdit), EM_GETCHARFORMAT, TRUE, reinterpret_cast<LPARAM>(&cf));
        settings.bold = (cf.dwEffects & CFE_BOLD) ? 1 : 0;
        settings.italic = (cf.dwEffects & CFE_ITALIC) ? 1 : 0;
        CheckDlgButton(dialog, kBold, settings.bold ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(dialog, kItalic, settings.italic ? BST_CHECKED : BST_UNCHECKED);
        // An empty face name or a height below one unit keeps the previous setting instead of
        // storing a blank or zero.
        if (cf.szFaceName[0]) {
            TextCopyField(settings.font, sizeof settings.font,
                          std::string(cf.szFaceName, strnlen(cf.szFaceName, sizeof cf.szFaceName)));
            select_face(GetDlgItem(dialog, kFace), settings.font);
        }
        if (cf.yHeight / 16 > 0) {
            settings.fontsize = clamp(cf.yHeight / 16, 1, kLargestTextNumber);
            SetDlgItemInt(dialog, kSize, static_cast<UINT>(settings.fontsize), FALSE);
        }
        const LayerRecord* layer = DocumentCurrentLayerReady(d);
        if (layer) {
            const RGBQUAD* t = SurfaceColours(layer->image);
            // Turns the text's colour back into a palette index. The first equal entry wins when
            // the table holds duplicates, and a colour missing from the table keeps the old index.
            for (int i = 0; i < 256; ++i)
                if (RGB(t[i].rgbRed, t[i].rgbGreen, t[i].rgbBlue) == cf.crTextColor) {
                    settings.fontcolor = i;
                    break;
                }
        }
        InvalidateRect(GetDlgItem(dialog, kColour), nullptr, TRUE);
    }
    // From here on, face, size, colour, bold and italic commands act on the text.
    text_dialog_updating = 0;
}

int read_number(HWND dialog, int id, bool* ok) {
    char buffer[130];
    GetDlgItemTextA(dialog, id, buffer, 129);
    char* end = nullptr;
    // Reads leading digits and ignores what follows: "12abc" gives 12. Text without a leading
    // number sets ok to false.
    const long v = std::strtol(buffer, &end, 10);
    *ok = end != buffer;
    // Limited before the cast, so a huge entry can't wrap into a small or negative number.
    return static_cast<int>(std::clamp<long>(v, -1000000, 1000000));
}

void text_ok(HWND dialog, ImageDocument* d) {
    Shape* s = d->shapes.selected;
    if (!s) {
        EndDialog(dialog, IDCANCEL);
        return;
    }
    RichTextBlock* block = new (std::nothrow) RichTextBlock;
    // When memory runs out the dialog stays open and the shape keeps its old text.
    if (!block) return;
    block->divisor = 16;
    // The new text is read completely before the old one is deleted.
    RichTextFromEdit(block, GetDlgItem(dialog, kEdit));
    delete s->text;
    s->text = nullptr;
    // Emptying the edit control removes the text from the shape.
    if (RichTextLength(block) == 0) {
        delete block;
    } else {
        block->vertical = settings.vert;
        block->alignment = settings.align;
        block->spacing = settings.spacing;
        block->char_spacing = settings.char_spacing;
        // The box is measured from the origin first and only then moved onto the shape.
        block->box = {0, 0, 0, 0};
        RichTextUpdateBox(block);
        const int32_t w = block->box.right - block->box.left, h = block->box.bottom - block->box.top;
        // Centres the text in the shape: bounds from 10 to 50 and a text width of 20 give (60 -
        // 20) / 2 = 20, so a box starting at 0 runs from 20 to 40. The 64-bit sum can't overflow.
        const int32_t dx = static_cast<int32_t>((int64_t(s->bounds.left) + s->bounds.right - w) / 2);
        const int32_t dy = static_cast<int32_t>((int64_t(s->bounds.top) + s->bounds.bottom - h) / 2);
        OffsetRect(&block->box, dx, dy);
        s->text = block;
    }
    EndDialog(dialog, IDOK);
}

void text_command(HWND dialog, int id, int code) {
    ImageDocument* d = GetImageDocument(nullptr);
    if (!d) return;
    bool ok = false;
    CHARFORMATA v{};
    // These commands only close the dialog or change settings that reach the shape at OK, so they
    // work even while the updating flag is set.
    switch (id) {
    case IDOK:
        text_ok(dialog, d);
        return;
    case IDCANCEL:
        EndDialog(dialog, IDCANCEL);
        return;
    case kVertical:
        settings.vert = !settings.vert;
        CheckDlgButton(dialog, kVertical, settings.vert ? BST_CHECKED : BST_UNCHECKED);
        return;
    case kSpacing:
    case kCharSpacing:
        if (code == EN_CHANGE) {
            const int n = read_number(dialog, id, &ok);
            // An unreadable field keeps the old spacing; other values are held within 0-1024.
            if (ok) (id == kSpacing ? settings.spacing : settings.char_spacing) = clamp(n, 0, kLargestTextNumber);
        }
        return;
    default:
        if (id >= kAlignLeft && id <= kAlignLeft + 2) {
            settings.align = id - kAlignLeft;
            return;
        }
        break;
    }
    // The commands below format the edit control's selection, which must not happen while the
    // dialog is filling its own fields.
    if (text_dialog_updating) return;
    switch (id) {
    case kFace:
        if (code == CBN_SELCHANGE) {
            HWND combo = GetDlgItem(dialog, kFace);
            const LRESULT at = SendMessageA(combo, CB_GETCURSEL, 0, 0);
            char face[256] = "";
            // CB_GETLBTEXT doesn't know the buffer's size, so the length is checked first. The
            // reported length leaves out the terminator, so 255 is the longest name that fits.
            if (at < 0 || SendMessageA(combo, CB_GETLBTEXTLEN, at, 0) >= static_cast<LRESULT>(sizeof face)) return;
            SendMessageA(combo, CB_GETLBTEXT, at, reinterpret_cast<LPARAM>(face));
            TextCopyField(settings.font, sizeof settings.font, face);
            TextCopyField(v.szFaceName, sizeof v.szFaceName, settings.font);
            v.bCharSet = FaceCharset(settings.font);
            text_set_format(dialog, CFM_FACE | CFM_CHARSET, v);
        }
        break;
    case kSize:
        if (code == EN_CHANGE) {
            const int n = read_number(dialog, kSize, &ok);
            if (!ok) return;
            // Zero and negative entries become 1 and 5000 becomes 1024, so the text can't vanish
            // while a number is being typed.
            settings.fontsize = n > 0 ? std::min(n, kLargestTextNumber) : 1;
            v.yHeight = settings.fontsize * 16;
            text_set_format(dialog, CFM_SIZE, v);
        }
        break;
    case kColour:
        settings.fontcolor = d->primary & 0xFF;
        InvalidateRect(GetDlgItem(dialog, kColour), nullptr, TRUE);
        // The setting keeps the palette index, but the control works in RGB and gets the colour
        // that the index has in the current layer.
        v.crTextColor = entry_colour(d, settings.fontcolor);
        text_set_format(dialog, CFM_COLOR, v);
        break;
    case kBold:
    case kItalic: {
        // The reference lets both buttons share the code that toggles the setting and formats the
        // selection.
        int32_t& flag = id == kBold ? settings.bold : settings.italic;
        flag = !flag;
        CheckDlgButton(dialog, id, flag ? BST_CHECKED : BST_UNCHECKED);
        // When switching off, the effect is 0 and the mask alone tells the control which attribute
        // to clear.
        v.dwEffects = flag ? (id == kBold ? CFE_BOLD : CFE_ITALIC) : 0;
        text_set_format(dialog, id == kBold ? CFM_BOLD : CFM_ITALIC, v);
        break;
    }
    default:
        break;
    }
}

// A stored setting clamped to its range where it is read.
void read_dword(HKEY key, const char* name, int32_t* out, int32_t lo, int32_t hi) {
    int value = 0;
    // When the value can't be read, the output keeps what it had, which is how the defaults
    // survive.
    if (ReadToolSetting(key, name, &value)) *out = clamp(static_cast<int32_t>(value), lo, hi);
}

}  // namespace

// ---- Public operations

ShapeToolSettings& GetShapeToolSettings() { return settings; }
HWND ShapeToolDialog() { return shape_dialog; }
// The tool still owns this shape and deletes it at the next press, tool change or document change,
// so the pointer must not be kept.
Shape* ShapeToolPending() { return pending_shape; }

int32_t ShapeKindAt(int32_t x, int32_t y) {
    // Positions outside the grid go to the nearest cell. (70, 50) gives column 2, row 1 and so
    // kind 5; (-4, 200) gives column 0, row 1 and kind 3.
    const int32_t column = clamp(x < 0 ? 0 : x / 32, 0, 2);
    const int32_t row = clamp(y < 0 ? 0 : y / 48, 0, 1);
    return column + 3 * row;
}

void FillShapeList(HWND list, const ImageDocument* d) {
    // Guards the dialog's handlers against notices that come from the refill itself.
    ++shape_list_updating;
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    // Each group adds its own entry and then one for each child. ShapeAtListIndex counts in the
    // same order, so a change here needs the same change there.
    for (const ListNode* n = d->shapes.next; n != &d->shapes; n = n->next) {
        const Shape* s = static_cast<const Shape*>(n);
        if (s->children) {
            SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(list_caption("Group%d", s).c_str()));
            ShapeForEachChild(s, [&](Shape* c) {
                SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(list_caption("  Forme%d:", c).c_str()));
            });
        } else {
            SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(list_caption("Forme%d", s).c_str()));
        }
    }
    --shape_list_updating;
}

Shape* ShapeAtListIndex(const ImageDocument* d, int index) {
    // Counts entries the way FillShapeList adds them. For a shape A, a group G with children c and
    // d, and a shape B, the indices are A 0, G 1, c 2, d 3, B 4. An index below 0 or past the end
    // gives null.
    int at = 0;
    for (const ListNode* n = d->shapes.next; n != &d->shapes; n = n->next) {
        Shape* s = const_cast<Shape*>(static_cast<const Shape*>(n));
        if (at++ == index) return s;
        Shape* found = nullptr;
        ShapeForEachChild(s, [&](Shape* c) {
            if (!found && at++ == index) found = c;
        });
        if (found) return found;
    }
    return nullptr;
}

void SyncShapeListSelection(HWND list, const ImageDocument* d) {
    ++shape_list_updating;
    // Index -1 clears every entry of a multiple-selection list.
    SendMessageA(list, LB_SETSEL, FALSE, -1);
    const int count = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count && d->shapes.selected; ++i) {
        if (ShapeAtListIndex(d, i) == d->shapes.selected) {
            SendMessageA(list, LB_SETSEL, TRUE, i);
            break;
        }
    }
    --shape_list_updating;
}

void RenderShapeInto(DibSurface* target, ImageDocument* d, Shape* s) {
    // A target that isn't ready or a missing shape is passed over in silence.
    if (!SurfaceReady(target) || !s) return;
    // The shape layer's coverage serves as the work surface: its colour table
    // is the one the region and text drawing rely on.
    DibSurface* tile = SurfaceReady(shape_swatch) ? shape_swatch : d->shapes.tile;
    PaintShape(target, d->shapes.coverage, tile, s->bounds, s);
}

Shape* GroupShapes(ShapeLayer* shapes, Shape** chosen, int count) {
    if (count < 2) return nullptr;
    GroupShape* g = new (std::nothrow) GroupShape;
    if (!g) return nullptr;
    g->number = shapes->next_number++;
    // Done while the first chosen shape is still in the list, because the group takes its position
    // there.
    ListInsertBefore(chosen[0], g);
    Shape* first = chosen[0];
    // The group starts with the first shape's colours and border width; the members keep their
    // own.
    g->fill_primary = first->fill_primary, g->fill_secondary = first->fill_secondary;
    g->fill_pattern = first->fill_pattern;
    g->border_primary = first->border_primary, g->border_secondary = first->border_secondary;
    g->border_pattern = first->border_pattern;
    g->border_width = first->border_width;
    for (int i = 0; i < count; ++i) {
        Shape* s = chosen[i];
        // Groups don't nest: a chosen group gives up its children to the new one and is then
        // deleted.
        if (s->children) {
            // The children after the first, in order, then the first.
            Shape* head = s->children;
            // In the ring, a child whose next is itself is the last one left.
            while (head->next != head) {
                Shape* c = static_cast<Shape*>(head->next);
                ShapeUnlinkChild(c);
                ShapeAppendChild(g, c);
            }
            ShapeUnlinkChild(head);
            ShapeAppendChild(g, head);
            // Cleared before the emptied group is deleted, so the selection doesn't point to freed
            // memory.
            if (shapes->selected == s) shapes->selected = nullptr;
            delete s;
        } else {
            ListUnlink(s);
            ShapeAppendChild(g, s);
        }
    }
    // The bounds depend on the members, so they are computed after the last one has joined.
    g->UpdateBounds();
    // With fewer than two members there is no point in a group: the one child returns to the list
    // in its place.
    if (ShapeChildCount(g) >= 2) return g;
    Shape* only = g->children;
    ShapeUnlinkChild(only);
    // The child goes in before the group is deleted, since the group marks the position in the
    // list.
    ListInsertBefore(g, only);
    delete g;
    return only;
}

void UngroupShape(ShapeLayer* shapes, Shape* g) {
    if (!g->children) return;
    Shape* head = g->children;
    // Each child is inserted in front of the group, so they all land where it stood. The first
    // child comes last: A, B, C end up in the list as B, C, A.
    while (head->next != head) {
        Shape* c = static_cast<Shape*>(head->next);
        ShapeUnlinkChild(c);
        ListInsertBefore(g, c);
    }
    ShapeUnlinkChild(head);
    ListInsertBefore(g, head);
    // The group is about to be deleted and must not stay selected; its children aren't selected in
    // its stead.
    if (shapes->selected == g) shapes->selected = nullptr;
    delete g;
}

int ShapesToNewLayer(ImageDocument* d, Shape** chosen, int count) {
    // Without the new layer nothing is painted: the current layer stays as it was.
    if (!DocumentAddLayer(d)) return 0;
    // Relies on the added layer being the current one now.
    LayerRecord* layer = DocumentCurrentLayerReady(d);
    if (!layer) return 0;
    // The shape key is both the layer's transparent index and its fill, so everything the shapes
    // don't cover lets the layers below show through.
    layer->transparent = d->shapes.key & 0xFF;
    _LumoFillDIB(layer->image->header, layer->image->bits, d->shapes.key & 0xFF);
    TextCopyField(layer->name, sizeof layer->name, "ふきだし");
    paint_and_delete(d, layer->image, std::vector<Shape*>(chosen, chosen + count));
    // The backup starts out equal to the painted image, so it doesn't hold a layer without the
    // shapes.
    SurfaceCopy(layer->backup, layer->image);
    d->flags |= DOC_MODIFIED;
    return 1;
}

int ToolShape(HWND view, UINT message, WPARAM wparam, LPARAM lparam, void* context) {
    ImageDocument* d = static_cast<ImageDocument*>(context);
    if (!d || !DocumentCurrentLayerReady(d)) {
        // Leaving the tool has to clean up even when no document is ready, or the dialog would
        // stay open and the pending shape would leak.
        if (message == UM_TOOL_LEAVE) {
            free_pending();
            if (shape_dialog) DestroyWindow(shape_dialog);
        }
        return 0;
    }
    ShapeLayer& shapes = d->shapes;
    switch (message) {
    case UM_TOOL_ENTER:
        shapes.selected = nullptr;
        free_pending();
        // WM_INITDIALOG runs inside this call, before shape_dialog is assigned, so on_init must
        // use the handle it is given.
        if (!shape_dialog)
            shape_dialog = CreateDialogParamA(program_instance, "SHAPE_DIALOG", frame_window, ShapeDlgProc, 0);
        // Turns the shape overlay on if it was hidden, as the user would otherwise edit shapes
        // that can't be seen.
        if (!(d->flags & DOC_SHAPES)) {
            d->flags |= DOC_SHAPES;
            full_refresh(d);
        }
        break;
    case UM_TOOL_LEAVE:
        shapes.selected = nullptr;
        free_pending();
        // Repaints the view so the handles drawn directly on it disappear.
        RenderView(d);
        // Destroying the window runs on_destroy, which saves its position and clears shape_dialog.
        if (shape_dialog) DestroyWindow(shape_dialog);
        break;
    case UM_DOCUMENT_CHANGED:
        shapes.selected = nullptr;
        free_pending();
        if (!(d->flags & DOC_SHAPES)) {
            d->flags |= DOC_SHAPES;
            full_refresh(d);
        }
        // Passed on so that the open dialog lists the shapes of the other document and takes its
        // colours.
        if (shape_dialog) SendMessageA(shape_dialog, UM_DOCUMENT_CHANGED, wparam, lparam);
        break;
    case WM_LBUTTONDOWN:
        drag_start_x = d->point_x;
        drag_start_y = d->point_y;
        if (settings.editmode == 1) {
            // A shape left over from a drag whose release never arrived is freed here, before its
            // pointer is replaced.
            free_pending();
            pending_shape = NewShape(options());
        } else {
            const int hit = ShapeLayerHitTest(&shapes, d->point_x, d->point_y, 4);
            // Repainted before the new handles are drawn, which removes those of the earlier
            // selection. A press that hits nothing just leaves the view without handles.
            RenderView(d);
            if (hit) DrawShapeHandles(shapes.selected, d, 4);
            if (shape_dialog) SyncShapeListSelection(GetDlgItem(shape_dialog, kList), d);
        }
        break;
    case WM_MOUSEMOVE:
        if (settings.editmode == 0 && shapes.selected && (wparam & MK_LBUTTON)) {
            Shape* s = shapes.selected;
            // Taken before the drag changes the shape, because the place it leaves must be redrawn
            // too.
            const RECT before = s->bounds;
            ShapeLayerDrag(&shapes, d->point_x, d->point_y);
            RECT r = union_of(before, s->bounds);
            // Adds what can reach past the shape's own bounds: its group, the width of its border
            // and its text box. Anything left out would stay on the view as a trail.
            if (s->parent) r = union_of(r, s->parent->bounds);
            InflateRect(&r, s->border_width + 1, s->border_width + 1);
            if (s->text) r = union_of(r, s->text->box);
            changed(d);
            refresh_rect(d, r);
            // Drawn after the refresh, which paints over anything that was put directly on the
            // view.
            DrawShapeHandles(s, d, 4);
        } else if (settings.editmode == 1 && pending_shape) {
            // The repaint removes the outline of the previous step. The outline goes only to the
            // view, so the document isn't changed until the release.
            RenderView(d);
            pending_shape->FitToRect(drag_rect(d));
            pending_shape->DrawOutline(d);
        }
        break;
    case WM_LBUTTONUP:
        if (settings.editmode == 1 && pending_shape) {
            const RECT r = drag_rect(d);
            Shape* s = pending_shape;
            // Ownership passes to the document's list below. Were the pointer kept, the next
            // free_pending would delete a shape that is in use.
            pending_shape = nullptr;
            s->FitToRect(r);
            s->UpdateBounds();
            ShapeLayerAppend(&shapes, s);
            // The number is taken only when the shape joins the list, so abandoned drags use none
            // up.
            s->number = shapes.next_number++;
            changed(d);
            RECT grown = r;
            // The border can reach outside the drag rectangle by up to its width.
            InflateRect(&grown, s->border_width, s->border_width);
            refresh_rect(d, grown);
            if (shape_dialog) FillShapeList(GetDlgItem(shape_dialog, kList), d);
        } else if (settings.editmode == 0 && shapes.selected) {
            if (shapes.selected->hit == HIT_POINT) shapes.selected->ClearPointSelection();
            // Ends the drag, so a later move doesn't go on with the old handle.
            shapes.selected->hit = HIT_NONE;
        }
        break;
    default:
        break;
    }
    (void)view;
    (void)lparam;
    return 0;
}

INT_PTR CALLBACK ShapeDlgProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_INITDIALOG:
        on_init(dialog);
        return TRUE;
    case WM_DESTROY:
        on_destroy(dialog);
        return TRUE;
    case WM_DRAWITEM:
        on_draw_item(dialog, reinterpret_cast<const DRAWITEMSTRUCT*>(lparam));
        return TRUE;
    case UM_DOCUMENT_CHANGED:
        // Asks for the active document again instead of using the one in the message.
        if (ImageDocument* d = GetImageDocument(nullptr); d && DocumentCurrentLayerReady(d)) {
            FillShapeList(GetDlgItem(dialog, kList), d);
            swatch_table(d);
            repaint_swatches(dialog);
        }
        return TRUE;
    case WM_COMMAND:
        on_command(dialog, LOWORD(wparam), HIWORD(wparam), lparam);
        return TRUE;
    default:
        return FALSE;
    }
}

INT_PTR CALLBACK ShapeTextDlgProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_INITDIALOG:
        text_init(dialog);
        // FALSE tells the dialog manager to leave the focus where text_init put it, in the edit
        // control.
        return FALSE;
    case WM_NOTIFY: {
        const NMHDR* h = reinterpret_cast<const NMHDR*>(lparam);
        if (h && h->idFrom == kEdit && h->code == EN_SELCHANGE)
            if (ImageDocument* d = GetImageDocument(nullptr)) text_follow_selection(dialog, d);
        return TRUE;
    }
    case WM_DRAWITEM: {
        const DRAWITEMSTRUCT* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lparam);
        // Using the same index twice at level 0 makes the swatch one plain colour.
        if (item->CtlID == kColour) draw_swatch(item, settings.fontcolor, settings.fontcolor, 0);
        return TRUE;
    }
    case WM_DESTROY: {
        RECT r;
        if (GetWindowRect(dialog, &r)) {
            settings.text_left = r.left;
            settings.text_top = r.top;
            settings.text_has_position = 1;
        }
        return TRUE;
    }
    case WM_COMMAND:
        text_command(dialog, LOWORD(wparam), HIWORD(wparam));
        return TRUE;
    default:
        return FALSE;
    }
}

void LoadShapeToolSettings(HKEY key) {
    ShapeToolSettings& s = settings;
    DWORD type = 0, size = 0;
    // The first value doubles as a marker: when it is missing, nothing has been saved and all
    // settings keep their defaults.
    if (RegQueryValueExA(key, "shape_left", nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return;
    const int32_t big = 1 << 20;
    read_dword(key, "shape_left", &s.left, -big, big);
    read_dword(key, "shape_top", &s.top, -big, big);
    read_dword(key, "shapetxt_left", &s.text_left, -big, big);
    read_dword(key, "shapetxt_top", &s.text_top, -big, big);
    // Set even if one position couldn't be read; that one then keeps its earlier value.
    s.has_position = s.text_has_position = 1;
    read_dword(key, "shape_editmode", &s.editmode, 0, 1);
    read_dword(key, "shape_size", &s.size, 0, kLargestCount);
    read_dword(key, "shape_v", &s.v, 1, kLargestCount);
    read_dword(key, "shape_shape", &s.shape, 0, 5);
    read_dword(key, "shape_LC", &s.LC, 0, 255);
    read_dword(key, "shape_RC", &s.RC, 0, 255);
    read_dword(key, "shape_mix", &s.mix, 0, 16);
    read_dword(key, "shape_BLC", &s.BLC, 0, 255);
    read_dword(key, "shape_BRC", &s.BRC, 0, 255);
    read_dword(key, "shape_Bmix", &s.Bmix, 0, 16);
    char face[64];
    DWORD face_size = sizeof face;
    // A value longer than the buffer makes the query fail, which keeps the default font. Registry
    // strings may come without a terminator, so the length is bounded by the size returned.
    if (RegQueryValueExA(key, "shapetxt_font", nullptr, &type, reinterpret_cast<BYTE*>(face), &face_size) ==
            ERROR_SUCCESS &&
        type == REG_SZ && face_size > 0)
        TextCopyField(s.font, sizeof s.font, TextFromFile(face, strnlen(face, face_size)));
    read_dword(key, "shapetxt_fontsize", &s.fontsize, 1, kLargestTextNumber);
    read_dword(key, "shapetxt_fontcolor", &s.fontcolor, 0, 255);
    read_dword(key, "shapetxt_bold", &s.bold, 0, 1);
    read_dword(key, "shapetxt_italic", &s.italic, 0, 1);
    read_dword(key, "shapetxt_vert", &s.vert, 0, 1);
    read_dword(key, "shapetxt_spacing", &s.spacing, 0, kLargestTextNumber);
    read_dword(key, "shapetxt_CharSpacing", &s.char_spacing, 0, kLargestTextNumber);
    read_dword(key, "shapetxt_align", &s.align, 0, 2);
    // A position saved on a larger or different screen could put a dialog out of reach. On a
    // screen 1920 wide, an x below 0 or above 1915 becomes 0, and each coordinate is tested on its
    // own.
    const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    for (int32_t* x : {&s.left, &s.text_left})
        if (*x < 0 || *x > w - 5) *x = 0;
    for (int32_t* y : {&s.top, &s.text_top})
        if (*y < 0 || *y > h - 5) *y = 0;
}

void SaveShapeToolSettings(HKEY key) {
    const ShapeToolSettings& s = settings;
    // The names must match those in LoadShapeToolSettings, and shape_left must be among them,
    // since loading gives up without it.
    WriteToolSetting(key, "shape_left", s.left);
    WriteToolSetting(key, "shape_top", s.top);
    WriteToolSetting(key, "shapetxt_left", s.text_left);
    WriteToolSetting(key, "shapetxt_top", s.text_top);
    WriteToolSetting(key, "shape_editmode", s.editmode);
    WriteToolSetting(key, "shape_size", s.size);
    WriteToolSetting(key, "shape_v", s.v);
    WriteToolSetting(key, "shape_shape", s.shape);
    WriteToolSetting(key, "shape_LC", s.LC);
    WriteToolSetting(key, "shape_RC", s.RC);
    WriteToolSetting(key, "shape_mix", s.mix);
    WriteToolSetting(key, "shape_BLC", s.BLC);
    WriteToolSetting(key, "shape_BRC", s.BRC);
    WriteToolSetting(key, "shape_Bmix", s.Bmix);
    // The stored size includes the terminator, as REG_SZ expects.
    RegSetValueExA(key, "shapetxt_font", 0, REG_SZ, reinterpret_cast<const BYTE*>(s.font),
                   static_cast<DWORD>(std::strlen(s.font) + 1));
    WriteToolSetting(key, "shapetxt_fontsize", s.fontsize);
    WriteToolSetting(key, "shapetxt_fontcolor", s.fontcolor);
    WriteToolSetting(key, "shapetxt_bold", s.bold);
    WriteToolSetting(key, "shapetxt_italic", s.italic);
    WriteToolSetting(key, "shapetxt_vert", s.vert);
    WriteToolSetting(key, "shapetxt_spacing", s.spacing);
    WriteToolSetting(key, "shapetxt_CharSpacing", s.char_spacing);
    WriteToolSetting(key, "shapetxt_align", s.align);
}
