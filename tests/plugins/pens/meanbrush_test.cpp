// The average-colour pen through the canvas: averages matched to used
// colours or put into a free entry, the settings, every layer counted and
// given the new entry, the mask, and its two message boxes.
#include "canvas/pen_host.h"
#include "pixel_pen_rig.h"

namespace {

using penrig::PenRig;

constexpr const char* kKey = "Software\\Marrowick\\Meanbrush\\DialogBox";

struct Box {
    std::string text, caption;
    UINT type;
};

int record_box(HWND, const char* text, const char* caption, UINT type, void* context)
{
    static_cast<std::vector<Box>*>(context)->push_back({text, caption, type});
    return IDOK;
}

// A window of the palette window's class, as the pen looks for it.
class PaletteWindow {
public:
    PaletteWindow()
    {
        WNDCLASSA wc{};
        if (!GetClassInfoA(nullptr, "Quillet palette window", &wc)) {
            wc.lpfnWndProc = DefWindowProcA;
            wc.lpszClassName = "Quillet palette window";
            RegisterClassA(&wc);
        }
        window = CreateWindowExA(0, "Quillet palette window", "palette", WS_OVERLAPPED, 0, 0, 10, 10, nullptr,
                                 nullptr, nullptr, nullptr);
    }
    ~PaletteWindow() { DestroyWindow(window); }
    HWND window;
};

class Meanbrush : public ::testing::Test {
protected:
    void SetUp() override { QlSetMessageBoxHandler(record_box, &boxes); }
    void TearDown() override { QlSetMessageBoxHandler(nullptr, nullptr); }
    // An image of `layers` layers, every layer's palette a grey ramp (entry i is i, i, i).
    void open(int width, int height, int level, int plus, int layers = 1)
    {
        ASSERT_TRUE(r.pen.found);
        penrig::set_dword(kKey, "color_level", static_cast<DWORD>(level));
        penrig::set_dword(kKey, "color_plus", static_cast<DWORD>(plus));
        ASSERT_TRUE(r.open(width, height, layers));
        for (LayerNode* n = r.doc()->layers->next; n != r.doc()->layers; n = n->next) {
            RGBQUAD* c = SurfaceColours(n->layer->image);
            for (int i = 0; i < 256; ++i) c[i] = {BYTE(i), BYTE(i), BYTE(i), 0};
            SurfaceSyncPalette(n->layer->image);
            n->layer->transparent = 254;
            n->layer->background = 253;
        }
    }
    // The first index, from the top, that no pixel of `rows` uses (nor 253 and 254).
    static int free_entry(const std::vector<std::vector<std::string>>& layers)
    {
        for (int i = 255; i >= 0; --i) {
            bool used = i == 253 || i == 254;
            for (const auto& rows : layers)
                for (const auto& row : rows)
                    for (char c : row) used = used || doctest::char_value(c) == i;
            if (!used) return i;
        }
        return -1;
    }
    void click(int x, int y)
    {
        r.press(x, y);
        r.release(x, y);
    }
    RGBQUAD colour(int i) const { return SurfaceColours(r.target())[i]; }
    std::vector<Box> boxes;
    PaletteWindow palette;
    PenRig r{"Meanbrush"};
};

TEST_F(Meanbrush, DescribesItself)
{
    open(4, 4, 100, 10);
    EXPECT_EQ(r.pen.info.flags, 0x2008u);
    EXPECT_STREQ(r.pen.pen_name, "Av col pen");
    EXPECT_STREQ(r.pen.info.version, "0.02");
    EXPECT_TRUE(r.pen.has_button);
    EXPECT_TRUE(r.pen.has_cursor);
}

TEST_F(Meanbrush, FlatAreaKeepsItsIndex)
{
    open(5, 5, 100, 10);
    r.set_rows({"55555", "55555", "55555", "55555", "55555"});
    click(2, 2);
    r.drag(3, 3);
    EXPECT_EQ(r.rows(), (std::vector<std::string>{"55555", "55555", "55555", "55555", "55555"}));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(Meanbrush, FarAverageTakesAFreeEntryWhichTheNextPixelReuses)
{
    open(7, 3, 20, 0, 2);
    // Index 35 ('z') is grey 35: a neighbour of 35 among three of 0 averages to 8.
    const std::vector<std::string> rows = {"0z000z0", "0000000", "0000000"};
    r.set_rows(rows);
    const int entry = free_entry({rows, doctest::rows_of(r.doc()->layers->next->layer->image)});
    click(1, 1);
    EXPECT_EQ(SurfaceRow(r.target(), 1)[1], entry);
    EXPECT_EQ(colour(entry).rgbRed, 8);
    EXPECT_EQ(colour(entry).rgbGreen, 8);
    // The same average again: the entry is now used and taken as it is.
    click(5, 1);
    EXPECT_EQ(SurfaceRow(r.target(), 1)[5], entry);
    EXPECT_EQ(colour(entry - 1).rgbRed, entry - 1);
    // Every layer holds the new entry.
    for (LayerNode* n = r.doc()->layers->next; n != r.doc()->layers; n = n->next)
        EXPECT_EQ(std::memcmp(SurfaceColours(n->layer->image), SurfaceColours(r.target()), 1024), 0);
}

TEST_F(Meanbrush, CoveredLayersCountSoTheirColoursAreNeverTaken)
{
    open(8, 3, 20, 0, 2);
    LayerRecord* bottom = r.doc()->layers->next->layer;
    ASSERT_NE(bottom, r.layer());
    // Below, hidden by the opaque layer above, index 252; above, 0 and 255 only.
    doctest::fill(bottom->image, 252);
    const std::vector<std::string> rows = {"0z000000", "00000000", "000000.."};
    r.set_rows(rows);
    click(1, 1);
    EXPECT_EQ(SurfaceRow(r.target(), 1)[1], 251);
    EXPECT_EQ(SurfaceColours(bottom->image)[252].rgbRed, 252);
    EXPECT_EQ(SurfaceColours(bottom->image)[251].rgbRed, 8);
}

TEST_F(Meanbrush, EveryIndexUsedTakesTheNearestWhateverTheLimit)
{
    open(16, 16, 20, 0);
    // Black at even entries, white at odd ones; the image uses all 256.
    RGBQUAD* c = SurfaceColours(r.target());
    for (int i = 0; i < 256; ++i) c[i] = (i & 1) ? RGBQUAD{255, 255, 255, 0} : RGBQUAD{0, 0, 0, 0};
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) SurfaceRow(r.target(), y)[x] = static_cast<BYTE>(y * 16 + x);
    // Two black and two white neighbours: grey 127, nearer to black.
    click(5, 5);
    EXPECT_EQ(SurfaceRow(r.target(), 5)[5], 0);
    EXPECT_EQ(colour(0).rgbRed, 0);
}

TEST_F(Meanbrush, CornerWithoutItsOwnWeightAveragesItsTwoNeighbours)
{
    open(4, 4, 20, 0);
    r.set_rows({"9k00", "z000", "0000", "0000"});
    const int entry = free_entry({{"9k00", "z000", "0000", "0000"}});
    click(0, 0);
    // Right 20, below 35: 27, the corner's own 9 left out.
    EXPECT_EQ(SurfaceRow(r.target(), 0)[0], entry);
    EXPECT_EQ(colour(entry).rgbBlue, 27);
}

TEST_F(Meanbrush, ALonePixelWithoutItsOwnWeightKeepsItsColour)
{
    // No neighbour and "color_plus" 0: nothing to divide by.
    open(1, 1, 20, 0);
    r.set_rows({"z"});
    click(0, 0);
    EXPECT_EQ(r.rows(), (std::vector<std::string>{"z"}));
}

TEST_F(Meanbrush, MaskProtectsThePixel)
{
    open(5, 3, 20, 0);
    r.set_rows({"0z000", "00000", "00000"});
    SurfaceRow(r.layer()->mask, 1)[1] = 0;
    r.doc()->flags |= DOC_MASK_ON;
    click(1, 1);
    EXPECT_EQ(SurfaceRow(r.target(), 1)[1], 0);
}

TEST_F(Meanbrush, WithoutThePaletteWindowItAsksForIt)
{
    open(5, 3, 20, 0);
    r.set_rows({"0z000", "00000", "00000"});
    DestroyWindow(palette.window);
    click(1, 1);
    EXPECT_EQ(SurfaceRow(r.target(), 1)[1], 0);
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes[0].text, "パレットウィンドウを開いてください！");
    EXPECT_EQ(boxes[0].caption, "Av col pen");
    EXPECT_EQ(boxes[0].type & 0xF0, static_cast<UINT>(MB_ICONWARNING));

    // A view with no parent: the pen cannot reach the program.
    boxes.clear();
    HWND lone = CreateWindowExA(0, "Quillet palette window", "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                                nullptr, nullptr);
    PenBlock block;
    BuildPenBlock(&block, r.doc());
    block.x = 1;
    block.y = 1;
    auto pen = reinterpret_cast<QLPenProc>(reinterpret_cast<void (*)()>(GetProcAddress(r.pen.library, "_QLPen")));
    ASSERT_TRUE(pen);
    pen(lone, WM_LBUTTONDOWN, MK_LBUTTON, 0, &block);
    DestroyWindow(lone);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Ｑｕｉｌｌｅｔのハンドルが取得できません！");
    EXPECT_EQ(boxes[0].caption, "平均色ペン");
    EXPECT_EQ(boxes[0].type & 0xF0, static_cast<UINT>(MB_ICONERROR));
}

TEST_F(Meanbrush, DialogTakesTheSettingsAndStoresThem)
{
    penrig::set_dword(kKey, "wnd_left", 12);
    penrig::set_dword(kKey, "wnd_Top", 34);
    open(4, 4, 900, 77);
    HWND dialog = FindWindowA(nullptr, "Average color pen (v0.02)");
    ASSERT_TRUE(dialog);
    EXPECT_EQ(SendMessageA(GetDlgItem(dialog, 1000), TBM_GETPOS, 0, 0), 200);
    EXPECT_EQ(SendMessageA(GetDlgItem(dialog, 1002), TBM_GETPOS, 0, 0), 20);
    HWND bar = GetDlgItem(dialog, 1002);
    SendMessageA(bar, TBM_SETPOS, TRUE, 3);
    SendMessageA(dialog, WM_HSCROLL, TB_THUMBPOSITION, reinterpret_cast<LPARAM>(bar));
    RECT place{};
    GetWindowRect(dialog, &place);
    EXPECT_EQ(place.left, 12);
    EXPECT_EQ(place.top, 34);
    r.leave();
    r.leave();
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_EQ(penrig::get_dword(kKey, "color_plus"), 3);
    EXPECT_EQ(penrig::get_dword(kKey, "color_level"), 200);
    EXPECT_EQ(penrig::get_dword(kKey, "wnd_Top"), 34);
}

}  // namespace
