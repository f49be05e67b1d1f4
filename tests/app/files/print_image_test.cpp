// Printing: the page geometry (fit, placements, actual size, the preview's
// page, drags), the dialog driven by messages offscreen printing a
// four-colour image into a PDF file that pdftoppm shows in place, and a
// spooler failure said once.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/doc/layers.h"
#include "core/doc/undo.h"
#include "core/render/compositor.h"
#include "files/print_image.h"
#include "pac_fixture.h"
#include "resources/print_resources.h"
#include "state/globals.h"
#include "testutil.h"

// How failures show a rectangle (found beside the type, in the global namespace).
void PrintTo(const PrintRect& r, std::ostream* os) {
    *os << "{" << r.x << ", " << r.y << ", " << r.width << " x " << r.height << "}";
}

namespace {

using pactest::Doc;

// With no page offset given, the test pins both the scale and the centring. A 200 x 100 image on
// 4800 x 6600 is held by the width: the height is 4800 * 100 / 200 = 2400 and y is (6600 - 2400) /
// 2 = 2100. The 999 x 500 page shows the rounding: 333 high leaves 167, and half of that is cut to
// 83.
TEST(PrintGeometry, FitFillsTheWidthOrTheHeightCentred) {
    struct Case {
        int W, H, w, h;
        PrintRect expected;
    };
    const Case cases[] = {
        {4800, 6600, 200, 100, {0, 2100, 4800, 2400}},
        {4800, 6600, 100, 200, {750, 0, 3300, 6600}},
        {1000, 1000, 7, 7, {0, 0, 1000, 1000}},
        {999, 500, 3, 1, {0, 83, 999, 333}},
        {0, 500, 3, 1, {0, 0, 0, 0}},  // no page metrics: nothing, no division by zero
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + " on " + std::to_string(c.W) + "x" +
                     std::to_string(c.H));
        EXPECT_EQ(PrintFitRect(c.W, c.H, c.w, c.h), c.expected);
    }
}

// The start rectangle sits at (5, 7), and neither number may survive. A button sets both axes, so
// the top button also centres sideways: x = (1000 - 200) / 2 = 400. The far edges are page minus
// size, 1000 - 200 = 800 and 800 - 100 = 700.
TEST(PrintGeometry, PlacementButtonsKeepTheSize) {
    const PrintRect r{5, 7, 200, 100};
    struct Case {
        int button, x, y;
    };
    const Case cases[] = {
        {IDC_PRINT_TOP_LEFT, 0, 0},     {IDC_PRINT_TOP, 400, 0},      {IDC_PRINT_TOP_RIGHT, 800, 0},
        {IDC_PRINT_LEFT, 0, 350},       {IDC_PRINT_CENTRE, 400, 350}, {IDC_PRINT_RIGHT, 800, 350},
        {IDC_PRINT_BOTTOM_LEFT, 0, 700}, {IDC_PRINT_BOTTOM, 400, 700}, {IDC_PRINT_BOTTOM_RIGHT, 800, 700},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        EXPECT_EQ(PrintPlaceRect(c.button, 1000, 800, r), (PrintRect{c.x, c.y, 200, 100}));
    }
    // Actual size: cut on the left or top only when larger than the page.
    EXPECT_EQ(PrintActualRect(4800, 6600, 6000, 100, PrintRect{10, 20, 4800, 80}), (PrintRect{-1200, 20, 6000, 100}));
    // An oversized image ends at the page's right or bottom edge, so the whole overhang falls on
    // the left or top: 6600 - 7000 = -400. It is not centred, which would give -200. The other
    // axis still fits and keeps its old position.
    EXPECT_EQ(PrintActualRect(4800, 6600, 300, 7000, PrintRect{10, 20, 4800, 80}), (PrintRect{10, -400, 300, 7000}));
    EXPECT_EQ(PrintActualRect(4800, 6600, 300, 200, PrintRect{10, 20, 4800, 80}), (PrintRect{10, 20, 300, 200}));
}

// The page is scaled to the tighter side of the client area and centred on the other. For 2480 x
// 3508 in 150 x 150 the height fills 150, the width is 150 * 2480 / 3508 = 106, and the left
// margin is (150 - 106) / 2 = 22, so the right edge is at 128. A zero page width, or zeros in the
// last two arguments, must give an empty rectangle instead of a division by zero.
TEST(PrintGeometry, PreviewPageKeepsThePagesShape) {
    struct Case {
        int cw, ch, W, H, ax, ay;
        RECT expected;
    };
    const Case cases[] = {
        {150, 150, 2480, 3508, 300, 300, {22, 0, 128, 150}},
        {150, 150, 3508, 2480, 300, 300, {0, 22, 150, 128}},
        {200, 100, 1000, 1000, 1, 1, {50, 0, 150, 100}},
        {150, 150, 0, 3508, 300, 300, {0, 0, 0, 0}},
        {150, 150, 2480, 3508, 0, 0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        const RECT r = PrintPreviewPage(c.cw, c.ch, c.W, c.H, c.ax, c.ay);
        // RECT has no equality operator, so the four edges are compared as vectors, which also
        // lets a failure print them.
        EXPECT_EQ((std::vector<LONG>{r.left, r.top, r.right, r.bottom}),
                  (std::vector<LONG>{c.expected.left, c.expected.top, c.expected.right, c.expected.bottom}));
    }
}

TEST(PrintGeometry, DragsMoveCornersOrTheWholeRectangleInsideThePage) {
    // The corner points lie on both sides of the outline: (25, 35) is five pixels inside the top
    // left, while (12, 88) is eight pixels outside the bottom left on both axes. A corner
    // therefore has to be caught a little beyond the rectangle, but (200, 50), eighty pixels to
    // the right, catches nothing.
    const RECT shown{20, 30, 120, 80};
    EXPECT_EQ(PrintDragAt(shown, 25, 35), kDragTopLeft);
    EXPECT_EQ(PrintDragAt(shown, 115, 22), kDragTopRight);
    EXPECT_EQ(PrintDragAt(shown, 12, 88), kDragBottomLeft);
    EXPECT_EQ(PrintDragAt(shown, 128, 75), kDragBottomRight);
    EXPECT_EQ(PrintDragAt(shown, 60, 50), kDragMove);
    EXPECT_EQ(PrintDragAt(shown, 200, 50), kDragNone);

    const PrintRect start{100, 100, 200, 100};
    struct Case {
        const char* name;
        PrintDrag mode;
        int dx, dy;
        bool keep;
        PrintRect expected;
    };
    // The page is 1000 x 800 and the image 2000 x 1000. A dragged corner leaves the opposite one
    // fixed: start ends at (300, 200), so a top left corner pulled too far stops at (299, 199) and
    // leaves one pixel. With the proportion kept, a top left drag of -60 gives a width of 260 and
    // a height of 130, and the position follows from the fixed corner: 300 - 260 = 40 and 200 -
    // 130 = 70.
    const Case cases[] = {
        {"move", kDragMove, 50, -20, false, {150, 80, 200, 100}},
        {"move stops at the page", kDragMove, 5000, -5000, false, {800, 0, 200, 100}},
        {"bottom right", kDragBottomRight, 100, 50, false, {100, 100, 300, 150}},
        {"bottom right to the page's edge", kDragBottomRight, 5000, 5000, false, {100, 100, 900, 700}},
        {"top left past the opposite corner", kDragTopLeft, 900, 900, false, {299, 199, 1, 1}},
        {"top left stops at the page", kDragTopLeft, -500, -500, false, {0, 0, 300, 200}},
        {"top right", kDragTopRight, 40, 30, false, {100, 130, 240, 70}},
        {"bottom left", kDragBottomLeft, -40, 30, false, {60, 100, 240, 130}},
        {"bottom right keeping proportion", kDragBottomRight, 100, 0, true, {100, 100, 300, 150}},
        {"width to the page's edge, height following", kDragBottomRight, 1000, 0, true, {100, 100, 900, 450}},
        {"top left keeping proportion", kDragTopLeft, -60, 0, true, {40, 70, 260, 130}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PrintDragRect(c.mode, start, c.dx, c.dy, c.keep, 1000, 800, 2000, 1000), c.expected);
    }
    // A square image whose height would leave the page: both shrink.
    EXPECT_EQ(PrintDragRect(kDragBottomRight, start, 800, 0, true, 1000, 800, 500, 500), (PrintRect{100, 100, 700, 700}));
    // The proportion is the image's, not the start rectangle's, so 200 x 100 turns square. Pulling
    // up by 300 asks for a height of 400, but the bottom edge stays at 200 and the page ends at 0,
    // which leaves 200. The width follows, and x = 300 - 200 = 100.
    EXPECT_EQ(PrintDragRect(kDragTopLeft, start, 0, -300, true, 1000, 800, 500, 500), (PrintRect{100, 0, 200, 200}));
    // No page metrics: nothing moves.
    EXPECT_EQ(PrintDragRect(kDragMove, start, 10, 10, false, 0, 0, 2000, 1000), start);
}

// ---- The dialog and the page ----

bool AppReady() {
    // The static initialiser runs once per process, so the toolkit is started for the first dialog
    // test and later calls return the stored answer. The argument variables are static too, so
    // pointers to them stay valid after the lambda has returned. On false the dialog tests skip
    // themselves.
    static bool ready = [] {
        static int argc = 1;
        static char name[] = "test_app_files";
        static char* argv[] = {name, nullptr};
        if (!QlInitApplication(&argc, argv)) return false;
        program_instance = GetModuleHandleA(nullptr);
        InitCommonControls();
        return true;
    }();
    return ready;
}

// HOME pointed at a scratch folder for the life of the object.
class ScratchHome {
public:
    explicit ScratchHome(const std::string& home) {
        // The old value is copied before setenv runs, because the pointer from getenv may stop
        // being valid once the environment changes.
        if (const char* old = std::getenv("HOME")) old_ = old;
        ::setenv("HOME", home.c_str(), 1);
    }
    ~ScratchHome() { ::setenv("HOME", old_.c_str(), 1); }

private:
    std::string old_;
};

// Four quadrants: red, green / blue, black.
Doc FourColours() {
    Doc d(DocumentCreate());
    // EXPECT is used because ASSERT returns without a value, which does not compile in a function
    // that returns a document.
    EXPECT_TRUE(DocumentInitBlank(d.get(), 40, 40));
    LayerRecord* layer = DocumentGetCurrentLayer(d.get());
    RGBQUAD* c = SurfaceColours(layer->image);
    // RGBQUAD stores blue, green, red in that order, so {0, 0, 255, 0} is red and {255, 0, 0, 0}
    // is blue. Index 0 is left out of the picture; the quadrants use 1 to 4.
    c[1] = RGBQUAD{0, 0, 255, 0};
    c[2] = RGBQUAD{0, 255, 0, 0};
    c[3] = RGBQUAD{255, 0, 0, 0};
    c[4] = RGBQUAD{0, 0, 0, 0};
    SurfaceSyncPalette(layer->image);
    // The two comparisons add 0 or 1 and 0 or 2 to the first index. A pixel at x 30, y 5 gets 1 +
    // 1 + 0 = 2, green at the top right; x 30, y 30 gets 1 + 1 + 2 = 4, black.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) SurfaceRow(layer->image, y)[x] = uint8_t(1 + (x >= 20) + 2 * (y >= 20));
    DocumentPaletteChanged(d.get(), 0);
    // The area to redraw has to be marked before ComposeDirtyRect, which works from that mark.
    DocumentSetDirtyRect(d.get(), nullptr);
    ComposeDirtyRect(d.get());
    std::snprintf(d->file_name, sizeof d->file_name, "four");
    return d;
}

struct Rgb {
    int r, g, b;
};
// pdftoppm's page as RGB; empty when it cannot be read.
std::vector<Rgb> ReadPpm(const std::string& path, int* w, int* h) {
    std::vector<uint8_t> b = qltest::read_file(path);
    int maxval = 0, consumed = 0;
    // The %n conversion stores how many characters were read but is not counted in the result of
    // sscanf, so a complete header gives 3.
    if (b.size() < 16 || std::sscanf(reinterpret_cast<const char*>(b.data()), "P6 %d %d %d%n", w, h, &maxval,
                                     &consumed) != 3)
        return {};
    // In a binary PPM a single whitespace byte separates the header from the pixels. Skipping
    // exactly one matters, since the first pixel byte may itself have the value of a space or
    // newline.
    const size_t start = size_t(consumed) + 1;
    std::vector<Rgb> out;
    // The second condition ends the loop at a truncated file, so the result can hold fewer than w
    // * h pixels.
    for (size_t i = 0; i < size_t(*w) * *h && start + 3 * i + 2 < b.size(); ++i)
        out.push_back({b[start + 3 * i], b[start + 3 * i + 1], b[start + 3 * i + 2]});
    return out;
}

// The save dialog that asks where the PDF goes: answered with `pdf_answer`
// (empty: cancelled); what it was shown is kept.
std::string pdf_answer, pdf_offered;
DWORD pdf_flags = 0;
// Stands in for the common dialog. The offered name and the flags are recorded before the answer
// is looked at, so a cancelled dialog can still be checked for what it proposed. Returning FALSE
// is how a common dialog reports a cancel.
BOOL AnswerPdfDialog(int kind, void* structure, void*) {
    if (kind != 1) return FALSE;
    auto* ofn = static_cast<OPENFILENAMEA*>(structure);
    pdf_offered = ofn->lpstrFile;
    pdf_flags = ofn->Flags;
    if (pdf_answer.empty()) return FALSE;
    std::snprintf(ofn->lpstrFile, ofn->nMaxFile, "%s", pdf_answer.c_str());
    return TRUE;
}
// Installs the handler for the life of the object and removes it afterwards. The offered name is
// cleared first, so finding it empty later means that no save dialog was opened.
struct PdfDialog {
    explicit PdfDialog(std::string answer) {
        pdf_answer = std::move(answer);
        pdf_offered.clear();
        QlSetCommonDialogHandler(AnswerPdfDialog, nullptr);
    }
    ~PdfDialog() { QlSetCommonDialogHandler(nullptr, nullptr); }
};

// The colours of the images in a PDF file, as pdfimages extracts them
// without loss; empty when it cannot be read.
std::vector<std::vector<Rgb>> PdfImages(const std::string& pdf, const std::string& prefix, int* w, int* h) {
    std::string out;
    if (qltest::run_command("pdfimages '" + pdf + "' '" + prefix + "'", &out) != 0) return {};
    std::vector<std::vector<Rgb>> images;
    // pdfimages numbers its output from 000, so the first missing number ends the list. After the
    // loop w and h hold the size of the last image read.
    for (int i = 0;; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "-%03d.ppm", i);
        if (!qltest::file_exists(prefix + name)) break;
        images.push_back(ReadPpm(prefix + name, w, h));
    }
    return images;
}

// The script the dialog runner follows: controls to press, then OK or not.
std::vector<int> press_script;
PrintJobView seen_in_dialog;

// Runs the real dialog procedure without a modal loop: SendMessageA returns once the control's
// command has been handled, so the script is carried out in order. The result is 1 when the script
// pressed OK, else 0, as if the user had cancelled.
int ScriptedDialog(HWND) {
    HWND dialog = CreateDialogIndirectParamA(GetModuleHandleA(nullptr), &kPrintDialog, nullptr, PrintDlgProc, 0);
    if (!dialog) return 0;
    int result = 0;
    for (int id : press_script) {
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
        if (id == IDOK) result = 1;
    }
    // The job is read while the dialog still exists, after the whole script, so that tests see the
    // placement the buttons left.
    seen_in_dialog = PrintCurrentJob();
    DestroyWindow(dialog);
    return result;
}

TEST(PrintImage, DialogPrintsTheImageWhereItWasPlaced) {
    if (!AppReady()) GTEST_SKIP() << "no display backend";
    if (qltest::run_command("command -v pdftoppm >/dev/null && command -v pdfimages >/dev/null") != 0)
        GTEST_SKIP() << "poppler-utils missing";
    if (QlEnumPrinters(nullptr, 0) > 0) GTEST_SKIP() << "a system printer would be used";
    qltest::ScratchDir home;
    ScratchHome scratch_home(home.path());
    Doc d = FourColours();
    // The full path replaces the bare name, so the PDF offered later must take over the folder as
    // well as the name, with the extension changed.
    std::snprintf(d->file_name, sizeof d->file_name, "%s", home.file("four.bmp").c_str());
    const PrintUi saved = print_ui;
    print_ui.dialog = ScriptedDialog;
    const std::string pdf = home.file("page.pdf");

    // Annuler prints nothing and asks nothing.
    {
        PdfDialog ask(pdf);
        press_script = {IDC_PRINT_BOTTOM_RIGHT, IDCANCEL};
        EXPECT_EQ(PrintImage(d.get()), 0);
        EXPECT_TRUE(seen_in_dialog.ready);
        EXPECT_EQ(seen_in_dialog.page_w, 2480);  // A4 at 300 dpi
        // The height of A4, 297 mm, is 3507.87 dots at 300 dpi. The fraction is dropped, which
        // gives 3507 and not 3508.
        EXPECT_EQ(seen_in_dialog.page_h, 3507);
        EXPECT_EQ(pdf_offered, "");
        EXPECT_FALSE(qltest::file_exists(pdf));
    }
    // "Imprimer", then the save dialog cancelled: nothing written.
    {
        PdfDialog ask("");
        press_script = {IDOK};
        qltest::MessageBoxRecorder boxes;
        EXPECT_EQ(PrintImage(d.get()), 0);
        EXPECT_EQ(pdf_offered, home.file("four.pdf")) << "named after the image";
        EXPECT_TRUE(pdf_flags & OFN_OVERWRITEPROMPT) << "a file is replaced only when the user says so";
        EXPECT_TRUE(boxes.boxes().empty());
        // The shell returns the status of the last command in the pipe, and grep gives 1 when no
        // line matches.
        EXPECT_EQ(qltest::run_command("ls '" + home.path() + "' | grep -q pdf"), 1) << "no PDF anywhere";
    }

    // Fitted (2480 x 2480 at y 513), then moved to the top; the box says where the page went.
    PdfDialog ask(pdf);
    // The fitted square starts at y = (3507 - 2480) / 2 = 513. The button has to bring it to 0
    // before OK, so a job that ignored the placement would show in the rectangle and in the
    // rendered page.
    press_script = {IDC_PRINT_TOP, IDOK};
    qltest::MessageBoxRecorder boxes;
    ASSERT_EQ(PrintImage(d.get()), 1);
    EXPECT_EQ(seen_in_dialog.rect, (PrintRect{0, 0, 2480, 2480}));
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_NE(boxes.boxes()[0].text.find(pdf), std::string::npos) << boxes.boxes()[0].text;
    ASSERT_TRUE(qltest::file_exists(pdf));
    // The page image holds exactly the picture's four colours and the paper's white.
    int iw = 0, ih = 0;
    const std::vector<std::vector<Rgb>> images = PdfImages(pdf, home.file("img"), &iw, &ih);
    ASSERT_EQ(images.size(), 1u);
    std::vector<int> colours;
    for (const Rgb& p : images[0]) {
        // Packs a pixel as 0xRRGGBB, so that distinct colours can be collected and compared as
        // plain numbers. They are sorted afterwards because they are found in page order.
        const int c = p.r << 16 | p.g << 8 | p.b;
        if (std::find(colours.begin(), colours.end(), c) == colours.end()) colours.push_back(c);
    }
    std::sort(colours.begin(), colours.end());
    EXPECT_EQ(colours, (std::vector<int>{0x000000, 0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF}));
    std::string out;
    ASSERT_EQ(qltest::run_command("pdftoppm -r 20 '" + pdf + "' '" + home.file("p") + "'", &out), 0) << out;
    int w = 0, h = 0;
    const std::vector<Rgb> page = ReadPpm(home.file("p-1.ppm"), &w, &h);
    ASSERT_FALSE(page.empty());
    // Takes fractions of the page, so the spots do not depend on the resolution pdftoppm rendered
    // at.
    auto at = [&](double fx, double fy) { return page[size_t(int(fy * h)) * w + size_t(int(fx * w))]; };
    // The image is a square as wide as the page, so its height is w / h of the page's, about 0.71.
    // The red spot is then at 0.25 * 0.71 = 0.18 down the page, and the white one halfway through
    // the remaining 0.29, at about 0.85.
    const double side = double(w) / h;  // the image's height as a share of the page's
    struct Spot {
        const char* name;
        double fx, fy;
        Rgb colour;
    };
    const Spot spots[] = {
        {"red, top left", 0.25, side * 0.25, {255, 0, 0}},
        {"green, top right", 0.75, side * 0.25, {0, 255, 0}},
        {"blue, bottom left", 0.25, side * 0.75, {0, 0, 255}},
        {"black, bottom right", 0.75, side * 0.75, {0, 0, 0}},
        {"white paper below", 0.5, side + (1 - side) / 2, {255, 255, 255}},
    };
    for (const Spot& s : spots) {
        SCOPED_TRACE(s.name);
        const Rgb got = at(s.fx, s.fy);
        // At 20 dpi the page is resampled, so the colours get a margin here. Their exact values
        // were already compared in the extracted image.
        EXPECT_NEAR(got.r, s.colour.r, 40);
        EXPECT_NEAR(got.g, s.colour.g, 40);
        EXPECT_NEAR(got.b, s.colour.b, 40);
    }
    print_ui = saved;
}

TEST(PrintImage, ASpoolerFailureIsSaidOnceAndNothingIsReportedPrinted) {
    if (!AppReady()) GTEST_SKIP() << "no display backend";
    if (QlEnumPrinters(nullptr, 0) > 0) GTEST_SKIP() << "a system printer would be used";
    qltest::ScratchDir home;
    // The chosen file's folder is a file: the PDF cannot be made.
    ASSERT_TRUE(qltest::write_file(home.file("not-a-folder"), {'x'}));
    PdfDialog ask(home.file("not-a-folder/page.pdf"));
    Doc d = FourColours();
    const PrintUi saved = print_ui;
    print_ui.dialog = ScriptedDialog;
    press_script = {IDOK};
    qltest::MessageBoxRecorder boxes;
    EXPECT_EQ(PrintImage(d.get()), 0);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    // A successful print also shows one box, so the count alone would not tell the two apart; the
    // caption does.
    EXPECT_EQ(boxes.boxes()[0].caption, "Print Error");
    print_ui = saved;
}

// "Propriétés" shows the page set-up; the paper and orientation chosen
// there are the page the preview and the job measure.
TEST(PrintImage, PropertiesChoicesReachThePage) {
    if (!AppReady()) GTEST_SKIP() << "no display backend";
    if (QlEnumPrinters(nullptr, 0) > 0) GTEST_SKIP() << "a system printer would be used";
    // These variables are static because the handler is passed as a plain function pointer, and a
    // lambda that captures locals cannot be converted to one.
    static int setups = 0;
    static short answer_paper = 0, answer_orientation = 0;
    QlSetCommonDialogHandler(
        [](int kind, void* structure, void*) -> BOOL {
            if (kind != 4) return FALSE;
            ++setups;
            auto* psd = static_cast<PAGESETUPDLGA*>(structure);
            auto* dm = static_cast<DEVMODEA*>(GlobalLock(psd->hDevMode));
            if (!dm) return FALSE;
            // The dmFields bits declare which members of a DEVMODE are valid. Without them the new
            // paper and orientation could be taken as not set.
            dm->dmFields |= DM_PAPERSIZE | DM_ORIENTATION;
            dm->dmPaperSize = answer_paper;
            dm->dmOrientation = answer_orientation;
            GlobalUnlock(psd->hDevMode);
            return TRUE;
        },
        nullptr);
    Doc d = FourColours();
    const PrintUi saved = print_ui;
    static PrintJobView after;
    static bool landscape_checked = false;
    print_ui.dialog = [](HWND) {
        HWND dialog = CreateDialogIndirectParamA(GetModuleHandleA(nullptr), &kPrintDialog, nullptr, PrintDlgProc, 0);
        if (!dialog) return 0;
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_PRINT_PROPERTIES, BN_CLICKED), 0);
        // The set-up handler has run inside SendMessageA, so the job must already be measured on
        // the new page here, without another press.
        after = PrintCurrentJob();
        landscape_checked = IsDlgButtonChecked(dialog, IDC_PRINT_LANDSCAPE) == BST_CHECKED;
        DestroyWindow(dialog);
        return 0;
    };
    struct Case {
        const char* name;
        short paper, orientation;
        int page_w, page_h;
    } cases[] = {
        {"A3 landscape", DMPAPER_A3, DMORIENT_LANDSCAPE, 4960, 3507},
        {"Letter portrait", DMPAPER_LETTER, DMORIENT_PORTRAIT, 2550, 3300},
        {"A4 portrait", DMPAPER_A4, DMORIENT_PORTRAIT, 2480, 3507},
    };
    // The expected sizes are the paper at 300 dpi: Letter is 8.5 x 11 inches, so 2550 x 3300, and
    // A3 on its side is 420 mm wide, so 4960. Neighbouring cases differ in paper, so a choice that
    // was ignored would leave the previous size behind.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset for the next case, so that one press of the button must open the set-up once.
        setups = 0;
        answer_paper = c.paper;
        answer_orientation = c.orientation;
        EXPECT_EQ(PrintImage(d.get()), 0);
        EXPECT_EQ(setups, 1);
        EXPECT_TRUE(after.ready);
        EXPECT_EQ(after.page_w, c.page_w);
        EXPECT_EQ(after.page_h, c.page_h);
        EXPECT_EQ(landscape_checked, c.orientation == DMORIENT_LANDSCAPE);
        // Fitted to the new page.
        EXPECT_EQ(after.rect, PrintFitRect(c.page_w, c.page_h, 40, 40));
    }
    QlSetCommonDialogHandler(nullptr, nullptr);
    print_ui = saved;
}

TEST(PrintImage, DraggingInThePreviewMovesTheImage) {
    if (!AppReady()) GTEST_SKIP() << "no display backend";
    if (QlEnumPrinters(nullptr, 0) > 0) GTEST_SKIP() << "a system printer would be used";
    Doc d = FourColours();
    const PrintUi saved = print_ui;
    static PrintJobView before, after;
    static int expected_y;
    print_ui.dialog = [](HWND) {
        HWND dialog = CreateDialogIndirectParamA(GetModuleHandleA(nullptr), &kPrintDialog, nullptr, PrintDlgProc, 0);
        if (!dialog) return 0;
        ShowWindow(dialog, SW_SHOW);
        HWND preview = GetDlgItem(dialog, IDC_PRINT_PREVIEW);
        // No message loop runs here, so the pending paint is forced before the preview is measured
        // and dragged.
        UpdateWindow(preview);
        before = PrintCurrentJob();  // fitted: the page's width, centred
        // The middle of the image as the preview shows it, in the dialog's client area.
        RECT client{};
        GetClientRect(preview, &client);
        const RECT page = PrintPreviewPage(client.right, client.bottom, before.page_w, before.page_h, 1, 1);
        const int ph = page.bottom - page.top;
        POINT grab{(page.left + page.right) / 2,
                   page.top + (before.rect.y + before.rect.height / 2) * ph / before.page_h};
        // The point was worked out in the preview's coordinates, but the mouse messages go to the
        // dialog, which reads them in its own client area.
        MapWindowPoints(preview, dialog, &grab, 1);
        const int step = 10;
        SendMessageA(dialog, WM_LBUTTONDOWN, MK_LBUTTON, QL_MAKELPARAM_POINT(grab.x, grab.y));
        SendMessageA(dialog, WM_MOUSEMOVE, MK_LBUTTON, QL_MAKELPARAM_POINT(grab.x + step, grab.y + step));
        SendMessageA(dialog, WM_LBUTTONUP, 0, QL_MAKELPARAM_POINT(grab.x + step, grab.y + step));
        after = PrintCurrentJob();
        // Converts the drag from preview pixels to page dots, in the same integer arithmetic as
        // the expected result needs. With a preview page 150 pixels high, ten pixels would be 10 *
        // 3507 / 150 = 233 dots, and y would go from 513 to 746.
        expected_y = before.rect.y + step * before.page_h / ph;
        DestroyWindow(dialog);
        return 0;
    };
    EXPECT_EQ(PrintImage(d.get()), 0);
    EXPECT_EQ(before.rect, (PrintRect{0, 513, 2480, 2480}));
    // Moved down by the drag; the page's full width leaves no room sideways.
    EXPECT_EQ(after.rect.x, 0);
    EXPECT_EQ(after.rect.y, expected_y);
    EXPECT_GT(after.rect.y, before.rect.y);
    EXPECT_EQ(after.rect.width, 2480);
    print_ui = saved;
}

}  // namespace
