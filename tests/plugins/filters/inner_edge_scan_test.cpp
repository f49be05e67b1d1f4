// The inner edges as worked out on rows of bits, in each row form, against
// the plain in-place scans they replace, on random images wide enough to
// cross 64-pixel words, random regions (also partly outside), every set of
// directions and colour pairs equal or not.
#include <string>
#include <vector>

#include "../../../plugins/filters/edge_rows.h"
#include "../../../plugins/filters/filter_region.h"
#include "filter_fixture.h"

using filtertest::Request;

namespace {

using edgerows::Directions;

// Type A as a plain scan: the up, left and right rules from every pixel
// that is not the inside colour, skipping a new right edge pixel; then down
// each column, skipping the pixel below a new edge pixel.
void InsetlineByScan(FilterRequest* request, Directions d) {
    FilterRegion region;
    if (!FilterRegionOf(request, &region) || region.empty()) return;
    const BYTE edge = static_cast<BYTE>(request->primary_colour);
    const BYTE inside = static_cast<BYTE>(request->secondary_colour);
    const int32_t w = region.width, h = region.height;
    auto px = [&](int32_t x, int32_t r) -> BYTE& { return request->target_bits[region.at(x, r)]; };
    if (h > 1) {
        for (int32_t r = 1; r < h; ++r) {
            for (int32_t x = 1; x < w - 1; ++x) {
                if (px(x, r) == inside) continue;
                const BYTE above = px(x, r - 1), left = px(x - 1, r), right = px(x + 1, r);
                if (d.up && above == inside) px(x, r - 1) = edge;
                if (d.left && left == inside) px(x - 1, r) = edge;
                if (d.right && right == inside) {
                    px(x + 1, r) = edge;
                    ++x;
                }
            }
        }
    }
    if (d.down && w > 1) {
        for (int32_t x = 1; x < w; ++x)
            for (int32_t r = 1; r < h - 1; ++r)
                if (px(x, r) != inside && px(x, r + 1) == inside) {
                    px(x, r + 1) = edge;
                    ++r;
                }
    }
}

// Type B as a plain scan, top to bottom and left to right, in place.
void HemlineByScan(FilterRequest* request, Directions d) {
    FilterRegion region;
    if (!FilterRegionOf(request, &region) || region.empty()) return;
    const BYTE edge = static_cast<BYTE>(request->primary_colour);
    const BYTE inside = static_cast<BYTE>(request->secondary_colour);
    const int32_t w = region.width, h = region.height;
    auto px = [&](int32_t x, int32_t r) -> BYTE& { return request->target_bits[region.at(x, r)]; };
    auto outside = [&](BYTE v) { return v != inside && v != edge; };
    for (int32_t r = 1; r < h - 1; ++r)
        for (int32_t x = 1; x < w - 1; ++x) {
            if (px(x, r) != inside) continue;
            const int n = (d.up && outside(px(x, r - 1))) + (d.down && outside(px(x, r + 1))) +
                          (d.left && outside(px(x - 1, r))) + (d.right && outside(px(x + 1, r)));
            if (n >= 2) px(x, r) = edge;
        }
}

using Worker = void (*)(const FilterRequest*, const FilterRegion&, Directions);

struct Form {
    const char* name;
    Worker a, b;
    bool usable;
};

std::vector<Form> forms() {
    std::vector<Form> f = {
        {"plain", edgerows::InnerEdgeA<edgerows::Plain>, edgerows::InnerEdgeB<edgerows::Plain>, true},
        {"chosen", edgerows::InnerEdgeA, edgerows::InnerEdgeB, true},
    };
#ifdef QL_EDGE_ROWS_AVX512
    f.push_back({"SSE2", edgerows::InnerEdgeA<edgerows::Sse2>, edgerows::InnerEdgeB<edgerows::Sse2>, true});
    f.push_back({"AVX-512", edgerows::InnerEdgeA<edgerows::Avx512>, edgerows::InnerEdgeB<edgerows::Avx512>,
                 edgerows::HasAvx512()});
#endif
    return f;
}

TEST(InnerEdgeRows, AgreeWithThePlainScansOnRandomImages) {
    uint32_t seed = 4711;
    auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    for (const Form& form : forms()) {
        SCOPED_TRACE(form.name);
        if (!form.usable) continue;
        for (int round = 0; round < 400; ++round) {
            // Mostly a few colours in blobs, so the rules fire often.
            const int w = 1 + static_cast<int>(next() % 150), h = 1 + static_cast<int>(next() % 14);
            const int colours = 2 + static_cast<int>(next() % 3);
            std::vector<std::string> rows(h, std::string(w, '0'));
            for (auto& row : rows)
                for (char& c : row) c = static_cast<char>('0' + next() % colours);
            Request ours(rows), plain(rows);
            const int primary = static_cast<int>(next() % 3), secondary = static_cast<int>(next() % 3);
            const bool rect = next() % 2;
            const int rx = static_cast<int>(next() % (w + 4)) - 2, ry = static_cast<int>(next() % (h + 4)) - 2;
            const int rw = static_cast<int>(next() % (w + 4)), rh = static_cast<int>(next() % (h + 4));
            const unsigned bits = next() % 16;
            const Directions d{(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0, (bits & 8) != 0};
            for (Request* r : {&ours, &plain}) {
                r->request.primary_colour = primary;
                r->request.secondary_colour = secondary;
                if (rect) r->set_rect(rx, ry, rw, rh);
            }
            const bool type_b = round % 2;
            FilterRegion region;
            ASSERT_TRUE(FilterRegionOf(ours.get(), &region));
            if (!region.empty()) (type_b ? form.b : form.a)(ours.get(), region, d);
            (type_b ? HemlineByScan : InsetlineByScan)(plain.get(), d);
            ASSERT_EQ(ours.target.rows(), plain.target.rows())
                << "round " << round << (type_b ? ", type B " : ", type A ") << w << " x " << h << ", colours "
                << primary << ", " << secondary << ", directions " << bits;
            ASSERT_TRUE(ours.target.padding_intact());
        }
    }
}

}  // namespace
