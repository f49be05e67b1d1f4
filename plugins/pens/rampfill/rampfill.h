// Rampfill, the gradient tool: the shape the view drew for it (work surface
// 0 inside) is filled at the release along a line or from a centre outwards,
// through a ramp of up to 1,024 palette indexes dithered with the 17 tone
// patterns between neighbouring entries. Works through the pen record and
// the view's services alone. User-interface thread only.
#pragma once

#include <cstdint>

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
    double at(int64_t x, int64_t y) const;
};
// From the drag box (left, top, right, bottom); `whole_box` takes the
// circular radius scale from the box itself rather than from the box made
// symmetric about the centre (the dialog's preview).
Geometry MakeGeometry(const Settings& s, int64_t left, int64_t top, int64_t right, int64_t bottom, bool whole_box);
// The ramp entry at t for pixel (x, y).
uint8_t RampColour(const Settings& s, double t, double length, int64_t x, int64_t y);

// Fills the shape of the record's work surface (the release of a drag).
void Fill(PenBlock* block);

void ReadSettings(Settings* s);
void WriteSettings(const Settings& s);

// The dialog RAMPFILL_DIALOG, owned by the frame (the view's third ancestor).
void OpenDialog(HWND view);
void CloseDialog();
INT_PTR CALLBACK RampDlgProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

}  // namespace ramp
