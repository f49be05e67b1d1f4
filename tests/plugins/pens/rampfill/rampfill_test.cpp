// The gradient tool as the program finds and drives it: shapes the canvas
// draws in the filled drawing modes, filled at the release along the ramp
// with tone-pattern dither; the dialog's presets, trackbars and ramp
// buttons; and the settings with the ramp kept in the registry.
#include <gtest/gtest.h>

#include "../../../app/canvas/canvas_fixture.h"
#include "../pen_rig.h"

using namespace pentest;

namespace {

constexpr const char* kKey = "Software\\Halvorn!\\Quillet\\Add-In\\Rampfill";

// The ramp as stored: `count` in "Colors", `data` in "Data".
void store_ramp(int64_t count, const std::vector<uint8_t>& data)
{
    // The count is written apart from the data and never checked against its size, so a test can
    // store a pair that disagrees.
    store(kKey, {{"Colors", count}});
    HKEY key = nullptr;
    DWORD disposition = 0;
    // Opens the key if it already exists, leaving its other values in place. A failed ASSERT here
    // returns from this helper but does not stop the calling test.
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, &disposition),
              ERROR_SUCCESS);
    // An empty ramp writes a value of zero bytes, which replaces whatever ramp an earlier case
    // left behind.
    RegSetValueExA(key, "Data", 0, REG_BINARY, data.data(), static_cast<DWORD>(data.size()));
    RegCloseKey(key);
}

// Returns an empty vector for a missing key, a missing value or one over 4096 bytes, as well as
// for a stored empty ramp, so an empty result alone does not tell these apart.
std::vector<uint8_t> stored_ramp()
{
    HKEY key = nullptr;
    std::vector<uint8_t> data(4096);
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
    // Goes in as the buffer's capacity and comes back as the number of bytes stored, which the
    // resize below then uses.
    DWORD type = 0, size = static_cast<DWORD>(data.size());
    if (RegQueryValueExA(key, "Data", nullptr, &type, data.data(), &size) != ERROR_SUCCESS) size = 0;
    RegCloseKey(key);
    data.resize(size);
    return data;
}

// SetUp opens a 36 by 10 image but does not enter the tool. Tests first store the settings they
// need, then call p.enter(), and read the registry back after p.leave(), when the tool has written
// its settings.
class Rampfill : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(p.ready());
        ASSERT_TRUE(p.open(36, 10));
    }
    // draw_mode is a global that outlives the fixture, so a filled mode left set would carry over
    // into the next test.
    void TearDown() override { draw_mode = DRAW_FREE; }
    // A drag in the current drawing mode from (x0, y0) to (x1, y1).
    void drag(int x0, int y0, int x1, int y1, WPARAM keys = 0)
    {
        p.press(x0, y0, keys);
        p.drag(x1, y1, keys);
        p.release(x1, y1, keys);
    }
    // SendMessage returns after the button has handled the click, so a test can check the outcome
    // on the next line. The dialog must exist, so p.enter() comes first.
    void click(int id) { SendMessageA(GetDlgItem(p.dialog(), id), BM_CLICK, 0, 0); }
    PenRig p{QL_RAMPFILL_PATH, "Rampfill.so"};
};

TEST_F(Rampfill, DescribesItselfToTheScan)
{
    const PluginInfo info = p.info();
    EXPECT_EQ(info.flags, 0x32008u);
    EXPECT_STREQ(info.file_type, "領域をグラデーション");
    EXPECT_STREQ(info.description, "グラデーションツール");
    EXPECT_STREQ(info.version, "1.01");
    EXPECT_EQ(p.name, "グラデーション");
    EXPECT_NE(p.button, tool_default_button);
    EXPECT_FALSE(p.cursor);
    // Comparing with both bits requires both flags; a plain truth test of the masked value would
    // pass with either one.
    EXPECT_EQ(p.pen_flags & (TOOL_HOST_SHAPES | TOOL_OWN_FREEHAND), TOOL_HOST_SHAPES | TOOL_OWN_FREEHAND);
}

// The ramp supplies both the stored bytes and their count. In expected, a point outside the shape
// should still hold the white of the new image.
struct FillCase {
    const char* name;
    std::vector<std::pair<const char*, int64_t>> settings;
    std::vector<uint8_t> ramp;
    int mode;
    int x0, y0, x1, y1;
    std::vector<std::pair<std::pair<int, int>, int>> expected;   // (x, y), index
};

TEST_F(Rampfill, FillsTheDrawnShapeAlongTheRamp)
{
    // Filled rectangles from (0, 0) to (32, 4) unless said otherwise; "→" runs left to right at mid height.
    const std::vector<std::pair<const char*, int64_t>> across = {{"L_left", 0}, {"L_top", 128}, {"L_right", 256},
                                                                 {"L_bottom", 128}, {"IsLine", 1}};
    // The added pairs may repeat a name already in across, as L_left does, so they rely on store
    // writing the pairs in order and the later value winning.
    auto with = [&](std::vector<std::pair<const char*, int64_t>> more) {
        auto all = across;
        all.insert(all.end(), more.begin(), more.end());
        return all;
    };
    // Settings are 256ths of the drawn box. On a box from 0 to 32, 24 gives x = 3, while 64 and
    // 192 give x = 8 and x = 24, so columns 7 and 25 lie just outside that ramp. Levels are
    // sixteenths of the way to the next entry: 1 of 29 is 0.55, and 16 of 32 is 8.
    const FillCase cases[] = {
        {"one entry fills the shape", across, {kMid}, DRAW_RECT_FILL, 0, 0, 32, 4,
         {{{0, 0}, kMid}, {{32, 4}, kMid}, {{17, 2}, kMid}, {{33, 0}, kWhite}, {{0, 5}, kWhite}}},
        // t = x over 32; at x = 16 level 8, which sets cells 0 and 2 of row 0 and 1 and 3 of row 1.
        {"two entries: the first at the start, the last at the end", across, {kBlack, kWhite}, DRAW_RECT_FILL, 0, 0,
         32, 4, {{{0, 0}, kBlack}, {{0, 3}, kBlack}, {{32, 0}, kWhite}, {{16, 0}, kWhite}, {{16, 1}, kBlack}}},
        // From x = 3: at x = 4, t = 1 of 29, level 0.55 + 0.5 rounds to 1, whose only cell is (0, 0).
        {"the level is rounded", with({{"L_left", 24}}), {kBlack, kWhite}, DRAW_RECT_FILL, 0, 0, 32, 4,
         {{{4, 0}, kWhite}, {{4, 1}, kBlack}, {{5, 0}, kBlack}}},
        {"before the start the first entry, past the end the last", with({{"L_left", 64}, {"L_right", 192}}),
         {kDark, kLight}, DRAW_RECT_FILL, 0, 0, 32, 4,
         {{{0, 0}, kDark}, {{7, 1}, kDark}, {{25, 2}, kLight}, {{32, 3}, kLight}}},
        {"three entries: the middle one in the middle", across, {kBlack, kMid, kWhite}, DRAW_RECT_FILL, 0, 0, 32, 4,
         {{{0, 0}, kBlack}, {{16, 0}, kMid}, {{16, 1}, kMid}, {{32, 0}, kWhite}}},
        // Centre (16, 4) of the box (0, 0)-(32, 8): the centre black, the corners past the radius white.
        {"circular", {{"IsLine", 0}, {"C_left", 128}, {"C_top", 128}, {"C_right", 128}, {"C_bottom", 128}},
         {kBlack, kWhite}, DRAW_RECT_FILL, 0, 0, 32, 8, {{{16, 4}, kBlack}, {{0, 0}, kWhite}, {{32, 8}, kWhite}}},
        {"start and end equal: nothing", with({{"L_left", 128}, {"L_right", 128}}), {kBlack, kDark}, DRAW_RECT_FILL, 0,
         0, 32, 4, {{{0, 0}, kWhite}, {{16, 2}, kWhite}}},
        {"an empty ramp: nothing", across, {}, DRAW_RECT_FILL, 0, 0, 32, 4, {{{0, 0}, kWhite}}},
        {"free hand: nothing", across, {kBlack}, DRAW_FREE, 0, 0, 32, 4, {{{0, 0}, kWhite}, {{32, 4}, kWhite}}},
        // A filled ellipse centred on the press: its middle row reaches both ends, its corners stay out.
        {"an ellipse", across, {kBlack}, DRAW_ELLIPSE_FILL, 16, 4, 28, 8,
         {{{16, 4}, kBlack}, {{5, 4}, kBlack}, {{4, 0}, kWhite}, {{28, 0}, kWhite}}},
    };
    for (const FillCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new image for each case, so no pixel painted by the case before can satisfy an
        // expectation.
        ASSERT_TRUE(p.open(36, 10));
        store(kKey, c.settings);
        store_ramp(int64_t(c.ramp.size()), c.ramp);
        p.enter();
        draw_mode = c.mode;
        drag(c.x0, c.y0, c.x1, c.y1);
        for (const auto& [at, index] : c.expected) {
            EXPECT_EQ(p.pixel(at.first, at.second), index) << at.first << ", " << at.second;
            EXPECT_EQ(p.shown(at.first, at.second), index) << at.first << ", " << at.second;
        }
        // Leaving writes the settings back, so it has to happen before the next case stores its
        // own, or it would overwrite them.
        p.leave();
    }
}

TEST_F(Rampfill, KeepsTransparentAndProtectedPixels)
{
    store(kKey, {{"L_left", 0}, {"L_top", 128}, {"L_right", 256}, {"L_bottom", 128}, {"IsLine", 1}});
    store_ramp(2, {kBlack, kDark});
    p.enter();
    draw_mode = DRAW_RECT_FILL;
    // The transparency key: where the gradient gives the layer's transparent index, the old pixel stays.
    doctest::fill(p.layer()->image, kLight);
    p.layer()->transparent = kBlack;
    p.d->flags |= DOC_TRANSPARENCY;
    // Column 0 is the start of the ramp and gives kBlack, the transparent index, so kLight stays
    // there. Column 32 is the end and gives kDark, which is painted.
    drag(0, 0, 32, 4);
    EXPECT_EQ(p.pixel(0, 0), kLight);
    EXPECT_EQ(p.pixel(32, 0), kDark);
    p.d->flags &= ~DOC_TRANSPARENCY;
    // The mask, and the M key, keep protected pixels out of the shape.
    for (bool m_key : {false, true}) {
        SCOPED_TRACE(m_key);
        doctest::fill(p.layer()->image, kWhite);
        // Zero in the mask protects the pixel. Just (32, 2) is protected, so (32, 1), in the same
        // column, shows that the fill itself took place.
        SurfaceRow(p.layer()->mask, 2)[32] = 0;
        canvastest::Keys keys;
        // DOC_MASK_ON is clear during the M pass, so the held key alone has to bring the mask in.
        if (m_key)
            keys.hold('M');
        else
            p.d->flags |= DOC_MASK_ON;
        drag(0, 0, 32, 4);
        EXPECT_EQ(p.pixel(32, 2), kWhite);
        EXPECT_EQ(p.pixel(32, 1), kDark);
        p.d->flags &= ~DOC_MASK_ON;
    }
    // In mask view nothing is filled.
    doctest::fill(p.layer()->image, kWhite);
    p.d->flags |= DOC_MASK_VIEW;
    drag(0, 0, 32, 4);
    p.d->flags &= ~DOC_MASK_VIEW;
    EXPECT_EQ(p.pixel(32, 1), kWhite);
    // Row 1 is checked because row 2 of this column was set to 0 above; 255 here shows that the
    // drag did not paint into the mask either.
    EXPECT_EQ(SurfaceRow(p.layer()->mask, 1)[32], 255);
    p.leave();
}

// The last four fields are trackbar values, not sides of a box. Bar 101 holds the start's x, 102
// its y, 103 the end's x and 104 its y. The linear ↑ preset therefore reads 128, 256, 128, 0: from
// the bottom middle to the top middle. In circular mode the first two place the centre.
struct PresetCase {
    const char* name;
    int mode_button;   // 105 linear, 106 circular
    int preset;
    int top, left, bottom, right;   // trackbars 101, 102, 103, 104
};

TEST_F(Rampfill, DirectionPresetsFollowTheMode)
{
    // The cases share one dialog and run in order. The linear ○ case expects the values left by
    // the bottom right preset before it, so moving either one changes the expected numbers.
    const PresetCase cases[] = {
        {"linear ＼ top left", 105, 110, 256, 256, 0, 0},  {"linear ↑", 105, 111, 128, 256, 128, 0},
        {"linear →", 105, 114, 0, 128, 256, 128},          {"linear ＼ bottom right", 105, 117, 0, 0, 256, 256},
        {"linear ○ changes nothing", 105, 123, 0, 0, 256, 256},
        {"circular ／ top right", 106, 112, 256, 0, 128, 128}, {"circular ↓", 106, 116, 128, 256, 128, 128},
        {"circular ○", 106, 123, 128, 128, 128, 128},
    };
    p.enter();
    for (const PresetCase& c : cases) {
        SCOPED_TRACE(c.name);
        click(c.mode_button);
        click(c.preset);
        EXPECT_EQ((std::vector<int>{p.bar(101), p.bar(102), p.bar(103), p.bar(104)}),
                  (std::vector<int>{c.top, c.left, c.bottom, c.right}));
    }
    p.leave();
    // The last mode clicked was circular, so IsLine is 0. L_right still holds 256 from the linear
    // bottom right preset, which shows that the circular presets leave the linear settings alone.
    EXPECT_EQ(stored(kKey, "IsLine"), 0);
    EXPECT_EQ(stored(kKey, "C_left"), 128);
    EXPECT_EQ(stored(kKey, "L_right"), 256);
}

struct ScrollCase {
    const char* name;
    UINT code;
    int thumb;      // where the trackbar's own keys or wheel left the thumb
    int setting;    // the trackbar after the scroll
};

TEST_F(Rampfill, TrackbarsTakeTheThumbForEveryCodeButPageSteps)
{
    p.enter();
    click(105);
    // The page cases go on from the 100 that the TB_ENDTRACK case leaves: a step is 10, so the
    // setting goes to 110 and back to 100. The other codes take the thumb's position as it is.
    const ScrollCase cases[] = {
        {"a drag of the thumb", TB_THUMBTRACK, 40, 40},
        {"an arrow key", TB_LINEDOWN, 41, 41},
        {"Home", TB_TOP, 0, 0},
        {"End", TB_BOTTOM, 256, 256},
        {"the end of a drag", TB_ENDTRACK, 100, 100},
        {"a page step from 100", TB_PAGEDOWN, 100, 110},
        {"a page step back", TB_PAGEUP, 110, 100},
    };
    HWND bar = GetDlgItem(p.dialog(), 101);
    for (const ScrollCase& c : cases) {
        SCOPED_TRACE(c.name);
        // TBM_SETPOS moves the thumb without notifying the parent, so the scroll message has to be
        // sent by hand.
        SendMessageA(bar, TBM_SETPOS, TRUE, c.thumb);
        // The position half of the parameter is 0 even for TB_THUMBTRACK, where 40 is expected, so
        // the dialog has to ask the trackbar for its position.
        SendMessageA(p.dialog(), WM_HSCROLL, MAKEWPARAM(c.code, 0), reinterpret_cast<LPARAM>(bar));
        EXPECT_EQ(p.bar(101), c.setting);
    }
    // The circular radius scale is one setting on two trackbars.
    click(106);
    HWND right = GetDlgItem(p.dialog(), 104);
    SendMessageA(right, TBM_SETPOS, TRUE, 77);
    SendMessageA(p.dialog(), WM_VSCROLL, MAKEWPARAM(TB_THUMBTRACK, 77), reinterpret_cast<LPARAM>(right));
    EXPECT_EQ(p.bar(103), 77);
    p.leave();
    // 100 is what the last page step left on bar 101. The radius set through bar 104 is stored
    // under both C_right and C_bottom.
    EXPECT_EQ(stored(kKey, "L_left"), 100);
    EXPECT_EQ(stored(kKey, "C_right"), 77);
    EXPECT_EQ(stored(kKey, "C_bottom"), 77);
}

struct RampCase {
    const char* name;
    std::vector<uint8_t> before;
    int primary, secondary;
    int button;
    std::vector<uint8_t> after;
};

TEST_F(Rampfill, RampButtonsBuildTheRampFromTheDrawingColours)
{
    // Button 108 replaces the ramp with primary then secondary, 122 appends the primary, 120
    // empties the ramp and 107 reverses it. Button 121 appends the run between the two colours
    // from the lower index up, so primary 10 and secondary 5 add 5 to 10.
    const RampCase cases[] = {
        {"左右のみ", {7, 8, 9}, 3, 4, 108, {3, 4}},
        {"左→右を追加 with 10 and 5", {1}, 10, 5, 121, {1, 5, 6, 7, 8, 9, 10}},
        {"左を追加", {1}, 10, 5, 122, {1, 10}},
        {"ﾊﾞｯﾌｧのｸﾘｱ", {1, 2}, 10, 5, 120, {}},
        {"反転", {1, 2, 3}, 10, 5, 107, {3, 2, 1}},
    };
    for (const RampCase& c : cases) {
        SCOPED_TRACE(c.name);
        store_ramp(int64_t(c.before.size()), c.before);
        p.enter();
        DocumentSetPrimary(p.d, c.primary);
        DocumentSetSecondary(p.d, c.secondary);
        click(c.button);
        p.leave();
        EXPECT_EQ(stored_ramp(), c.after);
        EXPECT_EQ(stored(kKey, "Colors"), int64_t(c.after.size()));
    }
    // The ramp never holds more than 1,024 entries.
    store_ramp(1020, std::vector<uint8_t>(1020, 9));
    p.enter();
    DocumentSetPrimary(p.d, 0);
    DocumentSetSecondary(p.d, 255);
    // The run from 0 to 255 needs 256 places but 1020 entries leave four, so just 0 to 3 fit. The
    // click on 122 then finds the ramp full and adds nothing.
    click(121);
    click(122);
    p.leave();
    const auto full = stored_ramp();
    ASSERT_EQ(full.size(), 1024u);
    EXPECT_EQ((std::vector<uint8_t>(full.end() - 4, full.end())), (std::vector<uint8_t>{0, 1, 2, 3}));
}

TEST_F(Rampfill, RampButtonsAreInertOnceTheRememberedImageIsClosed)
{
    store_ramp(2, {7, 8});
    p.enter();
    HWND dialog = p.dialog();
    SendMessageA(p.rig->client, WM_MDIDESTROY, reinterpret_cast<WPARAM>(p.image), 0);
    // These two checks establish the state under test: the image's view is gone while the dialog
    // is still up and can be clicked.
    ASSERT_FALSE(IsWindow(p.view));
    ASSERT_TRUE(IsWindow(dialog));
    for (int id : {108, 121, 122}) SendMessageA(GetDlgItem(dialog, id), BM_CLICK, 0, 0);
    // The previews draw nothing without an image either.
    RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    DestroyWindow(dialog);
    // Had 121 or 122 acted, the ramp would hold more than two entries.
    EXPECT_EQ(stored_ramp(), (std::vector<uint8_t>{7, 8}));
}

// The expected size is the smallest of the count, the stored bytes and 1024, with a negative count
// taken as 0. A count of 900 over 6 bytes gives 6, and 5000 over 2000 bytes gives 1024.
struct StoredCase {
    const char* name;
    int64_t count;
    size_t bytes;
    size_t expected;
};

TEST_F(Rampfill, AStoredRampHoldsOnlyWhatItsCountAndBytesVouchFor)
{
    const StoredCase cases[] = {
        {"as stored", 5, 5, 5},
        {"a count above the bytes", 900, 6, 6},
        {"a count above 1,024", 5000, 2000, 1024},
        {"a negative count", -3, 8, 0},
        {"fewer than stored", 3, 8, 3},
    };
    for (const StoredCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes(c.bytes);
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i % 5);
        store_ramp(c.count, bytes);
        // Each value is out of range: L_right must come back as 256 on bar 103, IsLine as 1, and
        // the window must open on the screen.
        store(kKey, {{"L_right", 999}, {"IsLine", 7}, {"wnd_left", 70000}, {"wnd_top", -9000}});
        p.enter();
        RECT r{};
        GetWindowRect(p.dialog(), &r);
        EXPECT_GE(r.left, 0);
        EXPECT_GE(r.top, 0);
        EXPECT_LE(r.right, GetSystemMetrics(SM_CXSCREEN));
        EXPECT_EQ(p.bar(103), 256);
        p.leave();
        EXPECT_EQ(stored_ramp().size(), c.expected);
        // The count is rewritten on leaving to match the entries kept, so a stored 900 over 6
        // bytes becomes 6.
        EXPECT_EQ(stored(kKey, "Colors"), int64_t(c.expected));
        EXPECT_EQ(stored(kKey, "IsLine"), 1);
    }
}

TEST_F(Rampfill, ThePreviewsShowTheRampInTheTargetsColours)
{
    store(kKey, {{"IsLine", 1}, {"L_left", 0}, {"L_top", 128}, {"L_right", 256}, {"L_bottom", 128}});
    store_ramp(2, {kBlack, kWhite});
    p.enter();
    HWND dialog = p.dialog();
    ASSERT_TRUE(dialog);
    for (int id : {200, 201}) {
        SCOPED_TRACE(id);
        HWND item = GetDlgItem(dialog, id);
        RECT r{};
        GetClientRect(item, &r);
        ASSERT_GT(r.right, 8);
        HDC screen = GetDC(nullptr);
        HDC dc = CreateCompatibleDC(screen);
        // Made compatible with the screen DC because a new memory DC holds a monochrome bitmap,
        // and a bitmap compatible with that would lose the colours.
        HBITMAP bitmap = CreateCompatibleBitmap(screen, r.right, r.bottom);
        HGDIOBJ old = SelectObject(dc, bitmap);
        DRAWITEMSTRUCT di{};
        di.CtlType = ODT_STATIC;
        di.CtlID = static_cast<UINT>(id);
        di.hwndItem = item;
        di.hDC = dc;
        di.rcItem = r;
        // Sending the draw request by hand puts the preview into a bitmap whose pixels can be read
        // whether or not the dialog is visible.
        SendMessageA(dialog, WM_DRAWITEM, id, reinterpret_cast<LPARAM>(&di));
        // The first column is the first entry's colour, the last the last entry's.
        EXPECT_EQ(GetPixel(dc, 0, r.bottom / 2), RGB(0, 0, 0));
        EXPECT_EQ(GetPixel(dc, r.right - 1, r.bottom / 2), RGB(255, 255, 255));
        // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back
        // first.
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
        ReleaseDC(nullptr, screen);
    }
    p.leave();
}

}  // namespace
