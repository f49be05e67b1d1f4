// Faces of scroll bar controls, trackbars, up-down controls and status
// bars: every part at the rectangle the control hit-tests it with, in
// client coordinates, so the toolkit draws them where the mouse finds them.
#pragma once
#include "control_face.h"

#include <string>
#include <vector>

namespace ql {

struct ScrollBarFace {
    enum Part { None, LineUp, LineDown, PageUp, PageDown, Thumb };
    bool vertical = false;
    int min = 0, max = 100, page = 0;
    int pos = 0;                  // the tracking position while the thumb is dragged
    RECT line_up{}, line_down{};  // the arrows (left/up, right/down)
    RECT page_up{}, page_down{};  // the track before and after the thumb
    RECT thumb{};                 // empty when there is no thumb to drag
    UINT disabled_arrows = ESB_ENABLE_BOTH;
    Part pressed = None;          // held down by the mouse
};

// The part a held scroll request (SB_LINEUP ... SB_PAGEDOWN) presses.
inline ScrollBarFace::Part held_scroll_part(int code) {
    switch (code) {
    case SB_LINEUP: return ScrollBarFace::LineUp;
    case SB_LINEDOWN: return ScrollBarFace::LineDown;
    case SB_PAGEUP: return ScrollBarFace::PageUp;
    case SB_PAGEDOWN: return ScrollBarFace::PageDown;
    default: return ScrollBarFace::None;
    }
}

struct TrackBarFace {
    bool vertical = false;
    int min = 0, max = 100, pos = 0;
    RECT channel{};
    RECT thumb{};                 // empty with TBS_NOTHUMB
    bool dragging = false;
    // Tick marks: positions along the bar (x, or y when vertical), drawn
    // across the bands before (top/left) and after (bottom/right) the thumb;
    // an empty band has none.
    std::vector<int> ticks;
    RECT ticks_before{}, ticks_after{};
};

struct UpDownFace {
    enum Half { None, Up, Down };
    bool horizontal = false;      // UDS_HORZ: "up" is the right half
    RECT up{}, down{};
    Half pressed = None;
};

struct StatusBarFace {
    struct Part {
        RECT rect{};              // SB_GETRECT's rectangle
        RECT text_rect{};         // where its text goes
        std::string text;
        UINT kind = 0;            // SBT_NOBORDERS, SBT_POPOUT
    };
    std::vector<Part> parts;      // one part in simple mode
    RECT grip{};                  // SBARS_SIZEGRIP, empty without
};

}  // namespace ql
