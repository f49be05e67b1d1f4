// Contour smoothing: the blend weights along a stepped line, size 1, the
// mask, a floating selection pasted first with its area repainted, a huge
// size, the distance tables against the literal search on random pictures
// and hatchings, and the command through its dialog (undo and modified
// after OK only).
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

// Pictures for the comparisons with the literal search: the line colour 0
// among colours 1 to 6.
enum class Art {
    kDense,        // about a third of the pixels of the line
    kSparse,       // one pixel in forty of the line: far steps
    kRowHatch,     // a line every third row, each stepping one row down at a random column
    kColumnHatch,  // the same across
    kFar,          // line pixels only at the top left and on the bottom row
};

smoothref::Plane Draw(Art art, int width, int height, std::mt19937& random) {
    smoothref::Plane p{width, height, {}};
    p.pixels.resize(size_t(width) * size_t(height));
    for (uint8_t& v : p.pixels) v = uint8_t(1 + random() % 6);
    auto set = [&](int x, int y) {
        if (x >= 0 && y >= 0 && x < width && y < height) p.pixels[size_t(y) * size_t(width) + size_t(x)] = kLine;
    };
    const bool rows = art == Art::kRowHatch;
    const int across = rows ? height : width, along = rows ? width : height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if ((art == Art::kDense && random() % 3 == 0) || (art == Art::kSparse && random() % 40 == 0) ||
                (art == Art::kFar && ((x == 0 && y < 20) || y == height - 1)))
                set(x, y);
    if (art == Art::kRowHatch || art == Art::kColumnHatch)
        for (int at = int(random() % 3); at < across; at += 3) {
            const int step = int(random() % unsigned(along + 1));
            for (int i = 0; i < along; ++i) rows ? set(i, at + (i >= step)) : set(at + (i >= step), i);
        }
    return p;
}

// The command against the literal search on pictures whose line pixels lie
// near and far, over the whole layer, a floating selection's rectangle
// (inside, at the image's edges, partly outside) and with the mask: exactly
// the same pixels must change to exactly the same indexes. The tables work
// on strips of 64 rows; pictures taller than that put steps across strips.
TEST(Smoothing, DistanceTablesAgainstTheLiteralSearch) {
    constexpr int kHuge = INT_MAX;
    constexpr int kMasked = 1, kComposite = 2;  // the mask on; the composite as the source
    struct Case {
        const char* name;
        Art art;
        int width, height, size;
        int flags = 0;
        SelectionRect floating{0, 0, -1, -1};  // the floating selection's rectangle; none when empty
    };
    const Case cases[] = {
        {"dense, size 4", Art::kDense, 67, 23, 4},
        {"dense, size 1", Art::kDense, 40, 9, 1},
        {"dense, masked, size 3", Art::kDense, 33, 17, 3, kMasked},
        {"dense, from the composite, size 5", Art::kDense, 31, 70, 5, kComposite},
        {"one pixel wide", Art::kDense, 1, 30, 5},
        {"one row", Art::kDense, 50, 1, 6},
        {"two by two", Art::kDense, 2, 2, 2},
        {"dense, masked, a size past the image", Art::kDense, 9, 70, 1000, kMasked},
        {"sparse, size 2", Art::kSparse, 90, 150, 2},
        {"sparse, size 63", Art::kSparse, 90, 150, 63},
        {"sparse, size 64", Art::kSparse, 90, 150, 64},
        {"sparse, size 65", Art::kSparse, 90, 150, 65},
        {"sparse, a size past the image", Art::kSparse, 90, 150, kHuge, kMasked},
        {"sparse and tall, size as high as the image", Art::kSparse, 9, 300, 300},
        {"row hatching, size 4", Art::kRowHatch, 120, 130, 4},
        {"row hatching, a size past the image", Art::kRowHatch, 120, 130, kHuge},
        {"column hatching, size 4", Art::kColumnHatch, 130, 120, 4},
        {"column hatching, size 100", Art::kColumnHatch, 130, 140, 100},
        {"column hatching, a size past the image", Art::kColumnHatch, 130, 140, kHuge, kMasked},
        {"steps farther than the packed sums hold", Art::kFar, 2, 8020, 9000},
        {"sparse, floating inside", Art::kSparse, 80, 140, 70, 0, {20, 30, 50, 100}},
        {"sparse, floating on the left and top edges", Art::kSparse, 80, 140, 70, 0, {0, 0, 10, 90}},
        {"sparse, floating on the right and bottom", Art::kSparse, 80, 140, 70, kMasked, {60, 70, 79, 139}},
        {"column hatching, floating out left and above", Art::kColumnHatch, 80, 140, kHuge, 0, {-15, -30, 20, 75}},
        {"row hatching, floating out right and below", Art::kRowHatch, 80, 140, kHuge, 0, {50, 66, 95, 170}},
        {"dense, floating over more than the image", Art::kDense, 30, 70, 9, 0, {-5, -5, 40, 80}},
        {"sparse, a one-pixel floating selection", Art::kSparse, 60, 100, 50, 0, {30, 64, 30, 64}},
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
        const smoothref::Plane picture = Draw(c.art, c.width, c.height, random);
        smoothref::Plane mask{c.width, c.height, {}};
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                SurfaceRow(l->image, y)[x] = uint8_t(picture.at(x, y));
                const uint8_t m = (c.flags & kMasked) && random() % 4 == 0 ? 0 : 255;
                SurfaceRow(l->mask, y)[x] = m;
                if ((c.flags & kMasked)) mask.pixels.push_back(m);
            }
        if ((c.flags & kMasked)) doc.d->flags |= DOC_MASK_ON;
        doc.compose_all();
        smoothref::Area area{0, 0, c.width - 1, c.height - 1};
        if (c.floating.left <= c.floating.right) {
            // Line pixels and others, pasted before the smoothing.
            const int fw = c.floating.right - c.floating.left + 1, fh = c.floating.bottom - c.floating.top + 1;
            DibSurface* floating = SurfaceNewSized(fw, fh);
            ASSERT_NE(floating, nullptr);
            std::memcpy(SurfaceColours(floating), colours, 1024);
            const smoothref::Plane pasted = Draw(Art::kDense, fw, fh, random);
            for (int y = 0; y < fh; ++y)
                for (int x = 0; x < fw; ++x) SurfaceRow(floating, y)[x] = uint8_t(pasted.at(x, y));
            DocumentSetFloating(doc.d, floating);
            DocumentSetSelection(doc.d, &c.floating);
            doc.d->flags |= DOC_FLOAT_PASTED;
            area = {std::max(c.floating.left, 0), std::max(c.floating.top, 0), std::min(c.floating.right, c.width - 1),
                    std::min(c.floating.bottom, c.height - 1)};
        }
        // The source: the composite, or the layer once the floating
        // selection is pasted, which is its undo copy afterwards.
        smoothref::Plane source{c.width, c.height, {}};
        if ((c.flags & kComposite))
            for (int y = 0; y < c.height; ++y)
                source.pixels.insert(source.pixels.end(), SurfaceRow(doc.d->composite, y),
                                     SurfaceRow(doc.d->composite, y) + c.width);
        ASSERT_EQ(SmoothContours(doc.d, SmoothSettings{c.size, kLine, (c.flags & kComposite) ? 1 : 0}), 1);
        if (!(c.flags & kComposite))
            for (int y = 0; y < c.height; ++y)
                source.pixels.insert(source.pixels.end(), SurfaceRow(l->backup, y), SurfaceRow(l->backup, y) + c.width);
        smoothref::Plane want = source;
        // Points past the image's longer side are outside it and never of the line.
        const int size = std::min(c.size, std::max(c.width, c.height) + 1);
        smoothref::Smooth(source, mask, want, colours, kLine, size, area, [&](int r, int g, int b, int x, int y) {
            return doc.d->colour_task.table.LookupDithered(r, g, b, x, y);
        });
        int wrong = 0;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                if (SurfaceRow(l->image, y)[x] != want.pixels[size_t(y) * size_t(c.width) + size_t(x)] && ++wrong <= 5)
                    ADD_FAILURE() << "at " << x << "," << y << ": " << int(SurfaceRow(l->image, y)[x]) << " for "
                                  << int(want.pixels[size_t(y) * size_t(c.width) + size_t(x)]);
        EXPECT_EQ(wrong, 0);
    }
}

// The search reads the source outside the area, as far as the size and no
// farther: around a floating selection holding the layer's own pixels, a
// line's next step lies exactly `size` beyond each side of the area from a
// pixel on that side, and one pixel farther from its neighbour.
TEST(Smoothing, TheSearchReachesTheSizeBeyondTheArea) {
    constexpr int kSize = 5;
    const SelectionRect sel{10, 10, 29, 29};
    std::vector<std::string> rows(40, std::string(40, '1'));
    for (int i = 20; i <= 29; ++i) rows[size_t(i)][14] = '0';  // next step (15, 34): 5 below (15, 29)
    rows[34][15] = '0';
    for (int i = 10; i <= 19; ++i) rows[size_t(i)][24] = '0';  // next step (25, 5): 5 above (25, 10)
    rows[5][25] = '0';
    for (int i = 10; i <= 19; ++i) rows[14][size_t(i)] = '0';  // next step (5, 15): 5 left of (10, 15)
    rows[15][5] = '0';
    for (int i = 20; i <= 29; ++i) rows[24][size_t(i)] = '0';  // next step (34, 25): 5 right of (29, 25)
    rows[25][34] = '0';
    doctest::Doc doc(40, 40);
    ASSERT_NE(doc.d, nullptr);
    LayerRecord* l = doc.layer(1);
    RGBQUAD* colours = SurfaceColours(l->image);
    for (int i = 0; i < 256; ++i) colours[i] = RGBQUAD{uint8_t(i), uint8_t(i), uint8_t(i), 0};
    colours[1] = RGBQUAD{255, 255, 255, 0};
    LayerSyncPalette(l);
    doc.d->colour_task.Shutdown();
    DocumentPaletteChanged(doc.d, 0);
    doctest::set_rows(l->image, rows);
    DibSurface* floating = SurfaceNewSized(20, 20);
    ASSERT_NE(floating, nullptr);
    std::memcpy(SurfaceColours(floating), colours, 1024);
    doctest::set_rows(floating, [&] {
        std::vector<std::string> part;
        for (int y = 10; y < 30; ++y) part.push_back(rows[size_t(y)].substr(10, 20));
        return part;
    }());
    DocumentSetFloating(doc.d, floating);
    DocumentSetSelection(doc.d, &sel);
    doc.d->flags |= DOC_FLOAT_PASTED;
    ASSERT_EQ(SmoothContours(doc.d, SmoothSettings{kSize, kLine, 0}), 1);
    smoothref::Plane source{40, 40, {}};
    for (const std::string& r : rows)
        for (char ch : r) source.pixels.push_back(uint8_t(doctest::char_value(ch)));
    smoothref::Plane want = source;
    smoothref::Smooth(
        source, {}, want, colours, kLine, kSize, smoothref::Area{10, 10, 29, 29},
        [&](int r, int g, int b, int x, int y) { return doc.d->colour_task.table.LookupDithered(r, g, b, x, y); });
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x)
            EXPECT_EQ(SurfaceRow(l->image, y)[x], want.pixels[size_t(y * 40 + x)]) << x << "," << y;
    // The four pixels at the size blend with weight 5 (white with a black
    // neighbour: 4 x 255 + ... over 5 + 4); their neighbours inward do not.
    const int blend = (kSize * 255 + 3 * 255) / (kSize + 4);
    const int at_size[4][2] = {{15, 29}, {25, 10}, {10, 15}, {29, 25}};
    const int beyond[4][2] = {{15, 28}, {25, 11}, {11, 15}, {28, 25}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(SurfaceRow(l->image, at_size[i][1])[at_size[i][0]],
                  doc.d->colour_task.table.LookupDithered(blend, blend, blend, at_size[i][0], at_size[i][1]));
        EXPECT_EQ(SurfaceRow(l->image, beyond[i][1])[beyond[i][0]], 1);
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
