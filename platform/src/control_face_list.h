// Faces of list boxes (and the drop-down list of combo boxes) and of the
// closed combo box.
#pragma once
#include "control_face.h"

#include <string>
#include <vector>

namespace ql {

// The rows a list box shows: its items from the first visible one (the
// control's top index) down to the last row that fits, each `item_height`
// pixels high from the client area's top.
struct ListBoxFace {
    struct Row {
        std::string text;
        bool selected = false;
    };
    std::vector<Row> rows;       // rows[0] is the item at the top index
    int item_height = 16;
    int caret = -1;              // the caret item's row in `rows`, or -1
    bool multiple = false;       // LBS_MULTIPLESEL / LBS_EXTENDEDSEL
    bool extended = false;       // LBS_EXTENDEDSEL
    bool tab_stops = false;      // LBS_USETABSTOPS: tabs go to the next stop
    int tab_width = 0;           // pixels between two tab stops
    int extent = 0;              // width of the rows when wider than the box (LB_SETHORIZONTALEXTENT)
    int x_offset = 0;            // pixels scrolled off at the left
};

// The closed combo box: a field and the arrow button at the control's own
// rectangles (client coordinates, right and bottom excluded).
struct ComboBoxFace {
    bool drop_down_list = false; // CBS_DROPDOWNLIST: the field shows `text`
    bool dropped = false;        // the list is shown: the button is pressed
    std::string text;            // the selected item's text (drop-down lists)
    RECT field{};                // the text field (CBS_DROPDOWN: its edit child)
    RECT button{};               // the arrow button
};

}  // namespace ql
