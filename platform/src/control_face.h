// Control faces: each control describes what it shows, and the display
// toolkit draws that with its own widget of the same kind (a push button
// with a push button, a list box with a list widget...). Without the
// toolkit (no application, or a window of another thread) the control
// draws itself. Behaviour, messages and notifications stay with the
// control's window procedure; the face only draws.
#pragma once
#include "control_internal.h"

#include <string>

namespace ql {

enum class FaceKind : int {
    Button,
    Static,
    Edit,
    RichEdit,
    ListBox,
    ComboBox,
    ListView,
    ScrollBar,
    TrackBar,
    UpDown,
    StatusBar,
    ToolBar,
    Count
};

// What every face has: the client size, state and colours.
struct FaceLook {
    HWND control = nullptr;
    int width = 0, height = 0;
    bool enabled = true;
    bool focused = false;
    HFONT font = nullptr;            // the control's font (never null)
    COLORREF text = 0;               // text colour the parent chose
    COLORREF background = 0;         // background the parent chose
    bool custom_colours = false;     // the parent answered WM_CTLCOLOR*
    HBRUSH brush = nullptr;          // its brush, or the system colour's
};

// Fills the look of a control; asks the parent for its colours with
// `ctlcolor` (WM_CTLCOLOR*, or 0 for none) on `dc`.
FaceLook face_look(HWND control, HDC dc, const ControlState* s, UINT ctlcolor, int default_colour, bool focused);

// Draws `face` (the kind's own description) into `dc` over the client
// area. False when no toolkit draws this control.
using FacePainter = bool (*)(HDC dc, const FaceLook& look, const void* face);
void set_face_painter(FaceKind kind, FacePainter painter);
bool paint_face(FaceKind kind, HDC dc, const FaceLook& look, const void* face);

// What the toolkit keeps per control: dropped with the control (forget_face,
// at WM_NCDESTROY), and named for QlControlFaceClass.
struct FaceToolkit {
    void (*forget)(HWND control);
    int (*class_name)(HWND control, char* name, int size);
};
void set_face_toolkit(const FaceToolkit* toolkit);

// ---- Faces of buttons and statics --------------------------------------------

struct ButtonFace {
    enum Kind { Push, Check, Radio, Group } kind = Push;
    bool default_button = false;
    bool pushed = false;         // held down (mouse or space bar)
    UINT check = BST_UNCHECKED;  // check boxes, radio buttons, push-like buttons
    bool left_text = false;      // BS_LEFTTEXT
    bool push_like = false;      // BS_PUSHLIKE
    bool flat = false;           // BS_FLAT
    std::string text;
    HANDLE image = nullptr;      // BS_BITMAP / BS_ICON
    UINT image_type = IMAGE_BITMAP;
};

struct StaticFace {
    enum Kind { Text, Image, Frame, EtchedHorizontal, EtchedVertical, Filled } kind = Text;
    UINT align = SS_LEFT;        // SS_LEFT, SS_CENTER, SS_RIGHT
    bool word_wrap = true;
    bool centre_vertically = false;
    bool no_prefix = false;
    bool sunken = false;         // SS_SUNKEN
    int frame_colour = COLOR_WINDOWFRAME;  // frames and filled rectangles
    bool etched = false;         // SS_ETCHEDFRAME
    std::string text;
    HANDLE image = nullptr;
    UINT image_type = IMAGE_BITMAP;
    bool centre_image = false;
};

}  // namespace ql
