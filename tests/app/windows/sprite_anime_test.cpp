// The sprite animation test: the sheet's cells and clamps, the animated-GIF
// export read back with giflib and Pillow, and the dialog with its test
// window offscreen.
#include <gtest/gtest.h>
#include <gif_lib.h>

#include <cstring>

#include "../core/doc_fixture.h"
#include "../shell/shell_fixture.h"
#include "testutil.h"
#include "windows/sprite_anime.h"

namespace {

using doctest::Doc;

// AnimeFitSheet centres the sheet in the client area and shrinks it if it's too large; AnimeCellAt
// maps a point back to a cell. At 1:1 in 128 x 128 the sheet starts at (32, 48), so (53, 69) is 21
// pixels in both ways: column 1, row 1, cell 1 * 4 + 1 = 5. At half size it starts at (0, 8), so
// (9, 17) is sheet pixel (18, 18), again cell 5.
TEST(AnimeSheet, ClampsAndCells) {
    EXPECT_EQ(AnimeClampCell(0, 64), 1);
    EXPECT_EQ(AnimeClampCell(-3, 64), 1);
    EXPECT_EQ(AnimeClampCell(500, 64), 64);
    EXPECT_EQ(AnimeClampCell(16, 64), 16);
    EXPECT_EQ(AnimeClampInterval(10), 55);
    EXPECT_EQ(AnimeClampInterval(54), 55);
    EXPECT_EQ(AnimeClampInterval(55), 55);
    EXPECT_EQ(AnimeClampInterval(100), 100);

    struct Case {
        const char* name;
        int cw, ch, x, y, want;
    };
    // A 64 x 32 sheet of 16 x 16 cells: 4 columns, 2 rows.
    const Case cases[] = {
        {"1:1, second cell of row two", 128, 128, 32 + 16 + 5, 48 + 16 + 5, 5},
        {"1:1, first cell", 128, 128, 32, 48, 0},
        {"1:1, left of the sheet", 128, 128, 31, 50, -1},
        {"1:1, below the sheet", 128, 128, 40, 48 + 32, -1},
        {"shrunk to the width, second cell of row two", 32, 32, 9, 8 + 9, 5},
        {"shrunk to the width, last cell", 32, 32, 31, 8 + 15, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AnimeSheetPlace p = AnimeFitSheet(64, 32, c.cw, c.ch);
        EXPECT_EQ(AnimeCellAt(p, 64, 32, 16, 16, c.x, c.y), c.want);
    }
    // Here the height limits the size: 300 into 150 halves the sheet to 10 x 150, and the left
    // edge is (100 - 10) / 2 = 45.
    const AnimeSheetPlace tall = AnimeFitSheet(20, 300, 100, 150);
    EXPECT_EQ(tall.x0, 45);
    EXPECT_EQ(tall.width, 10);
    EXPECT_EQ(tall.height, 150);
}

TEST(AnimeSheet, CellsThatNoLongerFit) {
    // Cell 5 of a 64 x 32 sheet at 16 x 16 is (16, 16); at 24 x 16 it is
    // (48, 16), past the right edge.
    EXPECT_TRUE(AnimeCellFits(5, 64, 32, 16, 16));
    EXPECT_FALSE(AnimeCellFits(5, 64, 32, 24, 16));
    // With four columns cell 7 is in row 1, which at a height of 20 covers rows 20 to 39 of a
    // sheet that has 32.
    EXPECT_FALSE(AnimeCellFits(7, 64, 32, 16, 20));
    EXPECT_FALSE(AnimeCellFits(-1, 64, 32, 16, 16));
    EXPECT_FALSE(AnimeCellFits(0, 64, 32, 65, 16));
}

// What a test needs from a GIF, copied out so that it outlives giflib's own data. ok stays false
// if the file can't be opened or decoded, and loop stays -1 if there is no looping extension.
struct ReadGif {
    bool ok = false;
    int width = 0, height = 0, loop = -1, comments = 0;
    struct Frame {
        int left, top, width, height;
        bool interlace, local_map;
        GraphicsControlBlock control;
        std::vector<uint8_t> raster;
    };
    std::vector<Frame> frames;
};

void scan_extensions(ReadGif& out, int count, const ExtensionBlock* blocks) {
    for (int i = 0; i < count; ++i) {
        const ExtensionBlock& b = blocks[i];
        if (b.Function == COMMENT_EXT_FUNC_CODE) ++out.comments;
        // giflib keeps the extension's data sub-block as the next entry of the array, hence the
        // look at i + 1 and its bounds check. Of its three bytes the first is an identifier and
        // the other two are the loop count, low byte first: 44 and 1 would give 44 + 256 = 300.
        if (b.Function == APPLICATION_EXT_FUNC_CODE && b.ByteCount == 11 &&
            std::memcmp(b.Bytes, "NETSCAPE2.0", 11) == 0 && i + 1 < count && blocks[i + 1].ByteCount == 3)
            out.loop = blocks[i + 1].Bytes[1] | blocks[i + 1].Bytes[2] << 8;
    }
}

ReadGif read_gif(const std::string& path) {
    ReadGif out;
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    if (!gif) return out;
    // A failed decode skips the copying but still reaches the close below, so the file is released
    // either way.
    if (DGifSlurp(gif) == GIF_OK) {
        out.ok = true;
        out.width = gif->SWidth;
        out.height = gif->SHeight;
        for (int i = 0; i < gif->ImageCount; ++i) {
            const SavedImage& s = gif->SavedImages[i];
            ReadGif::Frame f{s.ImageDesc.Left, s.ImageDesc.Top, s.ImageDesc.Width, s.ImageDesc.Height,
                             s.ImageDesc.Interlace, s.ImageDesc.ColorMap != nullptr, {}, {}};
            DGifSavedExtensionToGCB(gif, i, &f.control);
            // DGifSlurp has already put interlaced rows back in order, so the raster is plain rows
            // of one byte per pixel and both kinds of file can be compared with the same cell. It
            // must be copied before DGifCloseFile frees it.
            f.raster.assign(s.RasterBits, s.RasterBits + size_t(f.width) * size_t(f.height));
            // giflib attaches extensions found before an image to that image and those after the
            // last one to the file. Both places are scanned so that no comment or loop block is
            // missed.
            scan_extensions(out, s.ExtensionBlockCount, s.ExtensionBlocks);
            out.frames.push_back(std::move(f));
        }
        scan_extensions(out, gif->ExtensionBlockCount, gif->ExtensionBlocks);
    }
    DGifCloseFile(gif, &error);
    return out;
}

// A 64 x 32 document whose composite pixel (x, y) is (x + 64 y) % 251.
class AnimeExport : public ::testing::Test {
protected:
    Doc doc{64, 32};
    qltest::ScratchDir dir;
    void SetUp() override {
        ASSERT_NE(doc.d, nullptr);
        // Writes the composite directly and leaves the layer's pixels alone, so the exported cells
        // must come from the composite. Since 251 is no multiple of the 64 pixels per row, row 4
        // starts at 5 rather than at 0 again, and cells in different places differ.
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 64; ++x) SurfaceRow(doc.d->composite, y)[x] = BYTE((x + 64 * y) % 251);
        // The index that the transparent export must name in its control blocks.
        doc.layer(1)->transparent = 7;
    }
    // The expected pixels of cell n, counted left to right and then down. Cell 5 at 16 x 16: 64 /
    // 16 = 4 columns, so column 1 of row 1, starting at (16, 16).
    std::vector<uint8_t> Cell(int n, int cw, int ch) {
        std::vector<uint8_t> out;
        const int columns = 64 / cw;
        for (int y = 0; y < ch; ++y)
            for (int x = 0; x < cw; ++x)
                out.push_back(SurfaceRow(doc.d->composite, (n / columns) * ch + y)[(n % columns) * cw + x]);
        return out;
    }
};

TEST_F(AnimeExport, OneFramePerCellReadByGiflib) {
    struct Case {
        const char* name;
        bool repeat, transparent, interlace;
        int loop, transparent_index;
    };
    const Case cases[] = {
        {"repeat, opaque", true, false, false, 0, NO_TRANSPARENT_COLOR},
        {"once, transparent, interlaced", false, true, true, 1, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnimeSettings s;
        s.cell_width = s.cell_height = 16;
        // The requested 10 ms is raised to 55. GIF delays count hundredths of a second, so the
        // frames read back with 55 / 10 = 5.
        s.interval = AnimeClampInterval(10);
        s.repeat = c.repeat;
        s.transparent = c.transparent;
        s.interlace = c.interlace;
        const std::string path = dir.file(std::string(c.name) + ".gif");
        // Deliberately not in sheet order: the frames must follow the list.
        const std::vector<int> cells = {5, 0, 7};
        ASSERT_EQ(ExportAnimatedGifTo(doc.d, cells, s, path.c_str()), 1);
        const ReadGif gif = read_gif(path);
        ASSERT_TRUE(gif.ok);
        EXPECT_EQ(gif.width, 16);
        EXPECT_EQ(gif.height, 16);
        // A loop count of 0 means repeat for ever; playing once is written as a count of 1.
        EXPECT_EQ(gif.loop, c.loop);
        EXPECT_EQ(gif.comments, 0);
        ASSERT_EQ(gif.frames.size(), 3u);
        for (size_t i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            const ReadGif::Frame& f = gif.frames[i];
            EXPECT_EQ(f.left, 0);
            EXPECT_EQ(f.top, 0);
            EXPECT_EQ(f.width, 16);
            EXPECT_EQ(f.height, 16);
            EXPECT_EQ(f.interlace, c.interlace);
            EXPECT_FALSE(f.local_map);
            // Disposal mode 2 clears the frame's area before the next one, so the transparent
            // pixels of a frame don't show the frame before it.
            EXPECT_EQ(f.control.DisposalMode, 2);
            EXPECT_EQ(f.control.DelayTime, 5);
            EXPECT_EQ(f.control.TransparentColor, c.transparent_index);
            EXPECT_EQ(f.raster, Cell(cells[i], 16, 16));
        }
    }
}

TEST_F(AnimeExport, ReadByPillow) {
    const std::string python = qltest::python_with_pillow();
    if (python.empty()) GTEST_SKIP() << "no Pillow";
    AnimeSettings s;
    s.cell_width = 32;
    s.cell_height = 16;
    // A multiple of 10, so it survives the conversion to hundredths and Pillow reports exactly 120
    // ms. An interval of 55 would come back as 50.
    s.interval = 120;
    const std::string path = dir.file("pillow.gif");
    ASSERT_EQ(ExportAnimatedGifTo(doc.d, {3, 0}, s, path.c_str()), 1);
    std::string out;
    // Pillow is a second decoder independent of giflib. One line carries frame count, size, loop,
    // duration, disposal and a pixel of the first frame, which must be cell 3 as the first in the
    // list: (33 + 1024) % 251 = 53.
    ASSERT_EQ(qltest::run_command(python + " -c \"from PIL import Image; im = Image.open('" + path +
                                      "'); print(im.n_frames, im.size, im.info.get('loop'), im.info.get('duration'),"
                                      " im.disposal_method, im.getpixel((1, 0)))\"",
                                  &out),
              0);
    // With two columns cell 3 is (32, 16): its pixel (1, 0) is (33 + 64 * 16) % 251.
    EXPECT_EQ(out, "2 (32, 16) 0 120 2 " + std::to_string((33 + 64 * 16) % 251) + "\n");
}

TEST_F(AnimeExport, CellsThatDoNotFitAreSkipped) {
    AnimeSettings s;
    s.cell_width = 24;
    s.cell_height = 16;
    const std::string path = dir.file("skip.gif");
    // At 24 x 16 there are 2 columns: cells 0 and 3 fit, 5 does not.
    ASSERT_EQ(ExportAnimatedGifTo(doc.d, {0, 5, 3}, s, path.c_str()), 1);
    const ReadGif gif = read_gif(path);
    ASSERT_TRUE(gif.ok);
    // A cell that doesn't fit is dropped without failing the export, and the later ones move up:
    // cell 3, third in the list, becomes the second frame.
    ASSERT_EQ(gif.frames.size(), 2u);
    EXPECT_EQ(gif.frames[1].raster, Cell(3, 24, 16));
    // None left: nothing written.
    const std::string none = dir.file("none.gif");
    EXPECT_EQ(ExportAnimatedGifTo(doc.d, {5, 9}, s, none.c_str()), 0);
    EXPECT_FALSE(qltest::file_exists(none));
}

class AnimeDialog : public shelltest::FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        MakeFrame();
        d = DocumentCreate();
        ASSERT_TRUE(d && DocumentInitBlank(d, 64, 32));
        d->zoom_region = {0, 0, 16, 16};
        ASSERT_NE(CreateImageWindow(d), nullptr);
        // The settings are global and would otherwise carry the values of an earlier test into the
        // dialog, so they are reset before it is created.
        anime_settings = AnimeSettings{};
        dialog = CreateDialogParamA(program_instance, "ANIME_DIALOG", frame_window, AnimeDlgProc, 0);
        ASSERT_NE(dialog, nullptr);
        ASSERT_EQ(AnimeDialogWindow(), dialog);
    }
    void TearDown() override {
        // A test may have closed the dialog already, so the handle is checked first. The dialog
        // goes before the frame that owns it, and the file dialog handler is removed so that it
        // can't answer in a later test.
        if (dialog && IsWindow(dialog)) DestroyWindow(dialog);
        QlSetCommonDialogHandler(nullptr, nullptr);
        FrameTest::TearDown();
    }
    std::string Entry(int i) {
        char text[64] = {};
        SendDlgItemMessageA(dialog, 103, LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(text));
        return text;
    }
    int Entries() { return int(SendDlgItemMessageA(dialog, 103, LB_GETCOUNT, 0, 0)); }
    // Clicks the middle of cell n of a 4 x 2 grid, whatever size the sheet is drawn at: cell 5 is
    // column 1, row 1, so 3/8 of the width and 3/4 of the height. The grid is fixed, so this holds
    // only while the cell size is 16 x 16.
    void ClickCell(int n) {
        RECT rc{};
        GetClientRect(GetDlgItem(dialog, 200), &rc);
        const AnimeSheetPlace p = AnimeFitSheet(64, 32, rc.right, rc.bottom);
        const int column = n % 4, row = n / 4;
        AnimeClickSheet(dialog, p.x0 + (2 * column + 1) * p.width / 8, p.y0 + (2 * row + 1) * p.height / 4);
    }
    std::string ButtonText() {
        char text[32] = {};
        GetDlgItemTextA(dialog, 104, text, sizeof text);
        return text;
    }
    ImageDocument* d = nullptr;
    HWND dialog = nullptr;
};

TEST_F(AnimeDialog, ListClampsAndTestWindow) {
    EXPECT_EQ(GetDlgItemInt(dialog, 101, nullptr, FALSE), 16u);
    EXPECT_EQ(anime_settings.cell_width, 16);
    ClickCell(5);
    ASSERT_EQ(Entries(), 1);
    // The text counts from 1 while the item data keeps the cell number counted from 0, as the
    // export expects it.
    EXPECT_EQ(Entry(0), "Pattern:6");
    EXPECT_EQ(SendDlgItemMessageA(dialog, 103, LB_GETITEMDATA, 0, 0), 5);
    // One entry: Start does nothing.
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(104, BN_CLICKED), 0);
    EXPECT_EQ(AnimeTestWindow(), nullptr);

    // Out of range, the fields settle when they are left.
    SetDlgItemInt(dialog, 101, 500, FALSE);
    // SetDlgItemInt doesn't move the focus, so the notice that the field was left is sent by hand.
    // 500 is then clamped to the sheet's width of 64.
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(101, EN_KILLFOCUS), reinterpret_cast<LPARAM>(GetDlgItem(dialog, 101)));
    EXPECT_EQ(anime_settings.cell_width, 64);
    EXPECT_EQ(GetDlgItemInt(dialog, 101, nullptr, FALSE), 64u);
    SetDlgItemInt(dialog, 101, 0, FALSE);
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(101, EN_KILLFOCUS), reinterpret_cast<LPARAM>(GetDlgItem(dialog, 101)));
    EXPECT_EQ(anime_settings.cell_width, 1);
    // Back to 16 before the next ClickCell, whose grid assumes that size. A value in range is
    // taken as soon as it's entered, so no notice of leaving follows.
    SetDlgItemInt(dialog, 101, 16, FALSE);
    SetDlgItemInt(dialog, 106, 10, FALSE);
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(106, EN_KILLFOCUS), reinterpret_cast<LPARAM>(GetDlgItem(dialog, 106)));
    EXPECT_EQ(anime_settings.interval, 55);
    EXPECT_EQ(GetDlgItemInt(dialog, 106, nullptr, FALSE), 55u);

    ClickCell(0);
    ClickCell(2);
    ASSERT_EQ(Entries(), 3);
    CheckDlgButton(dialog, 105, BST_UNCHECKED);
    // CheckDlgButton changes the box without telling the dialog, so the click notice that makes it
    // read the box is sent separately.
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(105, BN_CLICKED), 0);
    EXPECT_FALSE(anime_settings.repeat);
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(104, BN_CLICKED), 0);
    HWND test = AnimeTestWindow();
    ASSERT_NE(test, nullptr);
    EXPECT_EQ(ButtonText(), "Stop");
    RECT client{};
    GetClientRect(test, &client);
    // The client area has to match the cell exactly; the window itself may be larger because of
    // its borders.
    EXPECT_EQ(client.right, 16);
    EXPECT_EQ(client.bottom, 16);

    // Exporting while it plays: the playing list stays.
    static std::string path;
    qltest::ScratchDir dir;
    path = dir.file("cells.gif");
    // The handler is a plain function pointer, so the lambda can't capture anything and reaches
    // the path through the static variable. It fills in the file name and returns TRUE as if the
    // user had pressed OK; for other kinds it returns FALSE.
    QlSetCommonDialogHandler(
        [](int kind, void* structure, void*) -> BOOL {
            if (kind != 1) return FALSE;
            auto* ofn = static_cast<OPENFILENAMEA*>(structure);
            std::snprintf(ofn->lpstrFile, ofn->nMaxFile, "%s", path.c_str());
            return TRUE;
        },
        nullptr);
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(108, BN_CLICKED), 0);
    EXPECT_TRUE(qltest::file_exists(path));
    EXPECT_EQ(AnimeTestWindow(), test);

    // Without repeat the window closes after the last cell.
    for (int tick = 0; tick < 3; ++tick) {
        // The list has three cells. The window must still be there before the third tick and gone
        // after it, so it closes neither early nor late. Sending WM_TIMER directly spares the test
        // from waiting for real time to pass.
        ASSERT_TRUE(IsWindow(test)) << tick;
        SendMessageA(test, WM_TIMER, 1, 0);
    }
    EXPECT_FALSE(IsWindow(test));
    EXPECT_EQ(AnimeTestWindow(), nullptr);
    EXPECT_EQ(ButtonText(), "Start");

    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(107, BN_CLICKED), 0);
    EXPECT_EQ(Entries(), 0);
}

// Keys typed into the cell width (range 1 to 64, the field reading "32"):
// each key gives the number typed so far; a field out of range or empty
// waits, and shows and gives its clamped value once it is left.
TEST_F(AnimeDialog, TypingACellSizeGivesTheNumberTyped) {
    HWND field = GetDlgItem(dialog, 101);
    struct Case {
        const char* name;
        bool select_all;   // entered by Tab: the text selected; else the caret at its end
        const char* keys;  // '\b' is Backspace
        int while_typing;  // the cell width taken after the last key
        const char* shown_after;
        int after;  // the cell width once the field is left
    } cases[] = {
        {"16 over the selection", true, "16", 16, "16", 16}, {"two Backspaces, then 16", false, "\b\b16", 16, "16", 16},
        {"500 waits, then 64", true, "500", 50, "64", 64},   {"0 waits, then 1", true, "0", 32, "1", 1},
        {"emptied waits, then 1", false, "\b\b", 3, "1", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from 32 in the up-down control, in the field and in the settings, so
        // the previous case leaves nothing behind. The assertion checks that the setting really
        // followed.
        SendDlgItemMessageA(dialog, 1101, UDM_SETPOS32, 0, 32);
        SetDlgItemInt(dialog, 101, 32, FALSE);
        ASSERT_EQ(anime_settings.cell_width, 32);
        SetFocus(field);
        // Selects both characters of "32", so the first key replaces them, or puts the caret after
        // them, so a Backspace deletes the 2 first.
        SendMessageA(field, EM_SETSEL, c.select_all ? 0 : 2, 2);
        for (const char* k = c.keys; *k; ++k) SendMessageA(field, WM_CHAR, static_cast<WPARAM>(*k), 1);
        // The last usable number counts. 500 passes through 5 and 50 and stays at 50; 0 is
        // refused, so 32 remains; two Backspaces leave 3 and then an empty field, so 3 remains.
        EXPECT_EQ(anime_settings.cell_width, c.while_typing);
        // Moving the focus makes the edit field itself report that it was left, unlike the notices
        // sent by hand in the test above.
        SetFocus(GetDlgItem(dialog, 102));
        char shown[16] = {};
        GetWindowTextA(field, shown, sizeof shown);
        EXPECT_STREQ(shown, c.shown_after);
        EXPECT_EQ(anime_settings.cell_width, c.after);
        // The up-down control must hold the clamped value as well, or its next arrow click would
        // continue from a different number than the field shows.
        EXPECT_EQ(static_cast<int>(SendDlgItemMessageA(dialog, 1101, UDM_GETPOS32, 0, 0)), c.after);
    }
}

TEST_F(AnimeDialog, DeleteKeyRemovesTheSelectedEntry) {
    ClickCell(1);
    ClickCell(3);
    SendDlgItemMessageA(dialog, 103, LB_SETCURSEL, 0, 0);
    // Sent to the list box, which has the focus when a user presses Delete there. Entry 0 was
    // selected, so cell 1 goes and cell 3, shown as 4, moves up to its place.
    SendMessageA(GetDlgItem(dialog, 103), WM_KEYDOWN, VK_DELETE, 0);
    ASSERT_EQ(Entries(), 1);
    EXPECT_EQ(Entry(0), "Pattern:4");
}

}  // namespace
