// Copy and renumber in one pass: every routine the processor has against
// the plain per-pixel rule, on random pixels and tables, over lengths around
// the 64-pixel steps, with and without the copy.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "windows/remap_copy.h"

namespace {

TEST(CopyAndRemap, EveryRoutineKeepsThePixelsAndRenumbersThem) {
    const int64_t lengths[] = {0, 1, 7, 63, 64, 65, 127, 128, 200, 4099, 16384 + 13};
    const RemapRoutine routines[] = {RemapRoutine::kBest, RemapRoutine::kPlain, RemapRoutine::kPermute64};
    std::mt19937 random(8);
    for (const int64_t n : lengths) {
        SCOPED_TRACE(n);
        uint8_t map[256];
        for (uint8_t& m : map) m = uint8_t(random());
        std::vector<uint8_t> pixels(static_cast<size_t>(n));
        for (uint8_t& p : pixels) p = uint8_t(random());
        std::vector<uint8_t> renumbered(pixels);
        for (uint8_t& p : renumbered) p = map[p];
        for (const RemapRoutine routine : routines) {
            SCOPED_TRACE(int(routine));
            if (!RemapRoutineAvailable(routine)) continue;
            for (const bool with_copy : {true, false}) {
                SCOPED_TRACE(with_copy);
                std::vector<uint8_t> work(pixels), kept(size_t(n) + 1, 0xA5);
                CopyAndRemap(with_copy ? kept.data() : nullptr, work.data(), n, map, routine);
                EXPECT_EQ(work, renumbered);
                // The copy is the pixels as they were and stops at their end.
                if (with_copy) {
                    EXPECT_EQ(std::vector<uint8_t>(kept.begin(), kept.end() - 1), pixels);
                }
                EXPECT_EQ(kept.back(), 0xA5);
            }
        }
    }
}

}  // namespace
