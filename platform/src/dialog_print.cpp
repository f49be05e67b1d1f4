// Printer DCs: pages drawn through the raster engine into a page image at
// the printer's resolution, handed page by page to the print backend (Qt
// print support: a printer, or a PDF file when there is none). Common
// dialogs without a backend answer through a test handler or cancel.
#include "control_internal.h"
#include "dialog_print.h"
#include "gdi_surface.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace ql {
namespace {

// State of one printer DC. QlCreatePrinterDC fills it, StartDocA opens the backend's document,
// StartPage and EndPage alternate on the one page image, and EndDocA or AbortDoc closes the
// document, after which the DC can start another.
struct PrintJob {
    QlPrinterSetup setup{};
    int width = 0, height = 0;
    // One 32-bit pixel per printer dot. The DC draws straight into this storage, so it must not be
    // resized or replaced while the DC is in use.
    std::vector<uint32_t> page;
    HDC dc = nullptr;
    // Non-null from a successful StartDocA until EndDocA or AbortDoc; the page functions refuse to
    // work without it.
    void* doc = nullptr;  // the backend's document
    bool in_page = false;
    // Pages handed to the backend so far. Zero tells it that the coming page is the first of the
    // document.
    int pages = 0;
};

// Guards the jobs, the installed backends and handler, and the printer maps further down. It is
// not recursive: caps_hook, mode_of and QlEnumPrinters take it themselves and must be called with
// it released.
std::mutex g_print_lock;
std::map<HDC, std::unique_ptr<PrintJob>>& jobs() {
    // Allocated once and not deleted, so the map can still be used while static objects are being
    // destroyed at exit.
    static auto* m = new std::map<HDC, std::unique_ptr<PrintJob>>;
    return *m;
}
const PrintBackend* g_print_backend = nullptr;
QlCommonDialogHandler g_dialog_handler = nullptr;
void* g_dialog_context = nullptr;
const CommonDialogBackend* g_dialog_backend = nullptr;
DWORD g_last_error = 0;

// The caller holds g_print_lock. Once the lock is released the pointer may be stale and has to be
// looked up again, as StartDocA does.
PrintJob* job_of(HDC dc) {
    auto it = jobs().find(dc);
    return it == jobs().end() ? nullptr : it->second.get();
}

// Paper in tenths of a millimetre; sizes the layer does not know are A4.
void paper_size(int paper, int* w, int* h) {
    switch (paper) {
    // Letter is 8.5 by 11 inches, which is 215.9 by 279.4 mm.
    case DMPAPER_LETTER: *w = 2159, *h = 2794; break;
    case DMPAPER_LEGAL: *w = 2159, *h = 3556; break;
    case DMPAPER_A3: *w = 2970, *h = 4200; break;
    case DMPAPER_A5: *w = 1480, *h = 2100; break;
    default: *w = 2100, *h = 2970; break;
    }
}

// Answers device capability queries for printer DCs. False means "not answered here", which covers
// DCs without a job as well as indexes missing from the list.
bool caps_hook(HDC dc, int index, int* value) {
    std::lock_guard<std::mutex> g(g_print_lock);
    PrintJob* j = job_of(dc);
    if (!j) return false;
    int mm_w, mm_h;
    paper_size(j->setup.paper, &mm_w, &mm_h);
    // The table holds portrait sizes. The job's width and height were swapped the same way at
    // creation, so millimetres and pixels agree.
    if (j->setup.orientation == DMORIENT_LANDSCAPE) std::swap(mm_w, mm_h);
    switch (index) {
    case TECHNOLOGY: *value = DT_RASPRINTER; return true;
    case HORZRES: *value = j->width; return true;
    case VERTRES: *value = j->height; return true;
    case HORZSIZE: *value = mm_w / 10; return true;
    case VERTSIZE: *value = mm_h / 10; return true;
    case LOGPIXELSX:
    case LOGPIXELSY:
    case ASPECTX:
    case ASPECTY: *value = j->setup.dpi; return true;
    // The whole sheet counts as printable: physical and drawable size are equal and the offsets
    // are zero.
    case PHYSICALWIDTH: *value = j->width; return true;
    case PHYSICALHEIGHT: *value = j->height; return true;
    case PHYSICALOFFSETX:
    case PHYSICALOFFSETY: *value = 0; return true;
    case BITSPIXEL: *value = 24; return true;
    // The customary answer for devices with more than 8 bits per pixel.
    case NUMCOLORS: *value = -1; return true;
    case RASTERCAPS: *value = RC_BITBLT | RC_DIBTODEV | RC_STRETCHBLT | RC_STRETCHDIB; return true;
    default: return false;
    }
}

// White in every pixel, with the top byte zero.
void clear_page(PrintJob* j) { std::fill(j->page.begin(), j->page.end(), 0x00FFFFFFu); }

}  // namespace

void set_print_backend(const PrintBackend* backend) {
    std::lock_guard<std::mutex> g(g_print_lock);
    g_print_backend = backend;
}

void set_common_dialog_backend(const CommonDialogBackend* backend) {
    std::lock_guard<std::mutex> g(g_print_lock);
    g_dialog_backend = backend;
}

}  // namespace ql

using namespace ql;

extern "C" {

// Works out the page in pixels, allocates it and wraps a surface DC around it. Null is returned
// for a missing setup or a failed DC, and the unique_ptr then frees the job.
HDC QlCreatePrinterDC(const QlPrinterSetup* setup) {
    if (!setup) return nullptr;
    auto j = std::unique_ptr<PrintJob>(new (std::nothrow) PrintJob);
    if (!j) return nullptr;
    j->setup = *setup;
    // The texts come from the caller and may fill their arrays completely, so both are terminated
    // here.
    j->setup.device[sizeof j->setup.device - 1] = 0;
    j->setup.output[sizeof j->setup.output - 1] = 0;
    // A resolution outside 72 to 600 is replaced by 300, not moved to the nearest limit. This also
    // bounds the size of the page image.
    if (j->setup.dpi < 72 || j->setup.dpi > 600) j->setup.dpi = 300;
    if (j->setup.orientation != DMORIENT_LANDSCAPE) j->setup.orientation = DMORIENT_PORTRAIT;
    int mm_w, mm_h;
    paper_size(j->setup.paper, &mm_w, &mm_h);
    if (j->setup.orientation == DMORIENT_LANDSCAPE) std::swap(mm_w, mm_h);
    // Paper is in tenths of a millimetre and an inch has 254 of them. A4 at 300 dpi gives 2100 *
    // 300 / 254 = 2480 by 2970 * 300 / 254 = 3507 pixels, about 35 MB of image.
    j->width = static_cast<int>(static_cast<long long>(mm_w) * j->setup.dpi / 254);
    j->height = static_cast<int>(static_cast<long long>(mm_h) * j->setup.dpi / 254);
    j->page.assign(static_cast<size_t>(j->width) * j->height, 0x00FFFFFFu);
    PixelSurface32 surface{j->page.data(), j->width, j->height, j->width};
    j->dc = create_surface_dc(surface, 0, 0, nullptr);
    if (!j->dc) return nullptr;
    set_device_caps_hook(caps_hook);
    std::lock_guard<std::mutex> g(g_print_lock);
    // The handle is copied out because j is empty after the move. The job object itself stays
    // where it is, so the surface's pixel pointer remains valid.
    HDC dc = j->dc;
    jobs()[dc] = std::move(j);
    return dc;
}

// Declared ahead because CreateDCA needs the stored mode, while the printer tables are defined
// further down.
static DEVMODEA mode_of_printer(const std::string& name);

HDC CreateDCA(LPCSTR, LPCSTR device, LPCSTR output, const DEVMODEA* mode) {
    // A printer's own device mode (SetPrinterA) when none is given.
    DEVMODEA kept{};
    if (!mode && device && *device) {
        kept = mode_of_printer(device);
        mode = &kept;
    }
    QlPrinterSetup s{};
    // The structure is zero-filled and one byte is left out of the copy, so a long name is cut but
    // stays terminated.
    if (device) std::strncpy(s.device, device, sizeof s.device - 1);
    if (output) std::strncpy(s.output, output, sizeof s.output - 1);
    // A device mode field counts only when its dmFields bit is set; otherwise portrait and A4 are
    // used.
    s.orientation = mode && (mode->dmFields & DM_ORIENTATION) ? mode->dmOrientation : DMORIENT_PORTRAIT;
    s.paper = mode && (mode->dmFields & DM_PAPERSIZE) ? mode->dmPaperSize : DMPAPER_A4;
    s.dpi = 300;
    return QlCreatePrinterDC(&s);
}

// Opens a document on a printer DC. It fails when the DC has no job, a document is already open or
// no backend is installed. Success is reported as 1 and is not a distinct job number.
int StartDocA(HDC dc, const DOCINFOA* info) {
    std::unique_lock<std::mutex> g(g_print_lock);
    PrintJob* j = job_of(dc);
    const PrintBackend* b = g_print_backend;
    if (!j || j->doc || !b) return SP_ERROR;
    // A copy, so the output name given for this document does not change the DC's setup, and the
    // backend can read it while the lock is released.
    QlPrinterSetup setup = j->setup;
    if (info && info->lpszOutput && *info->lpszOutput) {
        // A file name that does not fit is refused, never cut to another name.
        if (std::strlen(info->lpszOutput) >= sizeof setup.output) return SP_ERROR;
        std::strncpy(setup.output, info->lpszOutput, sizeof setup.output - 1);
    }
    std::string name = info && info->lpszDocName ? info->lpszDocName : "Quillet";
    int w = j->width, h = j->height;
    // The backend is called unlocked, so it may use functions that take the lock. The job is
    // looked up afresh afterwards because it may have changed meanwhile.
    g.unlock();
    void* doc = b->begin(&setup, name.c_str(), w, h);
    g.lock();
    j = job_of(dc);
    if (!j || !doc) return SP_ERROR;
    j->doc = doc;
    j->pages = 0;
    return 1;
}

int StartPage(HDC dc) {
    std::lock_guard<std::mutex> g(g_print_lock);
    PrintJob* j = job_of(dc);
    if (!j || !j->doc || j->in_page) return SP_ERROR;
    // The image is reused for each page; without clearing, the previous page would show through.
    // Anything drawn before StartPage is lost for the same reason.
    clear_page(j);
    j->in_page = true;
    return 1;
}

int EndPage(HDC dc) {
    std::unique_lock<std::mutex> g(g_print_lock);
    PrintJob* j = job_of(dc);
    const PrintBackend* b = g_print_backend;
    if (!j || !j->doc || !j->in_page || !b) return SP_ERROR;
    j->in_page = false;
    // Called with the lock held, so the backend's page function must not call back into anything
    // here that takes the lock.
    bool ok = b->page(j->doc, j->page.data(), j->width, j->height, j->pages == 0);
    // Counted even when the backend fails, so the next page is not presented as the first one
    // again.
    ++j->pages;
    return ok ? 1 : SP_ERROR;
}

int EndDocA(HDC dc) {
    std::unique_lock<std::mutex> g(g_print_lock);
    PrintJob* j = job_of(dc);
    const PrintBackend* b = g_print_backend;
    if (!j || !j->doc || !b) return SP_ERROR;
    // A page left open by the program is still delivered, as if EndPage had been called.
    if (j->in_page) {
        j->in_page = false;
        b->page(j->doc, j->page.data(), j->width, j->height, j->pages == 0);
        ++j->pages;
    }
    void* doc = j->doc;
    // Detached before unlocking, so a second EndDocA or AbortDoc cannot finish the same document
    // twice.
    j->doc = nullptr;
    g.unlock();
    return b->end(doc, false) ? 1 : SP_ERROR;
}

int AbortDoc(HDC dc) {
    std::unique_lock<std::mutex> g(g_print_lock);
    PrintJob* j = job_of(dc);
    const PrintBackend* b = g_print_backend;
    if (!j || !j->doc || !b) return SP_ERROR;
    void* doc = j->doc;
    j->doc = nullptr;
    // The open page is dropped and not handed over, and the DC is ready for a new StartDocA.
    j->in_page = false;
    g.unlock();
    // The second argument tells the backend to discard the document; EndDocA passes false there.
    b->end(doc, true);
    return 1;
}

int SetAbortProc(HDC dc, ABORTPROC) {
    std::lock_guard<std::mutex> g(g_print_lock);
    return job_of(dc) ? 1 : SP_ERROR;
}

int QlEnumPrinters(char (*names)[CCHDEVICENAME], int max) {
    const PrintBackend* b;
    {
        std::lock_guard<std::mutex> g(g_print_lock);
        // Only the pointer is read under the lock. The backend's own enumeration, which is
        // optional, runs without it.
        b = g_print_backend;
    }
    return b && b->printers ? b->printers(names, max) : 0;
}

void QlSetCommonDialogHandler(QlCommonDialogHandler handler, void* context) {
    std::lock_guard<std::mutex> g(g_print_lock);
    // Handler and context change under one lock, so run_common cannot pair a new handler with an
    // old context.
    g_dialog_handler = handler;
    g_dialog_context = context;
}

DWORD CommDlgExtendedError(void) { return g_last_error; }

}  // extern "C"

namespace {

// A handler, then the backend; FALSE (cancelled) without either.
BOOL run_common(int kind, void* structure) {
    QlCommonDialogHandler h;
    void* ctx;
    const CommonDialogBackend* b;
    {
        std::lock_guard<std::mutex> g(g_print_lock);
        h = g_dialog_handler;
        ctx = g_dialog_context;
        b = g_dialog_backend;
    }
    // Reset before each dialog, so FALSE with an error of 0 means the user cancelled.
    g_last_error = 0;
    // The handler's answer is final: the backend is not asked even if it returns FALSE. The kind
    // fixes the type of the structure: 0 open and 1 save take OPENFILENAMEA, 2 CHOOSECOLORA, 3
    // PRINTDLGA, 4 PAGESETUPDLGA.
    if (h) return h(kind, structure, ctx);
    if (b && b->run) return b->run(kind, structure);
    return FALSE;
}

}  // namespace

extern "C" {

BOOL GetOpenFileNameA(LPOPENFILENAMEA ofn) {
    // A missing or empty file buffer is reported with the same code as a wrong structure size, and
    // no dialog is run.
    if (!ofn || ofn->lStructSize < sizeof(OPENFILENAMEA) || !ofn->lpstrFile || ofn->nMaxFile == 0) {
        g_last_error = CDERR_STRUCTSIZE;
        return FALSE;
    }
    return run_common(0, ofn);
}

BOOL GetSaveFileNameA(LPOPENFILENAMEA ofn) {
    if (!ofn || ofn->lStructSize < sizeof(OPENFILENAMEA) || !ofn->lpstrFile || ofn->nMaxFile == 0) {
        g_last_error = CDERR_STRUCTSIZE;
        return FALSE;
    }
    return run_common(1, ofn);
}

short GetFileTitleA(LPCSTR file, LPSTR title, WORD size) {
    if (!file) return -1;
    const char* slash = std::strrchr(file, '/');
    const char* name = slash ? slash + 1 : file;
    size_t n = std::strlen(name);
    // Too small a buffer is left untouched and the needed size, terminator included, is returned.
    // For "/tmp/a.txt" the title "a.txt" has 5 characters, so a size of 5 returns 6 and a size of
    // 6 succeeds with 0.
    if (!title || size <= n) return static_cast<short>(n + 1);
    std::memcpy(title, name, n + 1);
    return 0;
}

BOOL ChooseColorA(LPCHOOSECOLORA cc) {
    if (!cc || cc->lStructSize < sizeof(CHOOSECOLORA)) {
        g_last_error = CDERR_STRUCTSIZE;
        return FALSE;
    }
    return run_common(2, cc);
}

BOOL PrintDlgA(LPPRINTDLGA pd) {
    if (!pd || pd->lStructSize < sizeof(PRINTDLGA)) {
        g_last_error = CDERR_STRUCTSIZE;
        return FALSE;
    }
    BOOL ok;
    // Asking for the defaults shows no dialog and goes straight on to the DC.
    if (pd->Flags & PD_RETURNDEFAULT) ok = TRUE;
    else ok = run_common(3, pd);
    if (!ok) return FALSE;
    // Runs after the dialog, so the DC is measured with the device mode as the dialog left it.
    // Without one it is A4 portrait.
    if (pd->Flags & (PD_RETURNDC | PD_RETURNIC)) {
        QlPrinterSetup s{};
        s.dpi = 300;
        s.paper = DMPAPER_A4;
        s.orientation = DMORIENT_PORTRAIT;
        if (pd->hDevMode) {
            if (auto* dm = static_cast<DEVMODEA*>(GlobalLock(pd->hDevMode))) {
                // The block comes from outside this function, so its size is checked before any
                // field is read.
                if (GlobalSize(pd->hDevMode) >= sizeof(DEVMODEA)) {
                    std::memcpy(s.device, dm->dmDeviceName, sizeof s.device - 1);
                    if (dm->dmFields & DM_ORIENTATION) s.orientation = dm->dmOrientation;
                    if (dm->dmFields & DM_PAPERSIZE) s.paper = dm->dmPaperSize;
                }
                GlobalUnlock(pd->hDevMode);
            }
        }
        pd->hDC = QlCreatePrinterDC(&s);
        if (!pd->hDC) {
            g_last_error = PDERR_NODEFAULTPRN;
            return FALSE;
        }
    }
    return TRUE;
}

BOOL PageSetupDlgA(LPPAGESETUPDLGA psd) {
    if (!psd || psd->lStructSize < sizeof(PAGESETUPDLGA)) {
        g_last_error = CDERR_STRUCTSIZE;
        return FALSE;
    }
    if (psd->Flags & PSD_RETURNDEFAULT) {
        bool thou = psd->Flags & PSD_INTHOUSANDTHSOFINCHES;
        // A4 in the requested unit: thousandths of an inch, or hundredths of a millimetre, where
        // 21000 is 210 mm.
        psd->ptPaperSize = thou ? POINT{8268, 11693} : POINT{21000, 29700};
        return TRUE;
    }
    return run_common(4, psd);
}

}  // extern "C"

// ---- The print spooler --------------------------------------------------------------

namespace {

// What an open printer handle stands for. It keeps only the name; settings are stored per printer
// name, so handles to the same printer share them.
struct PrinterHandle {
    uint32_t magic = 0x51505248;  // 'QPRH'
    std::string name;
};

// Device modes set by OpenPrinterA, SetPrinterA or PrinterProperties, by printer name. They
// outlive the handle that set them.
std::map<std::string, DEVMODEA>& printer_modes() {
    static auto* m = new std::map<std::string, DEVMODEA>;
    return *m;
}
// Owns the open handles. A handle's value is the address of its object, but it is looked up here
// and not dereferenced, so an unknown or closed handle is simply not found.
std::map<HANDLE, std::unique_ptr<PrinterHandle>>& printer_handles() {
    static auto* m = new std::map<HANDLE, std::unique_ptr<PrinterHandle>>;
    return *m;
}

// The list is never empty: without any printer from the backend it holds the PDF printer. Callers
// rely on this when they take the first entry as the default printer. At most 64 names are asked
// for.
std::vector<std::string> printer_names() {
    std::vector<std::string> out;
    char names[64][CCHDEVICENAME];
    int n = QlEnumPrinters(names, 64);
    for (int i = 0; i < n; ++i) out.emplace_back(names[i]);
    if (out.empty()) out.emplace_back(QL_PDF_PRINTER);
    return out;
}

// Returns a copy of the stored mode, or a fresh A4 portrait mode that is not stored. It takes
// g_print_lock, so the caller must not hold it.
DEVMODEA mode_of(const std::string& name) {
    std::lock_guard<std::mutex> g(g_print_lock);
    auto it = printer_modes().find(name);
    if (it != printer_modes().end()) return it->second;
    DEVMODEA dm{};
    std::strncpy(dm.dmDeviceName, name.c_str(), CCHDEVICENAME - 1);
    dm.dmSize = sizeof dm;
    dm.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_COPIES;
    dm.dmOrientation = DMORIENT_PORTRAIT;
    dm.dmPaperSize = DMPAPER_A4;
    dm.dmCopies = 1;
    dm.dmPrintQuality = 300;
    return dm;
}

}  // namespace

static DEVMODEA mode_of_printer(const std::string& name) { return mode_of(name); }

namespace {

// The caller holds g_print_lock, and the result is good only while it does. Functions that need
// the name afterwards copy it.
PrinterHandle* printer_of(HANDLE h) {
    auto it = printer_handles().find(h);
    return it == printer_handles().end() ? nullptr : it->second.get();
}

// Lays out level-2 records of `names` in `buffer` (strings after the records).
DWORD pack_level2(const std::vector<std::string>& names, LPBYTE buffer, DWORD size, bool write) {
    static const char kPort[] = "QL:", kDriver[] = "Qt", kType[] = "RAW";
    uint64_t need = names.size() * sizeof(PRINTER_INFO_2A);
    // The extra 8 bytes per printer cover the alignment gap before its device mode, at most 7
    // bytes. The total is thus an upper bound, and the fill pass cannot run past it.
    for (const std::string& n : names) need += sizeof(DEVMODEA) + 8 + n.size() + 1 + sizeof kPort + sizeof kDriver + sizeof kType;
    // With write false this is the measuring pass, which does not touch the buffer and accepts
    // null.
    if (!write || need > size) return static_cast<DWORD>(need);
    uint8_t* tail = buffer + names.size() * sizeof(PRINTER_INFO_2A);
    auto put = [&](const char* s, size_t n) {
        char* at = reinterpret_cast<char*>(tail);
        std::memcpy(at, s, n);
        tail += n;
        return at;
    };
    for (size_t i = 0; i < names.size(); ++i) {
        // Built on the stack and copied in, because the caller's byte buffer need not be aligned
        // for the structure. Its pointers refer into the same buffer, so the buffer cannot be
        // moved afterwards.
        PRINTER_INFO_2A info{};
        // Device modes are kept 8-byte aligned.
        while (reinterpret_cast<uintptr_t>(tail) % 8) ++tail;
        DEVMODEA dm = mode_of(names[i]);
        info.pDevMode = reinterpret_cast<DEVMODEA*>(put(reinterpret_cast<const char*>(&dm), sizeof dm));
        info.pPrinterName = put(names[i].c_str(), names[i].size() + 1);
        info.pPortName = put(kPort, sizeof kPort);
        info.pDriverName = put(kDriver, sizeof kDriver);
        info.pDatatype = put(kType, sizeof kType);
        // The first name is the default printer, in agreement with GetDefaultPrinterA.
        info.Attributes = PRINTER_ATTRIBUTE_LOCAL | (i == 0 ? PRINTER_ATTRIBUTE_DEFAULT : 0);
        std::memcpy(buffer + i * sizeof(PRINTER_INFO_2A), &info, sizeof info);
    }
    return static_cast<DWORD>(need);
}

}  // namespace

extern "C" {

// Measures first, reports the size through needed, and fills only a buffer that is large enough. A
// program can thus call once with null to learn the size and again with the memory.
BOOL EnumPrintersA(DWORD, LPSTR, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed, LPDWORD returned) {
    if (returned) *returned = 0;
    if (level != 1 && level != 2) {
        SetLastError(124);  // invalid level
        return FALSE;
    }
    std::vector<std::string> names = printer_names();
    DWORD need;
    if (level == 2) {
        need = pack_level2(names, buffer, size, false);
        if (needed) *needed = need;
        if (!buffer || need > size) {
            SetLastError(122);  // the buffer is too small
            return FALSE;
        }
        pack_level2(names, buffer, size, true);
    } else {
        uint64_t n = names.size() * sizeof(PRINTER_INFO_1A);
        // Each name is stored twice, as name and as description. A three-letter name takes 2 * (3
        // + 1) = 8 bytes besides its record.
        for (const std::string& s : names) n += 2 * (s.size() + 1);
        need = static_cast<DWORD>(n);
        if (needed) *needed = need;
        if (!buffer || need > size) {
            SetLastError(122);
            return FALSE;
        }
        char* tail = reinterpret_cast<char*>(buffer + names.size() * sizeof(PRINTER_INFO_1A));
        for (size_t i = 0; i < names.size(); ++i) {
            PRINTER_INFO_1A info{};
            info.pName = tail;
            std::memcpy(tail, names[i].c_str(), names[i].size() + 1);
            tail += names[i].size() + 1;
            info.pDescription = tail;
            std::memcpy(tail, names[i].c_str(), names[i].size() + 1);
            tail += names[i].size() + 1;
            std::memcpy(buffer + i * sizeof info, &info, sizeof info);
        }
    }
    if (returned) *returned = static_cast<DWORD>(names.size());
    return TRUE;
}

BOOL GetDefaultPrinterA(LPSTR buffer, LPDWORD size) {
    if (!size) return FALSE;
    std::string name = printer_names().front();
    // The size counts the terminator, both when it asks for more room and when it reports what was
    // written.
    if (!buffer || *size < name.size() + 1) {
        *size = static_cast<DWORD>(name.size() + 1);
        SetLastError(122);
        return FALSE;
    }
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    *size = static_cast<DWORD>(name.size() + 1);
    return TRUE;
}

BOOL OpenPrinterA(LPSTR name, HANDLE* printer, PRINTER_DEFAULTSA* defaults) {
    if (!printer) return FALSE;
    *printer = nullptr;
    std::vector<std::string> names = printer_names();
    // A null or empty name opens the default printer.
    std::string wanted = name && *name ? name : names.front();
    if (std::find(names.begin(), names.end(), wanted) == names.end()) {
        SetLastError(1801);  // the printer name is invalid
        return FALSE;
    }
    auto h = std::unique_ptr<PrinterHandle>(new (std::nothrow) PrinterHandle);
    if (!h) return FALSE;
    h->name = wanted;
    if (defaults && defaults->pDevMode) {
        // Fetched before locking, since mode_of takes the lock itself. Of the caller's defaults
        // just the orientation is taken over, and it applies to the printer, not to this handle
        // alone.
        DEVMODEA dm = mode_of(wanted);
        if (defaults->pDevMode->dmFields & DM_ORIENTATION) dm.dmOrientation = defaults->pDevMode->dmOrientation;
        std::lock_guard<std::mutex> g(g_print_lock);
        printer_modes()[wanted] = dm;
    }
    std::lock_guard<std::mutex> g(g_print_lock);
    // Read before the move empties h.
    HANDLE handle = reinterpret_cast<HANDLE>(h.get());
    printer_handles()[handle] = std::move(h);
    *printer = handle;
    return TRUE;
}

BOOL ClosePrinter(HANDLE printer) {
    std::lock_guard<std::mutex> g(g_print_lock);
    // Erasing frees the object. Closing an unknown or already closed handle returns FALSE.
    return printer_handles().erase(printer) ? TRUE : FALSE;
}

BOOL GetPrinterA(HANDLE printer, DWORD level, LPBYTE buffer, DWORD size, LPDWORD needed) {
    std::string name;
    {
        std::lock_guard<std::mutex> g(g_print_lock);
        PrinterHandle* p = printer_of(printer);
        if (!p) return FALSE;
        // The name is copied so the lock can be released: pack_level2 calls mode_of, which would
        // otherwise deadlock.
        name = p->name;
    }
    if (level != 2) {
        SetLastError(124);
        return FALSE;
    }
    DWORD need = pack_level2({name}, buffer, size, false);
    if (needed) *needed = need;
    if (!buffer || need > size) {
        SetLastError(122);
        return FALSE;
    }
    pack_level2({name}, buffer, size, true);
    return TRUE;
}

BOOL SetPrinterA(HANDLE printer, DWORD level, LPBYTE buffer, DWORD command) {
    std::lock_guard<std::mutex> g(g_print_lock);
    PrinterHandle* p = printer_of(printer);
    if (!p) return FALSE;
    if (command != 0 || level != 2 || !buffer) return command != 0;
    PRINTER_INFO_2A info;
    // Copied out because the byte buffer may not be aligned for the structure. The device mode is
    // copied too, so the caller can free its memory after the call.
    std::memcpy(&info, buffer, sizeof info);
    if (info.pDevMode) {
        DEVMODEA dm;
        std::memcpy(&dm, info.pDevMode, sizeof dm);
        // The name comes from the caller and might lack a terminator.
        dm.dmDeviceName[CCHDEVICENAME - 1] = 0;
        printer_modes()[p->name] = dm;
    }
    return TRUE;
}

LONG DocumentPropertiesA(HWND, HANDLE printer, LPSTR device, DEVMODEA* out, DEVMODEA* in, DWORD mode) {
    std::string name;
    {
        std::lock_guard<std::mutex> g(g_print_lock);
        PrinterHandle* p = printer_of(printer);
        if (p) name = p->name;
    }
    // The handle's printer takes precedence; the device name serves when the handle is not known.
    if (name.empty() && device) name = device;
    if (name.empty()) return -1;
    // Mode 0 asks how large a device mode buffer must be.
    if (mode == 0) return static_cast<LONG>(sizeof(DEVMODEA));
    DEVMODEA dm = mode_of(name);
    if ((mode & DM_IN_BUFFER) && in) {
        // Only fields marked in dmFields override the printer's settings. The merge is done in a
        // local copy, so in and out may be the same buffer, and the stored settings stay as they
        // are.
        if (in->dmFields & DM_ORIENTATION) dm.dmOrientation = in->dmOrientation;
        if (in->dmFields & DM_PAPERSIZE) dm.dmPaperSize = in->dmPaperSize;
    }
    if ((mode & DM_OUT_BUFFER) && out) *out = dm;
    return IDOK;
}

BOOL PrinterProperties(HWND owner, HANDLE printer) {
    std::string name;
    {
        std::lock_guard<std::mutex> g(g_print_lock);
        PrinterHandle* p = printer_of(printer);
        if (!p) return FALSE;
        name = p->name;
    }
    // The page set-up dialog stands in for the driver's sheet: the paper
    // and orientation chosen there become the printer's settings, which the
    // printer's next DC (CreateDCA) measures its page with.
    DEVMODEA dm = mode_of(name);
    // The page set-up structure passes its device mode as a global memory handle, so the current
    // settings are put in such a block for the dialog to start from.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, sizeof(DEVMODEA));
    if (!block) return FALSE;
    if (void* p = GlobalLock(block)) {
        std::memcpy(p, &dm, sizeof dm);
        GlobalUnlock(block);
    }
    PAGESETUPDLGA psd{};
    psd.lStructSize = sizeof psd;
    psd.hwndOwner = owner;
    psd.hDevMode = block;
    BOOL ok = run_common(4, &psd);
    // The handle is read back from the structure and not from block, because the dialog may have
    // replaced it. Its size is checked before it is read.
    if (ok && psd.hDevMode && GlobalSize(psd.hDevMode) >= sizeof(DEVMODEA)) {
        if (const auto* chosen = static_cast<const DEVMODEA*>(GlobalLock(psd.hDevMode))) {
            if (chosen->dmFields & DM_ORIENTATION) {
                // Anything other than landscape is stored as portrait.
                dm.dmOrientation = chosen->dmOrientation == DMORIENT_LANDSCAPE ? DMORIENT_LANDSCAPE : DMORIENT_PORTRAIT;
                dm.dmFields |= DM_ORIENTATION;
            }
            if (chosen->dmFields & DM_PAPERSIZE) {
                dm.dmPaperSize = chosen->dmPaperSize;
                dm.dmFields |= DM_PAPERSIZE;
            }
            GlobalUnlock(psd.hDevMode);
        }
        // Locked just for the store: the dialog ran unlocked, so it could use the printer
        // functions itself.
        std::lock_guard<std::mutex> g(g_print_lock);
        printer_modes()[name] = dm;
    }
    // Frees whichever block the structure holds now, after a cancelled dialog too.
    if (psd.hDevMode) GlobalFree(psd.hDevMode);
    return ok;
}

}  // extern "C"
