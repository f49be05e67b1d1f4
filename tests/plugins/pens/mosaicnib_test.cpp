// The tile pen through the canvas: capture, the tile's phase, T, rubber
// bands on the view, flood fills, polygons, the clipboard copy, the keys it
// takes from the canvas, and a smaller image activated later.
#include <algorithm>

#include "pixel_pen_rig.h"

namespace {

using penrig::PenRig;

const std::vector<std::string> kPattern = {"01234567", "89abcdef", "ghijklmn", "opqrstuv", "wxyz0123", "45678901"};

class Mosaicnib : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(r.pen.found); }
    HWND open(int width, int height, bool enter = true)
    {
        HWND image = r.open(width, height, 1, enter);
        r.pen_shape({"#"}, 0, 0, 16, 15, image);   // one pixel under the point
        return image;
    }
    void capture(int x0, int y0, int x1, int y1)
    {
        r.send(WM_RBUTTONDOWN, MK_RBUTTON, x0, y0);
        r.send(WM_MOUSEMOVE, MK_RBUTTON, x1, y1);
        r.send(WM_RBUTTONUP, 0, x1, y1);
    }
    // Presses A until the status shows `mode`.
    void mode(const std::string& name)
    {
        for (int i = 0; i < 3; ++i) {
            const auto status = r.status();
            if (!status.empty() && status.back().find(name) != std::string::npos) return;
            r.key('A');
        }
        FAIL() << "no mode " << name;
    }
    // The tile (rows of text) repeated from (ox, oy) over a width x height image.
    static std::vector<std::string> tiled(const std::vector<std::string>& tile, int ox, int oy, int width,
                                          int height)
    {
        const int tw = static_cast<int>(tile[0].size()), th = static_cast<int>(tile.size());
        std::vector<std::string> out(height, std::string(width, '.'));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) out[y][x] = tile[((y - oy) % th + th) % th][((x - ox) % tw + tw) % tw];
        return out;
    }
    PenRig r{"Mosaicnib"};
};

TEST_F(Mosaicnib, DescribesItself)
{
    open(8, 6);
    EXPECT_EQ(r.pen.info.flags, 0x8u);
    EXPECT_STREQ(r.pen.pen_name, "Tile pen  ");
    EXPECT_STREQ(r.pen.info.file_type, "右ドラッグで取得したタイルで描画");
    EXPECT_STREQ(r.pen.info.version, "0.091");
    EXPECT_TRUE(r.pen.has_button);
    HRSRC res = FindResourceA(r.pen.library, PEN_BUTTON, RT_BITMAP);
    ASSERT_TRUE(res);
    HBITMAP button = LoadBitmapA(r.pen.library, PEN_BUTTON);
    BITMAP info{};
    ASSERT_TRUE(GetObjectA(button, sizeof info, &info));
    EXPECT_EQ(info.bmWidth, 640);
    EXPECT_EQ(info.bmHeight, 480);
    DeleteObject(button);
    EXPECT_EQ(r.status().back(), "free (free hand)");
}

struct CaptureCase {
    const char* name;
    int snaps;   // Space presses before the capture
    int x0, y0, x1, y1;
    std::vector<std::string> tile;
    int ox, oy;
};

TEST(MosaicnibCapture, RightDragCapturesTheTile)
{
    const CaptureCase cases[] = {
        {"left to right", 0, 1, 1, 4, 3, {"9ab", "hij"}, 1, 1},
        {"right to left, bottom to top: the same", 0, 4, 3, 1, 1, {"9ab", "hij"}, 1, 1},
        {"a click: one pixel", 0, 2, 2, 2, 2, {"i"}, 2, 2},
        {"2x2 snap: whole steps of 2", 1, 1, 1, 4, 4, {"9a", "hi"}, 1, 1},
        {"8x8 snap shorter than 8: one pixel", 3, 1, 1, 6, 5, {"9"}, 1, 1},
        {"reaching outside: clipped to the image", 0, 5, 3, 12, 9, {"tuv", "123", "901"}, 5, 3},
        {"from outside the top left", 0, -4, -2, 2, 1, {"01"}, 0, 0},
    };
    for (const CaptureCase& c : cases) {
        SCOPED_TRACE(c.name);
        PenRig r{"Mosaicnib"};
        ASSERT_TRUE(r.pen.found);
        ASSERT_TRUE(r.open(8, 6));
        r.set_rows(kPattern);
        for (int i = 0; i < c.snaps; ++i) r.key(VK_SPACE);
        r.send(WM_RBUTTONDOWN, MK_RBUTTON, c.x0, c.y0);
        r.send(WM_MOUSEMOVE, MK_RBUTTON, c.x1, c.y1);
        r.send(WM_RBUTTONUP, 0, c.x1, c.y1);
        // A flood fill of a flat image shows the tile at its phase.
        doctest::fill(r.target(), 255);
        r.key('A');
        r.click_at(3, 3);
        const int tw = static_cast<int>(c.tile[0].size()), th = static_cast<int>(c.tile.size());
        std::vector<std::string> expected(6, std::string(8, '.'));
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 8; ++x)
                expected[y][x] = c.tile[((y - c.oy) % th + th) % th][((x - c.ox) % tw + tw) % tw];
        EXPECT_EQ(r.rows(), expected);
    }
}

TEST_F(Mosaicnib, StrokesPaintedApartKeepOnePhase)
{
    open(12, 8);
    r.set_rows({"01..........", "23..........", "............", "............", "............", "............",
                "............", "............"});
    capture(0, 0, 2, 2);
    doctest::fill(r.target(), 255);
    r.pen_shape({"###", "###", "###"}, 1, 1, 16, 15);
    r.stroke({{2, 2}, {4, 2}});
    r.stroke({{8, 5}, {8, 6}});
    const auto full = tiled({"01", "23"}, 0, 0, 12, 8);
    const auto rows = r.rows();
    int painted = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 12; ++x)
            if (rows[y][x] != '.') {
                ++painted;
                EXPECT_EQ(rows[y][x], full[y][x]) << x << "," << y;
            }
    EXPECT_EQ(painted, 15 + 12);
    // Far from the origin the phase holds too (no negative remainder).
    r.stroke({{0, 7}});
    EXPECT_EQ(r.rows()[6].substr(0, 2), "01");
}

TEST_F(Mosaicnib, BeforeAnyCaptureAndAfterAColourChangeThePenPaintsThePrimaryColour)
{
    open(8, 6);
    r.set_rows(kPattern);
    r.doc()->primary = 9;
    SendMessageA(r.view(), UM_COLOURS_CHANGED, 0, 0);
    r.stroke({{1, 5}, {4, 5}});
    EXPECT_EQ(r.rows()[5], "49999901");
    capture(0, 0, 2, 1);
    r.doc()->primary = 3;
    SendMessageA(r.view(), UM_COLOURS_CHANGED, 0, 0);
    r.stroke({{0, 0}, {2, 0}});
    EXPECT_EQ(r.rows()[0], "33334567");
}

TEST_F(Mosaicnib, TPaintsSinglePixelsInEveryModeAndTheCanvasLeavesTheModeKeys)
{
    open(8, 6);
    r.pen_shape({"###", "###", "###"}, 1, 1, 16, 15);
    r.doc()->primary = 7;
    SendMessageA(r.view(), UM_COLOURS_CHANGED, 0, 0);
    // A, P, Q and Z go to the pen: the mode steps and the colours stay.
    r.key('A');
    EXPECT_EQ(r.status().back(), "free (paint)");
    r.key('P');
    EXPECT_EQ(r.status().back(), "free (PolygonFill)");
    r.key('Q');
    r.key('Z');
    EXPECT_EQ(r.status().back(), "free (paint)");
    EXPECT_EQ(r.doc()->primary, 7);
    r.key(VK_SPACE);
    EXPECT_EQ(r.status().back(), "2x2 (paint)");
    // T is the pen's too: the tile is still the primary colour's.
    r.key('T');
    r.keys.hold('T');
    r.stroke({{2, 2}, {4, 3}});
    r.keys.release('T');
    EXPECT_EQ(r.rows(), (std::vector<std::string>{"........", "........", "..7.....", "...77...", "........",
                                                  "........"}));
    // Keys the pen leaves are still the canvas's.
    r.key('F');
    EXPECT_EQ(r.doc()->primary, 8);
}

TEST_F(Mosaicnib, BandsInvertTheViewAndDrawingTwiceTakesThemAway)
{
    open(40, 30);
    // What the frame shows, the canvas in it.
    HWND frame = GetParent(GetParent(GetParent(r.view())));
    ShowWindow(frame, SW_SHOW);
    RECT client{};
    GetClientRect(frame, &client);
    auto screen = [&] {
        std::vector<uint32_t> out(static_cast<size_t>(client.right) * client.bottom);
        EXPECT_TRUE(QlCaptureWindow(frame, out.data(), client.right, client.bottom));
        return out;
    };
    const auto before = screen();
    const auto image_before = r.rows();
    r.press(3, 3, MK_SHIFT);
    r.drag(30, 20, MK_SHIFT);
    EXPECT_NE(screen(), before);
    EXPECT_EQ(r.rows(), image_before);   // a band is on the screen only
    r.drag(3, 3, MK_SHIFT);              // back to a line of no length
    EXPECT_EQ(screen(), before);
    r.release(3, 3);   // the line of one pixel is painted
    const auto after_line = screen();
    const char colour = r.rows()[3][3];
    ASSERT_NE(colour, '.');
    // An ellipse band with C held; C let go before the release: the outline only.
    r.keys.hold('C');
    r.press(10, 10);
    r.drag(16, 14);
    EXPECT_NE(screen(), after_line);
    r.keys.release('C');
    r.release(16, 14);
    const auto rows = r.rows();
    for (auto [x, y] : std::vector<std::pair<int, int>>{{16, 10}, {4, 10}, {10, 14}, {10, 6}})
        EXPECT_EQ(rows[y][x], colour) << x << "," << y;
    EXPECT_EQ(rows[10][10], '.');
}

TEST_F(Mosaicnib, RectangleAndEllipseBands)
{
    open(12, 10);
    r.doc()->primary = 2;
    SendMessageA(r.view(), UM_COLOURS_CHANGED, 0, 0);
    r.press(1, 1, MK_CONTROL);
    r.release(5, 4, MK_CONTROL);   // Ctrl still down: filled
    r.press(7, 1, MK_CONTROL);
    r.drag(10, 3, MK_CONTROL);
    r.release(10, 3);              // Ctrl let go: the outline only
    EXPECT_EQ(r.rows(), (std::vector<std::string>{"............", ".22222.2222.", ".22222.2..2.", ".22222.2222.",
                                                  ".22222......", "............", "............", "............",
                                                  "............", "............"}));
    doctest::fill(r.target(), 255);
    r.keys.hold('C');
    r.press(5, 5);
    r.drag(8, 7);
    r.release(8, 7);   // C still down: filled
    r.keys.release('C');
    const auto rows = r.rows();
    // Centre (5, 5), radii 3 and 2: the ends of both axes and the inside.
    for (auto [x, y] : std::vector<std::pair<int, int>>{{2, 5}, {8, 5}, {5, 3}, {5, 7}, {5, 5}, {4, 6}})
        EXPECT_EQ(rows[y][x], '2') << x << "," << y;
    for (auto [x, y] : std::vector<std::pair<int, int>>{{1, 5}, {9, 5}, {5, 2}, {5, 8}, {2, 3}, {8, 7}})
        EXPECT_EQ(rows[y][x], '.') << x << "," << y;
}

TEST_F(Mosaicnib, FloodFillsHaveNoSpanLimitAndEndWhenTheTileHoldsTheSeed)
{
    // A comb: 700 rows, each a span of its own left of a wall, joined at the left.
    open(6, 700);
    std::vector<std::string> comb(700, "...0..");
    for (int y = 0; y < 700; y += 2) comb[y] = "..00..";
    r.set_rows(comb);
    r.set_rows({"5."});   // the tile: 5 and the seed's own 255
    capture(0, 0, 2, 1);
    r.set_rows({"..00.."});
    mode("(paint)");
    r.click_at(0, 699);
    const auto rows = r.rows();
    for (int y = 0; y < 700; ++y) {
        SCOPED_TRACE(y);
        const std::string left = (y % 2 == 0) ? "5." : "5.5";
        ASSERT_EQ(rows[y].substr(0, left.size()), left);
        ASSERT_EQ(rows[y].substr(4), "..");   // right of the wall: another area
    }
}

TEST_F(Mosaicnib, ConcavePolygonFillsItsInsideOnly)
{
    open(12, 10);
    r.doc()->primary = 3;
    SendMessageA(r.view(), UM_COLOURS_CHANGED, 0, 0);
    mode("(PolygonFill)");
    r.press(1, 1);
    r.drag(10, 1);
    r.drag(10, 8);
    r.drag(5, 4);
    r.drag(1, 8);
    r.release(1, 8);
    // The notch between (1, 8), (5, 4) and (10, 8) stays out.
    EXPECT_EQ(r.rows(), (std::vector<std::string>{"............", ".3333333333.", ".3333333333.", ".3333333333.",
                                                  ".3333333333.", ".3333.33333.", ".333...3333.", ".33......33.",
                                                  ".3........3.", "............"}));
}

TEST_F(Mosaicnib, TransparentPolygonGoesToTheClipboard)
{
    open(8, 6);
    r.set_rows(kPattern);
    r.layer()->transparent = 200;
    r.doc()->flags |= DOC_TRANSPARENCY;
    ComposeDirtyRect(r.doc());
    r.doc()->primary = 200;
    SendMessageA(r.view(), UM_COLOURS_CHANGED, 0, 0);
    mode("(PolygonFill)");
    r.press(1, 1);
    r.drag(5, 1);
    r.drag(5, 4);
    r.drag(1, 4);
    r.release(1, 4);
    EXPECT_EQ(r.rows(), kPattern);
    ASSERT_TRUE(OpenClipboard(nullptr));
    HANDLE data = GetClipboardData(CF_DIB);
    ASSERT_TRUE(data);
    const auto* bytes = static_cast<const BYTE*>(GlobalLock(data));
    ASSERT_TRUE(bytes);
    EXPECT_EQ(GlobalSize(data), 1064u + 6 * 8);
    BITMAPINFOHEADER h;
    std::memcpy(&h, bytes, sizeof h);
    EXPECT_EQ((std::vector<int>{int(h.biSize), h.biWidth, h.biHeight, h.biPlanes, h.biBitCount, int(h.biClrUsed),
                                int(h.biSizeImage)}),
              (std::vector<int>{40, 8, 6, 1, 8, 256, 48}));
    EXPECT_EQ(std::memcmp(bytes + 40, SurfaceColours(r.target()), 1024), 0);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) {
            const int v = bytes[1064 + (5 - y) * 8 + x];
            const bool inside = x >= 1 && x <= 5 && y >= 1 && y <= 4;
            EXPECT_EQ(v, inside ? doctest::char_value(kPattern[y][x]) : 200) << x << "," << y;
        }
    GlobalUnlock(data);
    CloseClipboard();
}

TEST_F(Mosaicnib, ASmallerImageActivatedLaterIsPaintedWithinItsBounds)
{
    open(60, 50);
    mode("(PolygonFill)");
    r.doc()->primary = 6;
    // The tool stays; a smaller image becomes the active one.
    HWND small = open(7, 5, false);
    r.doc(small)->primary = 6;
    SendMessageA(r.view(small), UM_COLOURS_CHANGED, 0, 0);
    r.press(0, 0);
    r.drag(50, 0);
    r.drag(50, 40);
    r.drag(0, 40);
    r.release(0, 40);
    EXPECT_EQ(r.rows(small), std::vector<std::string>(5, "6666666"));
    r.key('A');   // free hand
    r.stroke({{6, 4}, {59, 49}});
    r.key('A');   // paint
    r.set_rows({"1111111", "1111111", "1111111", "1111111", "1111111"}, small);
    r.click_at(3, 3);
    EXPECT_EQ(r.rows(small), std::vector<std::string>(5, "6666666"));
}

}  // namespace
