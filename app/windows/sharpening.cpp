// Line thinning: outline analysis, the three thinning phases and the command.
#include "windows/sharpening.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "qlrules/image_limits.h"

bool BytePlane::Create(int32_t w, int32_t h, bool zeroed) {
    pixels.reset();
    width = height = 0;
    // The padded copies of a largest image are 4 wider and higher.
    constexpr int32_t kLargest = qlrules::kMaxImageSide + 4;
    if (w < 1 || h < 1 || w > kLargest || h > kLargest) return false;
    const size_t bytes = size_t(int64_t(w) * h);
    uint8_t* p = zeroed ? new (std::nothrow) uint8_t[bytes]() : new (std::nothrow) uint8_t[bytes];
    if (!p) return false;
    pixels.reset(p);
    width = w;
    height = h;
    return true;
}

namespace {

constexpr uint8_t kClassOutline = 0, kClassInner = 128, kClassFore = 255;

// Class and degree planes share K's framed geometry.
struct Framed {
    BytePlane* plane;
    uint8_t& at(int32_t x, int32_t y) { return plane->Row(y + 1)[x + 1]; }
};

}  // namespace

bool AnalyseOutline(const BytePlane& work, int background, BytePlane* links) {
    const int32_t w = work.width, h = work.height;
    BytePlane classes, degrees;
    if (!links || !links->Create(w + 2, h + 2)) return false;
    if (!classes.Create(w + 2, h + 2) || !degrees.Create(w + 2, h + 2)) {
        *links = BytePlane{};
        return false;
    }
    const uint8_t b = static_cast<uint8_t>(background);
    Framed t{&classes}, k{links}, n{&degrees};
    auto fg_at = [&](int32_t x, int32_t y) { return x >= 0 && y >= 0 && x < w && y < h && work.Row(y)[x] != b; };
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            if (work.Row(y)[x] != b)
                t.at(x, y) = kClassFore;
            else
                t.at(x, y) = fg_at(x - 1, y) || fg_at(x + 1, y) || fg_at(x, y - 1) || fg_at(x, y + 1) ? kClassOutline
                                                                                                      : kClassInner;
        }
    // Inside the image and of the outline class (the frame is class 0 but no pixel).
    auto outline = [&](int32_t x, int32_t y) { return x >= 0 && y >= 0 && x < w && y < h && t.at(x, y) == 0; };
    auto fg = [&](int32_t x, int32_t y) { return t.at(x, y) == kClassFore; };
    auto zero = [&](int32_t x, int32_t y) { return t.at(x, y) == 0; };
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            if (t.at(x, y) != kClassOutline) continue;
            int degree = zero(x - 1, y) + zero(x + 1, y) + zero(x, y - 1) + zero(x, y + 1);
            for (int dy = -1; dy <= 1; dy += 2)
                for (int dx = -1; dx <= 1; dx += 2)
                    if (zero(x + dx, y + dy) && !zero(x + dx, y) && !zero(x, y + dy)) ++degree;
            n.at(x, y) = static_cast<uint8_t>(n.at(x, y) + degree);
            if (x > 0 && outline(x - 1, y) && (fg(x - 1, y - 1) || fg(x, y - 1) || fg(x - 1, y + 1) || fg(x, y + 1))) {
                k.at(x, y) |= kLinkLeft;
                k.at(x - 1, y) |= kLinkRight;
            }
            if (y > 0 && outline(x, y - 1) && (fg(x - 1, y - 1) || fg(x - 1, y) || fg(x + 1, y - 1) || fg(x + 1, y))) {
                k.at(x, y) |= kLinkUp;
                k.at(x, y - 1) |= kLinkDown;
            }
            if (!outline(x, y - 1)) {
                if (outline(x - 1, y - 1) && !outline(x - 1, y) && (fg(x - 1, y) || fg(x, y - 1))) {
                    k.at(x, y) |= kLinkUpLeft;
                    k.at(x - 1, y - 1) |= kLinkDownRight;
                }
                if (outline(x + 1, y - 1) && t.at(x + 1, y) != 0 && t.at(x, y - 1) != 0 &&
                    (fg(x + 1, y) || fg(x, y - 1))) {
                    k.at(x, y) |= kLinkUpRight;
                    k.at(x + 1, y - 1) |= kLinkDownLeft;
                }
            }
        }
    // Junctions: of the diagonal links across a foreground corner, drop the
    // one that alone leads to a pixel of degree above 1 (else above 2).
    struct Diagonal {
        uint8_t bit, far_bit;
        int dx, dy;
    };
    static constexpr Diagonal kDiagonals[4] = {{kLinkUpLeft, kLinkDownRight, -1, -1},
                                               {kLinkUpRight, kLinkDownLeft, 1, -1},
                                               {kLinkDownLeft, kLinkUpRight, -1, 1},
                                               {kLinkDownRight, kLinkUpLeft, 1, 1}};
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            if (n.at(x, y) < 3) continue;
            int over1 = 0, over2 = 0;
            const Diagonal *first = nullptr, *second = nullptr;
            for (const Diagonal& g : kDiagonals) {
                if (!(k.at(x, y) & g.bit) || !fg(x + g.dx, y) || !fg(x, y + g.dy)) continue;
                const uint8_t far = n.at(x + g.dx, y + g.dy);
                if (far > 1) ++over1, first = &g;
                if (far > 2) ++over2, second = &g;
            }
            const Diagonal* cut = over1 == 1 ? first : over2 == 1 ? second : nullptr;
            if (!cut) continue;
            k.at(x, y) &= static_cast<uint8_t>(~cut->bit);
            k.at(x + cut->dx, y + cut->dy) &= static_cast<uint8_t>(~cut->far_bit);
            --n.at(x, y);
            --n.at(x + cut->dx, y + cut->dy);
        }
    return true;
}

namespace {

// The work plane with two replicated rows and columns on every side, kept
// level with it as pixels change.
class PaddedPlane {
public:
    bool Create(const BytePlane& work) {
        w_ = work.width;
        h_ = work.height;
        if (!plane_.Create(w_ + 4, h_ + 4, false)) return false;  // Fill writes every byte
        Fill(work);
        return true;
    }
    void Fill(const BytePlane& work) {
        for (int32_t y = -2; y < h_ + 2; ++y) {
            const uint8_t* src = work.Row(Clamp(y, h_));
            uint8_t* dst = plane_.Row(y + 2);
            std::memcpy(dst + 2, src, size_t(w_));
            dst[0] = dst[1] = src[0];
            dst[w_ + 2] = dst[w_ + 3] = src[w_ - 1];
        }
    }
    // Repeats the edge pixels into the frame again after in-place writes.
    void Refresh() {
        for (int32_t y = 0; y < h_; ++y) {
            uint8_t* row = plane_.Row(y + 2);
            row[0] = row[1] = row[2];
            row[w_ + 2] = row[w_ + 3] = row[w_ + 1];
        }
        for (int k = 0; k < 2; ++k) {
            std::memcpy(plane_.Row(k), plane_.Row(2), size_t(w_) + 4);
            std::memcpy(plane_.Row(h_ + 2 + k), plane_.Row(h_ + 1), size_t(w_) + 4);
        }
    }
    uint8_t Get(int32_t x, int32_t y) const { return plane_.Row(y + 2)[x + 2]; }
    // Pixel (0, y); the rows above and below are Stride() bytes away, and
    // two frame pixels lie on either side.
    uint8_t* RowPtr(int32_t y) { return plane_.Row(y + 2) + 2; }
    int64_t Stride() const { return int64_t(w_) + 4; }
    // Writes an image pixel only, leaving the frame as it was.
    void SetInner(int32_t x, int32_t y, uint8_t v) { plane_.Row(y + 2)[x + 2] = v; }
    // Writes an image pixel and every frame cell that repeats it.
    void Set(int32_t x, int32_t y, uint8_t v) {
        const int32_t x0 = x == 0 ? -2 : x, x1 = x == w_ - 1 ? w_ + 1 : x;
        const int32_t y0 = y == 0 ? -2 : y, y1 = y == h_ - 1 ? h_ + 1 : y;
        for (int32_t yy = y0; yy <= y1; ++yy)
            for (int32_t xx = x0; xx <= x1; ++xx) plane_.Row(yy + 2)[xx + 2] = v;
    }
    void CopyInner(BytePlane& work) const {
        for (int32_t y = 0; y < h_; ++y) std::memcpy(work.Row(y), plane_.Row(y + 2) + 2, size_t(w_));
    }

private:
    static int32_t Clamp(int32_t v, int32_t n) { return v < 0 ? 0 : v >= n ? n - 1 : v; }
    BytePlane plane_;
    int32_t w_ = 0, h_ = 0;
};

// The boundary-removal cases of a thinning pass, on the foreground flags
// of a pixel's neighbours.
bool RemovedByPass(bool l, bool u, bool r, bool d, bool ul, bool ur, bool dl, bool dr, bool r2, bool d2) {
    switch ((l << 3) | (u << 2) | (r << 1) | int(d)) {
    case 0b0001: return !ul && !ur && dl && dr;
    case 0b0010: return !ul && !dl && ur && dr;
    case 0b0011: return r2 && d2 && !ul;
    case 0b0100: return !dl && !dr && ul && ur;
    case 0b0110: return r2 && !dl;
    case 0b0111: return ur && dr && r2;
    case 0b1000: return !ur && !dr && ul && dl;
    case 0b1001: return d2 && !ur;
    case 0b1011: return dl && dr && d2;
    case 0b1101: return ul && dl;
    case 0b1100: return !dr;
    case 0b1110: return ul && ur;
    default: return false;
    }
}

// True when the 8 pixels from p on are all background: none of them can
// change in a pass that only fills holes or removes foreground.
inline bool EightBackground(const uint8_t* p, uint64_t background8) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v == background8;
}

void PhaseOne(PaddedPlane& q, int32_t w, int32_t h, uint8_t b, const BytePlane& links) {
    auto link = [&](int32_t x, int32_t y) { return links.Row(y + 1)[x + 1]; };
    const int64_t st = q.Stride();
    const uint64_t b8 = uint64_t(b) * 0x0101010101010101ull;
    // In place, row by row: later pixels see earlier changes, but the frame
    // keeps the values it had before the pass.
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* row = q.RowPtr(y);
        for (int32_t x = 0; x < w; ++x) {
            if (x + 8 <= w && EightBackground(row + x, b8)) {
                x += 7;
                continue;
            }
            uint8_t* p = row + x;
            const bool l = p[-1] != b, r = p[1] != b, u = p[-st] != b, d = p[st] != b;
            if (*p == b) {
                if (l && r && u && d && p[-st - 1] != b && p[-st + 1] != b && p[st - 1] != b && p[st + 1] != b)
                    *p = p[-1];
                continue;
            }
            bool cut = false;
            if (l && u && !r && !d && p[st + 1] != b)
                cut = (link(x + 1, y) & kLinkDownLeft) && (link(x, y + 1) & kLinkUpRight);
            else if (l && d && !u && !r && p[-st + 1] != b)
                cut = (link(x + 1, y) & kLinkUpLeft) && (link(x, y - 1) & kLinkDownRight);
            else if (r && d && !l && !u && p[-st - 1] != b)
                cut = (link(x - 1, y) & kLinkUpRight) && (link(x, y - 1) & kLinkDownLeft);
            else if (u && r && !l && !d && p[st - 1] != b)
                cut = (link(x - 1, y) & kLinkDownRight) && (link(x, y + 1) & kLinkUpLeft);
            if (cut) *p = b;
        }
    }
}

}  // namespace

namespace {

// A pass of boundary removal at pixel (x, y); every decision of a pass
// reads the state at its start.
bool PassRemoves(const uint8_t* p, int64_t st, uint8_t b) {
    return RemovedByPass(p[-1] != b, p[-st] != b, p[1] != b, p[st] != b, p[-st - 1] != b, p[-st + 1] != b,
                         p[st - 1] != b, p[st + 1] != b, p[2] != b, p[2 * st] != b);
}

// Phase 2. After the first pass only pixels near a removed one can change,
// since a decision reads nothing farther than one pixel around and two to
// the right and below; those are the next pass's candidates.
void PhaseTwo(PaddedPlane& q, int32_t w, int32_t h, uint8_t b, int pass_limit) {
    static constexpr int kDependents[11][2] = {{-1, -1}, {0, -1}, {1, -1}, {-1, 0}, {0, 0}, {1, 0},
                                               {-1, 1},  {0, 1},  {1, 1},  {-2, 0}, {0, -2}};
    std::vector<int32_t> candidates, removals;
    const int64_t st = q.Stride();
    const uint64_t b8 = uint64_t(b) * 0x0101010101010101ull;
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* row = q.RowPtr(y);
        for (int32_t x = 0; x < w; ++x) {
            if (x + 8 <= w && EightBackground(row + x, b8)) {
                x += 7;
                continue;
            }
            if (row[x] != b && PassRemoves(row + x, st, b)) removals.push_back(y * w + x);
        }
    }
    for (int pass = 1;; ++pass) {
        if (removals.empty()) return;
        for (int32_t at : removals) q.Set(at % w, at / w, b);
        if (pass_limit > 0 && pass >= pass_limit) return;
        candidates.clear();
        for (int32_t at : removals) {
            const int32_t x = at % w, y = at / w;
            for (const auto& o : kDependents) {
                const int32_t nx = x + o[0], ny = y + o[1];
                if (nx < 0 || ny < 0 || nx >= w || ny >= h || q.Get(nx, ny) == b) continue;
                candidates.push_back(ny * w + nx);
            }
        }
        // Each candidate once; the order does not matter within a pass.
        std::sort(candidates.begin(), candidates.end());
        candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
        removals.clear();
        for (int32_t at : candidates)
            if (PassRemoves(q.RowPtr(at / w) + at % w, st, b)) removals.push_back(at);
    }
}

// Phase 3: the convex corners left after thinning, in place.
void PhaseThree(PaddedPlane& q, int32_t w, int32_t h, uint8_t b) {
    const int64_t st = q.Stride();
    const uint64_t b8 = uint64_t(b) * 0x0101010101010101ull;
    for (int32_t y = 1; y < h - 1; ++y) {
        uint8_t* row = q.RowPtr(y);
        for (int32_t x = 1; x < w - 1; ++x) {
            if (x + 8 <= w && EightBackground(row + x, b8)) {
                x += 7;
                continue;
            }
            uint8_t* p = row + x;
            if (*p == b) continue;
            const bool l = p[-1] != b, u = p[-st] != b, r = p[1] != b, d = p[st] != b;
            if ((!l && !u && r && d && p[-st - 1] == b) || (!l && !d && u && r && p[st - 1] == b) ||
                (!u && !r && l && d && p[-st + 1] == b) || (!r && !d && l && u && p[st + 1] == b))
                *p = b;
        }
    }
}

}  // namespace

int ThinForeground(BytePlane& work, int background, int pass_limit, const BytePlane& links) {
    const int32_t w = work.width, h = work.height;
    if (!work.pixels || links.width != w + 2 || links.height != h + 2) return 0;
    const uint8_t b = static_cast<uint8_t>(background);
    try {
        PaddedPlane q;
        if (!q.Create(work)) return 0;
        PhaseOne(q, w, h, b, links);
        q.Refresh();
        PhaseTwo(q, w, h, b, pass_limit);
        if (pass_limit == 0) PhaseThree(q, w, h, b);
        q.CopyInner(work);
    } catch (const std::bad_alloc&) {
        return 0;  // the work plane is written only at the end
    }
    return 1;
}

int SharpenCommand(ImageDocument* document) {
    LayerRecord* layer = document ? DocumentCurrentLayerReady(document) : nullptr;
    if (!layer) return 0;
    DibSurface* image = layer->image;
    const int32_t w = SurfaceWidth(image), h = SurfaceHeight(image);
    BytePlane work, links;
    if (!work.Create(w, h)) return 0;
    for (int32_t y = 0; y < h; ++y) std::memcpy(work.Row(y), SurfaceRow(image, y), size_t(w));
    const int background = layer->background & 0xFF;
    if (!AnalyseOutline(work, background, &links)) return 0;
    if (!ThinForeground(work, background, 0, links)) return 0;
    for (int32_t y = 0; y < h; ++y) std::memcpy(SurfaceRow(image, y), work.Row(y), size_t(w));
    return 1;
}
