// The text tool and FONT_DIALOG. The text is kept as UTF-8 (at most 1,023
// bytes); WM_CHAR brings one code point at a time. The work surface marks the
// glyph pixels (non-zero) and serves as the mask when the text is painted into
// the composite (preview) or the current layer (commit).
#include "canvas/text_tool.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "canvas/tool_support.h"
#include "core/render/compositor.h"
#include "core/render/renderer.h"
#include "core/ui/dialog_fields.h"
#include "lumo32.h"
#include "quillet_plugin.h"
#include "state/globals.h"
#include "state/settings.h"
#include "qlrules/window_place.h"

namespace {

// Typed characters collect in one static buffer, are drawn as glyphs into the work surface and
// painted from there, at first only into the composite and at last into the current layer or its
// mask. A press places the anchor and starts a text, WM_CHAR changes it, and each change goes
// through redraw, which first wipes the old preview by composing its box again. The selection
// holds the text's box with inclusive edges. Once there is text, a hidden box is the signal that
// the next button release commits it. The font comes from the program's settings, which the dialog
// changes before it asks the view for a redraw.
char text[kTextToolBytes + 1];
// Appending adds its byte count to this value, so it must already be 1 or more: from 1, "A" gives
// 2 and a length of 1. From 0 the same byte would give 1 and read as empty, which is why on_char
// ignores keys until a press has started a text.
int state;  // 0 none, 1 started and empty, n >= 2: n - 1 bytes
// It lives from UM_TOOL_ENTER to UM_TOOL_LEAVE. The null test on entry keeps a second dialog from
// being made.
HWND font_dialog;
HWND notify_view;
// Non-zero while the dialog fills itself. The up-down controls write their values into the edit
// fields, which raises EN_CHANGE, and those changes must not be taken for the user's.
int dialog_updating;

constexpr int kFaceList = 101, kSizeEdit = 102, kAngleEdit = 103, kSpaceEdit = 104, kBold = 107, kItalic = 108;

int clamp(int v, int lo, int hi) { return v < lo ? lo : v > hi ? hi : v; }

int length() { return state >= 2 ? state - 1 : 0; }

HFONT make_font(const TextFont& f)
{
    // GDI takes the angle in tenths of a degree, so 90 becomes 900, and a positive size is the
    // cell height. Type 3 gives weight 700 and italic. The caller owns the font and must cope with
    // null.
    return CreateFontA(f.size, 0, f.angle * 10, 0, (f.type & 1) ? 700 : 400, (f.type & 2) ? TRUE : FALSE, FALSE,
                       FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, 0, f.face);
}

// Measures `s` with the current font in `dc`, offset by the anchor.
RECT measure_at_anchor(const ImageDocument* d, HDC dc, const char* s)
{
    const TextFont f = CurrentTextFont();
    HFONT font = make_font(f);
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    // The extra spacing counts in the measured width, so it must be set before measuring.
    // Afterwards the old font is selected again before this one is deleted, because a font must
    // not be deleted while a DC holds it.
    const int old_extra = SetTextCharacterExtra(dc, f.space);
    RECT box{};
    MeasureRotatedText(dc, s, f.angle, &box);
    SetTextCharacterExtra(dc, old_extra);
    if (old) SelectObject(dc, old);
    if (font) DeleteObject(font);
    OffsetRect(&box, d->anchor_x, d->anchor_y);
    return box;
}

// Here right and bottom are edges that belong to the box, unlike a stroke's selection, which holds
// a width and a height.
SelectionRect to_selection(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }
RECT from_selection(const SelectionRect& s) { return {s.left, s.top, s.right, s.bottom}; }

// Composes the (inclusive) box from the layers and repaints it.
void compose_box(ImageDocument* d, const RECT& box)
{
    // Inclusive edges become exclusive ones: a box from 10 to 19 gives a dirty range of 10 to 20.
    // The layers do not contain the preview, so composing them removes it from the composite.
    const DirtyRect dirty{box.left, box.top, box.right + 1, box.bottom + 1};
    DocumentSetDirtyRect(d, &dirty);
    ComposeDirtyRect(d);
    RenderViewDirtyRect(d);
}

// Only the flag goes; the rectangle keeps its values and nothing is repainted. With text present
// this also arms the commit in WM_LBUTTONUP.
void hide_box(ImageDocument* d) { d->flags &= ~DOC_SELECTION; }

// Zoom is in percent: point 30 with origin 10 at zoom 200 lands on 40. The 64-bit parameter keeps
// the product from overflowing.
int32_t to_view(int64_t p, int32_t origin, int32_t zoom) { return static_cast<int32_t>((p - origin) * zoom / 100); }

// Inverts the outline of the inclusive box in the view; drawn twice it
// disappears.
void invert_outline(const ImageDocument* d, const RECT& box)
{
    HDC dc = d->view_dc;
    if (!dc || d->zoom <= 0) return;
    // The pen is as wide as one image pixel in the view, 3 at zoom 300, and never thinner than 1.
    const int w = d->zoom / 100 > 0 ? d->zoom / 100 : 1;
    HPEN pen = CreatePen(PS_SOLID, w, RGB(0, 0, 0));
    HGDIOBJ old_pen = SelectObject(dc, pen);
    HGDIOBJ old_brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    // R2_NOT restores the screen on the second pass only if box, zoom and origin are the same as
    // on the first.
    const int old_rop = SetROP2(dc, R2_NOT);
    // The pen is centred on its line, so the corners move inwards to keep the outline inside the
    // box. At zoom 300 and origin 0, a box from 2 to 4 gives 7 and 14; as Rectangle leaves out its
    // right edge, the 3-wide lines lie on 6 to 8 and 12 to 14, the outer limits of those pixels.
    Rectangle(dc, to_view(box.left, d->origin_x, d->zoom) + w / 2, to_view(box.top, d->origin_y, d->zoom) + w / 2,
              to_view(int64_t(box.right) + 1, d->origin_x, d->zoom) - (w + 1) / 2 + 1,
              to_view(int64_t(box.bottom) + 1, d->origin_y, d->zoom) - (w + 1) / 2 + 1);
    SetROP2(dc, old_rop);
    SelectObject(dc, old_brush);
    SelectObject(dc, old_pen);
    DeleteObject(pen);
}

// Draws the text into the work surface (glyphs non-zero, the rest of the box
// 0) and returns its box.
RECT prepare_work(ImageDocument* d)
{
    HDC dc = SurfaceGetDC(d->work);
    // An inclusive box ending at -1 has no width or height, so touches_image and PaintTextInto
    // both turn it away.
    if (!dc) return {0, 0, -1, -1};
    const TextFont f = CurrentTextFont();
    HFONT font = make_font(f);
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    const int old_extra = SetTextCharacterExtra(dc, f.space);
    RECT box{};
    MeasureRotatedText(dc, text, f.angle, &box);
    OffsetRect(&box, d->anchor_x, d->anchor_y);
    // Only the box is cleared, so the surface beyond it may still hold older marks and must be
    // read through this box alone.
    _LumoFillRect(d->work->header, d->work->bits, box.left, box.top, box.right - box.left + 1,
                  box.bottom - box.top + 1, 0);
    GdiFlush();
    // A transparent background leaves the cleared zeros between the glyphs; an opaque one would
    // mark the whole cell as text.
    const int old_mode = SetBkMode(dc, TRANSPARENT);
    const COLORREF old_colour = SetTextColor(dc, PALETTERGB(255, 255, 255));
    TextOutA(dc, d->anchor_x, d->anchor_y, text, length());
    // GDI may queue its drawing. The flush makes the glyphs reach the bits before the painting
    // code reads them directly.
    GdiFlush();
    SetTextColor(dc, old_colour);
    SetBkMode(dc, old_mode);
    SetTextCharacterExtra(dc, old_extra);
    if (old) SelectObject(dc, old);
    if (font) DeleteObject(font);
    return box;
}

// The result is -1, no key, when there is no ready layer or transparency is off. Painting then
// treats both colours as visible.
int transparent_key(const ImageDocument* d)
{
    const LayerRecord* layer = DocumentCurrentLayerReady(d);
    return (layer && (d->flags & DOC_TRANSPARENCY)) ? layer->transparent : -1;
}

bool touches_image(const ImageDocument* d, const RECT& box)
{
    return box.right >= 0 && box.bottom >= 0 && box.left < DocumentWidth(d) && box.top < DocumentHeight(d);
}

void redraw(ImageDocument* d)
{
    if (state < 2) return;
    // The old box must be composed while the selection still holds it, before the new box replaces
    // it. Otherwise the earlier preview would stay behind when the text shrinks or moves.
    if (d->flags & DOC_SELECTION) compose_box(d, from_selection(d->selection));
    hide_box(d);
    const RECT box = prepare_work(d);
    const SelectionRect s = to_selection(box);
    // The box is stored even when it lies outside the image, so the text can still be dragged back
    // into view.
    DocumentSetSelection(d, &s);
    if (!touches_image(d, box)) return;
    PaintTextInto(d->composite, d->work, box, d->primary, d->secondary, d->pattern, transparent_key(d));
    // The view is rendered without composing again, since ComposeDirtyRect would build the box
    // from the layers and erase the text just painted.
    const DirtyRect dirty{box.left, box.top, box.right + 1, box.bottom + 1};
    DocumentSetDirtyRect(d, &dirty);
    RenderViewDirtyRect(d);
}

void commit(ImageDocument* d)
{
    LayerRecord* layer = DocumentCurrentLayerReady(d);
    // Without a ready layer the text and its state are kept, so nothing typed is lost.
    if (!layer) return;
    const RECT box = prepare_work(d);
    if (d->flags & DOC_MASK_VIEW) {
        if (SurfaceReady(layer->mask)) PaintTextInto(layer->mask, d->work, box, d->primary, d->secondary, d->pattern, -1);
    } else {
        // Glyph pixels where the mask is 0 are taken out of the work surface before painting. The
        // call spans the whole document with one set of coordinates, hence the test for equal
        // sizes.
        if (tools::mask_active(d) && SurfaceSameSize(layer->mask, layer->image))
            _LumoTransparentDIBBits(d->work->header, d->work->bits, 0, 0, DocumentWidth(d), DocumentHeight(d),
                                    layer->mask->header, layer->mask->bits, 0, 0, 255);
        PaintTextInto(layer->image, d->work, box, d->primary, d->secondary, d->pattern, transparent_key(d));
    }
    const DirtyRect dirty{box.left, box.top, box.right + 1, box.bottom + 1};
    DocumentSetDirtyRect(d, &dirty);
    // Composing from the layers replaces the preview with the text as it now stands in the layer.
    ComposeDirtyRect(d);
    d->flags |= REQ_REPAINT | REQ_NOTIFY_ZOOM | DOC_MODIFIED;
    state = 0;
    text[0] = 0;
}

// Nothing is repainted here. A caller with a preview on screen has to compose, and must read the
// state or the box flag beforehand, because both are reset.
void drop(ImageDocument* d)
{
    state = 0;
    text[0] = 0;
    hide_box(d);
}

// Appends the code point as UTF-8; false when it is not a character or would
// not fit whole.
bool append(unsigned code)
{
    // The sequence is built apart from the text, so a refusal leaves the text untouched. U+00E9
    // becomes C3 A9 and U+3042 becomes E3 81 82.
    char bytes[4];
    int n = 0;
    if (code < 0x80) {
        bytes[n++] = static_cast<char>(code);
    } else if (code < 0x800) {
        bytes[n++] = static_cast<char>(0xC0 | (code >> 6));
        bytes[n++] = static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        // Surrogate halves have no valid UTF-8 form of their own.
        if (code >= 0xD800 && code < 0xE000) return false;
        bytes[n++] = static_cast<char>(0xE0 | (code >> 12));
        bytes[n++] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        bytes[n++] = static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x110000) {
        bytes[n++] = static_cast<char>(0xF0 | (code >> 18));
        bytes[n++] = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        bytes[n++] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        bytes[n++] = static_cast<char>(0x80 | (code & 0x3F));
    } else {
        return false;
    }
    const int used = length();
    // The terminator has its own byte beyond this limit. With 1,022 bytes used a one-byte
    // character still fits, but a two-byte one is refused whole.
    if (used + n > kTextToolBytes) return false;
    std::memcpy(text + used, bytes, n);
    text[used + n] = 0;
    state += n;
    return true;
}

// Removes the last whole character.
void remove_last()
{
    int used = length();
    if (used == 0) return;
    // Continuation bytes have the form 10xxxxxx, so the walk back stops at the lead byte: E3 81 82
    // loses all three. If nothing is left the state returns to 1, started and empty, which on_char
    // tests for.
    --used;
    while (used > 0 && (static_cast<unsigned char>(text[used]) & 0xC0) == 0x80) --used;
    text[used] = 0;
    state = used + 1;
}

void on_press(ImageDocument* d, LPARAM lparam)
{
    // With text present a press does not start a new one. Inside the box it keeps the box shown,
    // so moves can drag it; outside it hides the box, so the release that follows commits the
    // text.
    if (state >= 2) {
        int32_t x = 0, y = 0;
        DocumentViewToImage(d, GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam), &x, &y);
        const SelectionRect& s = d->selection;
        if ((d->flags & DOC_SELECTION) && x >= s.left && x <= s.right && y >= s.top && y <= s.bottom)
            DocumentSetAnchor(d, s.left, s.top);
        else
            hide_box(d);
        return;
    }
    // The earlier outline is inverted a second time to remove it, which has to happen before the
    // selection is overwritten with the new box.
    if (state == 1 && (d->flags & DOC_SELECTION)) invert_outline(d, from_selection(d->selection));
    DocumentSetAnchor(d, d->point_x, d->point_y);
    HDC dc = SurfaceGetDC(d->work);
    // A single blank gives the empty text a box of the font's height. Without a DC the box is just
    // the anchor pixel.
    const RECT box = dc ? measure_at_anchor(d, dc, " ") : RECT{d->anchor_x, d->anchor_y, d->anchor_x, d->anchor_y};
    const SelectionRect s = to_selection(box);
    DocumentSetSelection(d, &s);
    state = 1;
    text[0] = 0;
    invert_outline(d, box);
}

void on_char(HWND view, ImageDocument* d, unsigned code)
{
    if (state == 0) return;
    switch (code) {
    case 8:
        if (state < 2) return;
        remove_last();
        if (state == 1) {
            // The box is gone from the view: a later press must not invert
            // an outline that is no longer drawn.
            compose_box(d, from_selection(d->selection));
            hide_box(d);
        } else {
            redraw(d);
        }
        return;
    case 13:
        // Enter commits by the same path as a click outside: the box is hidden, and the release
        // sent here makes ToolText call commit. The capture is taken first so that the release
        // finds it and gives it up.
        hide_box(d);
        SetCapture(view);
        SendMessageA(view, WM_LBUTTONUP, 0, 0);
        return;
    case 27:
        // The preview is wiped before drop, which clears the flag tested here.
        if (d->flags & DOC_SELECTION) compose_box(d, from_selection(d->selection));
        drop(d);
        return;
    default: break;
    }
    if (code < 0x20 || code == 0x7F) return;  // other control codes are no characters
    // A character that is refused changes nothing, so no redraw is needed.
    if (append(code)) redraw(d);
}

void notify()
{
    if (dialog_updating) return;
    // The view's message comes back to ToolText, where UM_LAYERS_CHANGED redraws the text with the
    // new font.
    if (notify_view && IsWindow(notify_view)) SendMessageA(notify_view, UM_LAYERS_CHANGED, 0, 0);
}

int CALLBACK add_family(const LOGFONTA* font, const TEXTMETRICA*, DWORD, LPARAM list)
{
    // Names starting with '@' are the variants for vertical writing and are left out of the list.
    // Returning non-zero keeps the enumeration going.
    if (font->lfFaceName[0] != '@')
        SendMessageA(reinterpret_cast<HWND>(list), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(font->lfFaceName));
    return 1;
}

void number_changed(HWND dialog, int id)
{
    char buffer[129] = "";
    GetDlgItemTextA(dialog, id, buffer, sizeof buffer);
    char* end = nullptr;
    const long v = std::strtol(buffer, &end, 10);
    // An empty field or a lone minus sign has no number yet, so the old setting stays while the
    // user types.
    if (end == buffer) return;
    switch (id) {
    // Values out of range are ignored, not clamped. Typing 2000 as the size takes 2, 20 and 200 in
    // turn and then stays at 200.
    case kSizeEdit: if (v < 1 || v > 1024) return; input_fontSize = static_cast<int>(v); break;
    case kAngleEdit: if (v < -360 || v > 360) return; input_fontDeg = static_cast<int>(v); break;
    default: if (v < 0 || v > 1024) return; input_fontSpace = static_cast<int>(v); break;
    }
    notify();
}

}  // namespace

RECT RotatedTextBox(int cx, int cy, int angle)
{
    const double t = angle * 3.14159265359 * (1.0 / 180);
    const double s = std::sin(t), c = std::cos(t);
    // These are the turned width (p across, q upwards) and the turned height (r across, sc
    // downwards). Cutting them to integers before the sign tests turns the tiny remainders at
    // right angles into 0.
    const int p = static_cast<int>(cx * c), q = static_cast<int>(cx * s);
    const int r = static_cast<int>(cy * s), sc = static_cast<int>(cy * c);
    // The signs of p and q pick the quadrant, and with it the corners that lie outermost. A text
    // of 100 by 20 at 90 degrees has p = 0, q = 100, r = 20, sc = 0 and gives 0, -100, 20, 0: it
    // runs upwards from the anchor, so the top is negative.
    if (p >= 0 && q <= 0) return {r, 0, p, sc - q};
    if (p >= 0) return {0, -q, r + p, sc};
    if (q <= 0) return {r + p, sc, 0, -q};
    return {p, sc - q, r, 0};
}

void MeasureRotatedText(HDC dc, const char* s, int angle, RECT* box)
{
    SIZE extent{};
    // The measured extent takes no account of the font's angle, so it is turned separately. If
    // measuring fails the extent stays zero and so does the box.
    GetTextExtentPoint32A(dc, s, static_cast<int>(std::strlen(s)), &extent);
    *box = RotatedTextBox(extent.cx, extent.cy, angle);
}

void PaintTextInto(DibSurface* target, const DibSurface* mask, const RECT& box, int primary, int secondary,
                   int pattern, int key)
{
    if (!SurfaceReady(target) || !SurfaceReady(mask)) return;
    const int w = box.right - box.left + 1, h = box.bottom - box.top + 1;
    if (w <= 0 || h <= 0) return;
    const bool keyed = key >= 0;
    // A colour equal to the key is never painted, as it would punch transparent holes in the
    // target. If both are the key, nothing remains to paint.
    if (keyed && primary == key && secondary == key) return;
    if (keyed && primary == key) {
        _LumoMaskFillRectEx(target->header, target->bits, box.left, box.top, w, h, secondary, pattern, mask->bits);
    } else if (keyed && secondary == key) {
        // Only `primary` is painted, in the share left over by the pattern: 4 becomes 12. The
        // pattern offset outlasts the call, so it is set back to 0, 0 or later fills would be
        // shifted.
        _LumoOffsetPattern(0, -4);
        _LumoMaskFillRectEx(target->header, target->bits, box.left, box.top, w, h, primary, 16 - pattern,
                            mask->bits);
        _LumoOffsetPattern(0, 0);
    } else {
        _LumoMaskFillRect(target->header, target->bits, box.left, box.top, w, h, primary, mask->bits);
        _LumoMaskFillRectEx(target->header, target->bits, box.left, box.top, w, h, secondary, pattern, mask->bits);
    }
}

TextFont CurrentTextFont()
{
    TextFont f{};
    // The settings are copied and bounded here, not changed, so a stored size of 5000 is used as
    // 1024. The name's last byte is forced to zero so that a full array still ends.
    std::memcpy(f.face, input_fontName, sizeof f.face);
    f.face[sizeof f.face - 1] = 0;
    f.size = clamp(input_fontSize, 1, 1024);
    f.type = input_fontType & 3;
    f.space = clamp(input_fontSpace, 0, 1024);
    f.angle = clamp(input_fontDeg, -360, 360);
    return f;
}

const char* TextToolText() { return text; }
int TextToolState() { return state; }
HWND TextToolDialog() { return font_dialog; }

INT_PTR CALLBACK FontDlgProc(HWND dialog, UINT message, WPARAM wparam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG: {
        dialog_updating = 1;
        qlrules::MoveToOpeningPlace(dialog, font_left, font_top, qlrules::PlaceBeside::ToolWindow);
        const TextFont f = CurrentTextFont();
        // UDS_NOTHOUSANDS keeps 1024 from being shown as "1,024", which strtol would read as 1.
        // The angle's range never reaches four digits.
        const struct { int id, buddy, lower, upper, value; DWORD extra; } downs[] = {
            {1102, kSizeEdit, 1, 1024, f.size, UDS_NOTHOUSANDS},
            {1103, kAngleEdit, -360, 360, f.angle, 0},
            {1104, kSpaceEdit, 0, 1024, f.space, UDS_NOTHOUSANDS},
        };
        for (const auto& u : downs)
            CreateUpDownControl(WS_CHILD | WS_VISIBLE | WS_BORDER | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | u.extra, 0, 0,
                                0, 0, dialog, u.id, program_instance, GetDlgItem(dialog, u.buddy), u.upper, u.lower,
                                u.value);
        HWND list = GetDlgItem(dialog, kFaceList);
        HDC screen = GetDC(nullptr);
        // The list must be filled before the current face can be selected in it. The selection
        // only changes what is shown; input_fontName keeps its value.
        EnumFontFamiliesA(screen, nullptr, add_family, reinterpret_cast<LPARAM>(list));
        ReleaseDC(nullptr, screen);
        // A face the system lacks shows as the face drawn in its place.
        if (SendMessageA(list, LB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(f.face)) == LB_ERR)
            SendMessageA(list, LB_SELECTSTRING, static_cast<WPARAM>(-1),
                         reinterpret_cast<LPARAM>(FaceInUse(f.face).c_str()));
        CheckDlgButton(dialog, kBold, (f.type & 1) ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(dialog, kItalic, (f.type & 2) ? BST_CHECKED : BST_UNCHECKED);
        dialog_updating = 0;
        return TRUE;
    }
    case WM_COMMAND: {
        const int id = LOWORD(wparam), code = HIWORD(wparam);
        if (id == kFaceList && code == LBN_SELCHANGE) {
            HWND list = GetDlgItem(dialog, kFaceList);
            const LRESULT i = SendMessageA(list, LB_GETCURSEL, 0, 0);
            if (i < 0) return TRUE;
            // A face name that does not fit the setting is not taken (never cut).
            char face[sizeof input_fontName] = "";
            // The length leaves out the terminator, so a name as long as the array is already too
            // long.
            if (SendMessageA(list, LB_GETTEXTLEN, i, 0) >= static_cast<LRESULT>(sizeof face)) return TRUE;
            SendMessageA(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(face));
            std::memcpy(input_fontName, face, sizeof face);
            notify();
        } else if ((id == kSizeEdit || id == kAngleEdit || id == kSpaceEdit) && code == EN_CHANGE) {
            if (!dialog_updating) number_changed(dialog, id);
        } else if ((id == kBold || id == kItalic) && code == BN_CLICKED) {
            // Bold and italic are separate bits of one setting, so changing one leaves the other
            // as it was.
            const int bit = id == kBold ? 1 : 2;
            if (IsDlgButtonChecked(dialog, id) == BST_CHECKED)
                input_fontType |= bit;
            else
                input_fontType &= ~bit;
            notify();
        }
        return TRUE;
    }
    case WM_DESTROY: {
        // The window still exists at this point, so its screen position can be kept for the next
        // opening.
        RECT r{};
        GetWindowRect(dialog, &r);
        font_left = r.left;
        font_top = r.top;
        return FALSE;
    }
    default: return FALSE;
    }
}

int ToolText(HWND view, UINT message, WPARAM wparam, LPARAM lparam, void* context)
{
    auto* d = static_cast<ImageDocument*>(context);
    if (!d) return 0;
    switch (message) {
    case UM_TOOL_ENTER:
        state = 0;
        text[0] = 0;
        notify_view = view;
        if (!font_dialog) font_dialog = CreateDialogParamA(program_instance, "FONT_DIALOG", frame_window, FontDlgProc, 0);
        if (view) QlSetWindowTakesText(view, TRUE);
        break;
    case UM_TOOL_LEAVE: {
        // DestroyWindow runs WM_DESTROY before it returns, so the position is stored before the
        // handle is cleared.
        if (font_dialog) DestroyWindow(font_dialog);
        font_dialog = nullptr;
        // drop resets the state, so whether a text was under way has to be read first. If one was,
        // the composite may still show its preview and is built anew.
        const bool started = state != 0;
        drop(d);
        if (started) tools::compose_and_show_all(d);
        if (view) QlSetWindowTakesText(view, FALSE);
        notify_view = nullptr;
        break;
    }
    case WM_LBUTTONDOWN:
        if (DocumentCurrentLayerReady(d)) on_press(d, lparam);
        break;
    case WM_MOUSEMOVE:
        // A visible box means the press fell inside it; a press outside has hidden it, so no drag
        // happens while a commit is pending.
        if ((wparam & MK_LBUTTON) && state >= 2 && (d->flags & DOC_SELECTION)) {
            // The anchor moves by the step since the last position: anchor 50 with the pointer
            // going from 10 to 13 gives 53.
            DocumentSetAnchor(d, d->anchor_x + d->point_x - d->prev_x, d->anchor_y + d->point_y - d->prev_y);
            redraw(d);
        }
        break;
    case WM_CHAR: on_char(view, d, static_cast<unsigned>(wparam)); break;
    // These all can change how the preview looks, and redraw does nothing unless there is text.
    case UM_PALETTE_CHANGED:
    case UM_COLOURS_CHANGED:
    case UM_LAYERS_CHANGED: redraw(d); break;
    case WM_LBUTTONUP:
        if (GetCapture() == view && view) ReleaseCapture();
        // A release after a press inside the box finds it still shown and leaves the text open for
        // more typing.
        if (state >= 2 && !(d->flags & DOC_SELECTION)) commit(d);
        break;
    case UM_DOCUMENT_CHANGED: {
        // The preview must not outlive the text in the composite.
        const bool started = state != 0;
        drop(d);
        if (started)
            tools::compose_and_show_all(d);
        else
            RenderView(d);
        break;
    }
    default: break;
    }
    return 0;
}
