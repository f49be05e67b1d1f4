// Control faces: with a Qt application each control is drawn by the Qt
// widget of its kind, and what the widget shows follows the control's
// state (checks, enabled state, text...).
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "face_test_util.h"

using namespace ctltest;

namespace {

// Tells the two classes apart by the window's own class name, so one function can serve as the
// fill callback for both list boxes and combo boxes. The messages differ between the classes, and
// sending the wrong one would add nothing.
void three_items(HWND c) {
    char cls[32] = {};
    GetClassNameA(c, cls, sizeof cls);
    bool combo = std::string(cls) == WC_COMBOBOXA;
    for (const char* t : {"Élément 0", "Élément 1", "Élément 2"})
        SendMessageA(c, combo ? CB_ADDSTRING : LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
    SendMessageA(c, combo ? CB_SETCURSEL : LB_SETCURSEL, 1, 0);
}

// An aggregate with defaults from `colours` on, so a row may stop after `widget`: {WC_BUTTONA,
// BS_PUSHBUTTON, "QPushButton"} gets 2 colours, 120 x 24, "Texte" and no fill. Initialisation is
// positional, so a row that needs a fill must spell out everything before it.
struct FaceRow {
    const char* cls;
    DWORD style;
    const char* widget;   // empty: the control draws itself (owner-drawn)
    size_t colours = 2;   // at least this many colours in the picture
    // The status bar rows pass 0 x 0 and still have to yield pixels, so they rely on the control
    // sizing itself.
    int w = 120, h = 24;
    const char* text = "Texte";
    void (*fill)(HWND) = nullptr;
};

// The style can decide the widget as much as the class does: BS_PUSHLIKE turns a check box into a
// QPushButton, and ES_MULTILINE turns a QLineEdit into a QPlainTextEdit. Rows with a colour
// minimum of 1 accept a uniform picture.
const FaceRow kFaces[] = {
    {WC_BUTTONA, BS_PUSHBUTTON, "QPushButton"},
    {WC_BUTTONA, BS_DEFPUSHBUTTON, "QPushButton"},
    {WC_BUTTONA, BS_AUTOCHECKBOX, "QCheckBox"},
    {WC_BUTTONA, BS_AUTO3STATE, "QCheckBox"},
    {WC_BUTTONA, BS_AUTOCHECKBOX | BS_PUSHLIKE, "QPushButton"},
    {WC_BUTTONA, BS_AUTORADIOBUTTON, "QRadioButton"},
    {WC_BUTTONA, BS_GROUPBOX, "QGroupBox"},
    {WC_STATICA, SS_LEFT, "QLabel"},
    {WC_STATICA, SS_BITMAP, "QLabel", 1},  // no bitmap set
    {WC_STATICA, SS_ETCHEDFRAME, "QFrame"},
    {WC_STATICA, SS_ETCHEDHORZ, "QFrame"},
    {WC_STATICA, SS_BLACKRECT, "QFrame", 1},
    {WC_EDITA, ES_LEFT | ES_AUTOHSCROLL, "QLineEdit"},
    {WC_EDITA, ES_PASSWORD, "QLineEdit"},
    {WC_EDITA, ES_READONLY | ES_CENTER, "QLineEdit"},
    {WC_EDITA, ES_MULTILINE | WS_VSCROLL, "QPlainTextEdit"},
    {RICHEDIT_CLASSA, ES_MULTILINE, "QTextEdit"},
    {RICHEDIT_CLASS10A, 0, "QTextEdit"},
    {WC_LISTBOXA, 0, "QListWidget", 2, 120, 80, "", three_items},
    {WC_LISTBOXA, WS_BORDER | WS_VSCROLL | LBS_NOTIFY, "QListWidget", 2, 120, 80, "", three_items},
    {WC_LISTBOXA, LBS_MULTIPLESEL, "QListWidget", 2, 120, 80, "", three_items},
    {WC_LISTBOXA, LBS_EXTENDEDSEL | LBS_USETABSTOPS, "QListWidget", 2, 120, 80, "", three_items},
    {WC_LISTBOXA, LBS_OWNERDRAWFIXED, "", 1, 120, 80, "", three_items},  // the parent draws the items
    {WC_COMBOBOXA, CBS_DROPDOWNLIST, "QComboBox", 2, 120, 24, "", three_items},
    {WC_COMBOBOXA, CBS_DROPDOWN, "QComboBox", 2, 120, 24, "", three_items},
    {WC_SCROLLBARA, SBS_HORZ, "QScrollBar", 2, 200, 16, ""},
    {WC_SCROLLBARA, SBS_VERT, "QScrollBar", 2, 16, 150, ""},
    {TRACKBAR_CLASSA, TBS_HORZ, "QSlider", 2, 200, 30, ""},
    {TRACKBAR_CLASSA, TBS_VERT | TBS_BOTH | TBS_AUTOTICKS, "QSlider", 2, 40, 150, ""},
    {TRACKBAR_CLASSA, TBS_NOTICKS | TBS_NOTHUMB, "QSlider", 2, 200, 30, ""},
    {UPDOWN_CLASSA, 0, "QWidget", 2, 16, 24, ""},  // a holder of two arrow buttons
    {UPDOWN_CLASSA, UDS_HORZ, "QWidget", 2, 32, 16, ""},
    {STATUSCLASSNAMEA, 0, "QStatusBar", 2, 0, 0, ""},
    {STATUSCLASSNAMEA, SBARS_SIZEGRIP, "QStatusBar", 2, 0, 0, ""},
};

}  // namespace

TEST(ControlFace, EachKindIsDrawnByItsWidget) {
    if (!app_ready()) GTEST_SKIP() << "no display backend";
    for (const FaceRow& row : kFaces) {
        SCOPED_TRACE(std::string(row.cls) + " style " + std::to_string(row.style));
        OneControl c(row.cls, row.style, row.text, row.w, row.h);
        ASSERT_TRUE(c.control);
        // The constructor has already painted the control empty; pixels() paints again before
        // capturing, so the items added here are in the picture.
        if (row.fill) row.fill(c.control);
        std::vector<uint32_t> px = c.pixels();
        // face() returns an empty string when no widget class is reported, which is what the
        // owner-drawn row's "" matches.
        EXPECT_EQ(c.face(), row.widget);
        ASSERT_FALSE(px.empty());
        // Counts distinct colours: a blank picture in a single colour gives 1 and fails a row that
        // asks for 2.
        EXPECT_GE(std::set<uint32_t>(px.begin(), px.end()).size(), row.colours) << "the face drew nothing";
    }
}

// The widget shows the control's state: a check, the disabled state and
// the text each change the picture, and the same state gives the same one.
TEST(ControlFace, PictureFollowsTheState) {
    if (!app_ready()) GTEST_SKIP() << "no display backend";
    OneControl c(WC_BUTTONA, BS_AUTOCHECKBOX, "Interlacé");
    std::vector<uint32_t> plain = c.pixels();
    SendMessageA(c.control, BM_SETCHECK, BST_CHECKED, 0);
    std::vector<uint32_t> checked = c.pixels();
    EXPECT_NE(plain, checked);
    SendMessageA(c.control, BM_SETCHECK, BST_UNCHECKED, 0);
    // Compares whole pictures, so a single differing pixel fails; the capture has to be repeatable
    // for the same state.
    EXPECT_EQ(c.pixels(), plain);
    EnableWindow(c.control, FALSE);
    EXPECT_NE(c.pixels(), plain);
    EnableWindow(c.control, TRUE);
    SetWindowTextA(c.control, "Autre");
    EXPECT_NE(c.pixels(), plain);
}

namespace {
// The one message colouring_parent answers with colours. A window procedure takes no extra
// argument, so the test sets this for each row before installing the procedure.
UINT g_ctlcolor = 0;
// The colours go back by two routes: the text colour is set on the device context in `wp`, the
// background is the returned brush. Other messages keep recording_parent's behaviour.
LRESULT CALLBACK colouring_parent(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    // Static because the control paints with the brush after this procedure has returned; it is
    // created once and reused for each row.
    static HBRUSH blue = CreateSolidBrush(RGB(0, 0, 160));
    if (m == g_ctlcolor) {
        SetTextColor(reinterpret_cast<HDC>(wp), RGB(250, 250, 0));
        return reinterpret_cast<LRESULT>(blue);
    }
    return recording_parent(w, m, wp, lp);
}
}  // namespace

// The parent's WM_CTLCOLOR* answer reaches the widget: its brush is the
// background, and where the kind takes it, its text colour the text's.
TEST(ControlFace, ParentColoursReachTheWidget) {
    if (!app_ready()) GTEST_SKIP() << "no display backend";
    struct Row {
        const char* cls;
        DWORD style;
        UINT message;
        const char* text;
        // False for the rows with empty text, which have no glyphs to look for.
        bool text_colour;
    };
    const Row rows[] = {
        {WC_STATICA, SS_LEFT, WM_CTLCOLORSTATIC, "", false},
        {WC_EDITA, 0, WM_CTLCOLOREDIT, "Calque 1", true},
        {WC_EDITA, ES_MULTILINE, WM_CTLCOLOREDIT, "Calque 1", true},
        {WC_LISTBOXA, 0, WM_CTLCOLORLISTBOX, "WWWW", true},
        {WC_LISTVIEWA, LVS_REPORT, WM_CTLCOLORLISTBOX, "", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.cls) + " style " + std::to_string(row.style));
        g_ctlcolor = row.message;
        // A list box shows its items, not its window text, so its text is added below as an item
        // instead.
        OneControl c(row.cls, row.style, row.cls == std::string(WC_LISTBOXA) ? "" : row.text, 120, 60);
        SetWindowLongPtrA(c.parent, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&colouring_parent));
        if (row.cls == std::string(WC_LISTBOXA)) SendMessageA(c.control, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row.text));
        // The control was first painted under the parent's earlier procedure; without this it
        // could keep those colours, as changing the procedure invalidates nothing.
        InvalidateRect(c.control, nullptr, TRUE);
        std::vector<uint32_t> px = c.pixels();
        // Guards the fixed index below: 58 * 120 + 117 = 7077, within the 7200 pixels.
        ASSERT_EQ(px.size(), 120u * 60u);
        // Column 117 of row 58 is near the bottom right corner, away from the text. RGB(0, 0, 160)
        // reads as 0x0000A0 because pixels are 0xRRGGBB.
        EXPECT_EQ(px[58 * 120 + 117], 0x0000A0u) << "the parent's brush is not the background";
        if (row.text_colour) {
            // One exact pixel is enough, since smoothed glyph edges blend with the background;
            // RGB(250, 250, 0) is 0xFAFA00.
            EXPECT_TRUE(std::set<uint32_t>(px.begin(), px.end()).count(0xFAFA00u)) << "the text is not in the parent's colour";
        }
        // Done while `c` is still alive, so the messages of its destruction go to
        // recording_parent.
        SetWindowLongPtrA(c.parent, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&recording_parent));
    }
}

// The widget goes with its control.
TEST(ControlFace, DestroyedControlsLeaveNoWidget) {
    if (!app_ready()) GTEST_SKIP() << "no display backend";
    // Declared outside the block so that the handle value outlives the window. Leaving the block
    // destroys the parent, and the child control with it.
    HWND control;
    {
        OneControl c(WC_BUTTONA, BS_PUSHBUTTON, "OK");
        control = c.control;
        // Shows that a widget existed, so the 0 expected after destruction means it has gone.
        EXPECT_EQ(c.face(), "QPushButton");
    }
    char name[64];
    EXPECT_EQ(QlControlFaceClass(control, name, sizeof name), 0);
}
