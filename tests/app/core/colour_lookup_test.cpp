/*
 * Checks the colour table that maps each of 65536 5-6-5 colour cells to the nearest of 256 palette
 * entries, and the task that rebuilds it on a worker thread. Expected tables come from a plain
 * search over seeded random palettes, so a table is judged by comparing it whole. The task tests
 * share a fixture with a hand-driven clock: set a palette, restart, wait until the builder is
 * inside its wait, then advance the clock. That order matters, because the deadline is counted
 * from the time at which the wait begins.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "core/image/palette.h"
#include "core_support.h"

using coretest::EventuallyTrue;
using coretest::ManualClock;

namespace {

// Repeats the top bits in the low ones so that the range ends at 255: 5-bit 31 gives 248 | 7 = 255
// and 12 gives 96 | 3 = 99, while 6-bit 49 gives 196 | 3 = 199. A bare shift would turn full white
// into 248.
int Expand(int v, int bits) { return bits == 5 ? (v << 3) | (v >> 2) : (v << 2) | (v >> 4); }

// Nearest entry of every cell by plain search, ties to the lower index.
std::vector<uint8_t> BruteForce(const RGBQUAD* p) {
    std::vector<uint8_t> out(65536);
    for (int cell = 0; cell < 65536; ++cell) {
        const int R = Expand(cell >> 11, 5), G = Expand((cell >> 5) & 63, 6), B = Expand(cell & 31, 5);
        int best = 0;
        long best_d = -1;
        for (int j = 0; j < 256; ++j) {
            const long d = long(R - p[j].rgbRed) * (R - p[j].rgbRed) + long(G - p[j].rgbGreen) * (G - p[j].rgbGreen) +
                           long(B - p[j].rgbBlue) * (B - p[j].rgbBlue);
            // A negative best_d means no entry has been taken yet. The strict comparison keeps the
            // earlier index when two entries are equally far.
            if (best_d < 0 || d < best_d) {
                best_d = d;
                best = j;
            }
        }
        out[cell] = uint8_t(best);
    }
    return out;
}

// `distinct` must be 1 to 256, as it is the divisor for the repeated entries. The fourth byte is
// random too, so a build that let it count towards the distance would differ from BruteForce.
std::vector<RGBQUAD> RandomPalette(unsigned seed, int distinct) {
    std::mt19937 rng(seed);
    std::vector<RGBQUAD> p(256);
    for (int j = 0; j < 256; ++j) {
        if (j < distinct) {
            p[j] = RGBQUAD{uint8_t(rng()), uint8_t(rng()), uint8_t(rng()), uint8_t(rng())};
        } else {
            p[j] = p[rng() % distinct];   // duplicates: the lower index must win
        }
    }
    return p;
}

bool TableIs(const ColourLookupTable& t, const std::vector<uint8_t>& expected) {
    return t.index_table && std::memcmp(t.index_table, expected.data(), 65536) == 0;
}

TEST(ColourLookupTable, BuildEqualsBruteForceOnRandomPalettes) {
    struct Case {
        unsigned seed;
        // Below 256 the rest of the palette repeats earlier entries. With 1, all entries are equal
        // and every cell must hold index 0.
        int distinct;
    } cases[] = {{1, 256}, {2, 256}, {3, 17}, {4, 2}, {5, 1}};
    for (const Case& c : cases) {
        std::vector<RGBQUAD> p = RandomPalette(c.seed, c.distinct);
        ColourLookupTable t;
        std::memcpy(t.entries, p.data(), sizeof(t.entries));
        ASSERT_EQ(t.Build(), 1);
        EXPECT_TRUE(TableIs(t, BruteForce(p.data()))) << "seed " << c.seed;
        uint8_t* address = t.index_table;
        ASSERT_EQ(t.Build(), 1);   // a rebuild keeps the table's address
        EXPECT_EQ(t.index_table, address);
        ASSERT_EQ(t.Rebuild(), 1);
        EXPECT_TRUE(TableIs(t, BruteForce(p.data())));
    }
}

TEST(ColourLookupTable, BlackPaletteWithOneWhiteEntry) {
    ColourLookupTable t;
    t.entries[7] = RGBQUAD{255, 255, 255, 0};
    ASSERT_EQ(t.Build(), 1);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            // Dithering moves a colour by a few steps at most: black at m = 8 becomes (8, 4, 8),
            // still far nearer to black than to white. The black entries tie, so index 0 has to
            // win.
            EXPECT_EQ(t.LookupDithered(255, 255, 255, x, y), 7);
            EXPECT_EQ(t.LookupDithered(0, 0, 0, x, y), 0);
        }
}

TEST(ColourLookupTable, DitheredLookupReadsTheOffsetCell) {
    ColourLookupTable t;
    // Unmarked cells stay 0, which no case expects, so a lookup that lands one cell off fails. The
    // last case reads (97 >> 3, 199 >> 2, 27 >> 3) = (12, 49, 3), the cell marked 44.
    t.index_table = static_cast<uint8_t*>(std::calloc(65536, 1));
    ASSERT_NE(t.index_table, nullptr);
    // Mark a few cells with distinct values.
    auto cell = [](int r5, int g6, int b5) { return (r5 << 11) | (g6 << 5) | b5; };
    t.index_table[cell(1, 1, 1)] = 11;
    t.index_table[cell(31, 63, 31)] = 22;
    t.index_table[cell(0, 0, 0)] = 33;
    t.index_table[cell(12, 49, 3)] = 44;
    struct Case {
        int r, g, b, x, y;
        uint8_t expected;
    } cases[] = {
        {0, 0, 0, 0, 0, 11},        // m = 8: (8, 4, 8)
        {0, 0, 0, 4, 8, 11},        // positions repeat every 4
        {255, 255, 255, 3, 3, 22},  // m = 3, clamped to 255
        {0, 0, 0, 0, 3, 33},        // m = -7: clamped to 0
        {100, 200, 30, 1, 2, 44},   // m = -3: (97, (-3 + 1 + 400) >> 1 = 199, 27)
    };
    for (const Case& c : cases) EXPECT_EQ(t.LookupDithered(c.r, c.g, c.b, c.x, c.y), c.expected);
}

TEST(Palette, CopyFromClearsReservedBytes) {
    Palette a, b;
    // The fourth byte starts non-zero so that clearing it shows; the three colours differ for most
    // i, which exposes swapped channels.
    for (int i = 0; i < 256; ++i) a.entries[i] = RGBQUAD{uint8_t(i), uint8_t(255 - i), uint8_t(i * 3), 0x5A};
    b.CopyFrom(a);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(b.entries[i].rgbBlue, a.entries[i].rgbBlue);
        EXPECT_EQ(b.entries[i].rgbGreen, a.entries[i].rgbGreen);
        EXPECT_EQ(b.entries[i].rgbRed, a.entries[i].rgbRed);
        EXPECT_EQ(b.entries[i].rgbReserved, 0);
    }
}

// A build that is asked to stop leaves the previous complete table in place.
TEST(ColourLookupTable, StoppedBuildKeepsThePreviousTable) {
    std::vector<RGBQUAD> a = RandomPalette(10, 256), b = RandomPalette(11, 256);
    ColourLookupTable t;
    std::memcpy(t.entries, a.data(), sizeof(t.entries));
    ASSERT_EQ(t.Build(), 1);
    std::memcpy(t.entries, b.data(), sizeof(t.entries));
    WorkerThread stopped;
    stopped.Terminate();   // sets the stop request
    // The entries already hold palette b here, so a build that wrote into the live table before
    // noticing the stop would no longer match a's table.
    EXPECT_EQ(t.Build(&stopped), 0);
    EXPECT_TRUE(TableIs(t, BruteForce(a.data())));
}

class ColourTableTaskTest : public ::testing::Test {
protected:
    void SetUp() override {
        a = RandomPalette(21, 256);
        b = RandomPalette(22, 256);
        c = RandomPalette(23, 256);
        ta = BruteForce(a.data());
        tb = BruteForce(b.data());
        tc = BruteForce(c.data());
        task.SetClock(&clock);
    }
    // Whether the live table equals one of the given ones, looked at under the lock.
    int WhichTable(std::initializer_list<const std::vector<uint8_t>*> tables) {
        task.thread->Lock();
        // Stays -1 when the live table equals none of the candidates, which is how a half-written
        // table shows up. The lock covers all the comparisons, so they look at one state.
        int found = -1, i = 0;
        for (const auto* t : tables) {
            if (TableIs(task.table, *t)) found = i;
            ++i;
        }
        task.thread->Unlock();
        return found;
    }
    bool BuilderIdle() { return !task.thread->IsLooping(); }

    // Declared before the task, so it is destroyed after it: the task holds a pointer to this
    // clock.
    ManualClock clock;
    ColourTableTask task;
    std::vector<RGBQUAD> a, b, c;
    std::vector<uint8_t> ta, tb, tc;
};

TEST_F(ColourTableTaskTest, FirstRestartBuildsAtOnce) {
    task.SetPalette(a.data());
    task.Restart();
    EXPECT_EQ(task.BuildCount(), 1);
    EXPECT_TRUE(TableIs(task.table, ta));
    EXPECT_EQ(task.NearestIndexDithered(10, 20, 30, 1, 1), task.table.LookupDithered(10, 20, 30, 1, 1));
    EXPECT_EQ(task.ready, 1);
}

TEST_F(ColourTableTaskTest, PreviousTableAnswersDuringTheDelayThenTheNewOne) {
    task.SetPalette(a.data());
    task.Restart();
    // Restart has built once already, yet the builder also waits to build again, hence the count
    // of 2 below. Advancing before it waits would push its deadline past the 3000 ms.
    clock.AwaitWaiters(1);
    clock.Advance(3000);
    ASSERT_TRUE(EventuallyTrue([&] { return BuilderIdle(); }));
    ASSERT_EQ(task.BuildCount(), 2);

    task.SetPalette(b.data());
    task.Restart();
    clock.AwaitWaiters(1);
    clock.Advance(2999);
    EXPECT_EQ(WhichTable({&ta}), 0);
    uint8_t old_answer = task.table.LookupDithered(200, 10, 90, 2, 1);
    EXPECT_EQ(task.NearestIndexDithered(200, 10, 90, 2, 1), old_answer);
    clock.Advance(1);
    // While the build runs and after it, the table is always one complete table.
    bool only_whole = true;
    ASSERT_TRUE(EventuallyTrue([&] {
        // Polled while the builder runs, so both the old and the new table are accepted; only a
        // mixture of the two gives -1.
        if (WhichTable({&ta, &tb}) < 0) only_whole = false;
        return task.BuildCount() == 3;
    }));
    EXPECT_TRUE(only_whole);
    EXPECT_EQ(WhichTable({&tb}), 0);
    ASSERT_TRUE(EventuallyTrue([&] { return BuilderIdle(); }));
    EXPECT_EQ(task.busy.load(), 0);
    EXPECT_EQ(task.built.load(), 1);
}

TEST_F(ColourTableTaskTest, TwoChangesWithinASecondGiveOneBuild) {
    task.SetPalette(a.data());
    task.Restart();   // built at once: 1
    clock.AwaitWaiters(1);
    task.SetPalette(b.data());
    task.Restart();
    clock.AwaitWaiters(1);
    clock.Advance(500);
    task.SetPalette(c.data());
    task.Restart();
    clock.AwaitWaiters(1);
    // Relative to the first restart this is 500 + 2999 = 3499 ms. The wait begun for b would have
    // ended at 3000, so a count still at 1 proves that the second change replaced it.
    clock.Advance(2999);
    EXPECT_EQ(task.BuildCount(), 1);
    clock.Advance(1);   // three seconds after the second change
    ASSERT_TRUE(EventuallyTrue([&] { return BuilderIdle(); }));
    EXPECT_EQ(task.BuildCount(), 2);
    EXPECT_TRUE(TableIs(task.table, tc));
    clock.Advance(100000);
    EXPECT_EQ(task.BuildCount(), 2);
}

// Restarts and palette changes that cut a running build never leave a
// mixed table behind.
TEST_F(ColourTableTaskTest, InterruptedBuildsLeaveAWholeTable) {
    task.SetPalette(a.data());
    task.Restart();
    // Neighbouring palettes differ, so a build cut short has something to mix. The last one is b,
    // whose build is left to finish and must give tb.
    const std::vector<RGBQUAD>* palettes[] = {&b, &c, &a, &b};
    for (const auto* p : palettes) {
        task.SetPalette(p->data());
        EXPECT_FALSE(task.thread->IsLooping());   // the builder stopped before the entries changed
        EXPECT_EQ(std::memcmp(task.table.entries, p->data(), sizeof(task.table.entries)), 0);
        task.Restart();
        clock.AwaitWaiters(1);
        clock.Advance(3000);
        // Cut the build wherever it is.
        std::this_thread::yield();
        EXPECT_GE(WhichTable({&ta, &tb, &tc}), 0);
    }
    ASSERT_TRUE(EventuallyTrue([&] { return BuilderIdle(); }));
    EXPECT_EQ(WhichTable({&tb}), 0);
    task.Shutdown();
    EXPECT_EQ(task.thread, nullptr);
    EXPECT_EQ(task.table.index_table, nullptr);
}

TEST_F(ColourTableTaskTest, ShutdownEndsAWaitingBuilder) {
    task.SetPalette(a.data());
    task.Restart();
    clock.AwaitWaiters(1);
    task.Shutdown();   // the clock never moves: only the stop ends the wait
    // The count is that of the build made inside Restart; the pending one is dropped, not hurried
    // through at shutdown.
    EXPECT_EQ(task.BuildCount(), 1);
}

}  // namespace
