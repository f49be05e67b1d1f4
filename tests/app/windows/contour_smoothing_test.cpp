// Contour smoothing: the blend weights along a stepped line, size 1, the
// mask, a floating selection pasted first with its area repainted, a huge
// size, and the command through its dialog (undo and modified after OK only).
#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <random>
#include <utility>

#include "../core/doc_fixture.h"
#include "../shell/shell_fixture.h"
#include "core/doc/undo.h"
#include "dialog_script.h"
#include "smoothing_reference.h"
#include "windows/contour_smoothing.h"
#include "windows/image_tool_commands.h"

namespace {

constexpr int kLine = 0, kWhite = 1;

// 16 x 12, white, with a black line on row 5 left of x 10 and on row 6 from
// x 10; index 0 black, 1 white, the rest a grey ramp.
struct StepDoc : doctest::Doc {
    StepDoc() : Doc(16, 12, 2) {
        for (int n = 1; n <= 2; ++n) {
            RGBQUAD* c = SurfaceColours(layer(n)->image);
            c[0] = RGBQUAD{0, 0, 0, 0};
            c[1] = RGBQUAD{255, 255, 255, 0};
            for (int i = 2; i < 256; ++i) c[i] = RGBQUAD{uint8_t(i), uint8_t(i), uint8_t(i), 0};
            LayerSyncPalette(layer(n));
        }
        // A table built at once from these colours (a palette change would
        // keep the old one for three seconds).
        d->colour_task.Shutdown();
        DocumentPaletteChanged(d, 0);
        LayerRecord* l = layer(1);
        doctest::fill(l->image, kWhite);
        doctest::fill(layer(2)->image, 255);
        layer(2)->transparent = 255;
        d->flags |= DOC_TRANSPARENCY;
        for (int x = 0; x < 16; ++x) SurfaceRow(l->image, x < 10 ? 5 : 6)[x] = kLine;
        compose_all();
    }
    int lookup(int grey, int x, int y) { return d->colour_task.table.LookupDithered(grey, grey, grey, x, y); }
};

using Changes = std::map<std::pair<int, int>, int>;  // (x, y) -> grey of the blend

void ExpectOnly(StepDoc& doc, const std::vector<std::string>& before, const Changes& changes) {
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 16; ++x) {
            SCOPED_TRACE(testing::Message() << "at " << x << "," << y);
            const auto it = changes.find({x, y});
            const int want =
                it == changes.end() ? doctest::char_value(before[size_t(y)][size_t(x)]) : doc.lookup(it->second, x, y);
            EXPECT_EQ(SurfaceRow(doc.layer(1)->image, y)[x], want);
        }
}

TEST(Smoothing, BlendsByTheDistanceOfTheLinesNextStep) {
    const Changes size4 = {
        {{9, 6}, 3 * 255 / 5},  {{8, 6}, 5 * 255 / 6},  {{7, 6}, 6 * 255 / 7},  {{6, 6}, 7 * 255 / 8},
        {{10, 5}, 3 * 255 / 5}, {{11, 5}, 5 * 255 / 6}, {{12, 5}, 6 * 255 / 7}, {{13, 5}, 7 * 255 / 8},
    };
    const Changes size1 = {{{9, 6}, 3 * 255 / 5}, {{10, 5}, 3 * 255 / 5}};
    struct Case {
        const char* name;
        int size, all_layers;
        Changes changes;
    };
    const Case cases[] = {{"size 4 from the layer", 4, 0, size4},
                          {"size 4 from the composite", 4, 1, size4},
                          {"size 1: two-sided pixels only", 1, 0, size1},
                          {"a size past the image is bounded by it", INT_MAX, 0, size4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StepDoc doc;
        const auto before = doctest::rows_of(doc.layer(1)->image);
        SmoothSettings s{c.size, kLine, c.all_layers};
        if (c.size == INT_MAX) {
            // Only the line's two runs exist, so a longer search finds no more.
            ASSERT_EQ(SmoothContours(doc.d, s), 1);
            StepDoc ref;
            ASSERT_EQ(SmoothContours(ref.d, SmoothSettings{16, kLine, 0}), 1);
            EXPECT_EQ(doctest::rows_of(doc.layer(1)->image), doctest::rows_of(ref.layer(1)->image));
            continue;
        }
        ASSERT_EQ(SmoothContours(doc.d, s), 1);
        ExpectOnly(doc, before, c.changes);
        EXPECT_EQ(doctest::rows_of(doc.layer(1)->backup), before);  // the undo copy
    }
}

TEST(Smoothing, MaskedPixelsAndLinePixelsStay) {
    StepDoc doc;
    const auto before = doctest::rows_of(doc.layer(1)->image);
    doctest::fill(doc.layer(1)->mask, 255);
    SurfaceRow(doc.layer(1)->mask, 6)[8] = 0;
    SurfaceRow(doc.layer(1)->mask, 5)[10] = 0;
    doc.d->flags |= DOC_MASK_ON;
    ASSERT_EQ(SmoothContours(doc.d, SmoothSettings{4, kLine, 0}), 1);
    ExpectOnly(doc, before,
               {{{9, 6}, 3 * 255 / 5},
                {{7, 6}, 6 * 255 / 7},
                {{6, 6}, 7 * 255 / 8},
                {{11, 5}, 5 * 255 / 6},
                {{12, 5}, 6 * 255 / 7},
                {{13, 5}, 7 * 255 / 8}});
}

TEST(Smoothing, AFloatingSelectionIsPastedFirstAndItsAreaRepainted) {
    StepDoc doc;
    DibSurface* floating = SurfaceNewSized(3, 2);
    ASSERT_NE(floating, nullptr);
    std::memcpy(SurfaceColours(floating), SurfaceColours(doc.layer(1)->image), 1024);
    doctest::set_rows(floating, {"777", "777"});
    DocumentSetFloating(doc.d, floating);
    const SelectionRect sel{7, 6, 9, 7};
    DocumentSetSelection(doc.d, &sel);
    doc.d->flags |= DOC_FLOAT_PASTED;
    doc.d->point_x = doc.d->prev_x = 3;
    doc.d->point_y = doc.d->prev_y = 3;
    ASSERT_EQ(SmoothContours(doc.d, SmoothSettings{4, kLine, 0}), 1);
    EXPECT_EQ(doc.d->floating, nullptr);
    EXPECT_FALSE(doc.d->flags & DOC_SELECTION);
    // The pasted pixels are kept; only pixels in the area blend.
    const auto after = doctest::rows_of(doc.layer(1)->image);
    EXPECT_EQ(after[7].substr(7, 3), "777");
    EXPECT_EQ(SurfaceRow(doc.layer(1)->image, 6)[9], doc.lookup(7 * 3 / 5, 9, 6));
    EXPECT_EQ(after[6][6], '1');   // outside the area
    EXPECT_EQ(after[5][10], '1');  // outside the area
    DirtyRect dirty{};
    DocumentGetDirtyRect(doc.d, &dirty);
    EXPECT_EQ(dirty.left, 7);
    EXPECT_EQ(dirty.top, 6);
    EXPECT_EQ(dirty.right, 10);
    EXPECT_EQ(dirty.bottom, 8);
    EXPECT_EQ(SurfaceRow(doc.d->composite, 7)[9], 7);  // recomposed up to the area's last column and row
}

// A floating selection lying left of or above the image leaves an area with
// no column or no row: it is pasted (clipped away) and no pixel changes.
TEST(Smoothing, AFloatingSelectionOutsideTheImageChangesNoPixel) {
    const SelectionRect outside[] = {{-10, 4, -8, 5}, {4, -9, 6, -8}};
    for (const SelectionRect& sel : outside) {
        SCOPED_TRACE(testing::Message() << sel.left << "," << sel.top);
        StepDoc doc;
        const auto before = doctest::rows_of(doc.layer(1)->image);
        DibSurface* floating = SurfaceNewSized(3, 2);
        ASSERT_NE(floating, nullptr);
        DocumentSetFloating(doc.d, floating);
        DocumentSetSelection(doc.d, &sel);
        doc.d->flags |= DOC_FLOAT_PASTED;
        ASSERT_EQ(SmoothContours(doc.d, SmoothSettings{4, kLine, 0}), 1);
        EXPECT_EQ(doc.d->floating, nullptr);
        EXPECT_EQ(doctest::rows_of(doc.layer(1)->image), before);
    }
}

// Random pictures of a few colours, the line colour among them, against
// the plain scan: the faster scan must change exactly the same pixels to
// exactly the same indexes, at the edges and with the mask too.
TEST(Smoothing, RandomPicturesAgainstThePlainScan) {
    struct Case {
        const char* name;
        int width, height, size, masked;
        bool far = false;  // line pixels only at the top left and the bottom
    };
    const Case cases[] = {
        {"size 4", 67, 23, 4, 0},
        {"size 1", 40, 9, 1, 0},
        {"masked, size 3", 33, 17, 3, 1},
        {"one pixel wide", 1, 30, 5, 0},
        {"one row", 50, 1, 6, 0},
        {"two by two", 2, 2, 2, 0},
        {"a size past the image", 9, 70, 1000, 1},
        {"steps farther than the packed sums hold", 2, 8020, 9000, 0, true},
    };
    std::mt19937 random(109);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        doctest::Doc doc(c.width, c.height);
        ASSERT_NE(doc.d, nullptr);
        LayerRecord* l = doc.layer(1);
        RGBQUAD* colours = SurfaceColours(l->image);
        for (int i = 0; i < 256; ++i) colours[i] = RGBQUAD{uint8_t(random()), uint8_t(random()), uint8_t(random()), 0};
        LayerSyncPalette(l);
        doc.d->colour_task.Shutdown();
        DocumentPaletteChanged(doc.d, 0);
        smoothref::Plane source{c.width, c.height, {}}, mask{c.width, c.height, {}};
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                // About a third of the pixels in the line colour, so that
                // every count of line neighbours and every distance occurs.
                const bool line = c.far ? (x == 0 && y < 20) || y == c.height - 1 : random() % 3 == 0;
                const uint8_t v = line ? kLine : uint8_t(1 + random() % 6);
                SurfaceRow(l->image, y)[x] = v;
                source.pixels.push_back(v);
                const uint8_t m = c.masked && random() % 4 == 0 ? 0 : 255;
                SurfaceRow(l->mask, y)[x] = m;
                if (c.masked) mask.pixels.push_back(m);
            }
        if (c.masked) doc.d->flags |= DOC_MASK_ON;
        ASSERT_EQ(SmoothContours(doc.d, SmoothSettings{c.size, kLine, 0}), 1);
        smoothref::Plane want = source;
        smoothref::Smooth(source, mask, want, colours, kLine, c.size, [&](int r, int g, int b, int x, int y) {
            return doc.d->colour_task.table.LookupDithered(r, g, b, x, y);
        });
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                ASSERT_EQ(SurfaceRow(l->image, y)[x], want.pixels[size_t(y * c.width + x)]) << x << "," << y;
    }
}

class SmoothingCommand : public shelltest::FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        MakeFrame();
        shelltest::MakeRecordingToolWindows();
        image = OpenImage("a.bmp", 0);
        d = GetImageDocument(image);
        ASSERT_NE(d, nullptr);
        LayerRecord* l = DocumentGetCurrentLayer(d);
        doctest::set_rows(l->image, {"0000", "1111", "1111", "1111"});
        LayerSnapshot(l);
        doctest::set_rows(l->backup, {"9999", "9999", "9999", "9999"});
        d->flags &= ~DOC_MODIFIED;
        smooth_settings = SmoothSettings{};
        smooth_settings.line = 5;
        d->primary = 0;
        shelltest::events().clear();
    }
    HWND image = nullptr;
    ImageDocument* d = nullptr;
};

TEST_F(SmoothingCommand, CancelKeepsTheUndoCopyAndTheImageUnmodified) {
    dlgtest::DialogScript script("Adoucir les contours", {[](HWND dlg) { return dlgtest::Press(dlg, IDCANCEL); }});
    EXPECT_EQ(RunImageToolCommand(image, d, 40012), 1);
    EXPECT_TRUE(script.finished());
    EXPECT_FALSE(d->flags & DOC_MODIFIED);
    EXPECT_EQ(doctest::rows_of(DocumentGetCurrentLayer(d)->backup)[0], "9999");
    EXPECT_EQ(doctest::rows_of(DocumentGetCurrentLayer(d)->image)[1], "1111");
}

TEST_F(SmoothingCommand, OkTakesTheDialogsSettingsThenMarksAndSmooths) {
    dlgtest::DialogScript script("Adoucir les contours", {[](HWND dlg) {
                                     SetDlgItemTextA(dlg, 1070, "0");
                                     dlgtest::Click(dlg, 1071);  // the primary, 0, becomes the line colour
                                     dlgtest::Click(dlg, 1072);
                                     return dlgtest::Press(dlg, IDOK);
                                 }});
    EXPECT_EQ(RunImageToolCommand(image, d, 40012), 1);
    EXPECT_EQ(smooth_settings.size, 1);
    EXPECT_EQ(smooth_settings.line, 0);
    EXPECT_EQ(smooth_settings.all_layers, 0);
    EXPECT_TRUE(d->flags & DOC_MODIFIED);
    LayerRecord* l = DocumentGetCurrentLayer(d);
    EXPECT_EQ(doctest::rows_of(l->backup), (std::vector<std::string>{"0000", "1111", "1111", "1111"}));
    DocumentUndo(d);
    EXPECT_EQ(doctest::rows_of(l->image), (std::vector<std::string>{"0000", "1111", "1111", "1111"}));
    std::vector<UINT> to_layers;
    for (const auto& r : shelltest::events())
        if (r.window == layer_window && r.message != UM_DOCUMENT_CHANGED) to_layers.push_back(r.message);
    EXPECT_EQ(to_layers, std::vector<UINT>{UM_LAYERS_CHANGED});
}

}  // namespace
