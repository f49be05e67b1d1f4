// Comic-panel frames in the model: bounds, picks and the "FRAM" chunk body
// with its golden bytes and damaged bodies.
#include <gtest/gtest.h>

#include <vector>

#include "core/doc/document.h"

namespace {

// Owns a frame list for one test. Panels made by add belong to the list and go with it in
// FrameListDestroy, so tests keep plain pointers to them.
struct Frames {
    Frames() { FrameListInit(&f); }
    ~Frames() { FrameListDestroy(&f); }
    FramePanel* add(std::vector<std::pair<int32_t, int32_t>> corners)
    {
        auto* panel = new FramePanel;
        for (auto [x, y] : corners) FramePanelAddPoint(&panel->points, x, y);
        // The box is derived from the corners, so it is computed after the last one is added.
        FramePanelUpdateBounds(panel);
        // Inserting before the list head of a circular list appends, so panels stand in the order
        // in which they were added.
        ListInsertBefore(&f.panels, panel);
        return panel;
    }
    FrameList f;
};

std::vector<std::pair<int32_t, int32_t>> corners(const FramePanel* p)
{
    std::vector<std::pair<int32_t, int32_t>> out;
    // The list is circular and its head is a bare node, not a corner. The loop must stop on
    // reaching it, before the cast.
    for (const ListNode* n = p->points.next; n != &p->points; n = n->next) {
        auto* c = static_cast<const FramePoint*>(n);
        out.push_back({c->x, c->y});
    }
    return out;
}

// Appends x with its lowest byte first, so 116 becomes 74 00 00 00 in hex. Negative coordinates
// are passed as their two's complement.
void put32(std::vector<uint8_t>& v, uint32_t x)
{
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}

TEST(DocFrames, BoundsAndPicks)
{
    Frames frames;
    FramePanel* a = frames.add({{10, 10}, {50, 10}, {50, 40}});
    FramePanel* b = frames.add({{60, 60}, {90, 60}, {90, 90}, {60, 90}});
    EXPECT_EQ((std::vector<int32_t>{a->left, a->top, a->right, a->bottom}), (std::vector<int32_t>{10, 10, 50, 40}));
    struct Case {
        const char* name;
        int32_t x, y;
        FramePanel* panel;
        std::pair<int32_t, int32_t> corner;
    } cases[] = {
        {"on a corner", 50, 40, a, {50, 40}},
        {"4 off in x and y", 54, 44, a, {50, 40}},
        {"5 off", 55, 40, nullptr, {}},
        {"the second panel", 62, 88, b, {60, 90}},
        {"inside a panel, far from corners", 30, 20, nullptr, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A panel is already picked before each case, so a miss has to clear the pick, not just
        // leave it.
        frames.f.picked = a;
        // The tolerance of 4 is inclusive on each axis: x 54 is 4 away from the corner at 50 and
        // hits, 55 is 5 away and misses.
        EXPECT_EQ(FrameListPick(&frames.f, c.x, c.y, 4, 4), c.panel ? 1 : 0);
        EXPECT_EQ(frames.f.picked, c.panel);
        if (c.panel) {
            ASSERT_NE(c.panel->picked_point, nullptr);
            EXPECT_EQ((std::pair{c.panel->picked_point->x, c.panel->picked_point->y}), c.corner);
        }
    }
}

TEST(DocFrames, WritesAndReadsTheGoldenChunk)
{
    Frames frames;
    frames.add({{1, 2}, {30, 2}, {30, -4}, {1, 40}});
    FramePanel* second = frames.add({{5, 6}, {7, 8}, {9, 10}});
    second->left = -100;  // the box is stored as held, not recomputed
    std::vector<uint8_t> expected;
    // The body opens with the panel count and four zero words, 20 bytes. Each panel then has its
    // corner count, its box as left, top, right, bottom, and two words per corner: 20 + 52 for
    // four corners + 44 for three = 116.
    put32(expected, 2);
    for (int i = 0; i < 4; ++i) put32(expected, 0);
    for (uint32_t v : {4u, 1u, uint32_t(-4), 30u, 40u, 1u, 2u, 30u, 2u, 30u, uint32_t(-4), 1u, 40u}) put32(expected, v);
    for (uint32_t v : {3u, uint32_t(-100), 6u, 9u, 10u, 5u, 6u, 7u, 8u, 9u, 10u}) put32(expected, v);
    ASSERT_EQ(FrameChunkSize(&frames.f), 116u);
    std::vector<uint8_t> body(116);
    FrameWriteChunk(&frames.f, body.data());
    EXPECT_EQ(body, expected);

    Frames back;
    back.add({{0, 0}, {1, 1}, {2, 0}});  // read panels are added after those there
    ASSERT_EQ(FrameReadChunk(&back.f, body.data(), 116), 1);
    ASSERT_EQ(ListCount(&back.f.panels), 3u);
    // The first node is the panel that was there before the read, so the two read ones start at
    // the second.
    auto* p2 = static_cast<FramePanel*>(back.f.panels.next->next);
    auto* p3 = static_cast<FramePanel*>(p2->next);
    EXPECT_EQ(corners(p2), (std::vector<std::pair<int32_t, int32_t>>{{1, 2}, {30, 2}, {30, -4}, {1, 40}}));
    EXPECT_EQ(corners(p3), (std::vector<std::pair<int32_t, int32_t>>{{5, 6}, {7, 8}, {9, 10}}));
    // The corners alone would give a left edge of 5, so -100 shows that reading keeps the stored
    // box too.
    EXPECT_EQ(p3->left, -100);
}

TEST(DocFrames, DamagedChunksLoadWhatIsThere)
{
    auto body = [](std::vector<uint32_t> words) {
        std::vector<uint8_t> b;
        for (uint32_t w : words) put32(b, w);
        return b;
    };
    // The counts in the data are not relied on; reading stops where the bytes end. In the third
    // case four words remain after the box, giving two corners. In the last, one word is too
    // little for a second panel's header, so only the first panel is kept.
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int result;
        std::vector<size_t> corner_counts;
    } cases[] = {
        {"short header", std::vector<uint8_t>(19, 0), 0, {}},
        {"huge panel count, nothing after", body({0xFFFFFFFF, 0, 0, 0, 0}), 1, {}},
        {"huge corner count", body({1, 0, 0, 0, 0, 0xFFFFFFFF, 0, 0, 9, 9, 1, 2, 3, 4}), 1, {2}},
        {"panel cut in its header", body({2, 0, 0, 0, 0, 1, 0, 0, 9, 9, 5, 5, 7}), 1, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Frames frames;
        EXPECT_EQ(FrameReadChunk(&frames.f, c.bytes.data(), static_cast<uint32_t>(c.bytes.size())), c.result);
        std::vector<size_t> counts;
        for (ListNode* n = frames.f.panels.next; n != &frames.f.panels; n = n->next)
            counts.push_back(FramePanelCornerCount(static_cast<FramePanel*>(n)));
        EXPECT_EQ(counts, c.corner_counts);
    }
}

TEST(DocFrames, FarCornersDrawInBoundedTime)
{
    // A view DC over a small section, zoom 4000 and corners near the int32 limits.
    ImageDocument* d = DocumentCreate();
    ASSERT_TRUE(d);
    BITMAPINFO info{};
    info.bmiHeader = {40, 64, 64, 1, 32, 0, 0, 0, 0, 0, 0};
    HDC dc = CreateCompatibleDC(nullptr);
    void* bits = nullptr;
    HBITMAP section = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, section);
    d->view_dc = dc;
    // Zoom 4000 multiplies by 40, so a corner at 2000000000 would land at 80000000000, far beyond
    // the int32 range.
    d->zoom = 4000;
    auto* panel = new FramePanel;
    for (auto [x, y] : {std::pair{-2000000000, -2000000000}, {2000000000, 5}, {3, 2000000000}})
        FramePanelAddPoint(&panel->points, x, y);
    ListInsertBefore(&d->frames.panels, panel);
    // No pixels are checked. The test passes when drawing lines this long comes to an end.
    FrameListDraw(&d->frames, d, 4, 4);
    // The document only borrows the DC, so it is detached before the DC is deleted. The section is
    // also deselected first, since GDI does not delete a bitmap that is still selected.
    d->view_dc = nullptr;
    SelectObject(dc, old);
    DeleteObject(section);
    DeleteDC(dc);
    DocumentDelete(d, 1);
}

}  // namespace
