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

struct FaceRow {
    const char* cls;
    DWORD style;
    const char* widget;
    size_t colours = 2;  // at least this many colours in the picture
};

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
};

}  // namespace

TEST(ControlFace, EachKindIsDrawnByItsWidget) {
    if (!app_ready()) GTEST_SKIP() << "no display backend";
    for (const FaceRow& row : kFaces) {
        SCOPED_TRACE(std::string(row.cls) + " style " + std::to_string(row.style));
        OneControl c(row.cls, row.style, "Texte");
        ASSERT_TRUE(c.control);
        EXPECT_EQ(c.face(), row.widget);
        std::vector<uint32_t> px = c.pixels();
        ASSERT_FALSE(px.empty());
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
    EXPECT_EQ(c.pixels(), plain);
    EnableWindow(c.control, FALSE);
    EXPECT_NE(c.pixels(), plain);
    EnableWindow(c.control, TRUE);
    SetWindowTextA(c.control, "Autre");
    EXPECT_NE(c.pixels(), plain);
}

namespace {
UINT g_ctlcolor = 0;
LRESULT CALLBACK colouring_parent(HWND w, UINT m, WPARAM wp, LPARAM lp) {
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
        OneControl c(row.cls, row.style, row.cls == std::string(WC_LISTBOXA) ? "" : row.text, 120, 60);
        SetWindowLongPtrA(c.parent, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&colouring_parent));
        if (row.cls == std::string(WC_LISTBOXA)) SendMessageA(c.control, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row.text));
        InvalidateRect(c.control, nullptr, TRUE);
        std::vector<uint32_t> px = c.pixels();
        ASSERT_EQ(px.size(), 120u * 60u);
        EXPECT_EQ(px[58 * 120 + 117], 0x0000A0u) << "the parent's brush is not the background";
        if (row.text_colour) {
            EXPECT_TRUE(std::set<uint32_t>(px.begin(), px.end()).count(0xFAFA00u)) << "the text is not in the parent's colour";
        }
        SetWindowLongPtrA(c.parent, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&recording_parent));
    }
}

// The widget goes with its control.
TEST(ControlFace, DestroyedControlsLeaveNoWidget) {
    if (!app_ready()) GTEST_SKIP() << "no display backend";
    HWND control;
    {
        OneControl c(WC_BUTTONA, BS_PUSHBUTTON, "OK");
        control = c.control;
        EXPECT_EQ(c.face(), "QPushButton");
    }
    char name[64];
    EXPECT_EQ(QlControlFaceClass(control, name, sizeof name), 0);
}
