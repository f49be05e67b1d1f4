// The palette window offscreen, opened by the frame's command: grid presses,
// drags and picks, the notices they send, and the menu commands.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "../shell/shell_fixture.h"
#include "dialog_script.h"
#include "windows/palette_window.h"
#include "windows/zoom_window.h"
#include "core/ui/active_document.h"

namespace {

// Sends window messages to a live palette window and checks what they leave behind: the document's
// fields, the layers' colour tables and pixels, and the notices recorded in shelltest::events().
// SetUp builds the frame, opens an image with two layers and opens the palette window by command
// 132, so the tests start with d, image and grid filled in. At turns a palette index into a mouse
// position, and NoticesTo filters the shared event log by window. A test that sends several
// messages clears that log just before the step whose notices it counts.
class PaletteWindow : public shelltest::FrameTest {
protected:
    // Command 132 is sent to the frame, so MakeFrame comes first, and d is checked before the
    // second layer is added to it. The event log is cleared last, so notices from the set-up never
    // count in a test.
    void SetUp() override {
        FrameTest::SetUp();
        MakeFrame();
        image = OpenImage("a.bmp", 0);
        d = GetImageDocument(image);
        ASSERT_NE(d, nullptr);
        ASSERT_EQ(DocumentAddLayer(d), 1);
        // Start unmodified, so a flag found set later comes from the step under test and not from
        // adding the layer.
        d->flags &= ~DOC_MODIFIED;
        SendMessageA(frame_window, WM_COMMAND, 132, 0);
        ASSERT_NE(palette_window, nullptr);
        grid = GetDlgItem(palette_window, 1);
        ASSERT_NE(grid, nullptr);
        shelltest::events().clear();
    }
    // The grid has 16 columns of cells 16 wide and 12 high, and the point is the middle of a cell.
    // Index 37 is column 5, row 2, so x = 16 * 5 + 8 = 88 and y = 12 * 2 + 6 = 30.
    static LPARAM At(int index) { return QL_MAKELPARAM_POINT(16 * (index % 16) + 8, 12 * (index / 16) + 6); }
    // Keeps the order of arrival and any repeats, so comparing the result with a one-element
    // vector also proves that the message came exactly once.
    std::vector<UINT> NoticesTo(HWND w) {
        std::vector<UINT> out;
        for (const auto& r : shelltest::events())
            if (r.window == w) out.push_back(r.message);
        return out;
    }
    LayerRecord* Layer(int n) { return LayerListAt(d->layers, n)->layer; }
    HWND image = nullptr, grid = nullptr;
    ImageDocument* d = nullptr;
};

TEST_F(PaletteWindow, LeftPressPicksThePrimaryAndTellsTheToolWindow) {
    SendMessageA(grid, WM_LBUTTONDOWN, MK_LBUTTON, At(37));
    SendMessageA(grid, WM_LBUTTONUP, 0, At(37));
    EXPECT_EQ(d->primary, 37);
    EXPECT_EQ(NoticesTo(tool_window), std::vector<UINT>{UM_COLOURS_CHANGED});
}

TEST_F(PaletteWindow, PressesBelowTheLastRowAreIgnored) {
    // Sixteen rows of 12 end at y = 192. A point at y = 193 is therefore outside and gives -1,
    // while (255, 191) is still column 15 of row 15 and gives 15 * 16 + 15 = 255.
    EXPECT_EQ(PaletteGridIndexAt(5, 16 * 12 + 1), -1);
    EXPECT_EQ(PaletteGridIndexAt(255, 16 * 12 - 1), 255);
    SendMessageA(palette_window, WM_COMMAND, 40010, 0);   // mask-colour mode
    const int primary = d->primary;
    LayerRecord* layer = DocumentGetCurrentLayer(d);
    uint8_t before[256];
    std::memcpy(before, layer->mask_colours, sizeof before);
    // At y = 222 the row would be 18 and at x = 20 the column 1, so the index would be 18 * 16 + 1
    // = 289, past the 256 flags. Neither the flags nor the primary may change.
    SendMessageA(grid, WM_LBUTTONDOWN, MK_LBUTTON, QL_MAKELPARAM_POINT(20, 16 * 12 + 30));
    SendMessageA(grid, WM_LBUTTONUP, 0, QL_MAKELPARAM_POINT(20, 16 * 12 + 30));
    EXPECT_EQ(std::memcmp(before, layer->mask_colours, sizeof before), 0);
    EXPECT_EQ(d->primary, primary);
    // In the mask-colour mode a press flips the flag of its index.
    SendMessageA(grid, WM_LBUTTONDOWN, MK_LBUTTON, At(9));
    // This also shows that the mask-colour mode was really on, so the press below the grid was
    // ignored because of its position and not because of the mode.
    EXPECT_EQ(layer->mask_colours[9], 1);
}

TEST_F(PaletteWindow, ShiftDragSwapsColoursAndFlagsOnce) {
    // Both layers get the same flags and a first pixel of index 3, because the swap has to reach
    // both and not just the current layer.
    for (int n = 1; n <= 2; ++n) {
        Layer(n)->mask_colours[3] = 1;
        Layer(n)->mask_colours[7] = 0;
        SurfaceRow(Layer(n)->image, 0)[0] = 3;
    }
    // Copied by value, since the drag overwrites the tables. The colours come from layer 1 but are
    // compared with both layers below, which relies on the two tables agreeing at entries 3 and 7.
    const RGBQUAD c3 = SurfaceColours(Layer(1)->image)[3], c7 = SurfaceColours(Layer(1)->image)[7];
    SendMessageA(grid, WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, At(3));
    SendMessageA(grid, WM_MOUSEMOVE, MK_LBUTTON | MK_SHIFT, At(5));
    // Cleared between the move and the release, so the counts at the end cover the release alone.
    shelltest::events().clear();
    SendMessageA(grid, WM_LBUTTONUP, MK_SHIFT, At(7));
    for (int n = 1; n <= 2; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(Layer(n)->mask_colours[3], 0);
        EXPECT_EQ(Layer(n)->mask_colours[7], 1);
        // The pixel is renumbered from 3 to 7 along with the colours, so it keeps showing the same
        // colour after the swap.
        EXPECT_EQ(SurfaceRow(Layer(n)->image, 0)[0], 7);
        EXPECT_EQ(std::memcmp(&SurfaceColours(Layer(n)->image)[7], &c3, sizeof c3), 0);
        EXPECT_EQ(std::memcmp(&SurfaceColours(Layer(n)->image)[3], &c7, sizeof c7), 0);
    }
    EXPECT_EQ(NoticesTo(image), std::vector<UINT>{UM_PALETTE_CHANGED});
    EXPECT_EQ(NoticesTo(tool_window), std::vector<UINT>{UM_PALETTE_CHANGED});
}

TEST_F(PaletteWindow, ADragReleasedWithoutKeysChangesNothing) {
    SurfaceRow(Layer(1)->image, 0)[0] = 3;
    SendMessageA(grid, WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, At(3));
    SendMessageA(grid, WM_MOUSEMOVE, MK_LBUTTON | MK_SHIFT, At(5));
    shelltest::events().clear();
    // The release carries no MK_SHIFT although the press and the move did. The keys held at the
    // release decide, so the pixel stays 3 instead of becoming 7 as in the swap above.
    SendMessageA(grid, WM_LBUTTONUP, 0, At(7));
    EXPECT_EQ(SurfaceRow(Layer(1)->image, 0)[0], 3);
    EXPECT_TRUE(NoticesTo(image).empty());
}

TEST_F(PaletteWindow, TransparentAndBackgroundPicksMarkTheImage) {
    struct Case {
        const char* name;
        WPARAM keys;
        // A pointer to member lets one loop check a different field of the current layer for each
        // key.
        int32_t LayerRecord::*field;
    };
    const Case cases[] = {{"Ctrl: transparent", MK_RBUTTON | MK_CONTROL, &LayerRecord::transparent},
                          {"Shift: background", MK_RBUTTON | MK_SHIFT, &LayerRecord::background}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        d->flags &= ~DOC_MODIFIED;
        SendMessageA(grid, WM_RBUTTONDOWN, c.keys, At(200));
        EXPECT_EQ(DocumentGetCurrentLayer(d)->*c.field, 200);
        EXPECT_TRUE(d->flags & DOC_MODIFIED);
        // Picks index 0 with the same keys, so the layer is not left with 200 in that field.
        SendMessageA(grid, WM_RBUTTONDOWN, c.keys, At(0));
    }
    // A right press without Ctrl or Shift sets the document's secondary colour, which must not
    // count as a change to the image.
    d->flags &= ~DOC_MODIFIED;
    SendMessageA(grid, WM_RBUTTONDOWN, MK_RBUTTON, At(44));
    EXPECT_EQ(d->secondary, 44);
    EXPECT_FALSE(d->flags & DOC_MODIFIED);
}

TEST_F(PaletteWindow, MenuCommandsRefreshEveryView) {
    SendMessageA(palette_window, WM_COMMAND, 288, 0);
    EXPECT_TRUE(d->flags & DOC_MODIFIED);
    // Looks at the second layer's table, since the command was sent once and has to reach the
    // layers' own colour tables.
    EXPECT_EQ(SurfaceColours(Layer(2)->image)[215].rgbBlue, 255);
    // Once passed on by the palette window, once from the refresh itself.
    EXPECT_EQ(NoticesTo(tool_window), (std::vector<UINT>{UM_PALETTE_CHANGED, UM_PALETTE_CHANGED}));
    SendMessageA(palette_window, WM_COMMAND, 274, 0);
    EXPECT_EQ(palette_window, nullptr);
    // GetMenuState returns all bits set when the item does not exist, so this check also fails if
    // the menu has no item 132.
    EXPECT_FALSE(GetMenuState(GetMenu(frame_window), 132, MF_BYCOMMAND) & MF_CHECKED);
}

}  // namespace

namespace {

TEST_F(PaletteWindow, EditDialogWritesEveryLayerOrWaitsForApply) {
    struct Case {
        const char* name;
        int sync;
        bool apply;
        int red_after_typing, red_after_apply;
    };
    // With pal_AutoApply at 1 the typed 90 is in the tables at once. At 0 entry 40 stays black
    // until button 115 is clicked, and then both layers get 90.
    const Case cases[] = {{"sync on", 1, false, 90, 90}, {"sync off, then apply", 0, true, 0, 90}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pal_AutoApply = c.sync;
        pal_ColorModel = 1;
        d->primary = 40;
        for (int n = 1; n <= 2; ++n) {
            // Back to black for each case, or the 90 written by the first case would hide a
            // missing write in the second.
            SurfaceColours(Layer(n)->image)[40] = RGBQUAD{0, 0, 0, 0};
            SurfaceSyncPalette(Layer(n)->image);
        }
        SendMessageA(palette_window, WM_COMMAND, 285, 0);
        HWND dialog = PaletteEditWindow();
        ASSERT_NE(dialog, nullptr);
        // The primary's swatch makes it the edited colour.
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(107, BN_CLICKED), 0);
        SetDlgItemTextA(dialog, 101, "90");
        for (int n = 1; n <= 2; ++n) EXPECT_EQ(SurfaceColours(Layer(n)->image)[40].rgbRed, c.red_after_typing);
        if (c.apply) SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(115, BN_CLICKED), 0);
        // Checked for both cases: without a click on 115 the value must simply still be there.
        for (int n = 1; n <= 2; ++n) EXPECT_EQ(SurfaceColours(Layer(n)->image)[40].rgbRed, c.red_after_apply);
        // The dialog is destroyed within the loop, so that command 285 opens a fresh one for the
        // next case.
        DestroyWindow(dialog);
        EXPECT_EQ(PaletteEditWindow(), nullptr);
    }
    // The setting is global and outlives this test, so it is put back for the tests that follow.
    pal_AutoApply = 1;
}

TEST_F(PaletteWindow, EditDialogMakesTheEditedIndexTransparentButNeverUnticks) {
    d->primary = 12;
    SendMessageA(palette_window, WM_COMMAND, 285, 0);
    HWND dialog = PaletteEditWindow();
    ASSERT_NE(dialog, nullptr);
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(107, BN_CLICKED), 0);
    d->flags &= ~DOC_MODIFIED;
    // CheckDlgButton changes the box without notifying the dialog, so the click is sent separately
    // afterwards.
    CheckDlgButton(dialog, 104, BST_CHECKED);
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(104, BN_CLICKED), 0);
    EXPECT_EQ(DocumentGetCurrentLayer(d)->transparent, 12);
    EXPECT_TRUE(d->flags & DOC_MODIFIED);
    CheckDlgButton(dialog, 104, BST_UNCHECKED);
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(104, BN_CLICKED), 0);
    // The dialog ticks the box again by itself: unticking is no way to clear the transparent
    // index, which stays 12.
    EXPECT_EQ(IsDlgButtonChecked(dialog, 104), BST_CHECKED);
    EXPECT_EQ(DocumentGetCurrentLayer(d)->transparent, 12);
    DestroyWindow(dialog);
}

}  // namespace

namespace {

// What the trackbar and the palette window get while a pattern key is
// served, with the level and the trackbar's position at that moment.
struct Step {
    std::string who;
    UINT message;
    WPARAM wparam;
    int level, position;
    // Needed so that EXPECT_EQ can compare whole vectors of steps. PrintTo below is what
    // GoogleTest calls to show a step when they differ.
    bool operator==(const Step& o) const {
        return who == o.who && message == o.message && wparam == o.wparam && level == o.level &&
               position == o.position;
    }
};
void PrintTo(const Step& s, std::ostream* os) {
    *os << "{" << s.who << ", " << s.message << ", " << s.wparam << ", level " << s.level << ", at " << s.position
        << "}";
}
// Globals, because a window procedure is a plain function and gets no pointer to the test.
std::vector<Step> steps;
WNDPROC trackbar_proc, palette_proc;
HWND trackbar_of_palette;

// Reads the document's level and the trackbar's position at the moment of the call, with -1 for
// the level when there is no document. TBM_GETPOS passes through RecordTrackbar too, but that one
// records WM_KEYDOWN alone, so asking for the position adds no step.
void RecordStep(const char* who, UINT m, WPARAM wp) {
    const ImageDocument* d = GetImageDocument(nullptr);
    const int at = static_cast<int>(SendMessageA(trackbar_of_palette, TBM_GETPOS, 0, 0));
    steps.push_back({who, m, wp, d ? d->pattern : -1, at});
}
// Records before handing the message on, so a step shows the state the message found and not what
// it caused. RecordPalette works the same way.
LRESULT CALLBACK RecordTrackbar(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_KEYDOWN) RecordStep("trackbar", m, wp);
    return CallWindowProcA(trackbar_proc, w, m, wp, lp);
}
LRESULT CALLBACK RecordPalette(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_HSCROLL) RecordStep("palette", m, wp);
    return CallWindowProcA(palette_proc, w, m, wp, lp);
}

// Pattern keys in the palette grid and in the zoom view: the trackbar moves
// first, then its notification changes the document's level.
TEST_F(PaletteWindow, PatternKeysStepTheLevelThroughTheTrackbar) {
    SendMessageA(frame_window, WM_COMMAND, 136, 0);
    ASSERT_NE(zoom_window, nullptr);
    HWND zoom_view = ZoomViewWindow();
    ASSERT_NE(zoom_view, nullptr);
    trackbar_of_palette = GetDlgItem(palette_window, 2);
    ASSERT_NE(trackbar_of_palette, nullptr);
    // SetWindowLongPtrA returns the procedure it replaces. The recorders pass each message on to
    // it, so both windows go on working while they are watched.
    trackbar_proc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(trackbar_of_palette, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(RecordTrackbar)));
    palette_proc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(palette_window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(RecordPalette)));
    struct Case {
        const char* name;
        HWND window;
        WPARAM key;
        int from, to;
    };
    const Case cases[] = {
        {"grid Page Up", grid, VK_PRIOR, 5, 6},      {"grid G", grid, 'G', 5, 4},
        {"grid X at the top", grid, 'X', 16, 16},    {"zoom view H", zoom_view, 'H', 5, 6},
        {"zoom view Page Down", zoom_view, VK_NEXT, 5, 4}, {"zoom view Z at 0", zoom_view, 'Z', 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The document and the trackbar are set to the same start separately, and both logs are
        // cleared after that, so just the key's effects remain.
        DocumentSetPattern(d, c.from);
        SendMessageA(trackbar_of_palette, TBM_SETPOS, TRUE, c.from);
        steps.clear();
        shelltest::events().clear();
        SendMessageA(c.window, WM_KEYDOWN, c.key, 0);
        // At either end the level can't move, so from and to don't tell the direction: staying at
        // 16 means the key pushed right, staying at 0 means it pushed left.
        const WPARAM key = c.to > c.from || (c.to == c.from && c.from == 16) ? VK_RIGHT : VK_LEFT;
        const WPARAM code = key == VK_RIGHT ? TB_LINEDOWN : TB_LINEUP;
        // For Page Up from 5 the key finds both at 5, the line message finds the level at 5 but
        // the trackbar already at 6, and the end message finds both at 6.
        const std::vector<Step> want{{"trackbar", WM_KEYDOWN, key, c.from, c.from},
                                     {"palette", WM_HSCROLL, code, c.from, c.to},
                                     {"palette", WM_HSCROLL, TB_ENDTRACK, c.to, c.to}};
        EXPECT_EQ(steps, want);
        EXPECT_EQ(d->pattern, c.to);
        EXPECT_EQ(SendMessageA(trackbar_of_palette, TBM_GETPOS, 0, 0), c.to);
        // One notice, although two scroll messages arrive, and also when the level is already at
        // its end and stays there.
        EXPECT_EQ(NoticesTo(tool_window), std::vector<UINT>{UM_COLOURS_CHANGED});
    }
    // The original procedures go back before the test ends, so later messages no longer run
    // through the recorders and their globals.
    SetWindowLongPtrA(trackbar_of_palette, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(trackbar_proc));
    SetWindowLongPtrA(palette_window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(palette_proc));
}

}  // namespace

namespace {

// Builds a packed DIB of 2 x 2 pixels by hand: a 40-byte header, then held_entries colours, then
// zeroed rows. The number of colours announced in the header (biClrUsed) and the number really
// stored are separate arguments, because 0 in the header stands for a full table.
void PutDibOnClipboard(int bits, uint32_t colours, uint32_t held_entries) {
    std::vector<uint8_t> b(40, 0);
    // Writes a 32-bit value low byte first, as the header's fields are stored.
    auto at32 = [&](size_t at, uint32_t v) {
        for (int k = 0; k < 4; ++k) b[at + size_t(k)] = uint8_t(v >> (8 * k));
    };
    at32(0, 40);
    at32(4, 2);
    at32(8, 2);
    b[12] = 1;
    b[14] = uint8_t(bits);
    at32(32, colours);
    // An entry is stored as blue, green, red, reserved. Blue is 10 + i, so each entry can be told
    // from its neighbours, while red is 30 throughout.
    for (uint32_t i = 0; i < held_entries; ++i) b.insert(b.end(), {uint8_t(10 + i), 20, 30, 0});
    // Rows are padded to whole groups of four bytes: two 4-bit pixels take 4 bytes, two 24-bit
    // pixels need 6 and take 8.
    b.resize(b.size() + 2 * size_t((bits * 2 + 31) / 32) * 4, 0);
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, b.size());
    std::memcpy(GlobalLock(block), b.data(), b.size());
    GlobalUnlock(block);
    // The clipboard owns the block once this succeeds, so it is not freed here.
    SetClipboardData(CF_DIB, block);
    CloseClipboard();
}

}  // namespace

// "Coller": the clipboard image's colour table, as far as it holds entries;
// an image without one (above 8 bits) is no palette source.
TEST_F(PaletteWindow, PasteTakesOnlyTheColoursTheClipboardHolds) {
    struct Case {
        const char* name;
        int bits;
        uint32_t colours;  // biClrUsed
        int replaced;      // entries taken from the clipboard; -1: nothing happens
    };
    const Case cases[] = {
        {"a 24-bit image", 24, 0, -1},
        {"a 32-bit image", 32, 0, -1},
        {"a 4-bit image: its sixteen entries", 4, 0, 16},
        {"an 8-bit image of five colours", 8, 5, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The list is circular with d->layers as its head, which carries no layer for this loop,
        // so the walk starts after it and stops on coming back to it.
        for (LayerNode* n = d->layers->next; n != d->layers; n = n->next) {
            RGBQUAD* colours = SurfaceColours(n->layer->image);
            // 7 occurs in none of the clipboard's colours, so an entry that was not replaced can
            // be recognised.
            for (int i = 0; i < 256; ++i) colours[i] = RGBQUAD{7, 7, 7, 0};
            SurfaceSyncPalette(n->layer->image);
        }
        // A count of 0 at 8 bits or fewer means the full table, so the 4-bit case stores 1 << 4 =
        // 16 entries. The 8-bit case stores its 5, and above 8 bits none are stored.
        PutDibOnClipboard(c.bits, c.colours, c.bits <= 8 ? (c.colours ? c.colours : 1u << c.bits) : 0);
        // With a colour table, the range dialog: everything, at 0.
        std::unique_ptr<dlgtest::DialogScript> script;
        // The script is set up before the command that opens the dialog. Without a colour table no
        // dialog is expected, so none is prepared.
        if (c.replaced >= 0)
            script = std::make_unique<dlgtest::DialogScript>(
                "Charger une palette",
                std::vector<dlgtest::Step>{[](HWND dlg) { return dlgtest::Click(dlg, 103), true; },
                                           [](HWND dlg) { return dlgtest::Press(dlg, IDOK); }});
        SendMessageA(palette_window, WM_COMMAND, 276, 0);
        const RGBQUAD* now = SurfaceColours(DocumentCurrentLayerReady(d)->image);
        for (int i = 0; i < 256; ++i) {
            SCOPED_TRACE(i);
            // For the five-colour image entries 0 to 4 have blue 10 to 14, and entries 5 to 255
            // must still be 7.
            if (i < c.replaced) {
                ASSERT_EQ(now[i].rgbBlue, 10 + i);
                ASSERT_EQ(now[i].rgbRed, 30);
            } else {
                ASSERT_EQ(now[i].rgbBlue, 7);
                ASSERT_EQ(now[i].rgbRed, 7);
            }
        }
    }
}
