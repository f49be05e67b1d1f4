// The magnifier: a small window that follows the pointer over the active
// image and shows the 9 x 9 pixels around it, each a 16 x 16 square, with
// the centre pixel framed by four inverting lines.
#pragma once

#include "qlwin.h"

LRESULT CALLBACK MiniZoomWndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// Where the pixels around (x, y) of a width x height image land in the
// 144 x 144 area: the source block (cut to the image) and its place, so that
// pixel (x, y) always covers the square 64..79 each way. `draw` is false
// when no pixel of the block lies in the image; `black` when the block is
// cut and the rest of the area shows black.
struct MiniZoomPlan {
    bool draw;
    bool black;
    int src_x, src_y, src_width, src_height;
    int dest_x, dest_y;
};
MiniZoomPlan PlanMiniZoom(int x, int y, int width, int height);

constexpr int kMiniZoomSide = 144;
