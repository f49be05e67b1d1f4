// Points where later work plugs into the canvas: grid snapping, the drawing
// modes of the tools that let the canvas stamp their strokes, pen calls and
// the pen services that need the pen record. Each hook has a working
// default, so the canvas runs before that work lands.
#pragma once

#include <cstdint>

#include "core/doc/document.h"
#include "qlwin.h"

// The pressed drawing-mode button of the tool window.
constexpr int DRAW_FREE = 110;
constexpr int DRAW_LINE = 111;
constexpr int DRAW_RECT = 112;
constexpr int DRAW_ELLIPSE = 113;
constexpr int DRAW_RECT_FILL = 114;
constexpr int DRAW_ELLIPSE_FILL = 115;
constexpr int DRAW_POLYLINE = 116;
constexpr int DRAW_POLYLINE_FREE = 117;
constexpr int DRAW_DOT = 118;
constexpr int DRAW_RADIAL = 119;
constexpr int DRAW_PARALLEL = 120;
constexpr int DRAW_CURVE = 121;
extern int draw_mode;

// What a drawing-mode step tells the canvas to do next.
enum class StepResult {
    call_tool,   // go on to the tool call
    done,        // return `result` without calling the tool
};

struct CanvasHooks {
    // Grid snapping of one coordinate; identity by default.
    int32_t (*grid_snap_x)(ImageDocument* document, int32_t x);
    int32_t (*grid_snap_y)(ImageDocument* document, int32_t y);
    // Drawing-mode steps of TOOL_HOST_SHAPES tools. The defaults stamp the
    // free-hand stroke with the pen shape.
    void (*press_step)(ImageDocument* document, HWND view);
    StepResult (*drag_step)(ImageDocument* document, HWND view, WPARAM wparam, LPARAM lparam, LRESULT* result);
    StepResult (*release_step)(ImageDocument* document, HWND view, LRESULT* result);
    // No button down, tools with the pen-shape mark: preview; the default shows nothing.
    StepResult (*hover_step)(ImageDocument* document, HWND view, WPARAM wparam, LPARAM lparam, LRESULT* result);
    // Calls pen slot `tool` (15 and up) with a freshly built pen record and
    // takes its results back; without it pens do nothing.
    int (*call_pen)(ImageDocument* document, HWND view, int tool, UINT message, WPARAM wparam, LPARAM lparam);
    // UM_GET_PEN_BLOCK and UM_SHARE_PALETTE; 0 without it.
    LRESULT (*pen_service)(HWND view, UINT message, WPARAM wparam, LPARAM lparam);
};
extern CanvasHooks canvas_hooks;
