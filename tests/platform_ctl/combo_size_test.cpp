// A drop-down combo box keeps the height of its field; the height it is
// given at creation or later sizes the list it drops.
#include <gtest/gtest.h>

#include <string>

#include "../platform/ctl_test_util.h"
#include "qlwin.h"

using namespace ctltest;

namespace {

int height_of(HWND w) {
    RECT r;
    GetWindowRect(w, &r);
    return r.bottom - r.top;
}

// The dropped list: the one list popup that shows (one combo box at a time
// here).
HWND dropped_list(HWND combo) {
    SendMessageA(combo, CB_SHOWDROPDOWN, TRUE, 0);
    pump();
    for (HWND top = GetTopWindow(nullptr); top; top = GetWindow(top, GW_HWNDNEXT)) {
        char cls[32] = {};
        GetClassNameA(top, cls, sizeof cls);
        if (std::string(cls) == "ComboLBox" && IsWindowVisible(top)) return top;
    }
    return nullptr;
}

}  // namespace

TEST(ComboSize, FieldHeightAndDroppedListHeight) {
    HWND parent = make_parent();
    struct Case {
        DWORD kind;
        int items;
        int asked;         // height given at creation
        int resized;       // then given by SetWindowPos (0: not)
        int rows_dropped;  // rows the dropped list shows
    };
    const Case cases[] = {
        {CBS_DROPDOWNLIST, 20, 200, 0, 11},  // (200 - 22 - 2) / 16 rows fit
        {CBS_DROPDOWNLIST, 3, 200, 0, 3},    // fewer items than fit
        {CBS_DROPDOWN, 20, 200, 0, 11},
        {CBS_DROPDOWNLIST, 20, 200, 90, 4},  // a later height resizes the list
        {CBS_DROPDOWNLIST, 20, 10, 0, 12},   // no room for a row: up to twelve
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("kind " + std::to_string(c.kind) + " asked " + std::to_string(c.asked) + " resized " +
                     std::to_string(c.resized));
        HWND combo = CreateWindowExA(0, WC_COMBOBOXA, "", WS_CHILD | WS_VISIBLE | c.kind, 10, 10, 120, c.asked, parent,
                                     reinterpret_cast<HMENU>(static_cast<INT_PTR>(5)), nullptr, nullptr);
        ASSERT_TRUE(combo);
        for (int i = 0; i < c.items; ++i)
            SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(("article " + std::to_string(i)).c_str()));
        int closed = height_of(combo);
        EXPECT_LT(closed, 30) << "the box keeps its field's height";
        EXPECT_GT(closed, 16);
        if (c.resized) {
            SetWindowPos(combo, nullptr, 0, 0, 120, c.resized, SWP_NOMOVE | SWP_NOZORDER);
            EXPECT_EQ(height_of(combo), closed);
        }
        RECT client;
        GetClientRect(combo, &client);
        if (HWND edit = GetWindow(combo, GW_CHILD)) {
            RECT e;
            GetWindowRect(edit, &e);
            EXPECT_LE(e.bottom - e.top, client.bottom) << "the edit field fits the box";
        }
        HWND list = dropped_list(combo);
        ASSERT_TRUE(list);
        EXPECT_EQ(height_of(list), c.rows_dropped * 16 + 2);
        SendMessageA(combo, CB_SHOWDROPDOWN, FALSE, 0);
        DestroyWindow(combo);
        pump();
    }
    DestroyWindow(parent);
    pump();
}
