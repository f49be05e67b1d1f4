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

// Runs each implementation of the row lookups on the same random data and compares it with a plain
// loop written in the test. The first test rewrites a row in place through one table, and the
// second sends one row through three tables into three outputs. Whole buffers are compared, so a
// stray write into the guard bytes fails just like a wrong pixel.
struct Form {
    const char* name;
    RowMapper map;
    bool usable;
};

std::vector<Form> forms() {
    std::vector<Form> f = {{"plain", qlrules::RemapRowPlain, true}, {"chosen", qlrules::RemapRow, true}};
#ifdef QL_REMAP_ROW_VBMI
    // The macro only says that this form was built. Whether the processor can run it is asked at
    // run time, and calling it without that support would stop the program with an illegal
    // instruction.
    f.push_back({"byte permutes", qlrules::RemapRowVbmi, qlrules::RemapRowHasVbmi()});
#endif
    return f;
}

TEST(RemapRow, EveryFormMatchesAByteLookup) {
    // A fixed seed, so a failure comes back with the same bytes.
    std::mt19937 random(7);
    // Tables: random (every entry anything), one that only the top bit
    // tells apart, and one that picks from the highest entries.
    std::vector<std::vector<uint8_t>> tables(3, std::vector<uint8_t>(256));
    for (int i = 0; i < 256; ++i) {
        tables[0][i] = static_cast<uint8_t>(random());
        tables[1][i] = static_cast<uint8_t>(i < 128 ? 17 : 230);
        tables[2][i] = static_cast<uint8_t>(255 - (i & 3));
    }
    // Besides 0 and 1, many widths lie just below, on and just above multiples of 64, where code
    // working in blocks changes over to its leftover bytes.
    const int64_t widths[] = {0, 1, 7, 8, 9, 63, 64, 65, 127, 128, 129, 191, 200, 1000, 2048};
    // Shifts the row within its buffer, so that it doesn't always begin on an aligned address.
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
                    // Copied after the random fill and before the mapping, so the guards hold the
                    // same bytes in both buffers.
                    std::vector<uint8_t> expected = buffer;
                    uint8_t* row = expected.data() + kGuard + start;
                    for (int64_t x = 0; x < width; ++x) row[x] = tables[t][row[x]];
                    form.map(buffer.data() + kGuard + start, width, tables[t].data());
                    ASSERT_EQ(buffer, expected);
                }
    }
}

using RowSplitter = void (*)(const uint8_t*, int64_t, const uint8_t (*)[256], uint8_t* const*);

TEST(SplitRow, EveryFormMatchesThreeByteLookups) {
    struct SplitForm {
        const char* name;
        RowSplitter split;
        bool usable;
    };
    std::vector<SplitForm> splits = {{"plain", qlrules::SplitRowPlain, true}, {"chosen", qlrules::SplitRow, true}};
#ifdef QL_REMAP_ROW_VBMI
    splits.push_back({"byte permutes", qlrules::SplitRowVbmi, qlrules::RemapRowHasVbmi()});
#endif
    std::mt19937 random(8);
    uint8_t maps[3][256];
    for (auto& map : maps)
        for (uint8_t& v : map) v = static_cast<uint8_t>(random());
    const int64_t widths[] = {0, 1, 63, 64, 65, 130, 258};
    constexpr int kGuard = 70;
    for (const SplitForm& form : splits) {
        SCOPED_TRACE(form.name);
        if (!form.usable) continue;
        for (int64_t width : widths) {
            SCOPED_TRACE(testing::Message() << "width " << width);
            // At width 0 the vector is empty and its pointer may be null, so a splitter must not
            // read from it.
            std::vector<uint8_t> row(static_cast<size_t>(width));
            for (uint8_t& b : row) b = static_cast<uint8_t>(random());
            std::vector<std::vector<uint8_t>> got(3), expected(3);
            uint8_t* out[3];
            for (int k = 0; k < 3; ++k) {
                got[k].resize(static_cast<size_t>(width + 2 * kGuard));
                for (uint8_t& b : got[k]) b = static_cast<uint8_t>(random());
                expected[k] = got[k];
                for (int64_t x = 0; x < width; ++x) expected[k][size_t(kGuard + x)] = maps[k][row[size_t(x)]];
                // Taken after the resize above, which may move the storage.
                out[k] = got[k].data() + kGuard;
            }
            form.split(row.data(), width, maps, out);
            // Compares all three outputs with their guards, which also shows a table sent to the
            // wrong output.
            EXPECT_EQ(got, expected);
        }
    }
}

}  // namespace
