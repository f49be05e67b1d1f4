// Colour separation: the map's thresholds and hue sectors, and the command
// run through its real dialog offscreen: previews shown by the interface
// thread, Cancel after previews, OK with undo, every window blocked meanwhile.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <vector>

#include "../core/doc_fixture.h"
#include "../shell/shell_fixture.h"
#include "core/doc/undo.h"
#include "dialog_script.h"
#include "state/settings.h"
#include "windows/colour_separation.h"
#include "windows/image_tool_commands.h"

namespace {

// One switch per result number, indexed by the number itself: bit 1 stands for red, 2 for green
// and 4 for blue, so 3 is yellow, 5 magenta, 6 cyan, 0 black and 7 white. A nonzero entry lets a
// colour keep its sector.
const uint32_t kAllOn[8] = {1, 1, 1, 1, 1, 1, 1, 1};

// Maps a single colour by placing it at index 5 of an otherwise black palette and reading back
// map[5]. The palette is local because SeparationMap overwrites the one it is given.
int MapOne(int r, int g, int b, int threshold, int colour, const uint32_t* switches = kAllOn) {
    RGBQUAD palette[256] = {};
    // RGBQUAD stores blue first, so the arguments go in as b, g, r. Swapping them would turn the
    // red cases into blue ones.
    palette[5] = RGBQUAD{uint8_t(b), uint8_t(g), uint8_t(r), 0};
    uint8_t map[256];
    EXPECT_EQ(SeparationMap(palette, map, threshold, colour, switches), 1);
    return map[5];
}

// With colour 0 only the mean of the three channels counts, and a mean equal to the threshold is
// white. With colour 1 saturated colours go to one of six hue sectors, while greys and weakly
// saturated colours fall to black or white, and there a value equal to the threshold is black.
TEST(SeparationMap, ThresholdsAndHueSectors) {
    struct Case {
        const char* name;
        int r, g, b, threshold, colour, expected;
    };
    // The hue cases sit on either side of each sector edge, 30, 90, 150, 210, 270 and 330 degrees:
    // (255, 127, 0) has hue 60 * 127 / 255 = 29.88 and stays red, (255, 128, 0) has 30.12 and
    // becomes yellow. For lightness, 510 L is the largest plus the smallest channel. Weakly
    // saturated (150, 100, 100) gives 250, so 255 L is 125, black at 128 and white at 100.
    // Saturated (100, 0, 0) compares 510 L = 100 itself, black at 128 but red at 50.
    const Case cases[] = {
        {"mean 130 over 128 is white", 200, 100, 90, 128, 0, 1},
        {"mean 100 under 128 is black", 100, 100, 100, 128, 0, 0},
        {"mean equal to the threshold is white", 128, 128, 128, 128, 0, 1},
        {"pure red", 255, 0, 0, 128, 1, 1},
        {"dark saturated blue is black", 0, 0, 64, 128, 1, 0},
        {"light pink is white", 255, 200, 200, 128, 1, 7},
        {"grey at 255 L = threshold is black", 128, 128, 128, 128, 1, 0},
        {"grey above the threshold is white", 129, 129, 129, 128, 1, 7},
        {"weak saturation falls to black", 150, 100, 100, 128, 1, 0},
        {"weak saturation over the threshold is white", 150, 100, 100, 100, 1, 7},
        {"hue 29.9 is red", 255, 127, 0, 128, 1, 1},
        {"hue 30.1 is yellow", 255, 128, 0, 128, 1, 3},
        {"hue 60 is yellow", 255, 255, 0, 128, 1, 3},
        {"hue 89.9 is yellow", 128, 255, 0, 128, 1, 3},
        {"hue 90.1 is green", 127, 255, 0, 128, 1, 2},
        {"hue 149.9 is green", 0, 255, 127, 128, 1, 2},
        {"hue 150.1 is cyan", 0, 255, 128, 128, 1, 6},
        {"blue wins a tie with green: cyan", 0, 255, 255, 128, 1, 6},
        {"hue 209.9 is cyan", 0, 128, 255, 128, 1, 6},
        {"hue 210.1 is blue", 0, 127, 255, 128, 1, 4},
        {"hue 269.9 is blue", 127, 0, 255, 128, 1, 4},
        {"hue 270.1 is magenta", 128, 0, 255, 128, 1, 5},
        {"hue 329.9 is magenta", 255, 0, 128, 128, 1, 5},
        {"hue 330.1 is red", 255, 0, 127, 128, 1, 1},
        {"dark red under 510 L is black", 100, 0, 0, 128, 1, 0},
        {"dark red over 510 L keeps its sector", 100, 0, 0, 50, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All switches are on here, so a 7 comes from the colour and the threshold alone.
        EXPECT_EQ(MapOne(c.r, c.g, c.b, c.threshold, c.colour), c.expected);
    }
}

// Each pure colour is mapped twice, with its own switch off and with all on. The second check
// shows that the 7 in the first comes from the switch, not from the colour being too light.
TEST(SeparationMap, ASectorSwitchedOffGivesWhite) {
    // Indexed by result number, so primaries[word] is the colour whose sector is word. Entry 0
    // only keeps the numbering straight, as the loop starts at 1.
    const std::array<int, 3> primaries[7] = {{0, 0, 0},   {255, 0, 0},   {0, 255, 0},  {255, 255, 0},
                                             {0, 0, 255}, {255, 0, 255}, {0, 255, 255}};
    for (int word = 1; word <= 6; ++word) {
        SCOPED_TRACE(word);
        uint32_t switches[8] = {1, 1, 1, 1, 1, 1, 1, 1};
        switches[word] = 0;
        const auto& p = primaries[word];
        EXPECT_EQ(MapOne(p[0], p[1], p[2], 128, 1, switches), 7);
        EXPECT_EQ(MapOne(p[0], p[1], p[2], 128, 1, kAllOn), word);
    }
}

// SeparationMap also rewrites the palette passed in, so that the numbers in the map have colours
// to show. Colour mode fills entries 0 to 7, black and white mode needs only black at 0 and white
// at 1, and the remaining entries turn black.
TEST(SeparationMap, ThePaletteBecomesTheResultPalette) {
    for (int colour : {0, 1}) {
        SCOPED_TRACE(colour);
        RGBQUAD palette[256];
        // The reserved byte starts at 9, so the check for 0 below fails if an entry keeps its old
        // value.
        for (int i = 0; i < 256; ++i) palette[i] = RGBQUAD{uint8_t(i), uint8_t(i), uint8_t(i), 9};
        uint8_t map[256];
        SeparationMap(palette, map, 128, colour, kAllOn);
        const std::array<int, 3> expect[8] = {{0, 0, 0},   {255, 0, 0},   {0, 255, 0},   {255, 255, 0},
                                              {0, 0, 255}, {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
        for (int i = 0; i < 256; ++i) {
            std::array<int, 3> want{0, 0, 0};
            if (colour && i < 8) want = expect[i];
            if (!colour && i == 1) want = {255, 255, 255};
            EXPECT_EQ((std::array<int, 3>{palette[i].rgbRed, palette[i].rgbGreen, palette[i].rgbBlue}), want) << i;
            EXPECT_EQ(palette[i].rgbReserved, 0) << i;
        }
    }
}

// OK on layers of random pixels (odd widths, padding included) against the
// plain rule: every layer's undo copy is the layer as it was, its pixels are
// map[p] of the map made from the saved colours, its table the result.
TEST(SeparationApply, EveryLayerAgainstThePlainPerPixelRule) {
    struct Case {
        const char* name;
        int width, height, layers, colour;
    };
    const Case cases[] = {{"colour, odd width", 133, 17, 3, 1},
                          {"black and white", 64, 5, 2, 0},
                          {"one pixel", 1, 1, 1, 1},
                          {"narrower than a step", 37, 9, 2, 0}};
    // A fixed seed gives the same palettes and pixels on each run, so a failing case can be
    // repeated.
    std::mt19937 random(25);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        doctest::Doc doc(c.width, c.height, c.layers);
        ASSERT_NE(doc.d, nullptr);
        Palette saved;
        for (RGBQUAD& e : saved.entries) e = RGBQUAD{uint8_t(random()), uint8_t(random()), uint8_t(random()), 0};
        // Counts whole rows by stride, not by width, so the comparisons below reach the padding
        // bytes at the row ends as well.
        const int64_t bytes = SurfaceStride(c.width) * c.height;
        std::vector<std::vector<uint8_t>> was;
        for (int n = 1; n <= c.layers; ++n) {
            uint8_t* bits = doc.layer(n)->image->bits;
            for (int64_t i = 0; i < bytes; ++i) bits[i] = uint8_t(random());
            was.emplace_back(bits, bits + bytes);
        }
        RGBQUAD result[256];
        // The expected map is built from a copy, because SeparationMap replaces the palette it
        // reads and the untouched saved colours are still needed by SeparationApply and by the
        // last check.
        std::memcpy(result, saved.entries, sizeof result);
        uint8_t map[256];
        SeparationMap(result, map, 100, c.colour, kAllOn);
        // The test never writes the saved colours into the layers. They reach the undo copy only
        // through this call, which is what the comparison of the backup's table relies on.
        ASSERT_EQ(SeparationApply(doc.d, saved, 100, c.colour, kAllOn), 1);
        for (int n = 1; n <= c.layers; ++n) {
            SCOPED_TRACE(n);
            const LayerRecord* layer = doc.layer(n);
            std::vector<uint8_t> want(was[size_t(n - 1)]);
            for (uint8_t& p : want) p = map[p];
            EXPECT_EQ(std::vector<uint8_t>(layer->image->bits, layer->image->bits + bytes), want);
            EXPECT_EQ(std::vector<uint8_t>(layer->backup->bits, layer->backup->bits + bytes), was[size_t(n - 1)]);
            EXPECT_EQ(std::memcmp(SurfaceColours(layer->image), result, sizeof result), 0);
            EXPECT_EQ(std::memcmp(SurfaceColours(layer->backup), saved.entries, sizeof result), 0);
        }
    }
}

// The command on a three-layer image in an offscreen frame.
class Separation : public shelltest::FrameTest {
protected:
    // Builds three layers with known colours and pixels, then captures them. The order matters:
    // colours are set before the palette sync, pixels before the snapshot, and the backup is
    // altered before Capture, so that "before" holds the exact starting state. Events are cleared
    // last, so notices from the setup are not counted.
    void SetUp() override {
        FrameTest::SetUp();
        MakeFrame();
        shelltest::MakeRecordingToolWindows();
        image = OpenImage("a.bmp", 0);
        d = GetImageDocument(image);
        ASSERT_NE(d, nullptr);
        ASSERT_EQ(DocumentAddLayer(d), 1);
        ASSERT_EQ(DocumentAddLayer(d), 1);
        for (int n = 1; n <= 3; ++n) {
            LayerRecord* layer = Layer(n);
            RGBQUAD* c = SurfaceColours(layer->image);
            // The reserved byte alternates between 0 and 1, so a restore that drops it shows up
            // when the tables are compared as raw bytes.
            for (int i = 0; i < 256; ++i) c[i] = RGBQUAD{uint8_t(i * 5), uint8_t(i * 3), uint8_t(i), uint8_t(i & 1)};
            c[10] = RGBQUAD{0, 0, 255, 0};      // red
            c[11] = RGBQUAD{255, 0, 0, 0};      // blue
            c[12] = RGBQUAD{200, 200, 255, 0};  // light pink
            LayerSyncPalette(layer);
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x) SurfaceRow(layer->image, y)[x] = uint8_t(10 + (x + y + n) % 4);
            // Pixels take the values 10 to 13, shifted by one from layer to layer: the top left
            // pixel is 11 in layer 1 and 12 in layer 2. Entry 13 is a dark colour, red 13, green
            // 39, blue 65, which becomes black in both modes at threshold 128.
            LayerSnapshot(layer);
            SurfaceRow(layer->backup, 0)[0] = 99;  // the undo copy differs from the image
        }
        DocumentSelectLayer(d, 2);
        d->flags &= ~DOC_MODIFIED;
        binThreshold = 128;
        binPreview = 1;
        binColorSep = 1;
        for (uint32_t& w : binColorSepColors) w = 1;
        for (int n = 1; n <= 3; ++n) before.push_back(Capture(n));
        shelltest::events().clear();
    }
    // Deep copies of one layer's colour table, pixels and undo pixels, so later changes to the
    // layer cannot reach them.
    struct State {
        std::vector<uint8_t> table, pixels, backup;
    };
    // Copies the whole table, 256 entries of 4 bytes, and a 4 x 4 block of pixels read row by row,
    // which leaves any row padding out. Pixel (x, y) is therefore at y * 4 + x.
    State Capture(int n) {
        LayerRecord* layer = Layer(n);
        State s;
        const auto* t = reinterpret_cast<const uint8_t*>(SurfaceColours(layer->image));
        s.table.assign(t, t + 1024);
        for (int y = 0; y < 4; ++y) {
            s.pixels.insert(s.pixels.end(), SurfaceRow(layer->image, y), SurfaceRow(layer->image, y) + 4);
            s.backup.insert(s.backup.end(), SurfaceRow(layer->backup, y), SurfaceRow(layer->backup, y) + 4);
        }
        return s;
    }
    LayerRecord* Layer(int n) { return LayerListAt(d->layers, n)->layer; }
    // True once every layer's colour `index` shows `rgb`: a preview has
    // been applied.
    bool AllShow(int index, std::array<int, 3> rgb) {
        for (int n = 1; n <= 3; ++n)
            if (doctest::rgb(Layer(n)->image, index) != rgb) return false;
        return true;
    }
    // The notices of the command; the frame's own activation notices that
    // follow the dialog are left out.
    std::vector<UINT> NoticesTo(HWND w) {
        std::vector<UINT> out;
        for (const auto& r : shelltest::events())
            if (r.window == w && r.message != UM_DOCUMENT_CHANGED) out.push_back(r.message);
        return out;
    }
    HWND image = nullptr;
    ImageDocument* d = nullptr;
    std::vector<State> before;
};

constexpr const char* kCaption = "Séparation des couleurs";

// A preview changes only the colour tables, so Cancel has to bring back the tables while pixels
// and undo copies must never have been touched. The script is set up before the command starts,
// because the command returns only after its dialog has closed.
TEST_F(Separation, CancelAfterPreviewsLeavesTablesPixelsAndUndoAsTheyWere) {
    std::vector<bool> pixels_kept;
    dlgtest::DialogScript script(
        kCaption, {
                      [&](HWND dlg) { return dlgtest::Click(dlg, 1147), dlgtest::Click(dlg, 1147), true; },
                      [&](HWND) {
                          // Pink is (255, 200, 200), which is white in colour mode at threshold
                          // 128. The check looks at the colour of entry 12, not at pixel values,
                          // since those still read 12 during a preview.
                          return AllShow(12, {255, 255, 255});
                      },  // pink shows white
                      [&](HWND dlg) {
                          // Taken while the preview is showing. After Cancel it would be too late
                          // to tell untouched pixels from restored ones.
                          pixels_kept.push_back(Capture(2).pixels == before[1].pixels);
                          HWND bar = GetDlgItem(dlg, 1146);
                          SendMessageA(bar, TBM_SETPOS, TRUE, 250);
                          // Setting a trackbar's position by message does not notify its parent,
                          // so the scroll message a user's drag would cause is sent by hand.
                          SendMessageA(dlg, WM_HSCROLL, TB_THUMBPOSITION, reinterpret_cast<LPARAM>(bar));
                          return true;
                      },
                      [&](HWND) {
                          return AllShow(12, {255, 0, 0});
                      },  // pink over 200: red
                      [&](HWND dlg) { return dlgtest::Click(dlg, 1149), dlgtest::Click(dlg, 1148); },
                      [&](HWND dlg) { return dlgtest::Press(dlg, IDCANCEL); },
                  });
    EXPECT_EQ(RunImageToolCommand(image, d, 40025), 1);
    EXPECT_TRUE(script.finished());
    // A single true also proves that the step ran exactly once.
    EXPECT_EQ(pixels_kept, std::vector<bool>{true});
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        const State now = Capture(n);
        EXPECT_EQ(now.table, before[size_t(n - 1)].table);
        EXPECT_EQ(now.pixels, before[size_t(n - 1)].pixels);
        EXPECT_EQ(now.backup, before[size_t(n - 1)].backup);
    }
    EXPECT_FALSE(d->flags & DOC_MODIFIED);
    // Cancel restores the document but not the settings: the threshold and the switches changed in
    // the dialog keep their new values.
    EXPECT_EQ(binThreshold, 250);
    EXPECT_EQ(binColorSepColors[1], 0u);
    EXPECT_EQ(binColorSep, 0);
}

// The two modes run one after the other on the same image, so the second case depends on the undo
// at the end of the first.
TEST_F(Separation, OkRemapsEveryLayerAndUndoBringsItBack) {
    struct Case {
        const char* name;
        int colour;
        int red_to, blue_to, pink_to, white;
    };
    const Case cases[] = {{"colour", 1, 1, 4, 7, 7}, {"black and white", 0, 0, 0, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        binColorSep = c.colour;
        binPreview = 0;
        d->flags &= ~DOC_MODIFIED;
        // Cleared for each case, because the notice checks below expect exactly one message per
        // tool window.
        shelltest::events().clear();
        dlgtest::DialogScript script(kCaption, {[&](HWND dlg) { return dlgtest::Press(dlg, IDOK); }});
        EXPECT_EQ(RunImageToolCommand(image, d, 40025), 1);
        EXPECT_TRUE(d->flags & DOC_MODIFIED);
        for (int n = 1; n <= 3; ++n) {
            SCOPED_TRACE(n);
            LayerRecord* layer = Layer(n);
            EXPECT_EQ(layer->transparent, c.white);
            EXPECT_EQ(layer->background, c.white);
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x) {
                    const int was = before[size_t(n - 1)].pixels[size_t(y * 4 + x)];
                    // Pixel 13 takes the final 0. In black and white, red and blue have a mean of
                    // 85, under 128, and pink has 218, over it, so only pink becomes 1.
                    const int want = was == 10 ? c.red_to : was == 11 ? c.blue_to : was == 12 ? c.pink_to : 0;
                    EXPECT_EQ(SurfaceRow(layer->image, y)[x], want) << x << "," << y;
                }
            EXPECT_EQ(doctest::rgb(layer->image, c.white), (std::array<int, 3>{255, 255, 255}));
            // Entry 200 lies beyond the result colours in both modes, so black here shows that the
            // old table was replaced as a whole.
            EXPECT_EQ(doctest::rgb(layer->image, 200), (std::array<int, 3>{0, 0, 0}));
        }
        EXPECT_EQ(NoticesTo(palette_window), std::vector<UINT>{UM_PALETTE_CHANGED});
        EXPECT_EQ(NoticesTo(zoom_window), std::vector<UINT>{UM_PIXELS_CHANGED});
        EXPECT_EQ(NoticesTo(layer_window), std::vector<UINT>{UM_LAYERS_CHANGED});
        DocumentUndo(d);
        for (int n = 1; n <= 3; ++n) {
            SCOPED_TRACE(n);
            const State now = Capture(n);
            EXPECT_EQ(now.table, before[size_t(n - 1)].table);
            EXPECT_EQ(now.pixels, before[size_t(n - 1)].pixels);
            // 255 is neither 7 nor 1, so the next case passes only if the command sets both fields
            // again.
            Layer(n)->transparent = Layer(n)->background = 255;
        }
    }
}

// Many settings changes in a row restart the preview each time; OK right
// after them remaps by the last settings, whatever previews were in flight.
TEST_F(Separation, OkRightAfterManyRestartsUsesTheLastSettings) {
    binColorSep = 0;
    // The positions run from 60 to 120 within one step, and OK follows without waiting for a
    // preview to show.
    dlgtest::DialogScript script(kCaption, {[&](HWND dlg) {
                                     HWND bar = GetDlgItem(dlg, 1146);
                                     for (int t = 0; t <= 60; ++t) {
                                         SendMessageA(bar, TBM_SETPOS, TRUE, 60 + t);
                                         SendMessageA(dlg, WM_HSCROLL, TB_THUMBTRACK, reinterpret_cast<LPARAM>(bar));
                                     }
                                     return dlgtest::Press(dlg, IDOK);
                                 }});
    EXPECT_EQ(RunImageToolCommand(image, d, 40025), 1);
    EXPECT_EQ(binThreshold, 120);
    // Red (mean 85) and blue (mean 85) fall under 120, pink (mean 218) over it.
    for (int n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                const int was = before[size_t(n - 1)].pixels[size_t(y * 4 + x)];
                EXPECT_EQ(SurfaceRow(Layer(n)->image, y)[x], was == 12 ? 1 : 0);
            }
        // These two entries tell the final table from a late preview's. A preview leaves the
        // pixels alone and would show entry 12 white and entry 1, originally nearly black, as
        // black; after OK it is the other way round.
        EXPECT_EQ(doctest::rgb(Layer(n)->image, 1), (std::array<int, 3>{255, 255, 255}));
        EXPECT_EQ(doctest::rgb(Layer(n)->image, 12), (std::array<int, 3>{0, 0, 0}));
    }
}

// The states are collected while the dialog is open and compared after it has closed, when the
// same four windows must be enabled again.
TEST_F(Separation, TheDialogBlocksEveryOtherWindowWhileItRuns) {
    std::vector<bool> enabled;
    dlgtest::DialogScript script(kCaption, {[&](HWND dlg) {
                                     for (HWND w : {frame_window, layer_window, palette_window, zoom_window})
                                         enabled.push_back(IsWindowEnabled(w) != 0);
                                     enabled.push_back(IsWindowEnabled(dlg) != 0);
                                     return dlgtest::Press(dlg, IDCANCEL);
                                 }});
    RunImageToolCommand(image, d, 40025);
    // The image window is a child of the frame, blocked with it.
    EXPECT_EQ(enabled, (std::vector<bool>{false, false, false, false, true}));
    for (HWND w : {frame_window, layer_window, palette_window, zoom_window}) EXPECT_TRUE(IsWindowEnabled(w));
}

// The preview call needs the state of a running command. Without one it must return and leave the
// colour table of layer 2, the selected layer, as it was.
TEST_F(Separation, WithoutAPreviewRunningStartingOneOutsideTheCommandDoesNothing) {
    StartSeparationPreview();
    EXPECT_EQ(Capture(2).table, before[1].table);
}

}  // namespace
