// The animation preview's player with a test clock: the frames it hands
// over (order, disposal 2 and 3, keyed frames), the wait-for-click flag,
// hand-over, layers added and deleted while it plays, and stopping during a
// long delay or a wait. Then the preview window offscreen.
#include <gtest/gtest.h>

#include <vector>

#include "../core/doc_fixture.h"
#include "../shell/shell_fixture.h"
#include "core/doc/layer_list.h"
#include "core/ops/layer_ops.h"
#include "windows/animation_preview.h"

namespace {

using doctest::Doc;
using doctest::rows_of;
using doctest::set_rows;
using Rows = std::vector<std::string>;

// A clock whose delays pass only when the test lets them: each wait is
// recorded, then blocks until a tick or until the player wakes it.
class TestClock : public PreviewClock {
public:
    void wait(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, int ms,
              const std::function<bool()>& woken) override {
        delays.push_back(ms);
        cv.notify_all();
        cv.wait(lock, [&] { return woken() || ticks > 0; });
        if (ticks > 0 && !woken()) --ticks;
    }
    // Lets one delay pass.
    void Tick(PreviewPlayer& p) {
        std::lock_guard<std::mutex> lock(p.mutex());
        ++ticks;
        p.cv().notify_all();
    }
    // Waits until the player sits in its n-th delay.
    void AwaitDelay(PreviewPlayer& p, size_t n) {
        std::unique_lock<std::mutex> lock(p.mutex());
        p.cv().wait(lock, [&] { return delays.size() >= n; });
    }
    std::vector<int> delays;  // under the player's lock
    int ticks = 0;
};

Rows Shown(PreviewPlayer& p) {
    Rows rows;
    p.ShowLastFrame([&](const DibSurface* s, int, int) { rows = rows_of(s); });
    return rows;
}

// Three 4 x 2 layers: 1 everywhere "1", 2 "2", 3 "3"; delays 10, 20, 30.
class Player : public ::testing::Test {
protected:
    Doc doc{4, 2, 3};
    TestClock clock;
    PreviewPlayer player{&clock, [] {}};
    void SetUp() override {
        ASSERT_NE(doc.d, nullptr);
        for (int n = 1; n <= 3; ++n) {
            doctest::fill(doc.layer(n)->image, n);
            doc.layer(n)->delay_ms = 10 * n;
            doc.layer(n)->transparent = 0;
        }
    }
    void TearDown() override { player.Stop(); }
};

TEST_F(Player, PlaysTheLayersBottomFirstWithTheirDelays) {
    ASSERT_TRUE(player.Start(doc.d));
    const Rows want[] = {{"1111", "1111"}, {"2222", "2222"}, {"3333", "3333"}, {"1111", "1111"}};
    for (size_t k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        clock.AwaitDelay(player, k + 1);
        EXPECT_EQ(Shown(player), want[k]);
        clock.Tick(player);
    }
    clock.AwaitDelay(player, 5);
    std::lock_guard<std::mutex> lock(player.mutex());
    EXPECT_EQ(clock.delays, (std::vector<int>{10, 20, 30, 10, 20}));
}

TEST_F(Player, DisposalAndKeyedFrames) {
    struct Case {
        const char* name;
        int disposal;
        uint32_t flags;
        Rows second;
    };
    // Layer 2 draws only its frame (1, 0) 2 x 1, whose pixels are 0 and 5.
    const Case cases[] = {
        {"kept", 0, 0, {"1051", "1111"}},
        {"keyed by the transparent index", 0, LAYER_FRAME_TRANSPARENT, {"1151", "1111"}},
        {"disposal 2 clears to the transparent index", 2, 0, {"7057", "7777"}},
        {"disposal 3 puts back the previous frame", 3, 0, {"1051", "1111"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LayerRecord* second = doc.layer(2);
        set_rows(second->image, {"9059", "9999"});
        second->frame_rect = {1, 0, 2, 1};
        second->disposal = c.disposal;
        second->flags = (second->flags & ~LAYER_FRAME_TRANSPARENT) | c.flags;
        second->transparent = c.disposal == 2 ? 7 : 0;
        // Disposal 3 takes the previous layer's frame, a 1 x 1 corner here.
        doc.layer(1)->frame_rect = c.disposal == 3 ? BoxRect{0, 0, 1, 1} : BoxRect{0, 0, 4, 2};
        if (c.disposal == 3) second->transparent = 7;
        PreviewPlayer p(&clock, [] {});
        {
            std::lock_guard<std::mutex> lock(p.mutex());
            clock.delays.clear();
        }
        ASSERT_TRUE(p.Start(doc.d));
        clock.AwaitDelay(p, 1);
        clock.Tick(p);
        clock.AwaitDelay(p, 2);
        Rows want = c.second;
        if (c.disposal == 3) want = {"1057", "7777"};
        EXPECT_EQ(Shown(p), want);
        p.Stop();
    }
}

TEST_F(Player, WaitFlagHoldsUntilAClick) {
    doc.layer(2)->flags |= LAYER_WAIT_INPUT;
    ASSERT_TRUE(player.Start(doc.d));
    clock.AwaitDelay(player, 1);
    clock.Tick(player);
    clock.AwaitDelay(player, 2);
    EXPECT_TRUE(player.paused());
    clock.Tick(player);
    // The delay passed, the player still shows frame 2 and waits.
    EXPECT_EQ(Shown(player), (Rows{"2222", "2222"}));
    EXPECT_EQ(player.frames_drawn(), 2);
    player.Continue();
    clock.AwaitDelay(player, 3);
    EXPECT_EQ(Shown(player), (Rows{"3333", "3333"}));
}

TEST_F(Player, HandOverStartsFromTheBottomAndOneLayerWaits) {
    ASSERT_TRUE(player.Start(doc.d));
    clock.AwaitDelay(player, 1);
    clock.Tick(player);
    clock.AwaitDelay(player, 2);
    Doc single(3, 3, 1);
    doctest::fill(single.layer(1)->image, 4);
    // The hand-over cuts the delay short and waits for nothing else.
    ASSERT_TRUE(player.HandOver(single.d));
    EXPECT_TRUE(player.paused());
    EXPECT_EQ(player.width(), 3);
    EXPECT_EQ(player.height(), 3);
    EXPECT_EQ(player.frame_index(), 0);
    player.Continue();
    clock.AwaitDelay(player, 3);
    EXPECT_EQ(Shown(player), (Rows{"444", "444", "444"}));
    // Back to the three-layer image: it plays at once.
    ASSERT_TRUE(player.HandOver(doc.d));
    EXPECT_FALSE(player.paused());
    clock.AwaitDelay(player, 4);
    EXPECT_EQ(Shown(player), (Rows{"1111", "1111"}));
    player.Stop();
}

TEST(PlayerStop, EndsALongDelayAndAWaitAtOnce) {
    for (bool wait_flag : {false, true}) {
        SCOPED_TRACE(wait_flag);
        Doc doc(2, 2, 2);
        doc.layer(1)->delay_ms = 60000;
        if (wait_flag) {
            doc.layer(1)->delay_ms = 0;
            doc.layer(1)->flags |= LAYER_WAIT_INPUT;
        }
        std::mutex m;
        std::condition_variable shown;
        bool ready = false;
        PreviewPlayer p(nullptr, [&] {
            std::lock_guard<std::mutex> lock(m);
            ready = true;
            shown.notify_all();
        });
        ASSERT_TRUE(p.Start(doc.d));
        {
            std::unique_lock<std::mutex> lock(m);
            shown.wait(lock, [&] { return ready; });
        }
        // With the real clock: this returns only because Stop wakes the delay.
        p.Stop();
        EXPECT_EQ(p.frames_drawn(), 1);
    }
}

TEST(PlayerLayers, AddedAndDeletedWhilePlaying) {
    Doc doc(8, 8, 3);
    for (int n = 1; n <= 3; ++n) {
        doc.layer(n)->delay_ms = 0;
        doc.layer(n)->flags |= LAYER_DELETABLE;
    }
    std::mutex m;
    std::condition_variable shown;
    int frames = 0;
    PreviewPlayer p(nullptr, [&] {
        std::lock_guard<std::mutex> lock(m);
        ++frames;
        shown.notify_all();
    });
    ASSERT_TRUE(p.Start(doc.d));
    {
        // Playing before the list starts changing.
        std::unique_lock<std::mutex> lock(m);
        shown.wait(lock, [&] { return frames > 0; });
    }
    for (int round = 0; round < 200; ++round) {
        ASSERT_EQ(DocumentAddLayer(doc.d), 1);
        LayerListAt(doc.d->layers, doc.d->layer_count)->layer->flags |= LAYER_DELETABLE;
        LayerListAt(doc.d->layers, doc.d->layer_count)->layer->delay_ms = 0;
        ASSERT_EQ(DocumentDeleteLayer(doc.d, 1 + round % doc.d->layer_count), 1);
        if (round % 50 == 0) {
            ASSERT_EQ(DocumentDeleteLayer(doc.d, doc.d->layer_count), 1);
        }
        if (round % 50 == 25) {
            ASSERT_EQ(DocumentAddLayer(doc.d), 1);
            LayerListAt(doc.d->layers, doc.d->layer_count)->layer->flags |= LAYER_DELETABLE;
        }
    }
    p.Stop();
    EXPECT_GT(p.frames_drawn(), 0);
    EXPECT_LT(p.frame_index(), doc.d->layer_count);
}

class PreviewWindow : public shelltest::FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        MakeFrame();
        SetAnimationPreviewClock(&clock);
    }
    void TearDown() override {
        if (animation_window) DestroyWindow(animation_window);
        animation_window = nullptr;
        SetAnimationPreviewClock(nullptr);
        FrameTest::TearDown();
    }
    ImageDocument* Open(int w, int h, int layers) {
        ImageDocument* d = DocumentCreate();
        EXPECT_TRUE(d && DocumentInitBlank(d, w, h));
        for (int i = 1; i < layers; ++i) DocumentAddLayer(d);
        EXPECT_NE(CreateImageWindow(d), nullptr);
        return d;
    }
    TestClock clock;
};

TEST_F(PreviewWindow, OpensAtTheImageSizeAndHandsOver) {
    Open(30, 20, 2);
    SendMessageA(frame_window, WM_COMMAND, 162, 0);
    ASSERT_NE(animation_window, nullptr);
    PreviewPlayer* p = AnimationPreviewPlayer();
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(GetMenuState(GetMenu(frame_window), 162, MF_BYCOMMAND) & MF_CHECKED);
    RECT client{};
    GetClientRect(animation_window, &client);
    EXPECT_EQ(client.right, 30);
    EXPECT_EQ(client.bottom, 20);
    clock.AwaitDelay(*p, 1);

    // Another image becomes active: the preview takes it, paused with one layer.
    ImageDocument* second = Open(12, 9, 1);
    SendMessageA(animation_window, UM_DOCUMENT_CHANGED, 0, 0);
    EXPECT_EQ(p->document(), second);
    EXPECT_TRUE(p->paused());
    GetClientRect(animation_window, &client);
    EXPECT_EQ(client.right, 12);
    EXPECT_EQ(client.bottom, 9);
    SendMessageA(animation_window, WM_LBUTTONDOWN, MK_LBUTTON, 0);
    EXPECT_FALSE(p->paused());

    // Closing the image it shows closes the preview first (the image
    // window makes this call before it frees its document; the test's
    // stand-in image windows do not).
    HWND active = GetActiveChild();
    AnimationPreviewDocumentClosing(GetImageDocument(nullptr));
    SendMessageA(mdi_client, WM_MDIDESTROY, reinterpret_cast<WPARAM>(active), 0);
    EXPECT_EQ(animation_window, nullptr);
    EXPECT_EQ(AnimationPreviewPlayer(), nullptr);
    EXPECT_FALSE(GetMenuState(GetMenu(frame_window), 162, MF_BYCOMMAND) & MF_CHECKED);
}

}  // namespace
