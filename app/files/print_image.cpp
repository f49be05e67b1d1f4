// Printing: the job's printer, page and image rectangle, the dialog with its
// preview and drags, and the page sent through the spooler.
#include "files/print_image.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "state/globals.h"

// Lives outside the job, so the choice carries over from one print command to the next.
int print_keep_ratio = 0;

namespace {

// ---- The job (valid while the command runs) ----
struct Job {
    std::vector<uint8_t> records;  // EnumPrintersA level 2
    // Points into records, as do the strings and DEVMODEs of each printer, so records must not be
    // resized or refilled while this is in use.
    PRINTER_INFO_2A* printers = nullptr;
    int count = 0;
    int selected = -1;
    HANDLE printer = nullptr;
    HDC dc = nullptr;
    int page_w = 0, page_h = 0, aspect_x = 0, aspect_y = 0;
    const ImageDocument* document = nullptr;
    int image_w = 0, image_h = 0;
    // Where the image lands, in printer pixels. It may be larger than the page, with a negative
    // position.
    PrintRect rect{};
    // Set by DrawPreview and used by the mouse handlers, so a click is tested against what was
    // last drawn.
    RECT shown_page{}, shown_image{};  // in the preview control
    PrintDrag drag = kDragNone;
    POINT press{};
    // The rectangle as it was at the press. Each move is worked out from it afresh, so rounding
    // does not add up and a drag stopped at an edge comes back with the mouse.
    PrintRect press_rect{};
};
Job job;

// Maps a length from a range of den to one of num, in 64 bits and rounding towards zero. A zero
// den gives 0 instead of a division fault.
int64_t Scale(int64_t v, int64_t num, int64_t den) { return den ? v * num / den : 0; }
// std::clamp needs lo <= hi, so an upper bound below lo is raised to lo.
int Clamp(int64_t v, int64_t lo, int64_t hi) { return static_cast<int>(std::clamp(v, lo, std::max(lo, hi))); }

// The one test for a usable printer: a device context with real page metrics. The handlers ask it
// before they divide by the page size or change the rectangle.
bool Ready() { return job.dc && job.page_w > 0 && job.page_h > 0 && job.aspect_x > 0 && job.aspect_y > 0; }

void ClosePrinterAndDc() {
    if (job.dc) DeleteDC(job.dc);
    if (job.printer) ClosePrinter(job.printer);
    job.dc = nullptr;
    job.printer = nullptr;
    // Clearing the metrics makes Ready false until another printer has been opened and measured.
    job.page_w = job.page_h = job.aspect_x = job.aspect_y = 0;
}

void MeasurePage() {
    job.page_w = job.dc ? GetDeviceCaps(job.dc, HORZRES) : 0;
    job.page_h = job.dc ? GetDeviceCaps(job.dc, VERTRES) : 0;
    job.aspect_x = job.dc ? GetDeviceCaps(job.dc, ASPECTX) : 0;
    job.aspect_y = job.dc ? GetDeviceCaps(job.dc, ASPECTY) : 0;
}

// Keeps the old rectangle when there is no page to fit it to.
void FitPage() {
    if (Ready()) job.rect = PrintFitRect(job.page_w, job.page_h, job.image_w, job.image_h);
}

// Closes the last printer, then opens the one at job.selected, measures its page and fits the
// image to it. Any position or size the user had set is replaced, since it belonged to another
// page. On failure nothing stays open and Ready is false.
void SelectPrinter() {
    ClosePrinterAndDc();
    if (job.selected < 0 || job.selected >= job.count) return;
    PRINTER_INFO_2A& record = job.printers[job.selected];
    PRINTER_DEFAULTSA defaults{record.pDatatype, record.pDevMode, PRINTER_ALL_ACCESS};
    if (!OpenPrinterA(record.pPrinterName, &job.printer, &defaults)) {
        job.printer = nullptr;
        return;
    }
    // Must come before CreateDCA, which is given no DEVMODE and so takes the printer's own
    // settings. This call stores the record's settings, the orientation among them, in the
    // printer.
    SetPrinterA(job.printer, 2, reinterpret_cast<LPBYTE>(&record), 0);
    job.dc = CreateDCA("WINSPOOL", record.pPrinterName, nullptr, nullptr);
    MeasurePage();
    FitPage();
}

// The printer's settings as its property sheet left them (paper,
// orientation) into the job's record, which the next selection writes back
// and opens the printer's device context with.
void TakePrinterSettings() {
    if (job.selected < 0 || job.selected >= job.count || !job.printer) return;
    PRINTER_INFO_2A& record = job.printers[job.selected];
    if (!record.pDevMode) return;
    DEVMODEA mode{};
    if (DocumentPropertiesA(nullptr, job.printer, record.pPrinterName, &mode, nullptr, DM_OUT_BUFFER) == IDOK)
        std::memcpy(record.pDevMode, &mode, sizeof mode);
}

// Reads the choice from the record, not from the buttons. A printer without a DEVMODE shows as
// portrait.
void ShowOrientation(HWND dialog) {
    const DEVMODEA* mode = job.selected >= 0 && job.selected < job.count ? job.printers[job.selected].pDevMode : nullptr;
    const bool portrait = !mode || mode->dmOrientation != DMORIENT_LANDSCAPE;
    CheckRadioButton(dialog, IDC_PRINT_PORTRAIT, IDC_PRINT_LANDSCAPE, portrait ? IDC_PRINT_PORTRAIT : IDC_PRINT_LANDSCAPE);
}

// The dialog shows what is possible: without page metrics nothing is printed.
void Refresh(HWND dialog) {
    EnableWindow(GetDlgItem(dialog, IDOK), Ready() ? TRUE : FALSE);
    InvalidateRect(GetDlgItem(dialog, IDC_PRINT_PREVIEW), nullptr, TRUE);
}

// A list position is also used as the index into job.printers, so the combo box must keep the
// order in which the names are added.
void FillPrinterList(HWND dialog) {
    HWND combo = GetDlgItem(dialog, IDC_PRINT_PRINTER);
    SendMessageA(combo, CB_RESETCONTENT, 0, 0);
    for (int i = 0; i < job.count; ++i)
        SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(job.printers[i].pPrinterName));
    // The first printer is the fallback when there is no default printer or its name is not in the
    // list.
    job.selected = job.count > 0 ? 0 : -1;
    char name[256] = {};
    DWORD size = sizeof name;
    if (GetDefaultPrinterA(name, &size))
        for (int i = 0; i < job.count; ++i)
            if (job.printers[i].pPrinterName && std::strcmp(job.printers[i].pPrinterName, name) == 0) job.selected = i;
    SendMessageA(combo, CB_SETCURSEL, job.selected, 0);
    // CB_SETCURSEL sends no CBN_SELCHANGE, so the printer has to be opened here.
    SelectPrinter();
    ShowOrientation(dialog);
}

void SetOrientation(HWND dialog, short orientation) {
    if (job.selected < 0 || job.selected >= job.count) return;
    if (DEVMODEA* mode = job.printers[job.selected].pDevMode) {
        mode->dmOrientation = orientation;
        // A driver heeds dmOrientation only when this flag is set.
        mode->dmFields |= DM_ORIENTATION;
    }
    // A turned page has other measures, so the printer is opened again and the image fitted anew.
    SelectPrinter();
    ShowOrientation(dialog);
}

// Draws the page, the image on it and the drag frame, and records both rectangles for the mouse
// handlers. When no printer is ready it stops after clearing the background.
void DrawPreview(const DRAWITEMSTRUCT* item) {
    HDC dc = item->hDC;
    const RECT area = item->rcItem;
    FillRect(dc, &area, GetSysColorBrush(COLOR_BTNFACE));
    if (!Ready()) return;
    RECT page = PrintPreviewPage(area.right - area.left, area.bottom - area.top, job.page_w, job.page_h,
                                 job.aspect_x, job.aspect_y);
    OffsetRect(&page, area.left, area.top);
    FillRect(dc, &page, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    const int pw = page.right - page.left, ph = page.bottom - page.top;
    // Printer pixels become preview pixels: on a page 2400 wide shown 240 wide, an x of 600 lands
    // 60 from the page's left edge. OnMove does the reverse.
    RECT shown{static_cast<LONG>(page.left + Scale(job.rect.x, pw, job.page_w)),
               static_cast<LONG>(page.top + Scale(job.rect.y, ph, job.page_h)), 0, 0};
    shown.right = static_cast<LONG>(shown.left + Scale(job.rect.width, pw, job.page_w));
    shown.bottom = static_cast<LONG>(shown.top + Scale(job.rect.height, ph, job.page_h));
    job.shown_page = page;
    job.shown_image = shown;
    const DibSurface* composite = job.document ? job.document->composite : nullptr;
    if (SurfaceReady(composite) && composite->dc) {
        // Only what lands on the paper shows: a picture larger than the page
        // (at actual size) is cut at the page's edges, as it will print.
        const int saved = SaveDC(dc);
        IntersectClipRect(dc, page.left, page.top, page.right, page.bottom);
        const int old_mode = SetStretchBltMode(dc, HALFTONE);
        StretchBlt(dc, shown.left, shown.top, shown.right - shown.left, shown.bottom - shown.top, composite->dc, 0, 0,
                   job.image_w, job.image_h, SRCCOPY);
        SetStretchBltMode(dc, old_mode);
        RestoreDC(dc, saved);
    }
    // The frame and corner squares come after the clipping is undone, so they can still be seen
    // and grabbed where the image hangs over the page.
    HPEN pen = CreatePen(PS_DOT, 1, RGB(0, 0, 0));
    HGDIOBJ old_pen = SelectObject(dc, pen);
    HGDIOBJ old_brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    // Inverts what is underneath, so the frame shows on light and dark pictures alike. The null
    // brush keeps the picture inside the frame untouched.
    const int old_rop = SetROP2(dc, R2_NOT);
    Rectangle(dc, shown.left, shown.top, shown.right, shown.bottom);
    const POINT corners[4] = {{shown.left, shown.top}, {shown.right, shown.top}, {shown.left, shown.bottom},
                              {shown.right, shown.bottom}};
    for (const POINT& c : corners) Rectangle(dc, c.x - 5, c.y - 5, c.x + 5, c.y + 5);
    SetROP2(dc, old_rop);
    SelectObject(dc, old_brush);
    // The pen must be out of the device context before it can be deleted.
    SelectObject(dc, old_pen);
    DeleteObject(pen);
}

// A point of the dialog's client area in the preview control's.
POINT InPreview(HWND dialog, LPARAM lparam) {
    POINT p{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};
    MapWindowPoints(dialog, GetDlgItem(dialog, IDC_PRINT_PREVIEW), &p, 1);
    return p;
}

// Starts a drag if the press hits a corner or the image; elsewhere nothing changes.
void OnPress(HWND dialog, LPARAM lparam) {
    if (!Ready()) return;
    const POINT p = InPreview(dialog, lparam);
    job.drag = PrintDragAt(job.shown_image, p.x, p.y);
    if (job.drag == kDragNone) return;
    job.press = p;
    job.press_rect = job.rect;
    // Keeps the moves and the release coming to the dialog when the mouse leaves it.
    SetCapture(dialog);
}

void OnMove(HWND dialog, WPARAM wparam, LPARAM lparam) {
    if (job.drag == kDragNone || !(wparam & MK_LBUTTON) || !Ready()) return;
    const POINT p = InPreview(dialog, lparam);
    const int pw = job.shown_page.right - job.shown_page.left, ph = job.shown_page.bottom - job.shown_page.top;
    if (pw <= 0 || ph <= 0) return;
    // A move of 10 preview pixels on a page 2400 wide shown 240 wide counts as 100 printer pixels.
    const int dx = static_cast<int>(Scale(p.x - job.press.x, job.page_w, pw));
    const int dy = static_cast<int>(Scale(p.y - job.press.y, job.page_h, ph));
    // Starts from press_rect with the whole distance since the press, not from the rectangle of
    // the last move.
    job.rect = PrintDragRect(job.drag, job.press_rect, dx, dy, print_keep_ratio != 0, job.page_w, job.page_h,
                             job.image_w, job.image_h);
    Refresh(dialog);
}

void OnRelease(HWND dialog) {
    if (job.drag == kDragNone) return;
    // Must be cleared before ReleaseCapture, which sends WM_CAPTURECHANGED and so calls this
    // function again; that inner call then returns at the first line.
    job.drag = kDragNone;
    if (GetCapture() == dialog) ReleaseCapture();
}

INT_PTR OnCommand(HWND dialog, WPARAM wparam) {
    const int id = LOWORD(wparam);
    switch (id) {
    case IDC_PRINT_PRINTER:
        if (HIWORD(wparam) == CBN_SELCHANGE) {
            job.selected = static_cast<int>(SendDlgItemMessageA(dialog, IDC_PRINT_PRINTER, CB_GETCURSEL, 0, 0));
            SelectPrinter();
            ShowOrientation(dialog);
            Refresh(dialog);
        }
        return TRUE;
    case IDC_PRINT_PROPERTIES:
        if (job.printer && PrinterProperties(dialog, job.printer)) {
            TakePrinterSettings();
            SelectPrinter();
            MeasurePage();
            ShowOrientation(dialog);
            Refresh(dialog);
        }
        return TRUE;
    case IDC_PRINT_FIT:
        FitPage();
        Refresh(dialog);
        return TRUE;
    case IDC_PRINT_ACTUAL:
        // Passes the current rectangle because its position is kept where the image is no larger
        // than the page.
        if (Ready()) job.rect = PrintActualRect(job.page_w, job.page_h, job.image_w, job.image_h, job.rect);
        Refresh(dialog);
        return TRUE;
    case IDC_PRINT_PORTRAIT:
    case IDC_PRINT_LANDSCAPE:
        SetOrientation(dialog, id == IDC_PRINT_PORTRAIT ? DMORIENT_PORTRAIT : DMORIENT_LANDSCAPE);
        Refresh(dialog);
        return TRUE;
    case IDC_PRINT_KEEP_RATIO:
        print_keep_ratio = IsDlgButtonChecked(dialog, IDC_PRINT_KEEP_RATIO) == BST_CHECKED;
        return TRUE;
    case IDOK:
        // Pairs with the disabled button in Refresh: the dialog cannot end with 1 while there is
        // no page to print on.
        if (!Ready()) return TRUE;
        EndDialog(dialog, 1);
        return TRUE;
    case IDCANCEL:
        EndDialog(dialog, 0);
        return TRUE;
    }
    if (id >= IDC_PRINT_TOP_LEFT && id <= IDC_PRINT_RIGHT) {
        if (Ready()) job.rect = PrintPlaceRect(id, job.page_w, job.page_h, job.rect);
        Refresh(dialog);
        return TRUE;
    }
    return FALSE;
}

int RunPrintDialog(HWND owner) {
    // DialogBoxParamA gives 0 for Cancel and -1 when the dialog could not be shown; both count as
    // not printing.
    return DialogBoxParamA(program_instance, "PRINT_DIALOG", owner, PrintDlgProc, 0) == 1;
}

bool PrintsToPdf() {
    return job.selected >= 0 && job.selected < job.count && job.printers[job.selected].pPrinterName &&
           std::strcmp(job.printers[job.selected].pPrinterName, QL_PDF_PRINTER) == 0;
}

// Without a printer the page goes to a PDF file the user names: the save
// dialog starts on the image's own name with ".pdf" and asks before
// replacing a file. False when the user cancels.
bool ChoosePdfFile(HWND owner, const ImageDocument* document, char* path, size_t size) {
    std::string name = document->file_name;
    const size_t slash = name.rfind('/');
    const size_t dot = name.rfind('.');
    // Cuts the extension only if the dot comes after the last slash: "pics/cat.bmp" becomes
    // "pics/cat", while "pics.old/cat" stays whole.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) name.resize(dot);
    // Gives unnamed images a name, and also one like "pics/.bmp", of which only the folder is
    // left.
    if (name.empty() || name.back() == '/') name += "Quillet";
    std::snprintf(path, size, "%s.pdf", name.c_str());
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    // Pairs of label and pattern, each ended by a zero; the literal's own final zero closes the
    // list.
    ofn.lpstrFilter = "PDF(*.PDF)\0*.pdf\0";
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = path;
    ofn.nMaxFile = static_cast<DWORD>(size);
    ofn.lpstrTitle = "Print to PDF";
    ofn.lpstrDefExt = "pdf";
    ofn.Flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST;
    return GetSaveFileNameA(&ofn) != 0;
}

// Sends the page; false when any spooler call failed (the job is then
// abandoned). `output`: the PDF file to write instead of the printer, or null.
bool SendPage(const ImageDocument* document, const char* output) {
    const DibSurface* composite = document->composite;
    if (!SurfaceReady(composite) || !composite->dc) return false;
    DOCINFOA info{};
    info.cbSize = sizeof info;
    info.lpszDocName = document->file_name;
    info.lpszOutput = output;
    // Before this call succeeds there is no spooler job, so there is nothing to abort. Later
    // failures call AbortDoc, so that no half page is printed.
    if (StartDocA(job.dc, &info) <= 0) return false;
    if (StartPage(job.dc) <= 0) {
        AbortDoc(job.dc);
        return false;
    }
    SetStretchBltMode(job.dc, HALFTONE);
    // job.rect is already in printer pixels and is passed on unchanged. Parts outside the page are
    // cut off, as the preview shows.
    StretchBlt(job.dc, job.rect.x, job.rect.y, job.rect.width, job.rect.height, composite->dc, 0, 0, job.image_w,
               job.image_h, SRCCOPY);
    if (EndPage(job.dc) <= 0) {
        AbortDoc(job.dc);
        return false;
    }
    return EndDocA(job.dc) > 0;
}

}  // namespace

// The largest rectangle with the image's proportions that fits the page, centred in the direction
// with room to spare. An 800 x 600 image on a 2400 x 3000 page gets the full width, a height of
// 1800 and y = 600. The products are 64-bit, as pixel counts of large pages and images multiply
// past 32 bits. Empty sides give an empty rectangle.
PrintRect PrintFitRect(int page_w, int page_h, int image_w, int image_h) {
    if (page_w <= 0 || page_h <= 0 || image_w <= 0 || image_h <= 0) return PrintRect{0, 0, 0, 0};
    // At full width the image would be too tall, so the height decides: 600 x 1200 on that page
    // would need 4800 of 3000, and becomes 1500 x 3000 at x = 450.
    if (page_h < int64_t(page_w) * image_h / image_w) {
        const int width = static_cast<int>(int64_t(image_w) * page_h / image_h);
        return PrintRect{(page_w - width) / 2, 0, width, page_h};
    }
    const int height = static_cast<int>(int64_t(page_w) * image_h / image_w);
    return PrintRect{0, (page_h - height) / 2, page_w, height};
}

// One image pixel for each printer pixel. An image larger than the page is set against the right
// or bottom edge: 3000 on a page of 2400 gives x = -600, the lowest position a drag allows too.
PrintRect PrintActualRect(int page_w, int page_h, int image_w, int image_h, PrintRect current) {
    PrintRect r{current.x, current.y, image_w, image_h};
    if (image_w > page_w) r.x = page_w - image_w;
    if (image_h > page_h) r.y = page_h - image_h;
    return r;
}

PrintRect PrintPlaceRect(int button, int page_w, int page_h, PrintRect r) {
    // Both are negative for an image larger than the page; the same formulas then let it hang over
    // on the left or top, or on both sides when centred. Only the position changes, and an unknown
    // button leaves it alone.
    const int right = page_w - r.width, bottom = page_h - r.height;
    const int centre_x = right / 2, middle_y = bottom / 2;
    switch (button) {
    case IDC_PRINT_TOP_LEFT: r.x = 0, r.y = 0; break;
    case IDC_PRINT_TOP: r.x = centre_x, r.y = 0; break;
    case IDC_PRINT_TOP_RIGHT: r.x = right, r.y = 0; break;
    case IDC_PRINT_LEFT: r.x = 0, r.y = middle_y; break;
    case IDC_PRINT_CENTRE: r.x = centre_x, r.y = middle_y; break;
    case IDC_PRINT_RIGHT: r.x = right, r.y = middle_y; break;
    case IDC_PRINT_BOTTOM_LEFT: r.x = 0, r.y = bottom; break;
    case IDC_PRINT_BOTTOM: r.x = centre_x, r.y = bottom; break;
    case IDC_PRINT_BOTTOM_RIGHT: r.x = right, r.y = bottom; break;
    }
    return r;
}

// The largest page shape that fits the control, centred. With equal aspects and a 200 x 200
// control, a 2400 x 3000 page becomes 160 x 200 with its left edge at 20. Comparing cross products
// avoids the rounding of a division.
RECT PrintPreviewPage(int cw, int ch, int page_w, int page_h, int aspect_x, int aspect_y) {
    const int64_t shape_w = int64_t(page_w) * aspect_y, shape_h = int64_t(page_h) * aspect_x;
    if (cw <= 0 || ch <= 0 || shape_w <= 0 || shape_h <= 0) return RECT{0, 0, 0, 0};
    int w = cw, h = ch;
    if (int64_t(cw) * shape_h > int64_t(ch) * shape_w) w = static_cast<int>(ch * shape_w / shape_h);
    else h = static_cast<int>(cw * shape_h / shape_w);
    const int left = (cw - w) / 2, top = (ch - h) / 2;
    return RECT{left, top, left + w, top + h};
}

// Corners are tested before the body because they overlap it, and they reach 8 pixels to every
// side, a little beyond the squares drawn. An image shown only 6 x 6 is therefore always taken by
// its top-left corner and cannot be moved.
PrintDrag PrintDragAt(const RECT& shown, int px, int py) {
    auto near = [&](LONG x, LONG y) { return std::abs(px - x) <= 8 && std::abs(py - y) <= 8; };
    if (near(shown.left, shown.top)) return kDragTopLeft;
    if (near(shown.right, shown.top)) return kDragTopRight;
    if (near(shown.left, shown.bottom)) return kDragBottomLeft;
    if (near(shown.right, shown.bottom)) return kDragBottomRight;
    if (px >= shown.left && px < shown.right && py >= shown.top && py < shown.bottom) return kDragMove;
    return kDragNone;
}

// Works out the rectangle for a drag of dx, dy printer pixels from start, the rectangle at the
// press. It reads no job state, so the result depends on its arguments alone.
PrintRect PrintDragRect(PrintDrag mode, PrintRect start, int dx, int dy, bool keep, int page_w, int page_h,
                        int image_w, int image_h) {
    if (mode == kDragNone || page_w <= 0 || page_h <= 0) return start;
    if (mode == kDragMove) {
        // The room is negative for an image larger than the page. A width of 2000 on 2400 may move
        // from 0 to 400; a width of 3000 from -600 to 0, so the page stays covered in that
        // direction.
        const int64_t room_x = int64_t(page_w) - start.width, room_y = int64_t(page_h) - start.height;
        return PrintRect{Clamp(int64_t(start.x) + dx, std::min<int64_t>(0, room_x), std::max<int64_t>(0, room_x)),
                         Clamp(int64_t(start.y) + dy, std::min<int64_t>(0, room_y), std::max<int64_t>(0, room_y)),
                         start.width, start.height};
    }
    int64_t left = start.x, top = start.y, right = int64_t(start.x) + start.width,
            bottom = int64_t(start.y) + start.height;
    const bool moves_left = mode == kDragTopLeft || mode == kDragBottomLeft;
    const bool moves_top = mode == kDragTopLeft || mode == kDragTopRight;
    // The dragged corner moves alone, the opposite one stays; at least 1 pixel, inside the page.
    if (moves_left) left = Clamp(left + dx, std::min<int64_t>(0, right - 1), right - 1);
    else right = Clamp(right + dx, left + 1, std::max<int64_t>(page_w, left + 1));
    // An edge that started outside the page may need a wider limit: the bounds always leave at
    // least one pixel between the moving edge and the fixed one.
    if (moves_top) top = Clamp(top + dy, std::min<int64_t>(0, bottom - 1), bottom - 1);
    else bottom = Clamp(bottom + dy, top + 1, std::max<int64_t>(page_h, top + 1));
    // The width leads and the height follows from it, so with the ratio kept the vertical part of
    // the drag has no effect. A width of 1000 for an 800 x 600 image gives a height of 750.
    if (keep && image_w > 0 && image_h > 0) {
        int64_t width = right - left;
        int64_t height = std::max<int64_t>(1, width * image_h / image_w);
        // The height leaves the page: both shrink.
        const int64_t room = moves_top ? bottom : page_h - top;
        if (height > room && room >= 1) {
            // With room for only 500 rows, the width in that example becomes 500 * 800 / 600 =
            // 666.
            height = room;
            width = std::max<int64_t>(1, height * image_w / image_h);
        }
        // The size changed, so the dragged edges are set again from the fixed ones; otherwise the
        // opposite corner would shift.
        if (moves_left) left = right - width;
        else right = left + width;
        if (moves_top) top = bottom - height;
        else bottom = top + height;
    }
    return PrintRect{static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                     static_cast<int>(bottom - top)};
}

INT_PTR CALLBACK PrintDlgProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_INITDIALOG:
        CheckDlgButton(dialog, IDC_PRINT_KEEP_RATIO, print_keep_ratio ? BST_CHECKED : BST_UNCHECKED);
        FillPrinterList(dialog);
        FitPage();
        Refresh(dialog);
        return TRUE;
    case WM_DRAWITEM: {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lparam);
        if (!item || item->CtlID != IDC_PRINT_PREVIEW) return FALSE;
        DrawPreview(item);
        return TRUE;
    }
    case WM_LBUTTONDOWN:
        OnPress(dialog, lparam);
        return TRUE;
    case WM_MOUSEMOVE:
        OnMove(dialog, wparam, lparam);
        return TRUE;
    case WM_LBUTTONUP:
    // Losing the capture, for example to another window, ends the drag just as a release does.
    case WM_CAPTURECHANGED:
        OnRelease(dialog);
        return TRUE;
    case WM_COMMAND:
        return OnCommand(dialog, wparam);
    }
    return FALSE;
}

PrintUi DefaultPrintUi() { return PrintUi{RunPrintDialog}; }
// The dialog is reached through this variable, so other code can put its own function in its
// place; PrintImage takes any result but 0 as OK.
PrintUi print_ui = DefaultPrintUi();

// A copy of the job's state. Once PrintImage has closed the printer it reports not ready and a
// page of 0 x 0, while the rectangle keeps its last value.
PrintJobView PrintCurrentJob() { return PrintJobView{Ready(), job.page_w, job.page_h, job.rect}; }

// Runs the whole command: lists the printers, shows the dialog, asks for a file if the page goes
// to PDF, and sends the page. It returns 1 only for a page that was sent. Cancelling either
// dialog, or having no printer, gives 0 without a message.
int PrintImage(ImageDocument* document) {
    if (!document || document->layer_count <= 0 || !SurfaceReady(document->composite)) return 0;
    const int width = SurfaceWidth(document->composite), height = SurfaceHeight(document->composite);
    // Must come before the reset below, which would overwrite open handles and lose them.
    ClosePrinterAndDc();
    job = Job{};
    job.document = document;
    job.image_w = width;
    job.image_h = height;
    job.rect = PrintRect{0, 0, width, height};
    DWORD needed = 0, returned = 0;
    // The first call has no buffer and only asks for the size; a size of 0 means that there are no
    // local printers.
    EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &returned);
    if (needed == 0) return 0;
    job.records.assign(needed, 0);
    if (!EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, job.records.data(), needed, &needed, &returned) || !returned)
        return 0;
    job.printers = reinterpret_cast<PRINTER_INFO_2A*>(job.records.data());
    job.count = static_cast<int>(returned);
    int result = 0;
    if (print_ui.dialog(frame_window) && Ready()) {
        char pdf[1024] = {};
        const bool to_pdf = PrintsToPdf();
        if (!to_pdf || ChoosePdfFile(frame_window, document, pdf, sizeof pdf)) {
            result = SendPage(document, to_pdf ? pdf : nullptr) ? 1 : 0;
            if (!result) {
                MessageBoxA(nullptr, "The image could not be printed.", "Print Error", MB_OK | MB_ICONWARNING);
            } else if (to_pdf) {
                const std::string text = std::string("Page enregistrée dans le fichier PDF :\n") + pdf;
                MessageBoxA(frame_window, text.c_str(), "Imprimer l'image", MB_OK | MB_ICONINFORMATION);
            }
        }
    }
    ClosePrinterAndDc();
    // The document may be gone before the next print command, so the job must not keep pointing to
    // it.
    job.document = nullptr;
    job.drag = kDragNone;
    return result;
}
