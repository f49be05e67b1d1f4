// The pressure pens' stroke engine.
#include "nib_engine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/render/compositor.h"
#include "core/doc/layers.h"
#include "core/render/renderer.h"
#include "core/base/worker_thread.h"
#include "lumo32.h"
#include "pen_values.h"
#include "quillet_plugin.h"

namespace nib {

namespace {

// Turns pointer positions and tablet pressure into ink on the current layer. BuildNibKernels
// prepares one coverage square per pressure level, and each press or drag then runs PrepareStep,
// StampKernelWalk and ComposeStroke in that order. The document's work surface carries the stroke
// between steps: 255 is untouched, 0 is full ink, and stamps are merged into it by minimum, so
// overlaps do not add up. PenPress clears that surface and PenDrag continues on it, so a stroke
// has to begin with a press. The dialog and registry code changes the settings from which kernels
// and pressure levels are derived.
constexpr const char* kEngineProp = "QL nib engine";

template <typename Proc>
Proc proc_of(HMODULE module, const char* name)
{
    // A missing export comes back as null and stays null through the casts; EngineLoad tests for
    // that. The middle cast goes through a plain function pointer type to keep the compiler from
    // warning about mismatched signatures.
    return reinterpret_cast<Proc>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

LayerRecord* current_layer(const ImageDocument* d)
{
    // A layer without a usable mask counts as no layer, so callers may read mask rows without a
    // test of their own.
    LayerRecord* layer = DocumentCurrentLayerReady(d);
    return layer && SurfaceReady(layer->mask) ? layer : nullptr;
}

}  // namespace

// Has to succeed before WalkStroke, which relies on the source, ink and level set here. It runs
// again for every step, so a new colour or pressure takes effect during a stroke. On false the
// caller draws nothing.
bool PrepareStep(Engine* e, ImageDocument* d, bool at_press)
{
    LayerRecord* layer = current_layer(d);
    // The work surface must match the layer in size because ComposeStroke reads both with the same
    // row and column numbers.
    if (!layer || !SurfaceReady(d->work) || !SurfaceSameSize(d->work, layer->image)) return false;
    if (d->flags & DOC_ALL_LAYERS) {
        // The composite shows this stroke once it is composed: mixing with it
        // again would darken every joint, so the stroke reads the composite
        // as it was at the press.
        if (at_press || !SurfaceReady(e->composite_copy) || !SurfaceSameSize(e->composite_copy, layer->image)) {
            // A copy of the right size is kept and just refilled, which saves an allocation at
            // each press.
            if (!SurfaceSameSize(e->composite_copy, layer->image)) {
                SurfaceDelete(e->composite_copy, 1);
                e->composite_copy = SurfaceNewSized(SurfaceWidth(layer->image), SurfaceHeight(layer->image));
            }
            if (!e->composite_copy || !SurfaceCopy(e->composite_copy, d->composite)) return false;
        }
        e->source = e->composite_copy;
    } else {
        // The backup is preferred because layer->image is also what ComposeStroke writes: read
        // from there, a later step would mix ink over ink already laid.
        e->source = SurfaceSameSize(layer->backup, layer->image) ? layer->backup : layer->image;
    }
    e->ink = d->primary & 0xFF;
    const RGBQUAD& c = SurfaceColours(layer->image)[e->ink];
    e->ink_red = c.rgbRed;
    e->ink_green = c.rgbGreen;
    e->ink_blue = c.rgbBlue;
    // One level serves the whole step, so the nib keeps its size from the previous point to the
    // current one.
    e->level = PressureLevel(e);
    return true;
}

namespace {

// The box of a step: the nib's reach before and after the points (7 and 8
// for the 16-pixel nib, 15 and 17 for the 32-pixel one).
DirtyRect around(const Engine* e, int64_t x0, int64_t y0, int64_t x1, int64_t y1)
{
    // The sums are made in 64 bits and then saturated, so a point near the integer limits cannot
    // wrap to the far side.
    auto fit = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    const int64_t before = e->nib / 2 - 1, after = e->nib == kNib ? 8 : 17;
    return {fit(std::min(x0, x1) - before), fit(std::min(y0, y1) - before), fit(std::max(x0, x1) + after),
            fit(std::max(y0, y1) + after)};
}

void step_done(ImageDocument* d, const DirtyRect& dirty)
{
    // The rectangle has to be stored first, since ComposeDirtyRect is given nothing but the
    // document. The view is not drawn here; the flags leave that request with the document.
    d->dirty = dirty;
    ComposeDirtyRect(d);
    d->flags |= REQ_REPAINT | REQ_NOTIFY_ZOOM;
}

void on_init_dialog(HWND dialog, Engine* e)
{
    // Later messages find the engine through this property, as the dialog has no other link to it.
    SetPropA(dialog, kEngineProp, reinterpret_cast<HANDLE>(e));
    // PenEnter has read the stored settings by now, so the kernels are built from them before the
    // first stroke.
    BuildNibKernels(e);
    plugkit::PlaceOptionWindow(dialog, e->position_valid, e->wnd_left, e->wnd_top);
    // The upper ends repeat the limits of ClampSettings; change them together. The range is sent
    // before the position because a trackbar holds a position to its current range.
    const struct {
        int id, high, value;
    } bars[] = {{kFlowTrackbar, 256, e->settings.aliasing},
                {kTiltTrackbar, 255, e->settings.width},
                {kPressureTrackbar, 256, e->settings.offset}};
    for (const auto& b : bars) {
        SendDlgItemMessageA(dialog, b.id, TBM_SETRANGE, TRUE, MAKELPARAM(0, b.high));
        SendDlgItemMessageA(dialog, b.id, TBM_SETPOS, TRUE, b.value);
    }
    if (!TabletPresent(e)) EnableWindow(GetDlgItem(dialog, kPressureTrackbar), FALSE);
}

void on_trackbar(HWND dialog, Engine* e, HWND bar)
{
    // A scroll message from a window's own scroll bar carries no control handle.
    if (!bar) return;
    const int id = GetDlgCtrlID(bar);
    const int value = static_cast<int>(SendMessageA(bar, TBM_GETPOS, 0, 0));
    Settings s = e->settings;
    if (id == kFlowTrackbar) s.aliasing = value;
    else if (id == kTiltTrackbar) s.width = value;
    else if (id == kPressureTrackbar) s.offset = value;
    else return;
    e->settings = ClampSettings(s);
    // The offset is not part of a kernel: it shifts which level PressureLevel picks, so moving
    // that bar needs no rebuild. The other two change the kernel cells themselves.
    if (id != kPressureTrackbar) BuildNibKernels(e);
    (void)dialog;
}

}  // namespace

// Applied to bar positions and to stored values alike. With width at most 255 the wide nib's
// radius stays under 255 * 15 / 256, about 14.9, which fits its 32-cell square.
Settings ClampSettings(Settings s)
{
    s.aliasing = std::clamp(s.aliasing, 0, 256);
    s.width = std::clamp(s.width, 0, 255);
    s.offset = std::clamp(s.offset, 0, 256);
    return s;
}

// Returns 1 when the tables and the bitmap exist, and 0 after releasing everything. A missing
// tablet library is not a failure; the pen then works without pressure packets.
int EngineLoad(Engine* e, const char* registry_key, int nib)
{
    InitCommonControls();
    e->registry_key = registry_key;
    // Any side other than the wide one falls back to the normal nib, so the stamping code has just
    // two sizes to handle.
    e->nib = nib == kWideNib ? kWideNib : kNib;
    e->linear_radius = e->nib == kWideNib;
    if (!e->wintab) {
        e->wintab = LoadLibraryA("wintab32.dll");
        if (e->wintab) {
            e->wt_open = proc_of<WTOpenAProc>(e->wintab, "WTOpenA");
            e->wt_close = proc_of<WTCloseProc>(e->wintab, "WTClose");
            e->wt_info = proc_of<WTInfoAProc>(e->wintab, "WTInfoA");
            e->wt_packet = proc_of<WTPacketProc>(e->wintab, "WTPacket");
            e->wt_packets_get = proc_of<WTPacketsGetProc>(e->wintab, "WTPacketsGet");
            // WTPacketsGet is left out of the test because this engine can do without it. If one
            // of the other four is missing the library is dropped, and the null handle then keeps
            // OpenTabletContext and TabletPresent from calling through the pointers.
            if (!e->wt_open || !e->wt_close || !e->wt_info || !e->wt_packet) {
                FreeLibrary(e->wintab);
                e->wintab = nullptr;
            }
        }
    }
    const int cells = e->nib * e->nib;
    // The zero fill means full ink over the whole square, so BuildNibKernels must run before the
    // first stamp.
    e->kernels = new (std::nothrow) uint8_t[kLevels * cells]();
    e->distances = new (std::nothrow) double[cells];
    e->geometry = _LumoCreateDIB(e->nib, e->nib);
    if (!e->kernels || !e->distances || !e->geometry) {
        EngineUnload(e);
        return 0;
    }
    FillDistanceTable(e->distances, e->nib);
    return 1;
}

void EngineUnload(Engine* e)
{
    // The context is closed while the library is still loaded, since wt_close points into it. Each
    // pointer is cleared after release, so this also copes with a half-finished EngineLoad and
    // with a second call.
    CloseTabletContext(e);
    if (e->wintab) FreeLibrary(e->wintab);
    e->wintab = nullptr;
    delete[] e->kernels;
    e->kernels = nullptr;
    delete[] e->distances;
    e->distances = nullptr;
    if (e->geometry) _LumoDestroyDIB(e->geometry);
    e->geometry = nullptr;
    SurfaceDelete(e->composite_copy, 1);
    e->composite_copy = nullptr;
    // source may point at the composite copy just deleted.
    e->source = nullptr;
}

void FillDistanceTable(double* table, int nib)
{
    // The side is even, so the centre cannot lie in the middle: with 16 cells it is cell 7,
    // leaving 7 cells before it and 8 after. Row 10, column 11 is then 3 and 4 away, and
    // table[171] becomes 5.
    const int c = nib / 2 - 1;
    for (int i = 0; i < nib; ++i)
        for (int j = 0; j < nib; ++j) table[i * nib + j] = std::sqrt(double((i - c) * (i - c) + (j - c) * (j - c)));
}

void BuildNibKernels(Engine* e)
{
    if (!e->kernels || !e->distances) return;
    const Settings s = ClampSettings(e->settings);
    const int cells = e->nib * e->nib;
    for (int level = 0; level < kLevels; ++level) {
        // The wide nib grows in proportion to the level: width 128 at level 128 gives 7.5 * 0.5 =
        // 3.75. The normal nib follows a power curve that stays below 3.5, where a larger width
        // thins light strokes: at level 128, width 0 gives 1.75 and width 64 gives 3.5 * 0.25 =
        // 0.875.
        const double radius = e->linear_radius ? (s.width * 15 / 256.0) * level / 256.0
                                               : 3.5 * std::pow(level / 256.0, 1.0 + s.width / 64.0);
        uint8_t* kernel = e->kernels + level * cells;
        for (int cell = 0; cell < cells; ++cell) {
            // h is how far the cell lies outside the radius, with half a pixel added. Negative
            // cells are full ink, so the centre is solid once the radius exceeds 0.5.
            const double h = e->distances[cell] + 0.5 - radius;
            if (h < 0) {
                // An aliasing of 0 gives a hard edge and must be caught here, because the ramp
                // below divides by it.
                kernel[cell] = 0;
            } else if (s.aliasing == 0 || h > 2.5) {
                kernel[cell] = 255;
            } else {
                // The edge fades over a distance set by aliasing. At 256, h = 1 gives 102 and 255
                // is reached near h = 2.49, just inside the 2.5 cut-off; at 128, h = 1 already
                // gives 204.
                const double v = h * 65536.0 / (s.aliasing * 2.5);
                kernel[cell] = v >= 255 ? 255 : static_cast<uint8_t>(v);
            }
        }
    }
}

const uint8_t* Kernel(const Engine* e, int level)
{
    // Null until the kernels are allocated; the level is clamped so the offset stays inside the
    // table.
    return e->kernels ? e->kernels + std::clamp(level, 0, kLevels - 1) * e->nib * e->nib : nullptr;
}

int PressureLevel(const Engine* e)
{
    // Pressure up to the offset counts as level 0, which is still a valid kernel. With offset 100,
    // a reading of 300 gives 200 and a reading of 900 is capped at 255.
    const int64_t level = int64_t(e->pressure) > e->settings.offset ? int64_t(e->pressure) - e->settings.offset : 0;
    return static_cast<int>(std::min<int64_t>(level, 255));
}

// x and y are the corner of the kernel's square, not its centre, and may lie outside the surface.
// Taking the minimum makes the order of stamps irrelevant and lets a place be stamped twice
// without change.
void StampKernelMin(const Engine* e, DibSurface* work, int32_t x, int32_t y)
{
    const uint8_t* kernel = Kernel(e, e->level);
    if (!kernel || !SurfaceReady(work)) return;
    const int64_t width = SurfaceWidth(work), height = SurfaceHeight(work);
    const int nib = e->nib;
    // The kernel's columns inside the surface, clipped once for every row.
    const int from = static_cast<int>(std::clamp<int64_t>(-int64_t(x), 0, nib));
    // On a surface 100 wide, x = 90 keeps 16-cell columns 0 to 9, and x = -3 keeps columns 3 to
    // 15, which land on 0 to 12.
    const int to = static_cast<int>(std::clamp<int64_t>(width - x, 0, nib));
    if (from >= to) return;
    for (int i = 0; i < nib; ++i) {
        const int64_t row = int64_t(y) + nib - 1 - i;
        if (row < 0 || row >= height) continue;
        BYTE* __restrict line = SurfaceRow(work, static_cast<int32_t>(row)) + (int64_t(x) + from);
        const uint8_t* __restrict cells = kernel + i * nib + from;
        for (int j = 0; j < to - from; ++j) line[j] = std::min(line[j], cells[j]);
    }
}

namespace {

// One kernel of side N wholly inside the surface's columns: rows clipped
// once, each row a fixed-width minimum the compiler turns into vector code.
template <int N>
void stamp_inside(const uint8_t* kernel, DibSurface* work, int64_t height, int32_t x, int32_t y)
{
    const int64_t stride = SurfaceStride(SurfaceWidth(work));
    // Kernel row i lands on image row y + N - 1 - i: rows from the bottom
    // of the surface, so memory rises with i.
    const int i_from = static_cast<int>(std::max<int64_t>(0, int64_t(y) + N - height));
    // With N = 16, y = -2 stops after kernel row 13, which lands on image row 0. At y = 90 on a
    // height of 100, the loop starts with kernel row 6, on image row 99.
    const int i_to = static_cast<int>(std::min<int64_t>(N, int64_t(y) + N));
    if (i_from >= i_to) return;
    BYTE* line = SurfaceRow(work, static_cast<int32_t>(int64_t(y) + N - 1 - i_from)) + x;
    const uint8_t* cells = kernel + i_from * N;
    for (int i = i_from; i < i_to; ++i, line += stride, cells += N) {
        BYTE* __restrict out = line;
        const uint8_t* __restrict in = cells;
        for (int j = 0; j < N; ++j) out[j] = in[j] < out[j] ? in[j] : out[j];
    }
}

// A row of 8 to nib - 1 kernel stamps at x = left, ..., left + count - 1 on
// one row y, wholly inside the surface's columns: each 16 bytes of a row's
// span gather their stamps' cells in a register, read from the kernel row
// padded with 255, and meet the work once.
void stamp_short_run(const uint8_t* kernel, int nib, DibSurface* work, int64_t height, int64_t left, int32_t y,
                     int count)
{
#if defined(__SSE2__)
    const int span = nib + count - 1;
    // The loop limits in gather keep b - j between -15 and nib - 1, so each 16-byte load stays
    // inside this buffer. Cells beyond the kernel read as 255 and leave the minimum unchanged.
    alignas(16) uint8_t padded[16 + kWideNib + 16];
    std::memset(padded, 255, sizeof padded);
    for (int i = 0; i < nib; ++i) {
        const int64_t row = int64_t(y) + nib - 1 - i;
        if (row < 0 || row >= height) continue;
        std::memcpy(padded + 16, kernel + i * nib, nib);
        BYTE* line = SurfaceRow(work, static_cast<int32_t>(row)) + left;
        // Output byte b + u takes kernel cell b + u - j of stamp j.
        auto gather = [&](int b) {
            __m128i least = _mm_set1_epi8(-1);
            const int j_to = std::min(count - 1, b + 15);
            for (int j = std::max(0, b - nib + 1); j <= j_to; ++j)
                least = _mm_min_epu8(least, _mm_loadu_si128(reinterpret_cast<const __m128i*>(padded + 16 + b - j)));
            return least;
        };
        int b = 0;
        for (; b + 16 <= span; b += 16) {
            __m128i* out = reinterpret_cast<__m128i*>(line + b);
            _mm_storeu_si128(out, _mm_min_epu8(_mm_loadu_si128(out), gather(b)));
        }
        if (b < span) {
            // The last bytes go through a buffer because a full 16-byte store could run past the
            // span and the end of the row.
            alignas(16) uint8_t rest[16];
            _mm_store_si128(reinterpret_cast<__m128i*>(rest), gather(b));
            for (int u = 0; b + u < span; ++u) line[b + u] = std::min(line[b + u], rest[u]);
        }
    }
#else
    for (int k = 0; k < count; ++k)
        if (nib == kWideNib)
            stamp_inside<kWideNib>(kernel, work, height, static_cast<int32_t>(left + k), y);
        else
            stamp_inside<kNib>(kernel, work, height, static_cast<int32_t>(left + k), y);
#endif
}

#if defined(__SSE2__)
// Byte k := the least of bytes 0..k (`from_left`) or k..15.
template <bool from_left>
__m128i running_minimum16(__m128i v)
{
    const __m128i index = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    auto step = [&](auto shift, int k) {
        // The bytes shifted in are 255: the low k from the left, the high k from the right.
        const __m128i edge = from_left ? _mm_cmplt_epi8(index, _mm_set1_epi8(static_cast<char>(k)))
                                       : _mm_cmpgt_epi8(index, _mm_set1_epi8(static_cast<char>(15 - k)));
        // A byte shift brings in zeros, which would win every minimum, so the edge bytes are
        // forced to 255. Shifts of 1, 2, 4 and 8 double the reach each time, until a byte has met
        // all 16 positions on its side.
        v = _mm_min_epu8(v, _mm_or_si128(shift(v), edge));
    };
    if constexpr (from_left) {
        step([](__m128i x) { return _mm_slli_si128(x, 1); }, 1);
        step([](__m128i x) { return _mm_slli_si128(x, 2); }, 2);
        step([](__m128i x) { return _mm_slli_si128(x, 4); }, 4);
        step([](__m128i x) { return _mm_slli_si128(x, 8); }, 8);
    } else {
        step([](__m128i x) { return _mm_srli_si128(x, 1); }, 1);
        step([](__m128i x) { return _mm_srli_si128(x, 2); }, 2);
        step([](__m128i x) { return _mm_srli_si128(x, 4); }, 4);
        step([](__m128i x) { return _mm_srli_si128(x, 8); }, 8);
    }
    return v;
}
#endif

// prefix[j] := the least of cells 0..j, suffix[j] := the least of cells
// j..nib - 1, for a kernel row of nib (16 or 32) cells.
void running_minima(const uint8_t* cells, int nib, uint8_t* prefix, uint8_t* suffix)
{
#if defined(__SSE2__)
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cells));
    __m128i p = running_minimum16<true>(low), q = running_minimum16<false>(low);
    if (nib == kWideNib) {
        const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(cells + 16));
        // The low half's least reaches every prefix of the high half, the high half's every suffix of the low.
        const __m128i p_high =
            _mm_min_epu8(running_minimum16<true>(high), _mm_set1_epi8(static_cast<char>(_mm_extract_epi16(p, 7) >> 8)));
        const __m128i q_high = running_minimum16<false>(high);
        // Byte 0 of the high half's suffix minima is the least of that whole half, which is what
        // each low suffix still lacks.
        q = _mm_min_epu8(q, _mm_set1_epi8(static_cast<char>(_mm_cvtsi128_si32(q_high) & 0xFF)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(prefix + 16), p_high);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(suffix + 16), q_high);
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(prefix), p);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(suffix), q);
#else
    unsigned least = 255;
    for (int j = 0; j < nib; ++j) prefix[j] = static_cast<uint8_t>(least = cells[j] < least ? cells[j] : least);
    least = 255;
    for (int j = nib - 1; j >= 0; --j) suffix[j] = static_cast<uint8_t>(least = cells[j] < least ? cells[j] : least);
#endif
}

// A row of kernel stamps at x = left, left + 1, ..., left + count - 1 on
// one row y, at least a kernel wide and wholly inside the surface's columns.
// Image column left + t of kernel row i takes the least of cells
// max(0, t - count + 1) to min(nib - 1, t): a prefix minimum, then the
// row's least cell, then a suffix minimum, so no byte is written twice.
void stamp_row_run(const uint8_t* kernel, int nib, DibSurface* work, int64_t height, int64_t left, int32_t y,
                   int64_t count)
{
    for (int i = 0; i < nib; ++i) {
        const int64_t row = int64_t(y) + nib - 1 - i;
        if (row < 0 || row >= height) continue;
        uint8_t prefix[kWideNib], suffix[kWideNib];
        running_minima(kernel + i * nib, nib, prefix, suffix);
        const uint8_t least = prefix[nib - 1];
        BYTE* __restrict line = SurfaceRow(work, static_cast<int32_t>(row)) + left;
        // With nib 16 and 20 stamps, columns 0 to 14 take prefixes, 15 to 19 take the whole row's
        // least, and 20 to 34 take suffix[1] to suffix[15].
        for (int t = 0; t < nib - 1; ++t) line[t] = std::min(line[t], prefix[t]);
        for (int64_t t = nib - 1; t < count; ++t) line[t] = std::min(line[t], least);
        BYTE* __restrict tail = line + count;
        for (int t = 0; t < nib - 1; ++t) tail[t] = std::min(tail[t], suffix[t + 1]);
    }
}

}  // namespace

void StampKernelWalk(const Engine* e, DibSurface* work, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    const uint8_t* kernel = Kernel(e, e->level);
    if (!kernel || !SurfaceReady(work)) return;
    const int64_t width = SurfaceWidth(work), height = SurfaceHeight(work);
    const int nib = e->nib;
    auto one = [&](int32_t x, int32_t y) {
        // Squares crossing the left or right side take the clipped path, since stamp_inside clips
        // rows but not columns.
        if (x < 0 || int64_t(x) + nib > width)
            StampKernelMin(e, work, x, y);
        else if (nib == kWideNib)
            stamp_inside<kWideNib>(kernel, work, height, x, y);
        else
            stamp_inside<kNib>(kernel, work, height, x, y);
    };
    // Corners side by side on one row are gathered: stamped one by one, each
    // would reread the bytes the last one just wrote, one column over.
    int64_t run_left = 0, run_count = 0;
    int32_t run_y = 0, run_step = 0;
    auto flush = [&] {
        // The run functions do not clip columns either, so a run that sticks out at one end is
        // stamped corner by corner.
        const bool inside = run_left >= 0 && run_left + run_count - 1 + nib <= width;
        if (inside && run_count >= nib) {
            stamp_row_run(kernel, nib, work, height, run_left, run_y, run_count);
        } else if (inside && run_count >= 8) {
            stamp_short_run(kernel, nib, work, height, run_left, run_y, static_cast<int>(run_count));
        } else {
            for (int64_t k = 0; k < run_count; ++k) one(static_cast<int32_t>(run_left + k), run_y);
        }
        run_count = 0;
    };
    WalkCorners(work, nib, x0, y0, x1, y1, [&](int32_t x, int32_t y) {
        if (run_count > 0 && y == run_y) {
            // run_left is the smallest x, so in a leftward run it is also the corner added last.
            // Corners 12, 11, 10 grow one run from 10; after 10, 11, 12 a return to 11 changes
            // direction and starts a new run.
            const int64_t last = run_step < 0 ? run_left : run_left + run_count - 1;
            const int32_t step = x == last + 1 ? 1 : x == last - 1 ? -1 : 0;
            if (step != 0 && (run_count == 1 || step == run_step)) {
                run_step = step;
                if (step < 0) run_left = x;
                ++run_count;
                return;
            }
        }
        flush();
        run_left = x;
        run_y = y;
        run_step = 0;
        run_count = 1;
    });
    // The last run has no following corner to push it out.
    flush();
}

void WalkStroke(Engine* e, ImageDocument* d, int32_t x0, int32_t y0, int32_t x1, int32_t y1, bool masked)
{
    // The full walk is stamped before any mixing, so a pixel under many stamps is mixed once per
    // step, with its final coverage.
    StampKernelWalk(e, d->work, x0, y0, x1, y1);
    ComposeStroke(e, d, StrokeBox(e->nib, x0, y0, x1, y1), masked);
}

BoxRect StrokeBox(int nib, int32_t x0, int32_t y0, int32_t x1, int32_t y1)
{
    // Corners (10, 20) and (15, 18) with a 16-cell nib give a box at (10, 18), 21 wide and 18
    // high: the distance plus one whole kernel.
    const int64_t dx = std::llabs(int64_t(x1) - x0), dy = std::llabs(int64_t(y1) - y0);
    return {std::min(x0, x1), std::min(y0, y1), static_cast<int32_t>(std::min<int64_t>(dx + nib, INT32_MAX)),
            static_cast<int32_t>(std::min<int64_t>(dy + nib, INT32_MAX))};
}

uint8_t NearestIndex(ImageDocument* d, int red, int green, int blue, int32_t x, int32_t y)
{
    // The temporary holds the lock for this one search. A loop over pixels should keep one
    // LockedLookup instead, as ComposeStroke does.
    return LockedLookup(d)(red, green, blue, x, y);
}

LockedLookup::LockedLookup(ImageDocument* d) : task_(d->colour_task)
{
    // The builder publishes a whole table under this lock and builds aside
    // without it, so the lock is never held for long.
    if (task_.thread) task_.thread->Lock();
}

LockedLookup::~LockedLookup()
{
    if (task_.thread) task_.thread->Unlock();
}

void ComposeStroke(Engine* e, ImageDocument* d, const BoxRect& box, bool masked)
{
    LayerRecord* layer = current_layer(d);
    if (!layer || !SurfaceReady(d->work) || !e->source || !SurfaceSameSize(e->source, layer->image)) return;
    const int64_t width = SurfaceWidth(layer->image), height = SurfaceHeight(layer->image);
    const int64_t left = std::max<int64_t>(box.x, 0), top = std::max<int64_t>(box.y, 0);
    const int64_t right = std::min<int64_t>(int64_t(box.x) + box.width, width);
    const int64_t bottom = std::min<int64_t>(int64_t(box.y) + box.height, height);
    if (left >= right || top >= bottom) return;
    const RGBQUAD* colours = SurfaceColours(layer->image);
    // Held until the function returns, so the whole box is matched against one table.
    const LockedLookup lookup(d);
    const BYTE ink = static_cast<BYTE>(e->ink);
    for (int64_t y = top; y < bottom; ++y) {
        const int32_t row = static_cast<int32_t>(y);
        const BYTE* coverage = SurfaceRow(d->work, row);
        const BYTE* mask = SurfaceRow(layer->mask, row);
        const BYTE* source = SurfaceRow(e->source, row);
        BYTE* target = SurfaceRow(layer->image, row);
        int64_t x = left;
        while (x < right) {
            // Untouched and full-ink stretches, eight pixels at a time.
            if (x + 8 <= right) {
                uint64_t eight;
                std::memcpy(&eight, coverage + x, 8);
                if (eight == ~uint64_t(0)) {
                    x += 8;
                    continue;
                }
                // With a mask in force even full ink must be tested pixel by pixel.
                if (eight == 0 && !masked) {
                    std::memset(target + x, ink, 8);
                    x += 8;
                    continue;
                }
            }
            // A mixed group is finished singly, then the fast tests are tried again on the next
            // eight. The same loop takes the last few pixels of a row.
            const int64_t end = std::min(x + 8, right);
            for (; x < end; ++x) {
                const int c = coverage[x];
                if (c == 255 || (masked && mask[x] == 0)) continue;
                // Mixing starts from the source rather than the target, so a pixel visited again
                // in a later step is worked out afresh from its new coverage.
                target[x] = c == 0 ? ink : MixInkPixel(e, colours, lookup, c, source[x], static_cast<int32_t>(x), row);
            }
        }
    }
}

void PenPress(Engine* e, ImageDocument* d, bool m_held)
{
    d->anchor_x = d->point_x;
    d->anchor_y = d->point_y;
    if (d->flags & DOC_MASK_VIEW) return;
    if (!PrepareStep(e, d, true)) return;
    // Wipes the coverage of the previous stroke. PenDrag leaves it alone, so one stroke gathers on
    // the surface until the next press.
    _LumoFillDIB(d->work->header, d->work->bits, 255);
    const int32_t x = d->point_x, y = d->point_y, c = e->nib / 2 - 1;
    // A press is a walk whose two ends coincide. Subtracting c moves from the pointer to the
    // kernel's corner: with the 16-cell nib, x = 100 starts at column 93 and puts the centre
    // column on the pointer.
    WalkStroke(e, d, x - c, y - c, x - c, y - c, m_held || (d->flags & DOC_MASK_ON));
    step_done(d, around(e, x, y, x, y));
}

void PenDrag(Engine* e, ImageDocument* d, bool m_held)
{
    if (d->flags & DOC_MASK_VIEW) return;
    // A pointer that stays put draws nothing, even if the pressure has changed.
    if (d->point_x == d->prev_x && d->point_y == d->prev_y) return;
    if (!PrepareStep(e, d, false)) return;
    const int32_t c = e->nib / 2 - 1;
    // The walk starts again from the previous point; stamping there twice is harmless under the
    // minimum.
    WalkStroke(e, d, d->prev_x - c, d->prev_y - c, d->point_x - c, d->point_y - c,
               m_held || (d->flags & DOC_MASK_ON));
    step_done(d, around(e, d->prev_x, d->prev_y, d->point_x, d->point_y));
}

void PenRepaintAround(ImageDocument* d)
{
    const int64_t x = d->prev_x, y = d->prev_y;
    auto fit = [](int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    // No engine is passed in, so the box uses the wide nib's reach, which covers the normal one
    // too.
    d->dirty = {fit(x - 15), fit(y - 15), fit(x + 17), fit(y + 17)};
    ComposeDirtyRect(d);
    RenderViewDirtyRect(d);
}

void PenEnter(Engine* e, HWND view, HMODULE module, const char* dialog_name)
{
    ReadPenSettings(e);
    // A window that is still open is reused, and IsWindow catches a handle whose window is already
    // gone. The settings are read first because WM_INITDIALOG places its bars from them before
    // this call returns.
    if (!e->dialog || !IsWindow(e->dialog))
        e->dialog =
            CreateDialogParamA(module, dialog_name, plugkit::FrameOf(view), PenDlgProc, reinterpret_cast<LPARAM>(e));
    OpenTabletContext(e, view, true);
}

void PenLeave(Engine* e, ImageDocument* d)
{
    // DestroyWindow runs the WM_DESTROY case of PenDlgProc before it returns, so the engine must
    // still be intact here.
    if (e->dialog && IsWindow(e->dialog)) DestroyWindow(e->dialog);
    e->dialog = nullptr;
    CloseTabletContext(e);
    if (d) PenRepaintAround(d);
}

void OpenTabletContext(Engine* e, HWND view, bool at_selection)
{
    // An open context is kept, so repeated calls cannot lose a handle.
    if (!e->wintab || e->context) return;
    LOGCONTEXTA context{};
    if (!e->wt_info(WTI_DEFCONTEXT, 0, &context)) return;
    context.lcOptions = CXO_SYSTEM | CXO_MESSAGES;
    // Packets carry the pressure and no other field, which is why ReadPacket can receive one into
    // a single 32-bit number. Adding a field here means changing the buffer there.
    context.lcPktData = PK_NORMAL_PRESSURE;
    context.lcPktMode = 0;
    // A change of pressure alone is enough to produce a packet, even when the pen does not move.
    context.lcMoveMask = PK_NORMAL_PRESSURE;
    if (at_selection)
        context.lcBtnDnMask = context.lcBtnUpMask = 1;
    else
        context.lcBtnUpMask = context.lcBtnDnMask;
    e->context = e->wt_open(view, &context, TRUE);
}

bool TabletPresent(Engine* e)
{
    LOGCONTEXTA context{};
    return e->wintab && e->wt_info(WTI_DEFCONTEXT, 0, &context) != 0;
}

void CloseTabletContext(Engine* e)
{
    if (e->context && e->wt_close) e->wt_close(e->context);
    e->context = nullptr;
}

void ReadPacket(Engine* e, WPARAM serial)
{
    // A packet message can still be waiting after the context was closed.
    if (!e->context || !e->wt_packet) return;
    uint32_t pressure = 0;
    // If the packet is no longer in the queue the call returns zero, and the last known pressure
    // stays in force.
    if (e->wt_packet(e->context, static_cast<UINT>(serial), &pressure))
        e->pressure = static_cast<int32_t>(std::min<uint32_t>(pressure, INT32_MAX));
}

void ReadPenSettings(Engine* e)
{
    const plugkit::SettingsKey key(e->registry_key);
    if (!ReadStoredPlace(key, e)) return;
    // Stored numbers go into a copy that is clamped before it replaces the settings, so an
    // out-of-range value does not reach the kernels.
    Settings s = e->settings;
    plugkit::ReadDword(key.get(), "A_Aliasing", &s.aliasing);
    plugkit::ReadDword(key.get(), "width", &s.width);
    plugkit::ReadDword(key.get(), "offset", &s.offset);
    e->settings = ClampSettings(s);
}

void WritePenSettings(const Engine* e)
{
    const plugkit::SettingsKey key(e->registry_key);
    if (!key) return;
    WriteStoredPlace(key, e);
    key.write("A_Aliasing", e->settings.aliasing);
    key.write("width", e->settings.width);
    key.write("offset", e->settings.offset);
}

INT_PTR CALLBACK PenDlgProc(HWND dialog, UINT message, WPARAM, LPARAM lparam)
{
    // Null for messages that arrive before WM_INITDIALOG has set the property, so the cases below
    // must allow for it.
    Engine* e = static_cast<Engine*>(GetPropA(dialog, kEngineProp));
    switch (message) {
    case WM_INITDIALOG:
        if (!lparam) return FALSE;
        on_init_dialog(dialog, reinterpret_cast<Engine*>(lparam));
        return TRUE;
    case WM_HSCROLL:
        if (e) on_trackbar(dialog, e, reinterpret_cast<HWND>(lparam));
        return TRUE;
    case WM_DESTROY: OptionDialogGone(dialog, e, kEngineProp, WritePenSettings); return TRUE;
    default:
        return FALSE;
    }
}

}  // namespace nib
