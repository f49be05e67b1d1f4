// The album and its window.
#include "windows/album.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "core/base/text.h"
#include "files/clipboard_surface.h"
#include "quillet_plugin.h"
#include "state/frame_links.h"
#include "state/globals.h"
#include "state/settings.h"
#include "qlrules/window_place.h"

namespace {

// The head is made at start-up; a list never started is an empty one.
void ensure_head()
{
    // A head linked to itself spares insertion and removal any null case.
    if (!album_entries.next || !album_entries.previous)
        album_entries.next = album_entries.previous = &album_entries;
}

}  // namespace

// Takes ownership of `image` at once, even when it fails. `format` must hold exactly one int
// conversion, such as "Scrap%d".
AlbumEntry* AlbumAppend(DibSurface* image, const char* format)
{
    ensure_head();
    auto* entry = new (std::nothrow) AlbumEntry{};
    if (!entry) {
        // The caller must not touch the image after a null result.
        SurfaceDelete(image, 1);
        return nullptr;
    }
    entry->image = image;
    // Raised only after the allocation worked, so a failure uses up no number, and deleted numbers
    // do not return.
    ++album_counter;
    std::snprintf(entry->name, sizeof entry->name, format, album_counter);
    // Before the head: the list runs in the order of adding.
    entry->next = &album_entries;
    entry->previous = album_entries.previous;
    // Must precede the next line, which overwrites the head's link to the old last entry. In an
    // empty list that last entry is the head itself.
    album_entries.previous->next = entry;
    album_entries.previous = entry;
    album_selected = entry;
    return entry;
}

void AlbumDelete(AlbumEntry* entry)
{
    // The head is not allocated and holds the ring together, so it is refused.
    if (!entry || entry == &album_entries) return;
    entry->previous->next = entry->next;
    entry->next->previous = entry->previous;
    // Drops the selection before the entry is freed, or it would dangle.
    if (album_selected == entry) album_selected = nullptr;
    SurfaceDelete(entry->image, 1);
    delete entry;
}

// Maps a list box line to its entry, counting from 0. LB_ERR is negative, so a list without a
// selection gives null.
AlbumEntry* AlbumEntryAt(int line)
{
    if (line < 0 || !album_entries.next) return nullptr;
    AlbumEntry* e = album_entries.next;
    for (int i = 0; e != &album_entries; e = e->next, ++i)
        if (i == line) return e;
    return nullptr;
}

void AlbumSetName(AlbumEntry* entry, const char* text)
{
    if (entry) TextCopyField(entry->name, sizeof entry->name, text ? text : "");
}

// Deletes the first entry until the head points to itself again, which relies on AlbumDelete
// unlinking each one. The running number is not reset.
void AlbumClear()
{
    while (album_entries.next && album_entries.next != &album_entries) AlbumDelete(album_entries.next);
}

// Fits the image into the area, keeping its proportions, and centres it. For 200 x 100 in 50 x 50,
// 5000 < 10000 makes the width decide: w = 50, h = 25, top = 12, giving {0, 12, 50, 37}.
RECT AlbumPreviewRect(int width, int height, int cw, int ch)
{
    if (width < 1 || height < 1 || cw < 1 || ch < 1) return RECT{0, 0, 0, 0};
    int64_t w = width, h = height;
    // The smaller of the two fits, never above 1.
    if (int64_t(cw) * height < int64_t(ch) * width) {
        if (width > cw) w = cw, h = int64_t(height) * cw / width;
    } else if (height > ch) {
        h = ch, w = int64_t(width) * ch / height;
    }
    // Division can reach 0: 1000 x 1 in 50 x 50 gives h = 0, raised to 1 so that a line stays
    // visible.
    w = std::max<int64_t>(w, 1), h = std::max<int64_t>(h, 1);
    const int64_t left = (cw - w) / 2, top = (ch - h) / 2;
    return RECT{LONG(left), LONG(top), LONG(left + w), LONG(top + h)};
}

namespace {

// These must match the control ids in SCRAP_DIALOG.
constexpr int kList = 101, kCopy = 102, kName = 103, kPaste = 104, kDelete = 105, kSize = 300, kPreview = 301;

int album_busy = 0;  // above 0 while the window writes its own controls

// Inverse of AlbumEntryAt; -1 for null or for an entry that is not in the list.
int line_of(const AlbumEntry* target)
{
    int i = 0;
    for (AlbumEntry* e = album_entries.next; e && e != &album_entries; e = e->next, ++i)
        if (e == target) return i;
    return -1;
}

void show_selected(HWND dialog)
{
    ++album_busy;
    // Setting the text sends EN_CHANGE at once; the raised album_busy keeps on_name from taking it
    // for typing.
    SetDlgItemTextA(dialog, kName, album_selected ? album_selected->name : "");
    char size[64] = "";
    if (album_selected && SurfaceReady(album_selected->image))
        std::snprintf(size, sizeof size, "L: %d  x  H: %d", SurfaceWidth(album_selected->image),
                      SurfaceHeight(album_selected->image));
    SetDlgItemTextA(dialog, kSize, size);
    --album_busy;
    // No erase is needed, because draw_preview fills the whole area itself.
    InvalidateRect(GetDlgItem(dialog, kPreview), nullptr, FALSE);
}

void refill(HWND dialog)
{
    ++album_busy;
    FillAlbumList(GetDlgItem(dialog, kList));
    --album_busy;
    show_selected(dialog);
}

void draw_preview(const DRAWITEMSTRUCT* item)
{
    const RECT& r = item->rcItem;
    FillRect(item->hDC, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    if (!album_selected || !SurfaceReady(album_selected->image)) return;
    const DibSurface* s = album_selected->image;
    // The rectangle is relative to the control, so r.left and r.top are added when drawing.
    const RECT at = AlbumPreviewRect(SurfaceWidth(s), SurfaceHeight(s), r.right - r.left, r.bottom - r.top);
    SetStretchBltMode(item->hDC, HALFTONE);
    StretchDIBits(item->hDC, r.left + at.left, r.top + at.top, at.right - at.left, at.bottom - at.top, 0, 0,
                  SurfaceWidth(s), SurfaceHeight(s), s->bits, reinterpret_cast<const BITMAPINFO*>(s->header),
                  DIB_RGB_COLORS, SRCCOPY);
}

void on_init(HWND dialog)
{
    qlrules::MoveToOpeningPlace(dialog, scrap_left, scrap_top, qlrules::PlaceBeside::ToolWindow);
    // The name field has 64 bytes, one of them for the final zero.
    SendDlgItemMessageA(dialog, kName, EM_LIMITTEXT, 63, 0);
    refill(dialog);
}

void on_paste(HWND dialog)
{
    DibSurface* s = SurfaceNew();
    if (!s) return;
    // Until AlbumAppend takes it, the surface belongs to this function and must be deleted on
    // failure.
    if (!SurfacePasteFromClipboard(s, frame_window)) {
        SurfaceDelete(s, 1);
        return;
    }
    // On null the surface is already deleted, so nothing is left to free.
    if (AlbumAppend(s, "Scrap%d")) refill(dialog);
}

void on_delete(HWND dialog)
{
    HWND list = GetDlgItem(dialog, kList);
    const int line = static_cast<int>(SendMessageA(list, LB_GETCURSEL, 0, 0));
    AlbumEntry* entry = AlbumEntryAt(line);
    if (!entry) return;
    AlbumDelete(entry);
    // The same line goes from the list box, keeping its lines in step with the entries.
    SendMessageA(list, LB_DELETESTRING, static_cast<WPARAM>(line), 0);
    show_selected(dialog);
}

void on_name(HWND dialog)
{
    if (album_busy || !album_selected) return;
    char text[256] = "";
    GetDlgItemTextA(dialog, kName, text, sizeof text);
    // Stored first, so that the list below shows the name as the entry holds it.
    AlbumSetName(album_selected, text);
    const int line = line_of(album_selected);
    if (line < 0) return;
    ++album_busy;
    HWND list = GetDlgItem(dialog, kList);
    // A list box cannot change a line's text, so the line is removed, inserted at the same place
    // and selected again.
    SendMessageA(list, LB_DELETESTRING, static_cast<WPARAM>(line), 0);
    SendMessageA(list, LB_INSERTSTRING, static_cast<WPARAM>(line), reinterpret_cast<LPARAM>(album_selected->name));
    SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(line), 0);
    --album_busy;
}

void on_destroy(HWND dialog)
{
    RECT r{};
    // The window still exists during WM_DESTROY, so its position can be read; SaveSettings later
    // stores it.
    GetWindowRect(dialog, &r);
    scrap_left = r.left;
    scrap_top = r.top;
    if (album_window == dialog) album_window = nullptr;
    if (HMENU menu = frame_window ? GetMenu(frame_window) : nullptr)
        CheckMenuItem(menu, 152, MF_BYCOMMAND | MF_UNCHECKED);
    if (main_toolbar) SendMessageA(main_toolbar, TB_CHECKBUTTON, 152, 0);
}

}  // namespace

void FillAlbumList(HWND list)
{
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    // Lines must follow the ring's order, since AlbumEntryAt and line_of count on it; the list box
    // must therefore not sort.
    for (AlbumEntry* e = album_entries.next; e && e != &album_entries; e = e->next)
        SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(e->name));
    const int line = line_of(album_selected);
    if (line >= 0) SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(line), 0);
}

INT_PTR CALLBACK AlbumDlgProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_INITDIALOG: on_init(dialog); return TRUE;
    case WM_DRAWITEM:
        if (wparam == static_cast<WPARAM>(kPreview)) draw_preview(reinterpret_cast<const DRAWITEMSTRUCT*>(lparam));
        return TRUE;
    case UM_LAYERS_CHANGED: refill(dialog); return TRUE;
    // The dialog is modeless, so it is closed with DestroyWindow and not EndDialog.
    case WM_CLOSE: DestroyWindow(dialog); return TRUE;
    case WM_DESTROY: on_destroy(dialog); return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wparam)) {
        case kList:
            if (HIWORD(wparam) == LBN_SELCHANGE && !album_busy) {
                const int line = static_cast<int>(SendDlgItemMessageA(dialog, kList, LB_GETCURSEL, 0, 0));
                // A line without an entry leaves the selection as it was.
                if (AlbumEntry* e = AlbumEntryAt(line)) album_selected = e;
                show_selected(dialog);
            }
            return TRUE;
        case kName:
            if (HIWORD(wparam) == EN_CHANGE) on_name(dialog);
            return TRUE;
        case kCopy:
            if (album_selected && SurfaceReady(album_selected->image))
                SurfaceCopyToClipboard(album_selected->image, frame_window, nullptr);
            return TRUE;
        case kPaste: on_paste(dialog); return TRUE;
        case kDelete: on_delete(dialog); return TRUE;
        case IDOK:
        case IDCANCEL: DestroyWindow(dialog); return TRUE;
        }
        break;
    }
    return FALSE;
}

// Returns null when the dialog cannot be created; the handle is not put into album_window here.
HWND CreateAlbumWindow(HWND frame)
{
    return CreateDialogParamA(program_instance, "SCRAP_DIALOG", frame, AlbumDlgProc, 0);
}
