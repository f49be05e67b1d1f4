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
constexpr int kNib = 16;              // kernels are 16 x 16
constexpr int kNibBytes = kNib * kNib;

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
int EngineLoad(Engine* engine, const char* registry_key);
void EngineUnload(Engine* engine);

void FillDistanceTable(double* table);
void BuildNibKernels(Engine* engine);
const uint8_t* Kernel(const Engine* engine, int level);
// The level of the last tablet pressure: above `offset`, at most 255.
int PressureLevel(const Engine* engine);

// Lowers each work pixel under the current level's kernel, its top-left
// corner at (x, y); kernel row i lands on row y + 15 - i.
void StampKernelMin(const Engine* engine, DibSurface* work, int32_t x, int32_t y);
// Stamps from corner (x0, y0) to (x1, y1), both included, then composes the
// segment's box. `masked`: pixels whose layer mask is 0 keep their colour.
void WalkStroke(Engine* engine, ImageDocument* document, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                bool masked);
void ComposeStroke(Engine* engine, ImageDocument* document, const BoxRect& box, bool masked);
// The layer index for coverage c (1..254) over source index `source` at (x, y).
uint8_t MixInkPixel(Engine* engine, ImageDocument* document, int c, int source, int32_t x, int32_t y);
// The nearest palette index with ordered dither, from the last whole table
// of the document's lookup task (read under its lock, never waiting for a
// build in progress).
uint8_t NearestIndex(ImageDocument* document, int red, int green, int blue, int32_t x, int32_t y);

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
void ReadPacket(Engine* engine, WPARAM serial);

void ReadPenSettings(Engine* engine);
void WritePenSettings(const Engine* engine);
// The settings dialog; WM_INITDIALOG's lParam is the engine.
INT_PTR CALLBACK PenDlgProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

}  // namespace nib
