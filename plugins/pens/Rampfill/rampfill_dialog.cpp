// The gradient tool's dialog: the geometry on four trackbars, the mode, nine
// direction presets, the ramp built from the drawing colours, and previews
// of the gradient and the ramp drawn in the target image's palette.
#include <algorithm>
#include <utility>

#include "lumo32.h"
#include "plugin_kit.h"
#include "rampfill.h"

namespace {

// Each handler changes state.settings, redraws the affected preview image in memory and
// invalidates its control; the WM_DRAWITEM that follows copies the finished image to the screen.
// The two images hold palette indexes rather than colours, so a change of the target's palette
// needs a repaint but no recomputing. They live from on_init to on_destroy, and the drawing
// functions return at once when their image is null. The drawing colours and the palette come from
// the view's record, asked for afresh at each use. The settings are written back when the window
// is destroyed.
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
constexpr DWORD kButton = kChild | WS_TABSTOP | BS_PUSHBUTTON;
constexpr int kGradientPreview = 200, kRampPreview = 201;
// The order of these four matters: id - kTop indexes arrays laid out as start x, start y, end x,
// end y. The horizontal bars (top, bottom) therefore carry x and the vertical ones (left, right)
// carry y.
constexpr int kTop = 101, kLeft = 102, kBottom = 103, kRight = 104;
constexpr int kLinear = 105, kCircular = 106;
constexpr int kReverse = 107, kTwoColours = 108, kClear = 120, kAddRange = 121, kAddPrimary = 122;
constexpr int kCentre = 123;

}  // namespace

// The ids 110 to 117, written as plain numbers here, must agree with kPresets and with the range
// test in on_command. With kCentre in the middle they form a three by three block of buttons.
// Control 109 is the frame round the two radio buttons and has no handler.
extern const QlDialogItem kRampItems[] = {
    {TRACKBAR_CLASSA, "", kTop, kChild | WS_TABSTOP | TBS_HORZ | TBS_NOTICKS, 0, 18, 2, 108, 12},
    {TRACKBAR_CLASSA, "", kLeft, kChild | WS_TABSTOP | TBS_VERT | TBS_NOTICKS, 0, 4, 16, 12, 80},
    {"Static", "Picture1", kGradientPreview, kChild | SS_OWNERDRAW, 0, 20, 16, 104, 80},
    {TRACKBAR_CLASSA, "", kRight, kChild | WS_TABSTOP | TBS_VERT | TBS_NOTICKS, 0, 128, 16, 12, 80},
    {TRACKBAR_CLASSA, "", kBottom, kChild | WS_TABSTOP | TBS_HORZ | TBS_NOTICKS, 0, 18, 98, 108, 12},
    {"Static", "", kRampPreview, kChild | SS_OWNERDRAW, 0, 20, 114, 104, 12},
    {"Button", "ｸﾞﾗﾃﾞｰｼｮﾝの種類", 109, kChild | BS_GROUPBOX, 0, 146, 2, 70, 28},
    {"Button", "平行", kLinear, kChild | WS_TABSTOP | BS_AUTORADIOBUTTON | WS_GROUP, 0, 152, 14, 28, 10},
    {"Button", "円形", kCircular, kChild | BS_AUTORADIOBUTTON, 0, 182, 14, 28, 10},
    {"Button", "＼", 110, kButton, 0, 152, 36, 18, 14},
    {"Button", "↑", 111, kButton, 0, 172, 36, 18, 14},
    {"Button", "／", 112, kButton, 0, 192, 36, 18, 14},
    {"Button", "←", 113, kButton, 0, 152, 52, 18, 14},
    {"Button", "○", kCentre, kButton, 0, 172, 52, 18, 14},
    {"Button", "→", 114, kButton, 0, 192, 52, 18, 14},
    {"Button", "／", 115, kButton, 0, 152, 68, 18, 14},
    {"Button", "↓", 116, kButton, 0, 172, 68, 18, 14},
    {"Button", "＼", 117, kButton, 0, 192, 68, 18, 14},
    {"Button", "左右のみ", kTwoColours, kButton, 0, 146, 88, 70, 12},
    {"Button", "左→右を追加", kAddRange, kButton, 0, 146, 102, 70, 12},
    {"Button", "左を追加", kAddPrimary, kButton, 0, 146, 116, 70, 12},
    {"Button", "ﾊﾞｯﾌｧのｸﾘｱ", kClear, kButton, 0, 70, 130, 70, 12},
    {"Button", "反転", kReverse, kButton, 0, 146, 130, 70, 12},
};

extern const QlDialogTemplate kRampDialog = {WS_POPUP | WS_VISIBLE | WS_CAPTION,
                                             0,
                                             6,
                                             15,
                                             222,
                                             148,
                                             "グラデーション",
                                             "ＭＳ Ｐゴシック",
                                             9,
                                             QL_DIALOG_ITEMS(kRampItems),
                                             nullptr,
                                             nullptr};

namespace ramp {

namespace {

// The two preview images: palette-index colour tables, drawn with DIB_PAL_COLORS.
BITMAPINFOHEADER* gradient_preview = nullptr;
BITMAPINFOHEADER* ramp_preview = nullptr;

// Header, index table and pixels are one block, so freeing the header's address in free_preview
// releases the pixels too.
BYTE* bits_of(BITMAPINFOHEADER* dib)
{
    return reinterpret_cast<BYTE*>(dib) + kLumoHeaderBytes;
}

// Sizes the image from the control's client area in pixels, so the control must already exist; the
// dialog template gives dialog units, which vary with the font. Returns null when the image can't
// be made.
BITMAPINFOHEADER* make_preview(HWND dialog, int id)
{
    RECT r{};
    GetClientRect(GetDlgItem(dialog, id), &r);
    BITMAPINFOHEADER* dib = _LumoCreateDIB(std::max<LONG>(r.right, 1), std::max<LONG>(r.bottom, 1));
    if (!dib) return nullptr;
    auto* indexes = reinterpret_cast<WORD*>(reinterpret_cast<BYTE*>(dib) + dib->biSize);
    // DIB_PAL_COLORS reads the colour table as 16-bit indexes into the palette selected in the
    // device context. The identity table makes pixel value v show palette entry v, so ramp entries
    // can be stored as pixels unchanged.
    for (int i = 0; i < 256; ++i) indexes[i] = static_cast<WORD>(i);
    return dib;
}

// Clears the caller's pointer as well, so a second call does nothing and the drawing functions see
// that the image is gone.
void free_preview(BITMAPINFOHEADER** dib)
{
    if (*dib) GlobalFree(reinterpret_cast<HGLOBAL>(*dib));
    *dib = nullptr;
}

void draw_gradient_preview()
{
    BITMAPINFOHEADER* dib = gradient_preview;
    if (!dib) return;
    // Cleared first because the early return below leaves the image as it is: an empty ramp or a
    // zero length shows as plain index 0.
    _LumoFillDIB(dib, bits_of(dib), 0);
    const Settings& s = state.settings;
    const int64_t w = dib->biWidth, h = dib->biHeight;
    const Geometry g = MakeGeometry(s, 0, 0, w, h, true);
    // Ramp divides by the length, so zero must not get through; written this way round, the test
    // also stops NaN.
    if (!(g.length > 0) || s.colours <= 0) return;
    // Rows are padded to a multiple of four bytes: a width of 150 gives a stride of 152.
    const int64_t stride = (w + 3) & ~int64_t(3);
    const Ramp ramp(s, g.length);
    for (int64_t y = 0; y < h; ++y) {
        // The image is stored bottom row first while y counts down from the top, so y = 0 goes to
        // the last row in memory.
        BYTE* row = bits_of(dib) + (h - 1 - y) * stride;
        for (int64_t x = 0; x < w; ++x) row[x] = ramp.at(g.at(x, y), x, y);
    }
}

// Draws the ramp entries as vertical bands side by side, without the dithering between neighbours.
// An empty ramp is shown as a diagonal line in index 255 over index 0, to tell it from a ramp of
// one colour.
void draw_ramp_preview()
{
    BITMAPINFOHEADER* dib = ramp_preview;
    if (!dib) return;
    const Settings& s = state.settings;
    const int32_t w = dib->biWidth, h = dib->biHeight;
    if (s.colours <= 0) {
        _LumoFillDIB(dib, bits_of(dib), 0);
        _LumoDrawLine(dib, bits_of(dib), 0, 0, w, h, 255);
        return;
    }
    const int64_t n = s.colours;
    for (int64_t i = 0; i < n; ++i) {
        // Each band ends where the next begins, so rounding leaves no gaps: 3 entries over 100
        // pixels give 0-33, 33-66 and 66-100. With more entries than pixels some bands are empty
        // and are skipped; 1,024 entries over 200 pixels give column 0 to entry 5.
        const int64_t from = i * w / n, to = (i + 1) * w / n;
        if (to > from) _LumoFillRect(dib, bits_of(dib), int32_t(from), 0, int32_t(to - from), h, s.data[i]);
    }
}

void repaint(HWND dialog, int id)
{
    // No background erase, since the image has the size of the control and covers it; erasing
    // first would flicker.
    InvalidateRect(GetDlgItem(dialog, id), nullptr, FALSE);
}

// The four trackbars from the mode's settings.
void set_trackbars(HWND dialog)
{
    const Settings& s = state.settings;
    const int32_t values[4] = {s.is_line ? s.l_left : s.c_left, s.is_line ? s.l_top : s.c_top,
                               s.is_line ? s.l_right : s.c_right, s.is_line ? s.l_bottom : s.c_bottom};
    const int ids[4] = {kTop, kLeft, kBottom, kRight};
    // TBM_SETPOS sends no scroll message to the dialog, so this can't loop back into on_scroll.
    for (int i = 0; i < 4; ++i) SendDlgItemMessageA(dialog, ids[i], TBM_SETPOS, TRUE, values[i]);
}

// Stores one bar's value in the settings of the current mode. In circular mode the top bar is the
// centre's x and the left bar its y, while linear and circular values stay apart, so switching
// modes loses neither.
void take_trackbar(HWND dialog, int id, int32_t value)
{
    Settings& s = state.settings;
    value = std::clamp(value, 0, 256);
    if (s.is_line) {
        int32_t* setting[4] = {&s.l_left, &s.l_top, &s.l_right, &s.l_bottom};
        *setting[id - kTop] = value;
        return;
    }
    if (id == kTop) s.c_left = value;
    if (id == kLeft) s.c_top = value;
    if (id == kBottom || id == kRight) {
        // The radius scale is one setting shown on both trackbars.
        s.c_right = s.c_bottom = value;
        SendDlgItemMessageA(dialog, id == kBottom ? kRight : kBottom, TBM_SETPOS, TRUE, value);
    }
}

void on_scroll(HWND dialog, WPARAM wparam, HWND bar)
{
    // Only a control's scroll message carries a window handle; one from a window's own scroll bar
    // has null here.
    if (!bar) return;
    const int id = GetDlgCtrlID(bar);
    if (id < kTop || id > kRight) return;
    const int code = LOWORD(wparam);
    int32_t value = static_cast<int32_t>(SendMessageA(bar, TBM_GETPOS, 0, 0));
    // A page step is counted from the stored setting, not from the thumb, which the trackbar has
    // already moved by its own page size. From 128 a page down gives 138, and the thumb is then
    // put there.
    if (code == TB_PAGEUP || code == TB_PAGEDOWN) {
        const Settings& s = state.settings;
        const int32_t now[4] = {s.is_line ? s.l_left : s.c_left, s.is_line ? s.l_top : s.c_top,
                                s.is_line ? s.l_right : s.c_right, s.is_line ? s.l_bottom : s.c_bottom};
        value = std::clamp(now[id - kTop] + (code == TB_PAGEUP ? -10 : 10), 0, 256);
        SendMessageA(bar, TBM_SETPOS, TRUE, value);
    }
    // Every other code (arrows, Home, End, the wheel, a drag) leaves the thumb where the setting belongs.
    take_trackbar(dialog, id, value);
    draw_gradient_preview();
    repaint(dialog, kGradientPreview);
}

// Direction presets: linear start and end, circular centre, in 1/256.
struct Preset {
    int id;
    int32_t start_x, start_y, end_x, end_y, centre_x, centre_y;
};
// Coordinates grow to the right and downwards. Button 111, the up arrow, runs from (128, 256), the
// middle of the bottom edge, to (128, 0), the middle of the top edge; in circular mode it puts the
// centre at (128, 0).
constexpr Preset kPresets[] = {
    {110, 256, 256, 0, 0, 0, 0},       {111, 128, 256, 128, 0, 128, 0},   {112, 0, 256, 256, 0, 256, 0},
    {113, 256, 128, 0, 128, 0, 128},   {114, 0, 128, 256, 128, 256, 128}, {115, 256, 0, 0, 256, 0, 256},
    {116, 128, 0, 128, 256, 128, 256}, {117, 0, 0, 256, 256, 256, 256},
};

// Changes the start and end in linear mode but just the centre in circular mode, where the radius
// scale is kept.
void apply_preset(HWND dialog, int id)
{
    Settings& s = state.settings;
    if (id == kCentre) {
        // A centre has no meaning for a line, so the button does nothing in linear mode. In
        // circular mode the loop below finds no preset with this id and leaves the 128s alone.
        if (s.is_line) return;
        s.c_left = s.c_top = 128;
    }
    for (const Preset& p : kPresets) {
        if (p.id != id) continue;
        if (s.is_line) {
            s.l_left = p.start_x;
            s.l_top = p.start_y;
            s.l_right = p.end_x;
            s.l_bottom = p.end_y;
        } else {
            s.c_left = p.centre_x;
            s.c_top = p.centre_y;
        }
    }
    draw_gradient_preview();
    repaint(dialog, kGradientPreview);
    set_trackbars(dialog);
}

// The view's current record; null when it has no image (or is gone).
PenBlock* view_block()
{
    PenBlock* block = nullptr;
    // A destroyed window makes SendMessage return 0, so a stale view handle ends as null here.
    if (!state.view || !SendMessageA(state.view, UM_GET_PEN_BLOCK, 0, reinterpret_cast<LPARAM>(&block))) return nullptr;
    return block;
}

// Changes the ramp and redraws both previews, as the gradient depends on the ramp too. Clearing
// and reversing need no image in the view; the three buttons that take drawing colours do nothing
// without one.
void edit_ramp(HWND dialog, int id)
{
    Settings& s = state.settings;
    if (id == kTwoColours || id == kAddRange || id == kAddPrimary) {
        const PenBlock* b = view_block();
        if (!b) return;
        const int primary = b->primary_colour & 0xFF, secondary = b->secondary_colour & 0xFF;
        if (id == kTwoColours) {
            s.data[0] = static_cast<uint8_t>(primary);
            s.data[1] = static_cast<uint8_t>(secondary);
            s.colours = 2;
        } else if (id == kAddRange) {
            // Entries are added in rising index order whichever colour is lower: primary 10 and
            // secondary 7 append 7, 8, 9, 10. Equal colours add one entry, and a full ramp cuts
            // the range short.
            for (int i = std::min(primary, secondary); i <= std::max(primary, secondary) && s.colours < kMaxColours; ++i)
                s.data[s.colours++] = static_cast<uint8_t>(i);
        } else if (s.colours < kMaxColours) {
            s.data[s.colours++] = static_cast<uint8_t>(primary);
        }
    } else if (id == kClear) {
        // The old entries stay in data; the count alone says what is in use.
        s.colours = 0;
    } else {
        std::reverse(s.data, s.data + std::clamp(s.colours, 0, kMaxColours));
    }
    draw_gradient_preview();
    draw_ramp_preview();
    repaint(dialog, kGradientPreview);
    repaint(dialog, kRampPreview);
}

void on_command(HWND dialog, int id)
{
    if (id == kLinear || id == kCircular) {
        state.settings.is_line = id == kLinear ? 1 : 0;
        draw_gradient_preview();
        repaint(dialog, kGradientPreview);
        set_trackbars(dialog);
    } else if ((id >= 110 && id <= 117) || id == kCentre) {
        apply_preset(dialog, id);
    } else if (id == kReverse || id == kTwoColours || id == kClear || id == kAddRange || id == kAddPrimary) {
        edit_ramp(dialog, id);
    }
}

// Copies a preview to its control through the target image's own palette, so the colours match
// what a fill would give. Without a record or an image in the view nothing is painted.
void on_draw_item(const DRAWITEMSTRUCT* item)
{
    BITMAPINFOHEADER* dib = item->CtlID == kGradientPreview ? gradient_preview
                            : item->CtlID == kRampPreview   ? ramp_preview
                                                            : nullptr;
    const PenBlock* b = view_block();
    if (!dib || !b || !b->target_info) return;
    // LOGPALETTE itself ends in one entry, so 255 more make room for all 256 right behind it.
    struct {
        LOGPALETTE head;
        PALETTEENTRY more[255];
    } logical{};
    _LumoCopyPaletteFromDIB(&logical.head, const_cast<BITMAPINFOHEADER*>(&b->target_info->bmiHeader));
    HPALETTE palette = CreatePalette(&logical.head);
    if (!palette) return;
    // The palette must be selected before StretchDIBits, which looks the pixel indexes up in the
    // palette of the device context.
    HPALETTE old = SelectPalette(item->hDC, palette, FALSE);
    RealizePalette(item->hDC);
    StretchDIBits(item->hDC, 0, 0, dib->biWidth, dib->biHeight, 0, 0, dib->biWidth, dib->biHeight, bits_of(dib),
                  reinterpret_cast<const BITMAPINFO*>(dib), DIB_PAL_COLORS, SRCCOPY);
    // The old palette goes back first, because a palette still selected in a device context must
    // not be deleted.
    SelectPalette(item->hDC, old, FALSE);
    DeleteObject(palette);
}

void on_init(HWND dialog)
{
    state.dialog = dialog;
    plugkit::PlaceOptionWindow(dialog, true, state.settings.wnd_left, state.settings.wnd_top);
    // The range comes before the positions: a trackbar starts with 0 to 100 and would cut larger
    // values to 100.
    for (int id : {kTop, kLeft, kBottom, kRight}) SendDlgItemMessageA(dialog, id, TBM_SETRANGE, TRUE, MAKELPARAM(0, 256));
    CheckRadioButton(dialog, kLinear, kCircular, state.settings.is_line ? kLinear : kCircular);
    set_trackbars(dialog);
    free_preview(&gradient_preview);
    free_preview(&ramp_preview);
    gradient_preview = make_preview(dialog, kGradientPreview);
    ramp_preview = make_preview(dialog, kRampPreview);
    draw_gradient_preview();
    draw_ramp_preview();
}

// Runs on WM_DESTROY, while the window still exists and its place can be read. The place must be
// stored before WriteSettings, or the old one would be saved.
void on_destroy(HWND dialog)
{
    const POINT place = plugkit::PlaceOf(dialog);
    state.settings.wnd_left = place.x;
    state.settings.wnd_top = place.y;
    free_preview(&gradient_preview);
    free_preview(&ramp_preview);
    WriteSettings(state.settings);
    if (state.dialog == dialog) state.dialog = nullptr;
}

}  // namespace

// Keeps to one dialog at a time: a second call while it is open does nothing. The argument serves
// to find the owner window; view_block uses state.view instead.
void OpenDialog(HWND view)
{
    if (state.dialog && IsWindow(state.dialog)) return;
    state.dialog = nullptr;
    if (!state.module) state.module = GetModuleHandleA("rampfill");
    // The returned handle isn't needed, as WM_INITDIALOG arrives before this call returns and
    // on_init stores the window in state.dialog.
    CreateDialogParamA(state.module, "RAMPFILL_DIALOG", plugkit::FrameOf(view), RampDlgProc, 0);
}

void CloseDialog()
{
    if (state.dialog && IsWindow(state.dialog)) DestroyWindow(state.dialog);
    state.dialog = nullptr;
}

INT_PTR CALLBACK RampDlgProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_INITDIALOG: on_init(dialog); return TRUE;
    case WM_HSCROLL:
    case WM_VSCROLL: on_scroll(dialog, wparam, reinterpret_cast<HWND>(lparam)); return TRUE;
    case WM_COMMAND:
        // Buttons send other notifications through WM_COMMAND as well; acting on clicks alone
        // keeps a preset or an append from running twice.
        if (HIWORD(wparam) == BN_CLICKED) on_command(dialog, LOWORD(wparam));
        return TRUE;
    case WM_DRAWITEM: on_draw_item(reinterpret_cast<const DRAWITEMSTRUCT*>(lparam)); return TRUE;
    // The stored indexes stay valid for another document, and on_draw_item fetches the new
    // palette, so repainting is enough.
    case UM_DOCUMENT_CHANGED:
        repaint(dialog, kGradientPreview);
        repaint(dialog, kRampPreview);
        return TRUE;
    case WM_DESTROY: on_destroy(dialog); return TRUE;
    default: return FALSE;
    }
}

}  // namespace ramp
