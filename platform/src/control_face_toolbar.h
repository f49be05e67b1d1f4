// Faces of toolbars and list views (report view): what each shows, at the
// rectangles the control itself uses for hit-testing.
#pragma once
#include "control_face.h"

#include <string>
#include <vector>

namespace ql {

struct ToolBarFace {
    struct Button {
        RECT rect{};               // the control's rectangle (TB_GETITEMRECT)
        bool separator = false;
        HBITMAP strip = nullptr;   // the bitmap strip holding the image, null for none
        int image_x = 0;           // left edge of the image in the strip
        bool enabled = true;
        bool checked = false;      // TBSTATE_CHECKED
        bool pressed = false;      // TBSTATE_PRESSED, or held down by the mouse
        bool indeterminate = false;
        bool hot = false;          // under the pointer (flat toolbars)
    };
    std::vector<Button> buttons;   // hidden buttons are left out
    int bitmap_cx = 16, bitmap_cy = 15;
    bool flat = false;             // TBSTYLE_FLAT
};

struct ListViewFace {
    struct Column {
        std::string text;
        int width = 60;
        int fmt = LVCFMT_LEFT;
    };
    struct Row {
        std::vector<std::string> texts;  // item text, then sub-item texts
        HBITMAP image = nullptr;         // small image (LVSIL_SMALL), null for none
        bool selected = false;
        bool focused = false;            // LVIS_FOCUSED
    };
    std::vector<Column> columns;   // none: one column across the client area
    std::vector<Row> rows;         // from the first visible row to the last one shown
    int row_height = 17;
    int header_height = 19;        // 0 with LVS_NOCOLUMNHEADER
    int image_cx = 0, image_cy = 0;  // small image size, 0 without a list
    bool show_selection_always = false;  // LVS_SHOWSELALWAYS
    bool full_row = false;               // LVS_EX_FULLROWSELECT
    bool grid_lines = false;             // LVS_EX_GRIDLINES
};

}  // namespace ql
