// Rampfill, the gradient tool: the shape the view drew for it (work surface
// 0 inside) is filled at the release along a line or from a centre outwards,
// through a ramp of up to 1,024 palette indexes dithered with the 17 tone
// patterns between neighbouring entries. Works through the pen record and
// the view's services alone. User-interface thread only.
#pragma once

#include <cmath>
#include <cstdint>

#include "qlrules/tone_pattern.h"
#include "qlwin.h"
#include "quillet_plugin.h"

namespace ramp {

constexpr int kMaxColours = 1024;

struct Settings {
    int32_t is_line = 1;   // 1 linear, 0 circular
    // Linear start and end, circular centre and radius scale, in 1/256 of the drag box.
    int32_t l_left = 0, l_top = 0, l_right = 256, l_bottom = 256;
    int32_t c_left = 128, c_top = 128, c_right = 128, c_bottom = 128;
    int32_t colours = 0;   // entries of `data` in use, 0 to kMaxColours
    uint8_t data[kMaxColours] = {};
    int32_t wnd_left = 0, wnd_top = 0;
};

struct State {
    Settings settings;
    HWND dialog = nullptr;
    HWND view = nullptr;   // the view the pen was last called from
    HMODULE module = nullptr;
};
extern State state;

// The geometry of one fill: positions t along 0..length map onto the ramp.
struct Geometry {
    bool linear = true;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;   // linear: start and end; circular: (x0, y0) the centre
    double length = 0;
    double per_length = 0;   // 1 / length of a linear one
    double at(int64_t x, int64_t y) const
    {
        if (linear) return ((x1 - x0) * (double(x) - x0) + (y1 - y0) * (double(y) - y0)) * per_length;
        const double dx = double(x) - x0, dy = double(y) - y0;
        return std::sqrt(dx * dx + dy * dy);
    }
};
// From the drag box (left, top, right, bottom); `whole_box` takes the
// circular radius scale from the box itself rather than from the box made
// symmetric about the centre (the dialog's preview).
Geometry MakeGeometry(const Settings& s, int64_t left, int64_t top, int64_t right, int64_t bottom, bool whole_box);
// The ramp over a length > 0, for one fill.
struct Ramp {
    const uint8_t* data;
    int n;            // entries, 1 to kMaxColours
    double length;
    double per_length;   // 1 / length
    Ramp(const Settings& s, double length_)
        : data(s.data), n(s.colours < 1 ? 1 : s.colours > kMaxColours ? kMaxColours : s.colours), length(length_),
          per_length(1 / length_)
    {
    }
    // The entry at t (0 at the start, `length` at the end) for pixel (x, y):
    // between entries i and i + 1 the tone pattern of the rounded sixteenths
    // past i picks one. Casts stand for truncation; the range checks keep
    // them in range.
    uint8_t at(double t, int64_t x, int64_t y) const
    {
        const double scaled = t * (n - 1);
        const double position = scaled * per_length;
        if (!(position < n - 1)) return data[n - 1];   // past the end (and NaN)
        if (position < 0) return data[0];
        const int i = static_cast<int>(position);
        int level = static_cast<int>((scaled - length * i) * 16 * per_length + 0.5);
        level = level < 0 ? 0 : level > 16 ? 16 : level;
        return qlrules::TonePatternBit(qlrules::kTonePatterns[level], x, y) ? data[i + 1] : data[i];
    }
};

// Fills the shape of the record's work surface (the release of a drag).
void Fill(PenBlock* block);

void ReadSettings(Settings* s);
void WriteSettings(const Settings& s);

// The dialog RAMPFILL_DIALOG, owned by the frame (the view's third ancestor).
void OpenDialog(HWND view);
void CloseDialog();
INT_PTR CALLBACK RampDlgProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

}  // namespace ramp
