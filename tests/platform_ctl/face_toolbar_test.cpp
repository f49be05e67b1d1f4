// Faces of toolbars and list views: a toolbar is drawn by a QToolBar with
// its buttons at the control's own button rectangles, a report-view list
// view by a QTreeWidget with the control's rows, header and columns; what
// the control hit-tests at a point is what is drawn there.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "face_test_util.h"

using namespace ctltest;

namespace {

uint32_t rgb(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

// A 32-bit strip of `colours.size()` solid images of w x h.
HBITMAP solid_strip(const std::vector<COLORREF>& colours, int w, int h) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w * static_cast<int>(colours.size());
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bm = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bm) return nullptr;
    auto* px = static_cast<uint32_t*>(bits);
    for (int y = 0; y < h; ++y)
        for (size_t i = 0; i < colours.size(); ++i)
            for (int x = 0; x < w; ++x)
                px[static_cast<size_t>(y) * bi.bmiHeader.biWidth + static_cast<int>(i) * w + x] = rgb(colours[i]);
    return bm;
}

// A control's picture with its width, to look at points and rectangles.
struct Picture {
    std::vector<uint32_t> px;
    int width = 0;
    static Picture of(OneControl& c) {
        Picture p;
        p.px = c.pixels();
        RECT r;
        GetWindowRect(c.control, &r);
        p.width = r.right - r.left;
        return p;
    }
    int height() const { return width ? static_cast<int>(px.size()) / width : 0; }
    uint32_t at(int x, int y) const { return px[static_cast<size_t>(y) * width + x]; }
    // True when every pixel of `colour` lies inside `r`, and there is one.
    bool colour_only_inside(uint32_t colour, RECT r) const {
        bool any = false;
        for (int y = 0; y < height(); ++y)
            for (int x = 0; x < width; ++x) {
                if (at(x, y) != colour) continue;
                POINT p{x, y};
                if (!PtInRect(&r, p)) return false;
                any = true;
            }
        return any;
    }
    bool has(uint32_t colour) const {
        for (uint32_t p : px)
            if (p == colour) return true;
        return false;
    }
};

// The rectangle holding every pixel where two pictures differ (empty when
// they are the same).
RECT changed(const Picture& a, const Picture& b) {
    RECT r{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width; ++x)
            if (a.at(x, y) != b.at(x, y)) {
                r.left = std::min<LONG>(r.left, x);
                r.top = std::min<LONG>(r.top, y);
                r.right = std::max<LONG>(r.right, x + 1);
                r.bottom = std::max<LONG>(r.bottom, y + 1);
            }
    return r.left > r.right ? RECT{} : r;
}

bool inside(RECT inner, RECT outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom && inner.right > inner.left;
}

std::string str(RECT r) {
    return std::string("(") + std::to_string(r.left) + "," + std::to_string(r.top) + ")-(" + std::to_string(r.right) + "," +
           std::to_string(r.bottom) + ")";
}

// ---- Toolbar fixture ---------------------------------------------------------------

const COLORREF kImageColours[] = {RGB(255, 0, 0), RGB(0, 0, 255), RGB(0, 160, 0)};

// Buttons: 0 push (red), 1 separator, 2 check (blue), 3 check (green).
struct Bar : OneControl {
    HBITMAP strip = nullptr;
    explicit Bar(DWORD style) : OneControl(TOOLBARCLASSNAMEA, style, "", 200, 30) {
        strip = solid_strip({kImageColours[0], kImageColours[1], kImageColours[2]}, 16, 16);
        SendMessageA(control, TB_SETBITMAPSIZE, 0, MAKELONG(16, 16));
        TBADDBITMAP ab{nullptr, reinterpret_cast<UINT_PTR>(strip)};
        SendMessageA(control, TB_ADDBITMAP, 3, reinterpret_cast<LPARAM>(&ab));
        TBBUTTON b[] = {{0, 101, TBSTATE_ENABLED, TBSTYLE_BUTTON, {}, 0, 0},
                        {0, 0, 0, TBSTYLE_SEP, {}, 0, 0},
                        {1, 102, TBSTATE_ENABLED, TBSTYLE_CHECK, {}, 0, 0},
                        {2, 103, TBSTATE_ENABLED, TBSTYLE_CHECK, {}, 0, 0}};
        SendMessageA(control, TB_ADDBUTTONSA, 4, reinterpret_cast<LPARAM>(b));
        SendMessageA(control, TB_AUTOSIZE, 0, 0);
        paint();
    }
    ~Bar() {
        DestroyWindow(parent);
        parent = nullptr;
        pump();
        DeleteObject(strip);
    }
    RECT item(int i) {
        RECT r{};
        SendMessageA(control, TB_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r));
        return r;
    }
};

// ---- List view fixture ---------------------------------------------------------------

// Report view with columns "Nom" (70) and "Taille" (60), five items with a
// sub-item each; item 2 shows the small image.
struct List : OneControl {
    HIMAGELIST images = nullptr;
    HBITMAP strip = nullptr;
    explicit List(DWORD style) : OneControl(WC_LISTVIEWA, LVS_REPORT | style, "", 230, 140) {
        const char* names[] = {"Nom", "Taille"};
        int widths[] = {70, 60};
        for (int c = 0; c < 2; ++c) {
            LVCOLUMNA col{};
            col.mask = LVCF_TEXT | LVCF_WIDTH;
            col.cx = widths[c];
            col.pszText = const_cast<char*>(names[c]);
            SendMessageA(control, LVM_INSERTCOLUMNA, static_cast<WPARAM>(c), reinterpret_cast<LPARAM>(&col));
        }
        images = ImageList_Create(16, 16, 0, 1, 0);
        strip = solid_strip({RGB(255, 0, 255)}, 16, 16);
        ImageList_Add(images, strip, nullptr);
        SendMessageA(control, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(images));
        for (int i = 0; i < 5; ++i) {
            std::string name = "calque " + std::to_string(i);
            LVITEMA it{};
            it.mask = LVIF_TEXT | LVIF_IMAGE;
            it.iItem = i;
            it.iImage = i == 2 ? 0 : -1;
            it.pszText = name.data();
            SendMessageA(control, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&it));
            std::string size = std::to_string(16 << i);
            it.iSubItem = 1;
            it.pszText = size.data();
            SendMessageA(control, LVM_SETITEMTEXTA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&it));
        }
        paint();
    }
    ~List() {
        DestroyWindow(parent);
        parent = nullptr;
        pump();
        ImageList_Destroy(images);
        DeleteObject(strip);
    }
    RECT item(int i, int part = LVIR_BOUNDS) {
        RECT r{};
        r.left = part;
        SendMessageA(control, LVM_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r));
        return r;
    }
    void select(int i, bool on) {
        LVITEMA st{};
        st.state = on ? (LVIS_SELECTED | LVIS_FOCUSED) : 0;
        st.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageA(control, LVM_SETITEMSTATE, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&st));
    }
};

}  // namespace

TEST(ToolbarListFace, EachKindIsDrawnByItsWidget) {
    if (!app_ready()) GTEST_SKIP() << "no display backend";
    struct Row {
        const char* what;
        bool list;
        DWORD style;
        const char* widget;
    } const rows[] = {
        {"toolbar", false, 0, "QToolBar"},
        {"flat toolbar", false, TBSTYLE_FLAT, "QToolBar"},
        {"report view", true, 0, "QTreeWidget"},
        {"report view without header", true, LVS_NOCOLUMNHEADER, "QTreeWidget"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        auto check = [&](OneControl& c) {
            EXPECT_EQ(c.face(), row.widget);
            std::vector<uint32_t> px = c.pixels();
            ASSERT_FALSE(px.empty());
            EXPECT_GE(std::set<uint32_t>(px.begin(), px.end()).size(), 3u) << "the face drew nothing";
        };
        if (row.list) {
            List list(row.style);
            check(list);
        } else {
            Bar bar(row.style);
            check(bar);
        }
    }
}

// Each button's image is drawn inside the rectangle TB_GETITEMRECT gives,
// and nowhere else.
TEST(ToolbarListFace, ToolbarImagesSitInTheButtonRectangles) {
    if (!app_ready()) GTEST_SKIP() << "no display backend";
    for (DWORD style : {DWORD{0}, DWORD{TBSTYLE_FLAT}}) {
        SCOPED_TRACE(style);
        Bar bar(style);
        Picture p = Picture::of(bar);
        const int with_image[] = {0, 2, 3};
        for (int k = 0; k < 3; ++k) {
            RECT r = bar.item(with_image[k]);
            SCOPED_TRACE("button " + std::to_string(with_image[k]) + " at " + str(r));
            EXPECT_TRUE(p.colour_only_inside(rgb(kImageColours[k]), r));
        }
    }
}

// Checking, pressing, disabling or hiding a button changes the picture
// inside that button's rectangle only; undoing it gives the same picture.
TEST(ToolbarListFace, ToolbarButtonStateChangesOnlyItsRectangle) {
    if (!app_ready()) GTEST_SKIP() << "no display backend";
    struct Change {
        const char* what;
        UINT on, off;
        int command, index;
        bool image_stays;  // the button's own colour still shows
    } const changes[] = {
        {"check", TB_CHECKBUTTON, TB_CHECKBUTTON, 102, 2, true},
        {"check a push button", TB_CHECKBUTTON, TB_CHECKBUTTON, 101, 0, true},
        {"press", TB_PRESSBUTTON, TB_PRESSBUTTON, 103, 3, true},
        {"disable", TB_ENABLEBUTTON, TB_ENABLEBUTTON, 102, 2, false},
        {"hide", TB_HIDEBUTTON, TB_HIDEBUTTON, 103, 3, false},
    };
    for (DWORD style : {DWORD{0}, DWORD{TBSTYLE_FLAT}}) {
        Bar bar(style);
        Picture plain = Picture::of(bar);
        for (const Change& ch : changes) {
            SCOPED_TRACE(std::string(ch.what) + (style ? " (flat)" : ""));
            bool disable = ch.on == TB_ENABLEBUTTON;
            SendMessageA(bar.control, ch.on, static_cast<WPARAM>(ch.command), disable ? FALSE : TRUE);
            Picture now = Picture::of(bar);
            RECT r = bar.item(ch.index);
            RECT diff = changed(plain, now);
            EXPECT_TRUE(inside(diff, r)) << "changed " << str(diff) << ", button " << str(r);
            uint32_t own = rgb(kImageColours[ch.index == 0 ? 0 : ch.index - 1]);
            EXPECT_EQ(now.has(own), ch.image_stays);
            SendMessageA(bar.control, ch.off, static_cast<WPARAM>(ch.command), disable ? TRUE : FALSE);
            EXPECT_EQ(Picture::of(bar).px, plain.px);
        }
    }
}

// A click on a check button (found by the control's own hit-testing)
// shows it checked; the picture changes inside that button only.
TEST(ToolbarListFace, ClickedCheckButtonIsTheOneDrawnChecked) {
    if (!app_ready()) GTEST_SKIP() << "no display backend";
    Bar bar(0);
    Picture plain = Picture::of(bar);
    RECT r = bar.item(3);
    LPARAM at = QL_MAKELPARAM_POINT((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    SendMessageA(bar.control, WM_LBUTTONDOWN, MK_LBUTTON, at);
    Picture down = Picture::of(bar);
    EXPECT_TRUE(inside(changed(plain, down), r)) << str(changed(plain, down));
    SendMessageA(bar.control, WM_LBUTTONUP, 0, at);
    ASSERT_TRUE(SendMessageA(bar.control, TB_ISBUTTONCHECKED, 103, 0));
    Picture checked = Picture::of(bar);
    EXPECT_TRUE(inside(changed(plain, checked), r)) << str(changed(plain, checked));
    SendMessageA(bar.control, TB_CHECKBUTTON, 103, FALSE);
    EXPECT_EQ(Picture::of(bar).px, plain.px);
}

// On a flat toolbar the button under the pointer is drawn hot, inside its
// rectangle; moving off the buttons takes the hot look away.
TEST(ToolbarListFace, FlatToolbarShowsTheHotButton) {
    if (!app_ready()) GTEST_SKIP() << "no display backend";
    Bar bar(TBSTYLE_FLAT);
    Picture plain = Picture::of(bar);
    RECT r = bar.item(0);
    POINT screen{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ClientToScreen(bar.control, &screen);
    SetCursorPos(screen.x, screen.y);
    POINT now{};
    GetCursorPos(&now);
    if (now.x != screen.x || now.y != screen.y) GTEST_SKIP() << "the pointer cannot be placed here";
    SendMessageA(bar.control, WM_MOUSEMOVE, 0, QL_MAKELPARAM_POINT((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    Picture hot = Picture::of(bar);
    EXPECT_NE(hot.px, plain.px);
    EXPECT_TRUE(inside(changed(plain, hot), r)) << str(changed(plain, hot));
    RECT last = bar.item(3);
    SendMessageA(bar.control, WM_MOUSEMOVE, 0, QL_MAKELPARAM_POINT(last.right + 20, last.top + 2));
    EXPECT_EQ(Picture::of(bar).px, plain.px);
}

// The row LVM_GETITEMRECT gives is the row drawn there and the row a click
// there selects: with the focus, the clicked item's highlight lies inside
// its rectangle and fills it from its top line to its bottom line, so the
// header height and the row height are the control's.
TEST(ToolbarListFace, ListViewRowIsDrawnAtItsItemRectangle) {
    if (!app_ready()) GTEST_SKIP() << "no display backend";
    // A large font would make Qt's own rows and header taller.
    HFONT large = CreateFontA(-22, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Sans");
    struct Case {
        DWORD style;
        HFONT font;
    } const cases[] = {{0, nullptr}, {LVS_NOCOLUMNHEADER, nullptr}, {0, large}};
    for (const Case& c : cases) {
        DWORD style = c.style;
        SCOPED_TRACE(c.font ? "large font" : "default font");
        List list(style);
        if (c.font) SendMessageA(list.control, WM_SETFONT, reinterpret_cast<WPARAM>(c.font), TRUE);
        SetFocus(list.control);
        ASSERT_EQ(GetFocus(), list.control);
        uint32_t highlight = rgb(GetSysColor(COLOR_HIGHLIGHT));
        EXPECT_FALSE(Picture::of(list).has(highlight));
        EXPECT_EQ(list.item(0).top, style ? 0 : 19);
        for (int k = 0; k < 5; ++k) {
            SCOPED_TRACE("item " + std::to_string(k) + (style ? " without header" : ""));
            RECT r = list.item(k);
            SendMessageA(list.control, WM_LBUTTONDOWN, MK_LBUTTON, QL_MAKELPARAM_POINT(r.left + 30, (r.top + r.bottom) / 2));
            SendMessageA(list.control, WM_LBUTTONUP, 0, QL_MAKELPARAM_POINT(r.left + 30, (r.top + r.bottom) / 2));
            ASSERT_EQ(SendMessageA(list.control, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), k);
            Picture p = Picture::of(list);
            EXPECT_TRUE(p.colour_only_inside(highlight, r)) << str(r);
            int x = (list.item(k, LVIR_LABEL).left + list.item(k, LVIR_LABEL).right) / 2 + 12;
            bool top = false, bottom = false;
            for (int dx = -12; dx <= 12; ++dx) {
                top = top || p.at(x + dx, r.top) == highlight;
                bottom = bottom || p.at(x + dx, r.bottom - 1) == highlight;
            }
            EXPECT_TRUE(top && bottom) << "the highlight does not reach the row's edges";
            list.select(k, false);
        }
    }
    DeleteObject(large);
}

// Without the focus the selection shows only with LVS_SHOWSELALWAYS, and
// then inside the selected row only.
TEST(ToolbarListFace, ListViewSelectionWithoutFocus) {
    if (!app_ready()) GTEST_SKIP() << "no display backend";
    for (DWORD style : {DWORD{0}, DWORD{LVS_SHOWSELALWAYS}}) {
        SCOPED_TRACE(style ? "LVS_SHOWSELALWAYS" : "plain");
        List list(style);
        SetFocus(list.parent);
        Picture plain = Picture::of(list);
        list.select(3, true);
        Picture selected = Picture::of(list);
        if (style) {
            EXPECT_TRUE(inside(changed(plain, selected), list.item(3))) << str(changed(plain, selected));
        } else {
            EXPECT_EQ(selected.px, plain.px);
        }
        // Taking the focus shows the highlight and the focus rectangle.
        SetFocus(list.control);
        Picture focused = Picture::of(list);
        EXPECT_TRUE(focused.colour_only_inside(rgb(GetSysColor(COLOR_HIGHLIGHT)), list.item(3)));
        list.select(3, false);
        SetFocus(list.parent);
        EXPECT_EQ(Picture::of(list).px, plain.px);
    }
}

// A sub-item's text is drawn in its column's cell (at the widths the
// control has, also after LVM_SETCOLUMNWIDTH), on the side the column's
// format gives; the small image sits in the first column of its row.
TEST(ToolbarListFace, ListViewCellsFollowTheColumns) {
    if (!app_ready()) GTEST_SKIP() << "no display backend";
    struct Case {
        int fmt;
        int first_width;
        bool right_half;
    } const cases[] = {{LVCFMT_LEFT, 70, false}, {LVCFMT_RIGHT, 70, true}, {LVCFMT_CENTER, 100, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.fmt) + " " + std::to_string(c.first_width));
        List list(0);
        if (c.first_width != 70) SendMessageA(list.control, LVM_SETCOLUMNWIDTH, 0, MAKELPARAM(c.first_width, 0));
        // A third column, then its text in row 1.
        LVCOLUMNA col{};
        col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
        col.cx = 60;
        col.fmt = c.fmt;
        col.pszText = const_cast<char*>("Op");
        SendMessageA(list.control, LVM_INSERTCOLUMNA, 2, reinterpret_cast<LPARAM>(&col));
        Picture before = Picture::of(list);
        LVITEMA it{};
        it.iSubItem = 2;
        it.pszText = const_cast<char*>("1");
        SendMessageA(list.control, LVM_SETITEMTEXTA, 1, reinterpret_cast<LPARAM>(&it));
        Picture after = Picture::of(list);
        RECT row = list.item(1);
        int left = c.first_width + 60;
        RECT cell{left, row.top, left + 60, row.bottom};
        RECT diff = changed(before, after);
        EXPECT_TRUE(inside(diff, cell)) << "changed " << str(diff) << ", cell " << str(cell);
        int middle = (diff.left + diff.right) / 2;
        if (c.fmt == LVCFMT_CENTER) {
            EXPECT_NEAR(middle, left + 30, 4);
        } else {
            EXPECT_EQ(middle >= left + 30, c.right_half) << str(diff);
        }

        RECT image_row = list.item(2);
        RECT first_cell{0, image_row.top, c.first_width, image_row.bottom};
        EXPECT_TRUE(after.colour_only_inside(0xFF00FF, first_cell)) << str(first_cell);
        RECT icon = list.item(2, LVIR_ICON);
        EXPECT_TRUE(after.has(0xFF00FF));
        EXPECT_EQ(after.at((icon.left + icon.right) / 2, (icon.top + icon.bottom) / 2), 0xFF00FFu) << str(icon);
    }
}

