// The stretch, resize and colour-count dialogs and commands: the proportion
// arithmetic, size limits, the stretch in place with its floating copy, the
// source clipped to the image, the colour decrease, and the commands' tool
// notices and undo through the real dialogs offscreen.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "../core/doc_fixture.h"
#include "../shell/shell_fixture.h"
#include "dialog_script.h"
#include "windows/image_tool_commands.h"
#include "windows/size_dialogs.h"

namespace {

// GetDlgItemInt returns 0 both for a typed "0" and for text it can't read, so the ok flag decides:
// "0" gives 0, an empty field gives -1. A percentage of 0 can therefore be told from a missing
// one.
int Number(HWND dialog, int id) {
    BOOL ok = FALSE;
    const UINT n = GetDlgItemInt(dialog, id, &ok, FALSE);
    return ok ? int(n) : -1;
}

// The dialogs keep their two check boxes in the globals keep_ratio and stretch_content, which
// outlive a dialog and a test. SetUp puts both at a known value so that the order of the tests
// doesn't matter.
class SizeDialogs : public shelltest::FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        program_instance = GetModuleHandleA(nullptr);
        keep_ratio = 1;
        stretch_content = 0;
    }
    // Creates the dialog modeless, so the call returns at once and the test can type into the
    // fields and read them back. The dialog gets the address of params, so params must outlive it,
    // and the caller destroys the window.
    HWND Open(const char* name, DLGPROC proc, SizeDialogParams* params) {
        HWND dialog = CreateDialogParamA(program_instance, name, nullptr, proc, reinterpret_cast<LPARAM>(params));
        EXPECT_NE(dialog, nullptr);
        return dialog;
    }
};

// Each case types into one of the three linked fields (101 width, 102 height, 103 percentage) of a
// 200 x 100 image and checks all three. Typing height 30 gives 30 %, hence width 60. Width 99999
// would mean height 49999 and 49999 %, and both are held at 32767, while the typed field keeps
// what was typed.
TEST_F(SizeDialogs, ProportionArithmetic) {
    struct Case {
        const char* name;
        int keep;
        int edit;
        const char* typed;
        int width, height, percent;
    };
    const Case cases[] = {
        {"width 50 of 200 x 100", 1, 101, "50", 50, 25, 25},
        {"height 30 of 200 x 100", 1, 102, "30", 60, 30, 30},
        {"percentage 150", 1, 103, "150", 300, 150, 150},
        {"percentage 0 counts as 1", 1, 103, "0", 2, 1, 0},
        {"a width past the largest side holds the height at 32767", 1, 101, "99999", 99999, 32767, 32767},
        {"proportions off: the height stays", 0, 101, "50", 50, 100, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Must be set before Open: the check on field 103 below expects the dialog to start with
        // this value, the percentage being enabled only while proportions are kept.
        keep_ratio = c.keep;
        SizeDialogParams params{200, 100};
        HWND dialog = Open("STRETCH_DIALOG", StretchDlgProc, &params);
        char start[32] = {};
        GetDlgItemTextA(dialog, 300, start, sizeof start);
        EXPECT_STREQ(start, "L:200 x H:100");
        EXPECT_EQ(IsWindowEnabled(GetDlgItem(dialog, 103)) != 0, c.keep == 1);
        // Setting the text has to be enough to make the dialog recalculate, as the other fields
        // are read right after it with no further message.
        SetDlgItemTextA(dialog, c.edit, c.typed);
        EXPECT_EQ(Number(dialog, 101), c.width);
        EXPECT_EQ(Number(dialog, 102), c.height);
        EXPECT_EQ(Number(dialog, 103), c.percent);
        DestroyWindow(dialog);
    }
}

// A refused OK has to leave params as it was. The cases sit on both limits: 32767 x 1 is taken,
// while 32768, 0 and an empty height are refused, even when the other side is valid.
TEST_F(SizeDialogs, OkTakesOnlySizesFrom1To32767) {
    struct Case {
        const char* width;
        const char* height;
        bool closes;
    };
    const Case cases[] = {
        {"64", "48", true}, {"0", "48", false}, {"64", "", false}, {"32767", "1", true}, {"32768", "5", false}};
    // With proportions kept, typing the height would rewrite the width just typed: 48 into a 10 x
    // 10 image would turn the 64 into 48.
    keep_ratio = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.width) + " x " + c.height);
        SizeDialogParams params{10, 10};
        HWND dialog = Open("RESIZE_DIALOG", ResizeDlgProc, &params);
        SetDlgItemTextA(dialog, 101, c.width);
        SetDlgItemTextA(dialog, 102, c.height);
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
        // The width starts at 10 and no case types 10, so a changed width means that OK accepted
        // the sizes.
        EXPECT_EQ(params.width != 10, c.closes);
        if (c.closes) {
            EXPECT_EQ(params.width, std::stoi(c.width));
        }
        DestroyWindow(dialog);
    }
}

// Neither dialog gets an OK here, so the boxes must reach the globals without one, and the second
// dialog must start from them.
TEST_F(SizeDialogs, TheZoomBoxAndTheRatioBoxAreRemembered) {
    SizeDialogParams params{10, 10};
    HWND dialog = Open("RESIZE_DIALOG", ResizeDlgProc, &params);
    // An odd number of clicks from the unchecked state set in SetUp: on, off, on. It shows that
    // the box toggles both ways and still ends checked.
    for (int i = 0; i < 3; ++i) dlgtest::Click(dialog, 105);
    dlgtest::Click(dialog, 104);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, 103)));
    DestroyWindow(dialog);
    EXPECT_EQ(stretch_content, 1);
    EXPECT_EQ(keep_ratio, 0);
    dialog = Open("RESIZE_DIALOG", ResizeDlgProc, &params);
    EXPECT_EQ(IsDlgButtonChecked(dialog, 105), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(dialog, 104), BST_UNCHECKED);
    DestroyWindow(dialog);
}

// A 40 x 30 image whose pixel (x, y) is (x + 3 y) mod 200.
struct PatternDoc : doctest::Doc {
    explicit PatternDoc(int layers = 1) : Doc(40, 30, layers) {
        // Layers are numbered from 1 and get the same pixels. The largest value is 39 + 3 * 29 =
        // 126, so the modulo never wraps inside the image; a step right adds 1 and a step down
        // adds 3.
        for (int n = 1; n <= layers; ++n)
            for (int y = 0; y < 30; ++y)
                for (int x = 0; x < 40; ++x) SurfaceRow(layer(n)->image, y)[x] = uint8_t((x + 3 * y) % 200);
        compose_all();
    }
    // Computes the pattern afresh instead of reading the image, so it still gives the old pixel
    // after a stretch has overwritten it.
    static int at(int x, int y) { return (x + 3 * y) % 200; }
};

TEST(Stretch, TenByTenAtFiveFiveToTwentyByTwenty) {
    PatternDoc doc;
    // Both ends of a SelectionRect belong to it: 5 to 14 is 10 pixels wide. The stretched
    // selection of 20 pixels therefore ends at 24, not 25.
    const SelectionRect source{5, 5, 14, 14};
    DocumentSetSelection(doc.d, &source);
    SelectionRect r{};
    ASSERT_TRUE(StretchSource(doc.d, &r));
    ASSERT_EQ(StretchImageTo(doc.d, r, 20, 20), 1);
    DibSurface* image = doc.layer(1)->image;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            const bool inside = x >= 5 && x < 25 && y >= 5 && y < 25;
            // Doubling repeats each source pixel twice in both directions. Column 8 is the fourth
            // of the target, so it takes source column 5 + 3 / 2 = 6; the last one, 24, takes 5 +
            // 19 / 2 = 14.
            const int want = inside ? PatternDoc::at(5 + (x - 5) / 2, 5 + (y - 5) / 2) : PatternDoc::at(x, y);
            ASSERT_EQ(SurfaceRow(image, y)[x], want) << x << "," << y;
        }
    ASSERT_NE(doc.d->floating, nullptr);
    EXPECT_EQ(SurfaceWidth(doc.d->floating), 20);
    EXPECT_EQ(SurfaceHeight(doc.d->floating), 20);
    EXPECT_EQ(SurfaceRow(doc.d->floating, 19)[19], PatternDoc::at(14, 14));
    EXPECT_EQ(doc.d->selection.left, 5);
    EXPECT_EQ(doc.d->selection.top, 5);
    EXPECT_EQ(doc.d->selection.right, 24);
    EXPECT_EQ(doc.d->selection.bottom, 24);
    // The stretch must leave its result selected and floating as well as marking the document
    // changed. Masking with the same three bits ignores other flags but fails if one of the three
    // is missing.
    EXPECT_EQ(doc.d->flags & (DOC_SELECTION | DOC_FLOAT_PASTED | DOC_MODIFIED),
              DOC_SELECTION | DOC_FLOAT_PASTED | DOC_MODIFIED);
    // This pixel was overwritten in the image with the value of (14, 14), 56, so finding 96 here
    // shows that the backup was taken before the write.
    EXPECT_EQ(SurfaceRow(doc.layer(1)->backup, 24)[24], PatternDoc::at(24, 24));  // the undo copy
}

TEST(Stretch, TheSourceIsClippedToTheImageAndAnEmptyOneRefused) {
    struct Case {
        const char* name;
        SelectionRect selection;
        bool selected;
        bool ok;
        SelectionRect source;
    };
    const Case cases[] = {
        {"no selection: the whole image", {0, 0, 0, 0}, false, true, {0, 0, 39, 29}},
        {"over the right and bottom edges", {30, 20, 60, 50}, true, true, {30, 20, 39, 29}},
        {"over the left and top edges", {-10, -5, 3, 2}, true, true, {0, 0, 3, 2}},
        {"wholly outside", {45, 0, 50, 10}, true, false, {}},
        {"zero wide", {12, 3, 11, 9}, true, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PatternDoc doc;
        if (c.selected) {
            // Written straight into the document, not through DocumentSetSelection, so the
            // rectangle reaches StretchSource exactly as listed, even when it lies outside the
            // image. In the "zero wide" case right is left - 1, an inclusive width of 11 - 12 + 1
            // = 0.
            doc.d->selection = c.selection;
            doc.d->flags |= DOC_SELECTION;
        }
        SelectionRect r{};
        ASSERT_EQ(StretchSource(doc.d, &r), c.ok);
        // After a refusal the rectangle has no meaning, so it is not compared.
        if (!c.ok) continue;
        EXPECT_EQ(r.left, c.source.left);
        EXPECT_EQ(r.top, c.source.top);
        EXPECT_EQ(r.right, c.source.right);
        EXPECT_EQ(r.bottom, c.source.bottom);
    }
}

TEST(Stretch, SizesOutsideTheLimitsLeaveTheDocumentAsItWas) {
    // Each pair has one bad side and one good one, so both limits are tested on width and height
    // separately: 0 and 32768 for the width, -1 and 40000 for the height.
    for (const auto& size : {std::array<int, 2>{0, 10}, {10, -1}, {32768, 10}, {10, 40000}}) {
        SCOPED_TRACE(testing::Message() << size[0] << " x " << size[1]);
        PatternDoc doc;
        const auto before = doctest::rows_of(doc.layer(1)->image);
        EXPECT_EQ(StretchImageTo(doc.d, SelectionRect{0, 0, 9, 9}, size[0], size[1]), 0);
        EXPECT_EQ(doctest::rows_of(doc.layer(1)->image), before);
        EXPECT_EQ(doc.d->floating, nullptr);
        // The flags start at 0, so this also shows that a refused size sets neither DOC_MODIFIED
        // nor DOC_SELECTION.
        EXPECT_EQ(doc.d->flags, 0u);
    }
}

// Doubling 0 1 2 gives 001122. With transparency the scaled 1s in columns 2 and 3 are skipped and
// the old 2 and 3 stay: 002322. With the mask on, column 1 keeps its old 1: 011122. The two modes
// that write the mask scale it the same way, so its 0 in column 1 moves to columns 2 and 3.
TEST(Stretch, ModesDecideWhatIsWritten) {
    struct Case {
        const char* name;
        uint32_t flags;
        std::string image_row, mask_row;  // row 0, columns 0..5, after doubling columns 0..2
    };
    // Source row 0: 0 1 2 ...; the transparent index is 1; the mask protects column 1.
    const Case cases[] = {
        {"plain copy", 0, "001122", ".0...."},
        {"transparency keeps pixels under the key", DOC_TRANSPARENCY, "002322", ".0...."},
        {"mask on gates the write", DOC_MASK_ON, "011122", ".0...."},
        {"mask view writes only the mask", DOC_MASK_VIEW, "012345", "..00.."},
        {"mask merge writes both", DOC_MASK_MERGE, "001122", "..00.."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PatternDoc doc;
        LayerRecord* l = doc.layer(1);
        l->transparent = 1;
        // 255 lets the write through and 0 protects. In the expected rows a 255 reads as a dot.
        doctest::fill(l->mask, 255);
        SurfaceRow(l->mask, 0)[1] = 0;
        doc.d->flags = c.flags;
        ASSERT_EQ(StretchImageTo(doc.d, SelectionRect{0, 0, 2, 0}, 6, 1), 1);
        EXPECT_EQ(doctest::rows_of(l->image)[0].substr(0, 6), c.image_row);
        EXPECT_EQ(doctest::rows_of(l->mask)[0].substr(0, 6), c.mask_row);
    }
}

// Every pixel, rows from the top, one byte each.
std::vector<std::string> Pixels(const DibSurface* s) {
    std::vector<std::string> rows;
    // Building each string with an explicit length keeps pixels of value 0, which would otherwise
    // end it, and leaves out any bytes past the width.
    for (int32_t y = 0; y < SurfaceHeight(s); ++y)
        rows.emplace_back(reinterpret_cast<const char*>(SurfaceRow(s, y)), size_t(SurfaceWidth(s)));
    return rows;
}

// Stretches from the top-left corner that cover the whole image rewrite
// every pixel, and take the undo copy by exchanging image and backup; the
// others copy. Either way: the engine's scaled pixels written as the mode
// says, the old image in the backup and after an undo, the colour table
// kept, the composite rebuilt and the floating copy the scaled source.
TEST(Stretch, FromTheCornerOverTheWholeImage) {
    struct Case {
        const char* name;
        uint32_t flags;
        int layers;
        SelectionRect source;
        int32_t width, height;
    };
    const Case cases[] = {
        {"enlarged", 0, 1, {0, 0, 39, 29}, 60, 45},
        {"same size", 0, 1, {0, 0, 39, 29}, 40, 30},
        {"wider only", 0, 1, {0, 0, 39, 29}, 81, 30},
        {"taller only", 0, 1, {0, 0, 39, 29}, 40, 31},
        {"reduced: the rest stays", 0, 1, {0, 0, 39, 29}, 21, 15},
        {"a corner selection enlarged past the image", 0, 1, {0, 0, 19, 14}, 40, 30},
        {"a selection off the corner", 0, 1, {1, 0, 20, 14}, 40, 30},
        {"every layer", DOC_ALL_LAYERS, 2, {0, 0, 39, 29}, 50, 40},
        {"mask merge", DOC_MASK_MERGE, 1, {0, 0, 39, 29}, 50, 40},
        {"transparency keeps the old pixels under the key", DOC_TRANSPARENCY, 1, {0, 0, 39, 29}, 50, 40},
        {"mask on keeps the protected pixels", DOC_MASK_ON, 1, {0, 0, 39, 29}, 50, 40},
    };
    // The key has to occur in the picture for the transparency case to test anything: 7 is found
    // at (7, 0), (4, 1) and (1, 2), among others.
    constexpr int kKey = 7;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PatternDoc doc(c.layers);
        std::vector<std::vector<std::string>> before;
        for (int n = 1; n <= c.layers; ++n) {
            LayerRecord* l = doc.layer(n);
            doctest::distinct_palette(l->image);
            LayerSyncPalette(l);
            l->transparent = kKey;
            doctest::fill(l->mask, 255);
            // Protects one pixel per row in a shifting column, (7 y) mod 40: column 0 in row 0,
            // column 7 in row 1, column 2 in row 6. A mask read from the wrong row or column would
            // then show up.
            for (int y = 0; y < 30; ++y) SurfaceRow(l->mask, y)[(y * 7) % 40] = 0;
            // Fills the backup with a value unlike the picture, so a stretch that failed to save
            // the old image could not pass the check on the backup.
            doctest::fill(l->backup, 3);
            before.push_back(Pixels(l->image));
        }
        doc.compose_all();
        doc.d->flags = c.flags;
        // The engine's scaled source, and what each layer must hold after.
        DibSurface* scaled = SurfaceNewSized(c.width, c.height);
        ASSERT_NE(scaled, nullptr);
        // Used only until the stretch. Image and backup may be exchanged by it, so the loops after
        // the call fetch the surfaces from the layer again.
        const DibSurface* image = doc.layer(1)->image;
        _LumoStretchDIBBits(scaled->header, scaled->bits, 0, 0, c.width, c.height, image->header, image->bits,
                            c.source.left, c.source.top, c.source.right - c.source.left + 1,
                            c.source.bottom - c.source.top + 1);
        // Starts from the old pixels, so whatever the stretch doesn't reach must stay: with 21 x
        // 15, columns from 21 and rows from 15 on. The first layer's rows serve for the second
        // too, since PatternDoc gives both the same picture.
        std::vector<std::string> expected = before[0];
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) {
                // Position inside the scaled picture, which is placed at the source's top left
                // corner. For the selection starting at column 1, column 0 gives sx = -1 and is
                // left alone.
                const int sx = x - c.source.left, sy = y - c.source.top;
                if (sx < 0 || sy < 0 || sx >= c.width || sy >= c.height) continue;
                const int v = SurfaceRow(scaled, sy)[sx];
                // The key is compared with the scaled pixel about to be written, whereas the mask
                // is looked up at the place it would be written to.
                if ((c.flags & DOC_TRANSPARENCY) && v == kKey) continue;
                if ((c.flags & DOC_MASK_ON) && SurfaceRow(doc.layer(1)->mask, y)[x] == 0) continue;
                expected[size_t(y)][size_t(x)] = char(v);
            }
        ASSERT_EQ(StretchImageTo(doc.d, c.source, c.width, c.height), 1);
        for (int n = 1; n <= c.layers; ++n) {
            SCOPED_TRACE(n);
            LayerRecord* l = doc.layer(n);
            EXPECT_EQ(Pixels(l->image), expected);
            EXPECT_EQ(Pixels(l->backup), before[size_t(n - 1)]);
            EXPECT_EQ(doctest::rgb(l->image, 5), (std::array<int, 3>{5, 250, 35}));
            // The colours are held twice, in the surface's colour table and in its logical
            // palette. Both must still agree after image and backup have been exchanged.
            EXPECT_EQ(l->image->logpal->palPalEntry[5].peGreen, 250);
        }
        EXPECT_EQ(Pixels(doc.d->composite), expected);
        EXPECT_EQ(Pixels(doc.d->floating), Pixels(scaled));
        SurfaceDelete(scaled, 1);
        // The floating copy and the mode flags are still set at this point, and the undo must
        // bring back the old pixels of each stretched layer regardless.
        DocumentUndo(doc.d);
        for (int n = 1; n <= c.layers; ++n) EXPECT_EQ(Pixels(doc.layer(n)->image), before[size_t(n - 1)]);
    }
}

// The argument 4 is a depth in bits, so 16 colours stay. Pixels with an index below 16 keep it;
// the one with index 100, a red of 190, must move to entry 3, a red of 201 or 202, since the other
// kept entries are dark greys. The red differs between the layers to show that each is reduced
// with its own colours.
TEST(Decrease, SixteenKeepsTheFirstSixteenColoursOfEachLayer) {
    doctest::Doc doc(4, 2, 2);
    for (int n = 1; n <= 2; ++n) {
        RGBQUAD* c = SurfaceColours(doc.layer(n)->image);
        for (int i = 0; i < 256; ++i) c[i] = RGBQUAD{uint8_t(i), uint8_t(i), uint8_t(i), 0};
        // RGBQUAD lists blue, green, red, so the third value is the red one, while doctest::rgb
        // gives red first.
        c[3] = RGBQUAD{0, 0, uint8_t(200 + n), 0};  // a red only in the first sixteen
        c[100] = RGBQUAD{0, 0, 190, 0};             // nearest: entry 3
        LayerSyncPalette(doc.layer(n));
        doctest::set_rows(doc.layer(n)->image, {"0359", "abcf"});
        SurfaceRow(doc.layer(n)->image, 1)[0] = 100;
    }
    ASSERT_EQ(DecreaseColorsTo(doc.d, 4, nullptr, 0), 1);
    EXPECT_TRUE(doc.d->flags & DOC_MODIFIED);
    for (int n = 1; n <= 2; ++n) {
        SCOPED_TRACE(n);
        LayerRecord* l = doc.layer(n);
        EXPECT_EQ(doctest::rows_of(l->image), (std::vector<std::string>{"0359", "3bcf"}));
        EXPECT_EQ(doctest::rgb(l->image, 3), (std::array<int, 3>{200 + n, 0, 0}));
        for (int i = 16; i < 256; ++i) EXPECT_EQ(doctest::rgb(l->image, i), (std::array<int, 3>{0, 0, 0})) << i;
        EXPECT_EQ(SurfaceRow(l->backup, 1)[0], 100);  // the undo copy
        // The backup must hold the old colour table too: index 100 is black in the reduced table,
        // so undoing the pixels alone would show the wrong colour.
        EXPECT_EQ(doctest::rgb(l->backup, 100), (std::array<int, 3>{190, 0, 0}));
    }
}

// The commands through their dialogs, on an image window whose canvas is a
// recording stand-in.
class SizeCommands : public shelltest::FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        MakeFrame();
        shelltest::MakeRecordingToolWindows();
        // The commands reach the tool window through this global, so a recorder in its place lets
        // a test see what is sent to it. TearDown destroys it and clears the global before the
        // frame goes.
        tool_window = CreateWindowExA(0, "Shell test recorder", "", WS_POPUP, 0, 0, 10, 10, frame_window, nullptr,
                                      nullptr, nullptr);
        image = OpenImage("a.bmp", 0);
        d = GetImageDocument(image);
        ASSERT_NE(d, nullptr);
        canvas = CreateWindowExA(0, "Shell test recorder", "", WS_CHILD, 0, 0, 4, 4, image, nullptr, nullptr, nullptr);
        // Checks that the recorder is the image window's first child, the place where an image's
        // canvas is expected. Otherwise the tool messages would go to another window and the tests
        // would see none.
        ASSERT_EQ(GetWindow(image, GW_CHILD), canvas);
        doctest::set_rows(DocumentGetCurrentLayer(d)->image, {"0123", "4567", "89ab", "cdef"});
        // Cleared so that a DOC_MODIFIED seen later can only come from the command under test.
        d->flags &= ~DOC_MODIFIED;
        current_tool = 5;
        keep_ratio = 1;
        stretch_content = 0;
        // Last step, because creating the windows and opening the image may already have been
        // recorded.
        shelltest::events().clear();
    }
    void TearDown() override {
        DestroyWindow(tool_window);
        tool_window = nullptr;
        FrameTest::TearDown();
    }
    struct Sent {
        UINT message;
        WPARAM wparam;
        bool operator==(const Sent& o) const { return message == o.message && wparam == o.wparam; }
    };
    // Gives the messages one window received, in the order sent, so comparing with a list checks
    // their order too. UM_DOCUMENT_CHANGED is dropped and the tests don't have to list it.
    std::vector<Sent> To(HWND w) {
        std::vector<Sent> out;
        for (const auto& r : shelltest::events())
            if (r.window == w && r.message != UM_DOCUMENT_CHANGED) out.push_back({r.message, r.wparam});
        return out;
    }
    HWND image = nullptr, canvas = nullptr;
    ImageDocument* d = nullptr;
};

TEST_F(SizeCommands, ResizeReentersTheToolItLeftWhateverTheAnswer) {
    struct Case {
        const char* name;
        int button;
        int width;
    };
    // The order matters: both cases work on the same document, so the cancelled one must run first
    // to find the width still at 4, and the last check reads the result of the second.
    const Case cases[] = {{"cancelled", IDCANCEL, 4}, {"done", IDOK, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        d->flags |= DOC_SELECTION;
        shelltest::events().clear();
        // The script has to exist before the command runs, since the command returns only once its
        // dialog is closed. 200 % of 4 x 4 gives the width of 8.
        dlgtest::DialogScript script("Redimensionner l'image", {[&](HWND dlg) {
                                         SetDlgItemTextA(dlg, 103, "200");
                                         return dlgtest::Press(dlg, c.button);
                                     }});
        EXPECT_EQ(RunImageToolCommand(image, d, 192), 1);
        EXPECT_EQ(DocumentWidth(d), c.width);
        EXPECT_EQ(To(canvas), (std::vector<Sent>{{UM_TOOL_LEAVE, 0}, {UM_TOOL_ENTER, 5}}));
        EXPECT_EQ(To(layer_window).size(), c.button == IDOK ? 1u : 0u);
    }
    // stretch_content is 0, so the picture keeps its size and the four new columns are filled with
    // 255.
    EXPECT_EQ(doctest::rows_of(DocumentGetCurrentLayer(d)->image)[0], "0123....");
}

// After a cancel the canvas is told to leave the tool and to enter 5 again. After OK it gets only
// the leave: the current tool becomes 2 and the entry message goes to the tool window instead.
TEST_F(SizeCommands, StretchCancelledPutsTheOldToolBackAndDoneLeavesTheSelectionTool) {
    dlgtest::DialogScript cancel("Agrandir l'image", {[](HWND dlg) { return dlgtest::Press(dlg, IDCANCEL); }});
    EXPECT_EQ(RunImageToolCommand(image, d, 158), 1);
    EXPECT_EQ(current_tool, 5);
    EXPECT_EQ(To(canvas), (std::vector<Sent>{{UM_TOOL_LEAVE, 0}, {UM_TOOL_ENTER, 5}}));
    EXPECT_FALSE(d->flags & DOC_MODIFIED);
    EXPECT_EQ(d->floating, nullptr);

    shelltest::events().clear();
    dlgtest::DialogScript done("Agrandir l'image", {[](HWND dlg) {
                                   SetDlgItemTextA(dlg, 101, "2");
                                   return dlgtest::Press(dlg, IDOK);
                               }});
    EXPECT_EQ(RunImageToolCommand(image, d, 158), 1);
    EXPECT_EQ(current_tool, 2);
    EXPECT_EQ(To(canvas), (std::vector<Sent>{{UM_TOOL_LEAVE, 0}}));
    EXPECT_EQ(To(tool_window), (std::vector<Sent>{{UM_TOOL_ENTER, 2}}));
    EXPECT_EQ(To(zoom_window), (std::vector<Sent>{{UM_PIXELS_CHANGED, 0}}));
    EXPECT_EQ(To(layer_window), (std::vector<Sent>{{UM_LAYERS_CHANGED, 0}}));
    ASSERT_NE(d->floating, nullptr);
    EXPECT_EQ(SurfaceWidth(d->floating), 2);
    // Reducing 0123 to two columns takes columns 0 and 2, giving 0 2. Columns 2 and 3 lie outside
    // the result and keep their 2 and 3.
    EXPECT_EQ(doctest::rows_of(DocumentGetCurrentLayer(d)->image)[0], "0223");
}

TEST_F(SizeCommands, DecreaseCancelledChangesNothingAndDoneTellsThePaletteWindow) {
    const auto before = doctest::rows_of(DocumentGetCurrentLayer(d)->image);
    dlgtest::DialogScript cancel("Diminuer le nombre de couleurs",
                                 {[](HWND dlg) { return dlgtest::Press(dlg, IDCANCEL); }});
    RunImageToolCommand(image, d, 163);
    EXPECT_FALSE(d->flags & DOC_MODIFIED);
    EXPECT_TRUE(To(palette_window).empty());
    dlgtest::DialogScript done("Diminuer le nombre de couleurs", {[](HWND dlg) {
                                   dlgtest::Click(dlg, 116);  // "2"
                                   return dlgtest::Press(dlg, IDOK);
                               }});
    RunImageToolCommand(image, d, 163);
    // The choice is stored as a depth in bits: 2 colours is depth 1, so the remaining pixels may
    // only be 0 or 1.
    EXPECT_EQ(decrease_depth, 1);
    EXPECT_TRUE(d->flags & DOC_MODIFIED);
    EXPECT_EQ(To(palette_window), (std::vector<Sent>{{UM_PALETTE_CHANGED, 0}}));
    for (const std::string& row : doctest::rows_of(DocumentGetCurrentLayer(d)->image))
        EXPECT_EQ(row.find_first_not_of("01"), std::string::npos) << row;
    EXPECT_EQ(doctest::rows_of(DocumentGetCurrentLayer(d)->backup), before);
}

TEST_F(SizeCommands, OtherCommandsAreNotOurs) {
    // A result of 0 means the id was not handled, unlike the 1 returned for 158 and 192 above. 157
    // lies right beside a handled id, which would catch a range test where single ids are meant.
    for (int id : {105, 107, 108, 157, 160, 40018}) EXPECT_EQ(RunImageToolCommand(image, d, id), 0) << id;
}

}  // namespace
