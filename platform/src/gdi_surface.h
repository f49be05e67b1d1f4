// The contract between window painting and the raster engine: a device
// context that draws into a 32-bit pixel surface (a window's backing image).
#pragma once
#include "qlwin/types.h"

namespace ql {

// 32-bit pixels, 0x00RRGGBB, rows top-down; stride counted in pixels.
struct PixelSurface32 {
    uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
};

// A DC drawing into `surface`. Logical point (origin_x, origin_y) of the
// window lands on surface pixel (0, 0): a backing image that holds only the
// visible part of a large window is given the visible part's offset.
// `window` is what WindowFromDC answers. The DC is freed with DeleteDC or
// ReleaseDC as the window code decides.
HDC create_surface_dc(const PixelSurface32& surface, int origin_x, int origin_y, HWND window);
// Points an existing surface DC at a new surface (after a resize or scroll),
// keeping its selected objects and modes.
void retarget_surface_dc(HDC dc, const PixelSurface32& surface, int origin_x, int origin_y);
// The box of what was written into the surface through `dc` since the last
// call, in the window's logical coordinates (client coordinates); false when
// nothing was. The window code presents only that part of the window.
bool take_surface_dc_damage(HDC dc, RECT* damage);
// Restricts drawing to a rectangle of window coordinates (the update region
// during WM_PAINT); null removes the restriction.
void set_surface_dc_clip(HDC dc, const RECT* clip);

// Printer DCs answer GetDeviceCaps for their page: the hook is asked first
// and returns true with *value when the DC is one of its own.
using DeviceCapsHook = bool (*)(HDC dc, int index, int* value);
void set_device_caps_hook(DeviceCapsHook hook);

}  // namespace ql
