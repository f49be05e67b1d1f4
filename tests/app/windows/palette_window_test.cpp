// The palette window offscreen, opened by the frame's command: grid presses,
// drags and picks, the notices they send, and the menu commands.
#include <gtest/gtest.h>

#include "../shell/shell_fixture.h"
#include "windows/palette_window.h"
#include "core/ui/active_document.h"

namespace {

class PaletteWindow : public shelltest::FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        MakeFrame();
        image = OpenImage("a.bmp", 0);
        d = GetImageDocument(image);
        ASSERT_NE(d, nullptr);
        ASSERT_EQ(DocumentAddLayer(d), 1);
        d->flags &= ~DOC_MODIFIED;
        SendMessageA(frame_window, WM_COMMAND, 132, 0);
        ASSERT_NE(palette_window, nullptr);
        grid = GetDlgItem(palette_window, 1);
        ASSERT_NE(grid, nullptr);
        shelltest::events().clear();
    }
    static LPARAM At(int index) { return QL_MAKELPARAM_POINT(16 * (index % 16) + 8, 12 * (index / 16) + 6); }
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
    EXPECT_EQ(PaletteGridIndexAt(5, 16 * 12 + 1), -1);
    EXPECT_EQ(PaletteGridIndexAt(255, 16 * 12 - 1), 255);
    SendMessageA(palette_window, WM_COMMAND, 40010, 0);   // mask-colour mode
    const int primary = d->primary;
    LayerRecord* layer = DocumentGetCurrentLayer(d);
    uint8_t before[256];
    std::memcpy(before, layer->mask_colours, sizeof before);
    SendMessageA(grid, WM_LBUTTONDOWN, MK_LBUTTON, QL_MAKELPARAM_POINT(20, 16 * 12 + 30));
    SendMessageA(grid, WM_LBUTTONUP, 0, QL_MAKELPARAM_POINT(20, 16 * 12 + 30));
    EXPECT_EQ(std::memcmp(before, layer->mask_colours, sizeof before), 0);
    EXPECT_EQ(d->primary, primary);
    // In the mask-colour mode a press flips the flag of its index.
    SendMessageA(grid, WM_LBUTTONDOWN, MK_LBUTTON, At(9));
    EXPECT_EQ(layer->mask_colours[9], 1);
}

TEST_F(PaletteWindow, ShiftDragSwapsColoursAndFlagsOnce) {
    for (int n = 1; n <= 2; ++n) {
        Layer(n)->mask_colours[3] = 1;
        Layer(n)->mask_colours[7] = 0;
        SurfaceRow(Layer(n)->image, 0)[0] = 3;
    }
    const RGBQUAD c3 = SurfaceColours(Layer(1)->image)[3], c7 = SurfaceColours(Layer(1)->image)[7];
    SendMessageA(grid, WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, At(3));
    SendMessageA(grid, WM_MOUSEMOVE, MK_LBUTTON | MK_SHIFT, At(5));
    shelltest::events().clear();
    SendMessageA(grid, WM_LBUTTONUP, MK_SHIFT, At(7));
    for (int n = 1; n <= 2; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(Layer(n)->mask_colours[3], 0);
        EXPECT_EQ(Layer(n)->mask_colours[7], 1);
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
    SendMessageA(grid, WM_LBUTTONUP, 0, At(7));
    EXPECT_EQ(SurfaceRow(Layer(1)->image, 0)[0], 3);
    EXPECT_TRUE(NoticesTo(image).empty());
}

TEST_F(PaletteWindow, TransparentAndBackgroundPicksMarkTheImage) {
    struct Case {
        const char* name;
        WPARAM keys;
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
        SendMessageA(grid, WM_RBUTTONDOWN, c.keys, At(0));
    }
    d->flags &= ~DOC_MODIFIED;
    SendMessageA(grid, WM_RBUTTONDOWN, MK_RBUTTON, At(44));
    EXPECT_EQ(d->secondary, 44);
    EXPECT_FALSE(d->flags & DOC_MODIFIED);
}

TEST_F(PaletteWindow, MenuCommandsRefreshEveryView) {
    SendMessageA(palette_window, WM_COMMAND, 288, 0);
    EXPECT_TRUE(d->flags & DOC_MODIFIED);
    EXPECT_EQ(SurfaceColours(Layer(2)->image)[215].rgbBlue, 255);
    // Once passed on by the palette window, once from the refresh itself.
    EXPECT_EQ(NoticesTo(tool_window), (std::vector<UINT>{UM_PALETTE_CHANGED, UM_PALETTE_CHANGED}));
    SendMessageA(palette_window, WM_COMMAND, 274, 0);
    EXPECT_EQ(palette_window, nullptr);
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
    const Case cases[] = {{"sync on", 1, false, 90, 90}, {"sync off, then apply", 0, true, 0, 90}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pal_AutoApply = c.sync;
        pal_ColorModel = 1;
        d->primary = 40;
        for (int n = 1; n <= 2; ++n) {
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
        for (int n = 1; n <= 2; ++n) EXPECT_EQ(SurfaceColours(Layer(n)->image)[40].rgbRed, c.red_after_apply);
        DestroyWindow(dialog);
        EXPECT_EQ(PaletteEditWindow(), nullptr);
    }
    pal_AutoApply = 1;
}

TEST_F(PaletteWindow, EditDialogMakesTheEditedIndexTransparentButNeverUnticks) {
    d->primary = 12;
    SendMessageA(palette_window, WM_COMMAND, 285, 0);
    HWND dialog = PaletteEditWindow();
    ASSERT_NE(dialog, nullptr);
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(107, BN_CLICKED), 0);
    d->flags &= ~DOC_MODIFIED;
    CheckDlgButton(dialog, 104, BST_CHECKED);
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(104, BN_CLICKED), 0);
    EXPECT_EQ(DocumentGetCurrentLayer(d)->transparent, 12);
    EXPECT_TRUE(d->flags & DOC_MODIFIED);
    CheckDlgButton(dialog, 104, BST_UNCHECKED);
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(104, BN_CLICKED), 0);
    EXPECT_EQ(IsDlgButtonChecked(dialog, 104), BST_CHECKED);
    EXPECT_EQ(DocumentGetCurrentLayer(d)->transparent, 12);
    DestroyWindow(dialog);
}

}  // namespace
