// Printing through a DC into a PDF file: the page pdftoppm renders shows
// what was drawn where it was drawn; the page's size and resolution come
// back from GetDeviceCaps; calls out of order fail.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "../platform/ctl_test_util.h"
#include "testutil.h"

namespace {

// A binary PPM (P6) as grey levels; empty when it cannot be read.
struct Grey {
    int w = 0, h = 0;
    std::vector<int> v;
    int at(int x, int y) const { return v[static_cast<size_t>(y) * w + x]; }
};

Grey read_ppm(const std::string& path) {
    Grey g;
    std::vector<uint8_t> b = qltest::read_file(path);
    int maxval = 0, consumed = 0;
    if (b.size() < 16 || std::sscanf(reinterpret_cast<const char*>(b.data()), "P6 %d %d %d%n", &g.w, &g.h, &maxval, &consumed) != 3)
        return Grey{};
    size_t start = static_cast<size_t>(consumed) + 1;
    if (g.w <= 0 || g.h <= 0 || maxval != 255 || b.size() < start + static_cast<size_t>(g.w) * g.h * 3) return Grey{};
    for (size_t i = 0; i < static_cast<size_t>(g.w) * g.h; ++i)
        g.v.push_back((b[start + i * 3] + b[start + i * 3 + 1] + b[start + i * 3 + 2]) / 3);
    return g;
}

}  // namespace

TEST(Print, PageDrawnThroughTheDcReachesThePdf) {
    if (!ctltest::app_ready()) GTEST_SKIP() << "no Qt backend";
    if (qltest::run_command("command -v pdftoppm >/dev/null") != 0) GTEST_SKIP() << "pdftoppm missing";
    qltest::ScratchDir dir;
    std::string pdf = dir.file("page.pdf");
    QlPrinterSetup setup{};
    setup.dpi = 100;
    setup.paper = DMPAPER_A4;
    setup.orientation = DMORIENT_PORTRAIT;
    std::strncpy(setup.output, pdf.c_str(), sizeof setup.output - 1);
    HDC dc = QlCreatePrinterDC(&setup);
    ASSERT_TRUE(dc);
    int w = GetDeviceCaps(dc, HORZRES), h = GetDeviceCaps(dc, VERTRES);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 100);
    EXPECT_EQ(GetDeviceCaps(dc, ASPECTX), GetDeviceCaps(dc, ASPECTY)) << "square pixels";
    EXPECT_GT(GetDeviceCaps(dc, ASPECTX), 0);
    EXPECT_EQ(GetDeviceCaps(dc, TECHNOLOGY), DT_RASPRINTER);
    EXPECT_EQ(w, 826);   // 210 mm at 100 dpi
    EXPECT_EQ(h, 1169);  // 297 mm
    EXPECT_EQ(StartPage(dc), SP_ERROR) << "no document yet";
    DOCINFOA info{sizeof info, "Essai", nullptr, nullptr, 0};
    ASSERT_GT(StartDocA(dc, &info), 0);
    ASSERT_GT(StartPage(dc), 0);
    // A black block in the top-left quarter of the page, blue in the bottom right.
    RECT black{w / 8, h / 8, w * 3 / 8, h * 3 / 8};
    FillRect(dc, &black, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
    RECT b2{w * 5 / 8, h * 5 / 8, w * 7 / 8, h * 7 / 8};
    FillRect(dc, &b2, blue);
    DeleteObject(blue);
    ASSERT_GT(EndPage(dc), 0);
    ASSERT_GT(StartPage(dc), 0);
    ASSERT_GT(EndPage(dc), 0);
    ASSERT_GT(EndDocA(dc), 0);
    EXPECT_EQ(EndDocA(dc), SP_ERROR) << "the document is closed";
    DeleteDC(dc);
    ASSERT_TRUE(qltest::file_exists(pdf));

    std::string out;
    ASSERT_EQ(qltest::run_command("pdftoppm -r 20 '" + pdf + "' '" + dir.file("p") + "'", &out), 0) << out;
    Grey page = read_ppm(dir.file("p-1.ppm"));
    ASSERT_GT(page.w, 100);
    EXPECT_NEAR(page.w, 165, 2);  // A4 at 20 dpi
    auto sample = [&](double fx, double fy) { return page.at(static_cast<int>(fx * page.w), static_cast<int>(fy * page.h)); };
    EXPECT_LT(sample(0.25, 0.25), 40) << "the black block";
    EXPECT_GT(sample(0.05, 0.05), 230) << "white paper";
    EXPECT_GT(sample(0.5, 0.5), 230);
    int blue_grey = sample(0.75, 0.75);
    EXPECT_GT(blue_grey, 40);
    EXPECT_LT(blue_grey, 200) << "the blue block";
    EXPECT_TRUE(qltest::file_exists(dir.file("p-2.ppm"))) << "the second page";
}

// Without an output named, the PDF stand-in writes the document's name as a
// file in the user's documents folder, or in the home folder when there is
// no documents folder (a missing folder would lose the page).
TEST(Print, PdfWithoutANamedOutputGoesToDocumentsOrElseHome) {
    if (!ctltest::app_ready()) GTEST_SKIP() << "no Qt backend";
    struct Case {
        const char* name;
        bool documents;
        const char* where;
    };
    const Case cases[] = {
        {"documents folder", true, "/Documents/Essai.pdf"},
        {"home only", false, "/Essai.pdf"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qltest::ScratchDir home;
        if (c.documents) {
            ASSERT_EQ(qltest::run_command("mkdir '" + home.file("Documents") + "'"), 0);
        }
        const char* old_home = std::getenv("HOME");
        const char* old_config = std::getenv("XDG_CONFIG_HOME");
        std::string kept_home = old_home ? old_home : "", kept_config = old_config ? old_config : "";
        setenv("HOME", home.path().c_str(), 1);
        setenv("XDG_CONFIG_HOME", home.file("config").c_str(), 1);
        QlPrinterSetup setup{};
        setup.dpi = 20;
        setup.paper = DMPAPER_A4;
        setup.orientation = DMORIENT_PORTRAIT;
        std::strncpy(setup.device, QL_PDF_PRINTER, sizeof setup.device - 1);
        HDC dc = QlCreatePrinterDC(&setup);
        ASSERT_TRUE(dc);
        DOCINFOA info{sizeof info, "Essai", nullptr, nullptr, 0};
        EXPECT_GT(StartDocA(dc, &info), 0);
        EXPECT_GT(StartPage(dc), 0);
        EXPECT_GT(EndPage(dc), 0);
        EXPECT_GT(EndDocA(dc), 0);
        DeleteDC(dc);
        if (old_home)
            setenv("HOME", kept_home.c_str(), 1);
        else
            unsetenv("HOME");
        if (old_config)
            setenv("XDG_CONFIG_HOME", kept_config.c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        EXPECT_TRUE(qltest::file_exists(home.path() + c.where));
    }
}

// The spooler as the print dialog uses it: printers listed at level 2 (the
// PDF stand-in when the system has none), a printer opened, its orientation
// written back with SetPrinterA and used by the DC CreateDCA makes for it.
TEST(Print, SpoolerListsPrintersAndKeepsTheirOrientation) {
    DWORD needed = 0, count = 0;
    EXPECT_FALSE(EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, nullptr, 0, &needed, &count));
    ASSERT_GT(needed, sizeof(PRINTER_INFO_2A));
    std::vector<uint8_t> buf(needed);
    EXPECT_FALSE(EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, buf.data(), needed - 1, &needed, &count)) << "one byte short";
    ASSERT_TRUE(EnumPrintersA(PRINTER_ENUM_LOCAL, nullptr, 2, buf.data(), needed, &needed, &count));
    ASSERT_GE(count, 1u);
    auto* info = reinterpret_cast<PRINTER_INFO_2A*>(buf.data());
    ASSERT_TRUE(info[0].pPrinterName);
    ASSERT_TRUE(info[0].pDevMode);
    EXPECT_EQ(info[0].pDevMode->dmOrientation, DMORIENT_PORTRAIT);
    std::string name = info[0].pPrinterName;
    char def[64];
    DWORD size = sizeof def;
    ASSERT_TRUE(GetDefaultPrinterA(def, &size));
    EXPECT_EQ(name, def);

    HANDLE printer = nullptr;
    EXPECT_FALSE(OpenPrinterA(const_cast<char*>("no such printer"), &printer, nullptr));
    ASSERT_TRUE(OpenPrinterA(def, &printer, nullptr));
    DWORD need2 = 0;
    GetPrinterA(printer, 2, nullptr, 0, &need2);
    std::vector<uint8_t> one(need2);
    ASSERT_TRUE(GetPrinterA(printer, 2, one.data(), need2, &need2));
    auto* p2 = reinterpret_cast<PRINTER_INFO_2A*>(one.data());
    p2->pDevMode->dmOrientation = DMORIENT_LANDSCAPE;
    ASSERT_TRUE(SetPrinterA(printer, 2, one.data(), 0));
    HDC dc = CreateDCA("WINSPOOL", def, nullptr, nullptr);
    ASSERT_TRUE(dc);
    EXPECT_GT(GetDeviceCaps(dc, HORZRES), GetDeviceCaps(dc, VERTRES)) << "landscape";
    DeleteDC(dc);
    DEVMODEA dm{};
    EXPECT_EQ(DocumentPropertiesA(nullptr, printer, def, nullptr, nullptr, 0), static_cast<LONG>(sizeof dm));
    EXPECT_EQ(DocumentPropertiesA(nullptr, printer, def, &dm, nullptr, DM_OUT_BUFFER), IDOK);
    EXPECT_EQ(dm.dmOrientation, DMORIENT_LANDSCAPE);
    // Back to portrait for the other tests.
    p2->pDevMode->dmOrientation = DMORIENT_PORTRAIT;
    SetPrinterA(printer, 2, one.data(), 0);
    EXPECT_TRUE(ClosePrinter(printer));
    EXPECT_FALSE(ClosePrinter(printer));
    EXPECT_FALSE(GetPrinterA(printer, 2, one.data(), need2, &need2)) << "a closed printer";
}
