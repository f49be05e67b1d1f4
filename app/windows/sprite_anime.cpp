// The sprite animation test dialog, its test window and the animated-GIF
// export. Cells are read from the document's composite; a cell that no
// longer fits after the cell size grew is skipped, never read.
#include "windows/sprite_anime.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/ui/active_document.h"
#include "core/ui/dialog_fields.h"
#include "lumo32/copy.h"
#include "lumo32/dib.h"
#include "lumo32/gif.h"
#include "quillet_plugin.h"
#include "state/frame_links.h"
#include "state/globals.h"
#include "state/settings.h"

// Cells of the document's composite, numbered row by row from 0, are listed by clicking a sheet,
// played in a small window and exported as an animated GIF. The list box holds the cell numbers as
// item data; starting a test copies them for the timer to step through, while an export reads the
// list afresh. The dialog and the test window share the single `anime` state and `anime_settings`,
// so they suit one dialog at a time. The test window is closed before the dialog goes, and its
// WM_DESTROY releases the drawing objects and resets the state.
AnimeSettings anime_settings;

namespace {

constexpr int kSheet = 200, kList = 103, kStart = 104, kRepeat = 105, kInterval = 106, kClear = 107, kExport = 108,
              kTrans = 109, kInterlace = 110, kWidth = 101, kHeight = 102;

struct AnimeState {
    HWND dialog = nullptr;
    // Null when no test runs; the window's own WM_DESTROY clears it.
    HWND test = nullptr;
    std::vector<int> cells;  // the test window's list, made when it starts
    // Index in `cells` of the entry the next tick tries first; a tick that reaches the end sets it
    // back to 0.
    size_t position = 0;
    // Held from WM_CREATE to WM_DESTROY, so the palette selected into it stays in force between
    // ticks.
    HDC test_dc = nullptr;
    // `palette` is ours to delete; `saved` is what the DC had before and must be selected back
    // first.
    HPALETTE palette = nullptr, saved = nullptr;
    WNDPROC list_proc = nullptr;
    bool setting = false;  // the dialog writes its own fields
};
AnimeState anime;

int image_width(const ImageDocument* d) { return d ? DocumentWidth(d) : 0; }
int image_height(const ImageDocument* d) { return d ? DocumentHeight(d) : 0; }

// The number comes from the item data, not the text: the entry reading "Pattern:5" carries 4.
std::vector<int> list_cells(HWND dialog) {
    std::vector<int> cells;
    HWND list = GetDlgItem(dialog, kList);
    const int count = int(SendMessageA(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) cells.push_back(int(SendMessageA(list, LB_GETITEMDATA, WPARAM(i), 0)));
    return cells;
}

// On success the caller must select `*saved` back and then delete the returned palette. On null
// nothing was selected and `*saved` is untouched.
HPALETTE select_layer_palette(HDC dc, HPALETTE* saved) {
    LayerRecord* layer = GetCurrentLayer(nullptr);
    if (!dc || !layer || !layer->image || !layer->image->logpal) return nullptr;
    HPALETTE palette = CreatePalette(layer->image->logpal);
    if (palette) {
        *saved = SelectPalette(dc, palette, FALSE);
        RealizePalette(dc);
    }
    return palette;
}

// ---- The sheet ----

void draw_sheet(const DRAWITEMSTRUCT* item) {
    HDC dc = item->hDC;
    const RECT& rc = item->rcItem;
    const int cw = rc.right - rc.left, ch = rc.bottom - rc.top;
    // Painted first, so the margins around the sheet, or the whole control when there is no
    // picture, come out black.
    FillRect(dc, &rc, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    ImageDocument* d = GetImageDocument(nullptr);
    if (!d || !SurfaceReady(d->composite)) return;
    const int w = image_width(d), h = image_height(d);
    HPALETTE saved = nullptr;
    HPALETTE palette = select_layer_palette(dc, &saved);
    SetStretchBltMode(dc, HALFTONE);
    const AnimeSheetPlace p = AnimeFitSheet(w, h, cw, ch);
    StretchBlt(dc, rc.left + p.x0, rc.top + p.y0, p.width, p.height, SurfaceGetDC(d->composite), 0, 0, w, h, SRCCOPY);
    // A palette must leave the DC before it can be deleted.
    if (palette) {
        SelectPalette(dc, saved, FALSE);
        DeleteObject(palette);
    }
    const AnimeSettings& s = anime_settings;
    // Whole cells alone are counted; a strip left over at the right or bottom gets no number. The
    // divisors are at least 1 because the settings are clamped when stored.
    const int columns = w / s.cell_width, rows = h / s.cell_height;
    // Inverting keeps the grid visible over any picture without choosing a colour.
    const int old = SetROP2(dc, R2_NOT);
    // One line more than there are columns closes the last cell. Each position is computed from
    // the start, multiplying before dividing, so rounding does not add up: an image 100 wide shown
    // at 50 with cells of 32 puts lines at 0, 16, 32 and 48.
    for (int i = 0; i <= columns; ++i) {
        const int x = rc.left + p.x0 + int(int64_t(p.width) * s.cell_width * i / w);
        MoveToEx(dc, x, rc.top + p.y0, nullptr);
        LineTo(dc, x, rc.top + p.y0 + p.height);
    }
    for (int i = 0; i <= rows; ++i) {
        const int y = rc.top + p.y0 + int(int64_t(p.height) * s.cell_height * i / h);
        MoveToEx(dc, rc.left + p.x0, y, nullptr);
        LineTo(dc, rc.left + p.x0 + p.width, y);
    }
    SetROP2(dc, old);
    HFONT font = CreateFontA(12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "MS UI Gothic");
    HGDIOBJ old_font = font ? SelectObject(dc, font) : nullptr;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(255, 255, 255));
    SetTextAlign(dc, TA_LEFT | TA_TOP);
    // Shown numbers start at 1 and match the "Pattern:" entries; the stored cell number is one
    // less.
    int number = 1;
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column, ++number) {
            char text[16];
            std::snprintf(text, sizeof text, "%d", number);
            TextOutA(dc, rc.left + p.x0 + int(int64_t(p.width) * s.cell_width * column / w),
                     rc.top + p.y0 + int(int64_t(p.height) * s.cell_height * row / h), text, int(std::strlen(text)));
        }
    if (font) {
        SelectObject(dc, old_font);
        DeleteObject(font);
    }
}

// ---- The test window ----

void close_test_window() {
    // DestroyWindow runs the window's WM_DESTROY before it returns, so `anime.test` is already
    // null afterwards.
    if (anime.test && IsWindow(anime.test)) DestroyWindow(anime.test);
}

// The same button starts and stops. A start with fewer than two cells in the list does nothing.
void start_or_stop(HWND dialog) {
    if (anime.test && IsWindow(anime.test)) {
        close_test_window();
        SetDlgItemTextA(dialog, kStart, "Start");
        return;
    }
    std::vector<int> cells = list_cells(dialog);
    if (cells.size() < 2) return;
    anime.cells = std::move(cells);
    // WM_CREATE runs inside this call, before `anime.test` is set. The 100 x 100 size is
    // provisional, as fit_client corrects it there.
    anime.test = CreateWindowExA(WS_EX_LEFT, "Quillet anime test window", "Animation",
                                 WS_POPUPWINDOW | WS_VISIBLE | WS_DLGFRAME, anime_left, anime_top, 100, 100, dialog,
                                 nullptr, program_instance, nullptr);
    if (anime.test) SetDlgItemTextA(dialog, kStart, "Stop");
}

void test_tick(HWND window) {
    ImageDocument* d = GetImageDocument(nullptr);
    if (!d || !SurfaceReady(d->composite) || anime.cells.empty()) return;
    const AnimeSettings& s = anime_settings;
    const int w = image_width(d), h = image_height(d);
    // The next cell that fits; with none, the window stays as it is.
    size_t at = anime.position;
    // Limits the search to one round of the list, which would otherwise never end when no cell
    // fits.
    size_t tries = 0;
    while (tries < anime.cells.size() && !AnimeCellFits(anime.cells[at], w, h, s.cell_width, s.cell_height)) {
        at = (at + 1) % anime.cells.size();
        ++tries;
    }
    if (tries == anime.cells.size()) return;
    // Not zero here, since a cell that fits needs at least one column. With 3 columns of 32
    // pixels, cell 7 lies in column 1, row 2, at (32, 64).
    const int columns = w / s.cell_width;
    const int n = anime.cells[at];
    if (anime.test_dc)
        BitBlt(anime.test_dc, 0, 0, s.cell_width, s.cell_height, SurfaceGetDC(d->composite),
               (n % columns) * s.cell_width, (n / columns) * s.cell_height, SRCCOPY);
    // A skip past the end counts as the end of the list.
    const bool wrapped = at < anime.position;
    anime.position = at + 1;
    if (anime.position >= anime.cells.size() || wrapped) {
        anime.position = 0;
        // This runs WM_DESTROY at once, which empties `anime.cells` and drops the DC, so nothing
        // after it may use them.
        if (!s.repeat) DestroyWindow(window);
    }
}

// Adds the difference between the wanted and the present client size to the outer size: an outer
// width of 106 around a client of 100 becomes 38 for a client of 32.
void fit_client(HWND window, int cx, int cy) {
    RECT client{}, outer{};
    GetClientRect(window, &client);
    // SetWindowPos below brings a WM_SIZE, whose handler calls this again; the test ends that
    // round once the size is right.
    if (client.right == cx && client.bottom == cy) return;
    GetWindowRect(window, &outer);
    SetWindowPos(window, nullptr, 0, 0, outer.right - outer.left + cx - client.right,
                 outer.bottom - outer.top + cy - client.bottom, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// ---- The dialog ----

LRESULT CALLBACK list_keys(HWND list, UINT message, WPARAM wparam, LPARAM lparam) {
    // Delete takes out the selected entry and goes no further; other messages reach the list box's
    // own procedure. A test already playing has its own copy and is not affected.
    if (message == WM_KEYDOWN && wparam == VK_DELETE) {
        const LRESULT selected = SendMessageA(list, LB_GETCURSEL, 0, 0);
        if (selected != LB_ERR) SendMessageA(list, LB_DELETESTRING, WPARAM(selected), 0);
        return 0;
    }
    return CallWindowProcA(anime.list_proc, list, message, wparam, lparam);
}

// Needs an open document, which AnimeDlgProc checks before calling.
void init_dialog(HWND dialog) {
    anime.dialog = dialog;
    ImageDocument* d = GetImageDocument(nullptr);
    const int w = image_width(d), h = image_height(d);
    AnimeSettings& s = anime_settings;
    s.cell_width = AnimeClampCell(d->zoom_region.width, w);
    s.cell_height = AnimeClampCell(d->zoom_region.height, h);
    // Filling the fields sends EN_CHANGE; with this set, the handlers do not take half-prepared
    // fields for typing.
    anime.setting = true;
    CheckDlgButton(dialog, kRepeat, s.repeat ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dialog, kTrans, s.transparent ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dialog, kInterlace, s.interlace ? BST_CHECKED : BST_UNCHECKED);
    SetDlgItemInt(dialog, kInterval, UINT(s.interval), FALSE);
    const DWORD style = WS_CHILD | WS_VISIBLE | UDS_ALIGNRIGHT | UDS_SETBUDDYINT | UDS_ARROWKEYS;
    CreateUpDownControl(style, 0, 0, 0, 0, dialog, 1101, program_instance, GetDlgItem(dialog, kWidth), w, 1,
                        s.cell_width);
    CreateUpDownControl(style, 0, 0, 0, 0, dialog, 1102, program_instance, GetDlgItem(dialog, kHeight), h, 1,
                        s.cell_height);
    // The up-down style lacks UDS_NOTHOUSANDS, so from 1000 on it writes a separator; this puts
    // plain digits in its place.
    SetDlgItemInt(dialog, kWidth, UINT(s.cell_width), FALSE);
    SetDlgItemInt(dialog, kHeight, UINT(s.cell_height), FALSE);
    anime.setting = false;
    // The old procedure is kept because list_keys passes on to it whatever it does not handle.
    HWND list = GetDlgItem(dialog, kList);
    if (list)
        anime.list_proc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrA(list, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&list_keys)));
}

// A cell size as it is typed: a number from 1 to the image's side is taken
// at once; an empty field or one out of range waits until the field is left
// (settle_fields), so that typing "16" over "32" gives 16, never a number
// rewritten under the caret.
void cell_size_changed(HWND dialog, int id) {
    ImageDocument* d = GetImageDocument(nullptr);
    if (!d || anime.setting) return;
    const int limit = std::max(1, id == kWidth ? image_width(d) : image_height(d));
    int value = 0;
    // While the text is not a valid size the last good one stays in force, so the sheet never
    // divides by 0.
    if (!NumberFieldValue(dialog, id, 1, limit, &value)) return;
    (id == kWidth ? anime_settings.cell_width : anime_settings.cell_height) = value;
    // No erase is needed, since draw_sheet repaints the whole control.
    InvalidateRect(GetDlgItem(dialog, kSheet), nullptr, FALSE);
}

void interval_changed(HWND dialog) {
    int value = 0;
    if (!anime.setting && NumberFieldValue(dialog, kInterval, 55, 0x7FFFFFFF, &value)) anime_settings.interval = value;
}

// A field left (or the dialog acting on its fields): a cell size of 0 or
// less shows 1, one beyond the image its side, an interval below 55 shows
// 55; the value taken is the one shown.
void settle_field(HWND dialog, int id) {
    ImageDocument* d = GetImageDocument(nullptr);
    if (!d) return;
    AnimeSettings& s = anime_settings;
    if (id == kInterval) {
        s.interval = NumberFieldSettle(dialog, kInterval, 55, 0x7FFFFFFF, 55);
        return;
    }
    const bool width = id == kWidth;
    const int limit = std::max(1, width ? image_width(d) : image_height(d));
    (width ? s.cell_width : s.cell_height) =
        NumberFieldSettle(dialog, id, 1, limit, 1, GetDlgItem(dialog, width ? 1101 : 1102));
    InvalidateRect(GetDlgItem(dialog, kSheet), nullptr, FALSE);
}

// Called before the fields are used, because pressing Enter can act on the dialog while an edit
// still has the focus and has not been settled.
void settle_fields(HWND dialog) {
    for (int id : {kWidth, kHeight, kInterval}) settle_field(dialog, id);
}

void on_dialog_command(HWND dialog, int id, int code) {
    switch (id) {
    case kSheet:
        if (code == STN_CLICKED) {
            POINT at{};
            GetCursorPos(&at);
            // STN_CLICKED carries no position, so the cursor is read and brought into the sheet's
            // own coordinates.
            ScreenToClient(GetDlgItem(dialog, kSheet), &at);
            AnimeClickSheet(dialog, at.x, at.y);
        }
        return;
    case kStart:
        settle_fields(dialog);
        start_or_stop(dialog);
        return;
    case kClear: SendDlgItemMessageA(dialog, kList, LB_RESETCONTENT, 0, 0); return;
    case kRepeat: anime_settings.repeat = IsDlgButtonChecked(dialog, kRepeat) == BST_CHECKED; return;
    case kInterval:
        if (code == EN_CHANGE) interval_changed(dialog);
        if (code == EN_KILLFOCUS) settle_field(dialog, id);
        return;
    case kWidth:
    case kHeight:
        if (code == EN_CHANGE) cell_size_changed(dialog, id);
        if (code == EN_KILLFOCUS) settle_field(dialog, id);
        return;
    case kExport: {
        ImageDocument* d = GetImageDocument(nullptr);
        if (!d) return;
        settle_fields(dialog);
        // The two GIF options are read at export and nowhere else, whereas the repeat box is
        // stored as soon as it is clicked.
        anime_settings.transparent = IsDlgButtonChecked(dialog, kTrans) == BST_CHECKED;
        anime_settings.interlace = IsDlgButtonChecked(dialog, kInterlace) == BST_CHECKED;
        // The same minimum of two entries as for a test.
        if (SendDlgItemMessageA(dialog, kList, LB_GETCOUNT, 0, 0) > 1) ExportAnimatedGif(d);
        return;
    }
    case IDOK:
    case IDCANCEL:
        settle_fields(dialog);
        // Done while the dialog still exists, as the test window's WM_DESTROY writes the Start
        // button's text.
        close_test_window();
        EndDialog(dialog, id);
        return;
    }
}

}  // namespace

// A limit of 0 is raised to 1, since std::clamp requires its upper bound not to lie below the
// lower.
int AnimeClampCell(int value, int limit) { return std::clamp(value, 1, std::max(limit, 1)); }

int AnimeClampInterval(int value) { return value > 54 ? value : 55; }

// The longer side decides. When it reaches the control's size it is set to that and the other
// follows: 200 x 100 in 100 x 100 becomes 100 x 50 at (0, 25). A smaller image keeps its size and
// is centred, so 64 x 64 in 200 x 200 starts at (68, 68).
AnimeSheetPlace AnimeFitSheet(int w, int h, int cw, int ch) {
    if (w <= 0 || h <= 0) return {0, 0, 0, 0};
    if (w > h && w >= cw) {
        const int dh = int(int64_t(cw) * h / w);
        return {0, (ch - dh) / 2, cw, dh};
    }
    if (h >= w && h >= ch) {
        const int dw = int(int64_t(ch) * w / h);
        return {(cw - dw) / 2, 0, dw, ch};
    }
    return {(cw - w) / 2, (ch - h) / 2, w, h};
}

// Reverses the scaling of draw_sheet. With an image 100 wide shown at 50 and cells of 32, a click
// 20 pixels in gives 20 * 100 / (50 * 32) = column 1.
int AnimeCellAt(const AnimeSheetPlace& p, int w, int h, int cell_width, int cell_height, int x, int y) {
    if (p.width <= 0 || p.height <= 0 || cell_width <= 0 || cell_height <= 0) return -1;
    if (x < p.x0 || y < p.y0 || x >= p.x0 + p.width || y >= p.y0 + p.height) return -1;
    const int columns = w / cell_width, rows = h / cell_height;
    const int column = int(int64_t(x - p.x0) * w / (int64_t(p.width) * cell_width));
    // The leftover strip belongs to no cell: 49 pixels in gives 4900 / 1600 = 3, but just columns
    // 0 to 2 exist.
    if (column >= columns) return -1;
    const int row = int(int64_t(y - p.y0) * h / (int64_t(p.height) * cell_height));
    if (row >= rows) return -1;
    return column + columns * row;
}

// A number is placed by the present cell size, so changing that size moves it. On 96 x 64 with
// cells of 32, number 5 lies at (64, 32) and fits, while 6 would start at row 64 and does not.
bool AnimeCellFits(int n, int w, int h, int cell_width, int cell_height) {
    if (n < 0 || cell_width <= 0 || cell_height <= 0) return false;
    const int columns = w / cell_width;
    if (columns <= 0) return false;
    const int64_t x = int64_t(n % columns) * cell_width, y = int64_t(n / columns) * cell_height;
    return x + cell_width <= w && y + cell_height <= h;
}

int ExportAnimatedGifTo(ImageDocument* d, const std::vector<int>& cells, const AnimeSettings& s, const char* path) {
    LayerRecord* layer = DocumentCurrentLayerReady(d);
    if (!layer || !path || !SurfaceReady(d->composite)) return 0;
    const int w = DocumentWidth(d), h = DocumentHeight(d);
    // Order and repeated numbers are kept, so a cell listed twice becomes two frames.
    std::vector<int> fitting;
    for (int n : cells)
        if (AnimeCellFits(n, w, h, s.cell_width, s.cell_height)) fitting.push_back(n);
    if (fitting.empty()) return 0;
    const int columns = w / s.cell_width;

    std::unique_ptr<RGBQUAD[]> palette(new (std::nothrow) RGBQUAD[256]);
    // Sized once and not grown afterwards, because `pointers` holds addresses of its elements.
    std::vector<GifFrame> records(fitting.size());
    std::vector<GifFrame*> pointers(fitting.size(), nullptr);
    if (!palette) return 0;
    // The pixels come from the composite, but their colours from the current layer's table.
    std::memcpy(palette.get(), SurfaceColours(layer->image), 256 * sizeof(RGBQUAD));
    // Frames not yet built have a null `dib`, so this also serves when creation stops halfway.
    auto free_frames = [&] {
        for (GifFrame& f : records)
            if (f.dib) _LumoDestroyDIB(f.dib);
    };
    for (size_t i = 0; i < fitting.size(); ++i) {
        GifFrame& f = records[i];
        f = GifFrame{};
        f.dib = _LumoCreateDIB(s.cell_width, s.cell_height);
        if (!f.dib) {
            // A frame that cannot be made ends the export: nothing is written.
            free_frames();
            return 0;
        }
        // The DIB is one block: header, 256 colours, then pixels.
        f.bits = reinterpret_cast<BYTE*>(f.dib) + f.dib->biSize + 256 * sizeof(RGBQUAD);
        f.transparent_index = s.transparent ? layer->transparent : -1;
        // Timer milliseconds become the hundredths of a second GIF uses, rounded down: 55 gives 5.
        f.delay = uint32_t(s.interval / 10);
        // In GIF, disposal 2 clears a frame to the background before the next one, so earlier
        // frames do not show through transparent pixels.
        f.disposal = 2;
        const int n = fitting[i];
        _LumoCopyDIBBits(f.dib, f.bits, 0, 0, s.cell_width, s.cell_height, d->composite->header, d->composite->bits,
                         (n % columns) * s.cell_width, (n / columns) * s.cell_height);
        std::memcpy(reinterpret_cast<BYTE*>(f.dib) + f.dib->biSize, palette.get(), 256 * sizeof(RGBQUAD));
        pointers[i] = &f;
    }
    GifAnimation animation{};
    animation.frame_count = uint32_t(fitting.size());
    animation.width = uint32_t(s.cell_width);
    animation.height = uint32_t(s.cell_height);
    animation.background_index = uint32_t(layer->background & 0xFF);
    animation.aspect = 0;
    animation.bits_per_pixel = 8;
    animation.interlace = s.interlace ? 1 : 0;
    // By GIF convention a loop count of 0 repeats without end.
    animation.loop_count = s.repeat ? 0 : 1;
    animation.palette = palette.get();
    animation.frames = pointers.data();
    const int result = _LumoSaveGIFEx(path, &animation);
    // The animation refers to the frames' memory, so they are freed after the save, whether it
    // worked or not.
    free_frames();
    return result;
}

int ExportAnimatedGif(ImageDocument* d) {
    // The cells are read from the open dialog's list, so there is nothing to export without it.
    if (!d || !anime.dialog) return 0;
    char path[1024] = "";
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = frame_window;
    ofn.lpstrFilter = "Animated GIF(*.GIF)\0*.gif\0";
    ofn.lpstrFile = path;
    ofn.nMaxFile = sizeof path;
    ofn.lpstrTitle = "Export to Animated GIF";
    ofn.lpstrDefExt = "gif";
    ofn.Flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST;
    if (!GetSaveFileNameA(&ofn)) return 0;
    // A list of its own: the playing test window keeps its cells.
    const std::vector<int> cells = list_cells(anime.dialog);
    return ExportAnimatedGifTo(d, cells, anime_settings, path);
}

void AnimeClickSheet(HWND dialog, int x, int y) {
    ImageDocument* d = GetImageDocument(nullptr);
    HWND sheet = GetDlgItem(dialog, kSheet);
    if (!d || !sheet) return;
    RECT rc{};
    GetClientRect(sheet, &rc);
    const int w = image_width(d), h = image_height(d);
    // The same fit as draw_sheet, so that a click lands on the cell seen under it.
    const AnimeSheetPlace p = AnimeFitSheet(w, h, rc.right, rc.bottom);
    const int n = AnimeCellAt(p, w, h, anime_settings.cell_width, anime_settings.cell_height, x, y);
    if (n < 0) return;
    char text[32];
    std::snprintf(text, sizeof text, "Pattern:%d", n + 1);
    HWND list = GetDlgItem(dialog, kList);
    // The new entry goes in before the selected one; with no selection, index -1 appends it at the
    // end.
    LRESULT at = SendMessageA(list, LB_GETCURSEL, 0, 0);
    at = SendMessageA(list, LB_INSERTSTRING, WPARAM(at == LB_ERR ? -1 : at), reinterpret_cast<LPARAM>(text));
    // A negative index means the list refused the entry, so there is no item to hold the number.
    if (at >= 0) SendMessageA(list, LB_SETITEMDATA, WPARAM(at), LPARAM(n));
}

HWND AnimeDialogWindow() { return anime.dialog; }
HWND AnimeTestWindow() { return anime.test; }

void RunAnimeDialog(HWND owner) {
    if (!GetImageDocument(nullptr)) return;
    DialogBoxParamA(program_instance, "ANIME_DIALOG", owner, AnimeDlgProc, 0);
}

INT_PTR CALLBACK AnimeDlgProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_INITDIALOG:
        // Checked here as well as in RunAnimeDialog, since init_dialog reads the document without
        // testing it.
        if (!GetImageDocument(nullptr)) {
            EndDialog(dialog, 0);
            return TRUE;
        }
        init_dialog(dialog);
        return TRUE;
    case WM_DRAWITEM: {
        auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lparam);
        if (item && item->CtlID == kSheet) draw_sheet(item);
        return TRUE;
    }
    case WM_COMMAND: on_dialog_command(dialog, LOWORD(wparam), HIWORD(wparam)); return TRUE;
    case WM_CLOSE:
        close_test_window();
        EndDialog(dialog, IDCANCEL);
        return TRUE;
    case WM_DESTROY:
        // Covers endings that did not pass through the buttons. It comes before `anime.dialog` is
        // cleared, so the test window can still reset the Start button.
        close_test_window();
        if (anime.dialog == dialog) anime.dialog = nullptr;
        return FALSE;
    }
    return FALSE;
}

LRESULT CALLBACK AnimeTestWndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_CREATE:
        anime.position = 0;
        if (!GetImageDocument(nullptr)) {
            // Posted rather than destroyed here, so that creation finishes first.
            PostMessageA(window, WM_CLOSE, 0, 0);
            return 0;
        }
        anime.test_dc = GetDC(window);
        anime.palette = select_layer_palette(anime.test_dc, &anime.saved);
        // The interval is read once, so a change made while playing takes effect at the next
        // start.
        SetTimer(window, 1, UINT(anime_settings.interval), nullptr);
        fit_client(window, anime_settings.cell_width, anime_settings.cell_height);
        return 0;
    case WM_SIZE:
        // Puts a restored or resized window back to exactly one cell.
        if (wparam == SIZE_RESTORED) fit_client(window, anime_settings.cell_width, anime_settings.cell_height);
        return 0;
    case WM_TIMER:
        if (wparam == 1) test_tick(window);
        return 0;
    case WM_DESTROY: {
        KillTimer(window, 1);
        // The old palette goes back before ours is deleted and before the DC is released.
        if (anime.test_dc && anime.saved) SelectPalette(anime.test_dc, anime.saved, FALSE);
        if (anime.palette) DeleteObject(anime.palette);
        anime.palette = anime.saved = nullptr;
        if (anime.test_dc) ReleaseDC(window, anime.test_dc);
        anime.test_dc = nullptr;
        RECT r{};
        // The window still has its rectangle at this point; the corner is kept so that the next
        // test opens in the same place.
        GetWindowRect(window, &r);
        anime_left = r.left;
        anime_top = r.top;
        anime.cells.clear();
        if (anime.test == window) anime.test = nullptr;
        // Also needed when the animation ends by itself, as no button click resets the label then.
        if (anime.dialog) SetDlgItemTextA(anime.dialog, kStart, "Start");
        return 0;
    }
    }
    return DefWindowProcA(window, message, wparam, lparam);
}
