// The stroke engine of the pressure pens (the ink pen and the pens built on
// it). A stroke keeps its coverage in the document's work surface (255
// untouched, else the lowest nib value stamped there, 0 full ink); every step
// stamps the nib along the pointer's segment and rewrites the layer pixels of
// the segment's box from a source that does not change during the stroke, so
// overlapping stamps never darken twice. The pens work on the host's
// document directly (PenBlock::document) and report through its dirty
// rectangle and request bits. User-interface thread only.
#pragma once

#include <cstdint>

#include "core/doc/document.h"
#include "qlwin.h"
#include "qlwin/wintab.h"

namespace nib {

constexpr int kLevels = 256;          // pressure levels, one nib kernel each
constexpr int kNib = 16;              // the ink pen's kernels are 16 x 16
constexpr int kNibBytes = kNib * kNib;
constexpr int kWideNib = 32;          // the brush pen's are 32 x 32

// Control ids of the settings dialog.
constexpr int kFlowTrackbar = 102;      // A_Aliasing
constexpr int kTiltTrackbar = 103;      // width
constexpr int kPressureTrackbar = 104;  // offset

struct Settings {
    int32_t aliasing = 128;   // 0..256: how far the nib's edge is spread
    int32_t width = 255;      // 0..255: how the radius grows with the level
    int32_t offset = 80;      // 0..256: pressure taken as none
};

// Every setting within its range; stored values are outside input.
Settings ClampSettings(Settings s);

struct Engine {
    Settings settings;
    int32_t nib = kNib;                   // kernel side: kNib or kWideNib
    bool linear_radius = false;           // radius grows linearly with the level (brush pen)
    int32_t wnd_left = 0, wnd_top = 0;
    bool position_valid = false;
    const char* registry_key = nullptr;   // under HKEY_CURRENT_USER
    uint8_t* kernels = nullptr;           // kLevels kernels of kNibBytes, rows bottom-up
    double* distances = nullptr;          // kNib x kNib, from cell (7, 7)
    BITMAPINFOHEADER* geometry = nullptr; // 16 x 16 image giving the kernels their shape
    // The tablet interface, when it loads.
    HMODULE wintab = nullptr;
    WTInfoAProc wt_info = nullptr;
    WTOpenAProc wt_open = nullptr;
    WTCloseProc wt_close = nullptr;
    WTPacketProc wt_packet = nullptr;
    WTPacketsGetProc wt_packets_get = nullptr;
    HCTX context = nullptr;
    int32_t pressure = 0;
    // The current stroke step.
    int32_t ink = 0, ink_red = 0, ink_green = 0, ink_blue = 0, level = 0;
    DibSurface* composite_copy = nullptr; // all-layers source, copied at the press
    const DibSurface* source = nullptr;   // what the step mixes the ink with
    HWND dialog = nullptr;
};

// Library load and unload: tables, the kernel image and the tablet interface.
// `nib`: kNib (the ink pen, power-law radius up to 3.5) or kWideNib (the
// brush pen, linear radius up to about 15).
int EngineLoad(Engine* engine, const char* registry_key, int nib = kNib);
void EngineUnload(Engine* engine);

// Distances of a nib x nib table from its centre cell (nib / 2 - 1).
void FillDistanceTable(double* table, int nib = kNib);
void BuildNibKernels(Engine* engine);
const uint8_t* Kernel(const Engine* engine, int level);
// The level of the last tablet pressure: above `offset`, at most 255.
int PressureLevel(const Engine* engine);

// Lowers each work pixel under the current level's kernel, its top-left
// corner at (x, y); kernel row i lands on row y + nib - 1 - i.
void StampKernelMin(const Engine* engine, DibSurface* work, int32_t x, int32_t y);
// StampKernelMin at every corner of the walk from (x0, y0) to (x1, y1); a
// kernel wholly inside the surface's columns takes a fixed-width row loop.
void StampKernelWalk(const Engine* engine, DibSurface* work, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
// The Bresenham walk from nib corner (x0, y0) to (x1, y1), both included
// (x-major when |dx| >= |dy|, error term 2 minor - major, stepping the minor
// axis while it is not negative), calling stamp(x, y) only at the corners
// whose nib x nib square can touch `work`, so a far point costs nothing.
template <typename Stamp>
void WalkCorners(const DibSurface* work, int nib, int32_t x0, int32_t y0, int32_t x1, int32_t y1, Stamp stamp)
{
    const int64_t dx = x1 >= x0 ? int64_t(x1) - x0 : int64_t(x0) - x1;
    const int64_t dy = y1 >= y0 ? int64_t(y1) - y0 : int64_t(y0) - y1;
    const bool x_major = dx >= dy;
    const int64_t major = x_major ? dx : dy, minor = x_major ? dy : dx;
    const int64_t a0 = x_major ? x0 : y0, b0 = x_major ? y0 : x0;
    const int sa = (x_major ? x1 >= x0 : y1 >= y0) ? 1 : -1, sb = (x_major ? y1 >= y0 : x1 >= x0) ? 1 : -1;
    // After k steps the minor axis has moved floor((2 minor k + major) / (2 major)).
    const int64_t extent = SurfaceReady(work) ? (x_major ? SurfaceWidth(work) : SurfaceHeight(work)) : 0;
    if (extent <= 0) return;
    const int64_t lo = -(nib - 1), hi = extent - 1;
    const int64_t k_from = sa > 0 ? lo - a0 : a0 - hi;
    const int64_t k_to = sa > 0 ? hi - a0 : a0 - lo;
    const int64_t k_first = k_from > 0 ? k_from : 0, k_last = k_to < major ? k_to : major;
    if (k_first > k_last) return;
    // The quotient and remainder of that division at the first corner, then
    // carried from corner to corner (the numerator grows by 2 minor, at most
    // one divisor).
    const int64_t divisor = major == 0 ? 1 : 2 * major;
    const __int128 numerator = major == 0 ? 0 : static_cast<__int128>(2 * minor) * k_first + major;
    int64_t moved = static_cast<int64_t>(numerator / divisor), rest = static_cast<int64_t>(numerator % divisor);
    const int64_t grow = major == 0 ? 0 : 2 * minor;
    for (int64_t k = k_first; k <= k_last; ++k) {
        const int64_t a = a0 + sa * k, b = b0 + sb * moved;
        if (b >= INT32_MIN && b <= INT32_MAX)
            stamp(static_cast<int32_t>(x_major ? a : b), static_cast<int32_t>(x_major ? b : a));
        rest += grow;
        if (rest >= divisor) {
            rest -= divisor;
            ++moved;
        }
    }
}
// The box a step composes: from the corners' top-left, (|dx| + nib) x (|dy| + nib).
BoxRect StrokeBox(int nib, int32_t x0, int32_t y0, int32_t x1, int32_t y1);

// Stamps from corner (x0, y0) to (x1, y1), both included, then composes the
// segment's box. `masked`: pixels whose layer mask is 0 keep their colour.
void WalkStroke(Engine* engine, ImageDocument* document, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                bool masked);
void ComposeStroke(Engine* engine, ImageDocument* document, const BoxRect& box, bool masked);
// The stroke's source (the composite as it was at the press in all-layers
// mode, else the undo copy), the ink and the level for this step; false
// when the document has nothing to draw on.
bool PrepareStep(Engine* engine, ImageDocument* document, bool at_press);
// The document's nearest-colour table with ordered dither, held under its
// lock for the life of the object (one compose), so a table being rebuilt
// is never read half-way; never waits for a build in progress.
class LockedLookup {
public:
    explicit LockedLookup(ImageDocument* document);
    ~LockedLookup();
    LockedLookup(const LockedLookup&) = delete;
    LockedLookup& operator=(const LockedLookup&) = delete;
    uint8_t operator()(int red, int green, int blue, int32_t x, int32_t y) const
    {
        return task_.table.LookupDithered(red, green, blue, x, y);
    }
    // The table's 65,536 cells as LookupDithered reads them (null before the first build).
    const uint8_t* Cells() const { return task_.table.index_table; }

private:
    ColourTableTask& task_;
};
// One lookup on its own.
uint8_t NearestIndex(ImageDocument* document, int red, int green, int blue, int32_t x, int32_t y);
// The layer index for coverage c (1..254) over source index `source` at
// (x, y); `colours` is the layer image's table.
inline uint8_t MixInkPixel(const Engine* engine, const RGBQUAD* colours, const LockedLookup& lookup, int c,
                           int source, int32_t x, int32_t y)
{
    const RGBQUAD& s = colours[source & 0xFF];
    auto mix = [c](int ink, int under) {
        const int v = (ink * (256 - c) + under * c) >> 8;
        return v < 0 ? 0 : v > 255 ? 255 : v;
    };
    return lookup(mix(engine->ink_red, s.rgbRed), mix(engine->ink_green, s.rgbGreen),
                  mix(engine->ink_blue, s.rgbBlue), x, y);
}

// Pen steps. `m_held`: the M key, which masks like the mask option.
void PenPress(Engine* engine, ImageDocument* document, bool m_held);
void PenDrag(Engine* engine, ImageDocument* document, bool m_held);
void PenRepaintAround(ImageDocument* document);

// Tool selection and leave: settings, the dialog `dialog_name` of `module`
// owned by the frame (the view's third ancestor) and the tablet context; at
// most one of each, and leaving twice is harmless.
void PenEnter(Engine* engine, HWND view, HMODULE module, const char* dialog_name);
void PenLeave(Engine* engine, ImageDocument* document);
// The tablet context on `view` (none without the interface or a device).
void OpenTabletContext(Engine* engine, HWND view, bool at_selection);
void CloseTabletContext(Engine* engine);
// The tablet interface is there and reports a device.
bool TabletPresent(Engine* engine);
void ReadPacket(Engine* engine, WPARAM serial);

void ReadPenSettings(Engine* engine);
void WritePenSettings(const Engine* engine);
// The settings dialog; WM_INITDIALOG's lParam is the engine.
INT_PTR CALLBACK PenDlgProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

}  // namespace nib
