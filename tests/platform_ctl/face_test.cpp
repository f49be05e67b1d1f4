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

// The parent's WM_CTLCOLORSTATIC brush is the background of a label.
TEST(ControlFace, ParentColoursReachTheWidget) {
    if (!app_ready()) GTEST_SKIP() << "no display backend";
    struct Painted {
        static LRESULT CALLBACK proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
            static HBRUSH red = CreateSolidBrush(RGB(200, 0, 0));
            if (m == WM_CTLCOLORSTATIC) return reinterpret_cast<LRESULT>(red);
            return recording_parent(w, m, wp, lp);
        }
    };
    OneControl c(WC_STATICA, SS_LEFT, "");
    SetWindowLongPtrA(c.parent, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Painted::proc));
    InvalidateRect(c.control, nullptr, TRUE);
    std::vector<uint32_t> px = c.pixels();
    ASSERT_FALSE(px.empty());
    EXPECT_EQ(px[px.size() / 2], 0xC80000u);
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
