// The palette sort's image passes: the pixel count against a count one
// pixel at a time, and each form of the renumbering against the per-pixel
// rule (new index, or the partner where the dither cell of the old value's
// level is set), on random images of awkward widths with runs and noise.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "../../../plugins/filters/Tonesift/tonesift_rows.h"

namespace {

// Rows of runs of random lengths (flat areas) mixed with noise.
std::vector<uint8_t> random_image(std::mt19937& random, int64_t stride, int32_t height, bool runs) {
    std::vector<uint8_t> bits(static_cast<size_t>(stride * height));
    for (size_t i = 0; i < bits.size();) {
        const uint8_t v = static_cast<uint8_t>(random());
        const size_t n = runs ? 1 + random() % 24 : 1;
        for (size_t k = 0; k < n && i < bits.size(); ++k) bits[i++] = v;
    }
    return bits;
}

const int32_t kWidths[] = {1, 3, 7, 8, 9, 63, 64, 65, 130, 257};

TEST(TonesiftRows, CountMatchesAPixelByPixelCount) {
    std::mt19937 random(11);
    for (bool runs : {false, true})
        for (int32_t width : kWidths) {
            SCOPED_TRACE(testing::Message() << (runs ? "runs" : "noise") << ", width " << width);
            const int32_t height = 5;
            const std::vector<uint8_t> bits = random_image(random, width, height, runs);
            tonesift::PixelCounter counter;
            int64_t expected[256] = {};
            for (int32_t y = 0; y < height; ++y) {
                counter.add_row(bits.data() + y * width, width);
                for (int32_t x = 0; x < width; ++x) ++expected[bits[size_t(y * width + x)]];
            }
            int64_t count[256];
            counter.totals(count);
            for (int i = 0; i < 256; ++i) ASSERT_EQ(count[i], expected[i]) << "value " << i;
        }
}

using Renumber = void (*)(uint8_t*, int64_t, int32_t, int32_t, const tonesift::DitherMap&);

TEST(TonesiftRows, EveryRenumberingFollowsTheDitherCells) {
    std::vector<std::pair<const char*, Renumber>> forms = {{"plain", tonesift::DitherImagePlain},
                                                           {"chosen", tonesift::DitherImage}};
#ifdef QL_REMAP_ROW_VBMI
    if (qlrules::RemapRowHasVbmi()) forms.push_back({"byte permutes", tonesift::DitherImageVbmi});
#endif
    std::mt19937 random(23);
    for (const auto& [name, renumber] : forms)
        for (int32_t width : kWidths)
            for (int32_t height : {1, 2, 7}) {
                SCOPED_TRACE(testing::Message() << name << ", " << width << " x " << height);
                tonesift::DitherMap map;
                for (int v = 0; v < 256; ++v) {
                    map.new_index[v] = static_cast<uint8_t>(random());
                    map.partner[v] = static_cast<uint8_t>(random());
                    for (auto& row : map.cells) row[v] = static_cast<uint8_t>(random() % 16);
                }
                const int64_t stride = (width + 3) & ~3;
                std::vector<uint8_t> bits = random_image(random, stride, height, random() % 2);
                std::vector<uint8_t> expected = bits;
                for (int32_t y = 0; y < height; ++y) {   // y from the top; rows run from the bottom
                    uint8_t* row = expected.data() + (height - 1 - y) * stride;
                    for (int32_t x = 0; x < width; ++x) {
                        const uint8_t v = row[x];
                        row[x] = (map.cells[y % 4][v] >> (3 - x % 4)) & 1 ? map.partner[v] : map.new_index[v];
                    }
                }
                renumber(bits.data(), stride, width, height, map);
                ASSERT_EQ(bits, expected);   // the padding of each row included
            }
}

}  // namespace
