// Row renumbering through a 256-entry table: each form against a byte-by-byte
// lookup on random rows of awkward lengths and starts, with guard bytes on
// both sides that must stay untouched.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "qlrules/remap_row.h"

namespace {

using RowMapper = void (*)(uint8_t*, int64_t, const uint8_t*);

struct Form {
    const char* name;
    RowMapper map;
    bool usable;
};

std::vector<Form> forms() {
    std::vector<Form> f = {{"plain", qlrules::RemapRowPlain, true}, {"chosen", qlrules::RemapRow, true}};
#ifdef QL_REMAP_ROW_VBMI
    f.push_back({"byte permutes", qlrules::RemapRowVbmi, qlrules::RemapRowHasVbmi()});
#endif
    return f;
}

TEST(RemapRow, EveryFormMatchesAByteLookup) {
    std::mt19937 random(7);
    // Tables: random (every entry anything), one that only the top bit
    // tells apart, and one that picks from the highest entries.
    std::vector<std::vector<uint8_t>> tables(3, std::vector<uint8_t>(256));
    for (int i = 0; i < 256; ++i) {
        tables[0][i] = static_cast<uint8_t>(random());
        tables[1][i] = static_cast<uint8_t>(i < 128 ? 17 : 230);
        tables[2][i] = static_cast<uint8_t>(255 - (i & 3));
    }
    const int64_t widths[] = {0, 1, 7, 8, 9, 63, 64, 65, 127, 128, 129, 191, 200, 1000, 2048};
    const int starts[] = {0, 1, 3, 61};
    constexpr int kGuard = 80;
    for (const Form& form : forms()) {
        SCOPED_TRACE(form.name);
        if (!form.usable) {
            std::printf("skipped: this processor lacks the byte permutes\n");
            continue;
        }
        for (size_t t = 0; t < tables.size(); ++t)
            for (int64_t width : widths)
                for (int start : starts) {
                    SCOPED_TRACE(testing::Message() << "table " << t << ", width " << width << ", start " << start);
                    std::vector<uint8_t> buffer(static_cast<size_t>(width + start + 2 * kGuard));
                    for (uint8_t& b : buffer) b = static_cast<uint8_t>(random());
                    std::vector<uint8_t> expected = buffer;
                    uint8_t* row = expected.data() + kGuard + start;
                    for (int64_t x = 0; x < width; ++x) row[x] = tables[t][row[x]];
                    form.map(buffer.data() + kGuard + start, width, tables[t].data());
                    ASSERT_EQ(buffer, expected);
                }
    }
}

}  // namespace
