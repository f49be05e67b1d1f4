// Which changes of a control tell its parent, and with what: one table of
// the Win32 rules, programmatic changes and user actions side by side.
// Programmatic setters (BM_SETCHECK, LB_SETCURSEL, CB_SETCURSEL, TBM_SETPOS,
// SBM_SETPOS, UDM_SETPOS, TB_CHECKBUTTON, SB_SETTEXT, EM_SETSEL) stay quiet;
// WM_SETTEXT on a single-line edit and EM_REPLACESEL report EN_UPDATE and
// EN_CHANGE, on a multi-line edit WM_SETTEXT does not; list views report
// every state change; rich edits report only what their event mask asks.
#include <gtest/gtest.h>

#include <functional>

#include "ctl_test_util.h"

using namespace ctltest;

namespace {

// The owner-drawn row spells this id out as "DRAWITEM:7", so the two must change together. The
// buddy edit uses 8 and the toolbar buttons 101, which keeps their reports apart from those of the
// control itself.
constexpr int kId = 7;

// One row of the rule table. The test creates the control from cls and style, runs setup, forgets
// what was reported so far, runs act and compares the reports with expected.
struct Case {
    const char* name;
    const char* cls;
    DWORD style;
    // The parent is passed along because a row may need a second child window, as the up-down
    // control with a buddy does.
    std::function<void(HWND parent, HWND control)> setup;
    std::function<void(HWND control)> act;
    // The list is compared as a whole, so a missing, extra or reordered report fails the row. An
    // empty list demands silence.
    std::vector<std::string> expected;
};

// SendMessageA returns only after the control has handled the message, so several sends in one
// lambda take effect in the order written. The result is dropped, as the rows judge reports and
// not return values.
void send(HWND c, UINT m, WPARAM wp = 0, LPARAM lp = 0) { SendMessageA(c, m, wp, lp); }
// Press and release fall on the same point, in client coordinates. Both are needed, because a push
// button reports its click on release.
void click(HWND c, int x = 3, int y = 3) {
    send(c, WM_LBUTTONDOWN, MK_LBUTTON, QL_MAKELPARAM_POINT(x, y));
    send(c, WM_LBUTTONUP, 0, QL_MAKELPARAM_POINT(x, y));
}
// The message is a parameter so that list boxes and combo boxes can share this. The rows use no
// sorting style, so the indexes are 0 "un", 1 "deux" and 2 "trois".
void add_items(HWND c, UINT msg) {
    for (const char* s : {"un", "deux", "trois"}) send(c, msg, 0, reinterpret_cast<LPARAM>(s));
}
auto none = [](HWND, HWND) {};

// Visibility matters to the owner-drawn row: a hidden window is not painted, so no draw request
// would reach the parent.
const DWORD kChild = WS_CHILD | WS_VISIBLE;

std::vector<Case> cases() {
    // For a list view state change, stateMask names the bits to alter and state gives their new
    // values; with the mask left at zero nothing would be selected. The row's lambda captures this
    // struct by value, because it sends the address of its copy after this function has returned.
    LVITEMA sel{};
    sel.stateMask = LVIS_SELECTED;
    sel.state = LVIS_SELECTED;
    // Some rows need their setup to make the point. In the limit row, setup allows one character
    // and types 'a', so the 'b' typed by act is refused and only EN_MAXTEXT comes. In the list box
    // rows a click first takes the focus, so LBN_SETFOCUS comes before LBN_SELCHANGE, and without
    // LBS_NOTIFY only the focus report remains.
    return {
        {"push BM_SETCHECK", WC_BUTTONA, kChild | BS_PUSHBUTTON, none, [](HWND c) { send(c, BM_SETCHECK, 1); }, {}},
        {"push BM_CLICK", WC_BUTTONA, kChild | BS_PUSHBUTTON, none, [](HWND c) { send(c, BM_CLICK); }, {cmd(kId, BN_CLICKED)}},
        {"push click", WC_BUTTONA, kChild | BS_PUSHBUTTON, none, [](HWND c) { click(c); }, {cmd(kId, BN_CLICKED)}},
        {"push WM_SETTEXT", WC_BUTTONA, kChild | BS_PUSHBUTTON, none, [](HWND c) { SetWindowTextA(c, "x"); }, {}},
        {"push space", WC_BUTTONA, kChild | BS_PUSHBUTTON, none,
         [](HWND c) { send(c, WM_KEYDOWN, VK_SPACE); send(c, WM_KEYUP, VK_SPACE); }, {cmd(kId, BN_CLICKED)}},
        {"disabled BM_CLICK", WC_BUTTONA, kChild | WS_DISABLED | BS_PUSHBUTTON, none, [](HWND c) { send(c, BM_CLICK); }, {}},
        {"autocheck BM_SETCHECK", WC_BUTTONA, kChild | BS_AUTOCHECKBOX, none, [](HWND c) { send(c, BM_SETCHECK, 1); }, {}},
        {"autocheck click", WC_BUTTONA, kChild | BS_AUTOCHECKBOX, none, [](HWND c) { click(c); }, {cmd(kId, BN_CLICKED)}},
        {"radio BM_SETCHECK", WC_BUTTONA, kChild | BS_AUTORADIOBUTTON, none, [](HWND c) { send(c, BM_SETCHECK, 1); }, {}},
        {"radio double click", WC_BUTTONA, kChild | BS_AUTORADIOBUTTON, none,
         [](HWND c) { send(c, WM_LBUTTONDBLCLK, 0, QL_MAKELPARAM_POINT(2, 2)); }, {cmd(kId, BN_DOUBLECLICKED)}},
        {"owner-drawn paint", WC_BUTTONA, kChild | BS_OWNERDRAW, none,
         [](HWND c) { InvalidateRect(c, nullptr, TRUE); UpdateWindow(c); }, {"DRAWITEM:7"}},
        {"groupbox click", WC_BUTTONA, kChild | BS_GROUPBOX, none, [](HWND c) { click(c); }, {}},
        {"edit WM_SETTEXT", WC_EDITA, kChild, none, [](HWND c) { SetWindowTextA(c, "12"); },
         {cmd(kId, EN_UPDATE), cmd(kId, EN_CHANGE)}},
        {"multiline WM_SETTEXT", WC_EDITA, kChild | ES_MULTILINE, none, [](HWND c) { SetWindowTextA(c, "12"); }, {}},
        {"edit EM_SETSEL", WC_EDITA, kChild, [](HWND, HWND c) { SetWindowTextA(c, "abc"); notes().clear(); },
         [](HWND c) { send(c, EM_SETSEL, 0, 2); }, {}},
        {"edit EM_REPLACESEL", WC_EDITA, kChild | ES_MULTILINE, none,
         [](HWND c) { send(c, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>("x")); }, {cmd(kId, EN_UPDATE), cmd(kId, EN_CHANGE)}},
        {"edit typed", WC_EDITA, kChild, none, [](HWND c) { send(c, WM_CHAR, 'a'); }, {cmd(kId, EN_UPDATE), cmd(kId, EN_CHANGE)}},
        {"edit typed past limit", WC_EDITA, kChild, [](HWND, HWND c) { send(c, EM_LIMITTEXT, 1); send(c, WM_CHAR, 'a'); notes().clear(); },
         [](HWND c) { send(c, WM_CHAR, 'b'); }, {cmd(kId, EN_MAXTEXT)}},
        {"number edit refuses a letter", WC_EDITA, kChild | ES_NUMBER, none, [](HWND c) { send(c, WM_CHAR, 'x'); }, {}},
        {"read-only edit refuses typing", WC_EDITA, kChild | ES_READONLY, none, [](HWND c) { send(c, WM_CHAR, '1'); }, {}},
        {"static WM_SETTEXT", WC_STATICA, kChild | SS_LEFT, none, [](HWND c) { SetWindowTextA(c, "x"); }, {}},
        {"static notify click", WC_STATICA, kChild | SS_NOTIFY, none, [](HWND c) { click(c); }, {cmd(kId, STN_CLICKED)}},
        {"listbox LB_SETCURSEL", WC_LISTBOXA, kChild | LBS_NOTIFY, [](HWND, HWND c) { add_items(c, LB_ADDSTRING); },
         [](HWND c) { send(c, LB_SETCURSEL, 1); }, {}},
        {"listbox LB_SELECTSTRING", WC_LISTBOXA, kChild | LBS_NOTIFY, [](HWND, HWND c) { add_items(c, LB_ADDSTRING); },
         [](HWND c) { send(c, LB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("tr")); }, {}},
        {"listbox click", WC_LISTBOXA, kChild | LBS_NOTIFY, [](HWND, HWND c) { add_items(c, LB_ADDSTRING); },
         [](HWND c) { click(c, 5, 20); }, {cmd(kId, LBN_SETFOCUS), cmd(kId, LBN_SELCHANGE)}},
        {"listbox click without LBS_NOTIFY", WC_LISTBOXA, kChild, [](HWND, HWND c) { add_items(c, LB_ADDSTRING); },
         [](HWND c) { click(c, 5, 20); }, {cmd(kId, LBN_SETFOCUS)}},
        {"listbox double click", WC_LISTBOXA, kChild | LBS_NOTIFY, [](HWND, HWND c) { add_items(c, LB_ADDSTRING); },
         [](HWND c) { send(c, WM_LBUTTONDBLCLK, 0, QL_MAKELPARAM_POINT(5, 3)); },
         {cmd(kId, LBN_SETFOCUS), cmd(kId, LBN_DBLCLK)}},
        {"combo CB_SETCURSEL", WC_COMBOBOXA, kChild | CBS_DROPDOWNLIST, [](HWND, HWND c) { add_items(c, CB_ADDSTRING); },
         [](HWND c) { send(c, CB_SETCURSEL, 2); }, {}},
        {"combo CB_SELECTSTRING", WC_COMBOBOXA, kChild | CBS_DROPDOWNLIST, [](HWND, HWND c) { add_items(c, CB_ADDSTRING); },
         [](HWND c) { send(c, CB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("deux")); }, {}},
        {"combo arrow key", WC_COMBOBOXA, kChild | CBS_DROPDOWNLIST, [](HWND, HWND c) { add_items(c, CB_ADDSTRING); },
         [](HWND c) { send(c, WM_KEYDOWN, VK_DOWN); }, {cmd(kId, CBN_SELCHANGE)}},
        {"combo edit WM_SETTEXT", WC_COMBOBOXA, kChild | CBS_DROPDOWN, none, [](HWND c) { SetWindowTextA(c, "x"); }, {}},
        {"scrollbar SBM_SETPOS", WC_SCROLLBARA, kChild | SBS_VERT, none, [](HWND c) { send(c, SBM_SETPOS, 5, TRUE); }, {}},
        {"scrollbar key", WC_SCROLLBARA, kChild | SBS_VERT, none, [](HWND c) { send(c, WM_KEYDOWN, VK_DOWN); },
         {vs(SB_LINEDOWN), vs(SB_ENDSCROLL)}},
        {"trackbar TBM_SETPOS", TRACKBAR_CLASSA, kChild, none, [](HWND c) { send(c, TBM_SETPOS, TRUE, 30); }, {}},
        {"trackbar TBM_SETRANGE", TRACKBAR_CLASSA, kChild, none, [](HWND c) { send(c, TBM_SETRANGE, TRUE, MAKELONG(0, 10)); }, {}},
        {"trackbar key", TRACKBAR_CLASSA, kChild, none, [](HWND c) { send(c, WM_KEYDOWN, VK_RIGHT); },
         {hs(TB_LINEDOWN), hs(TB_ENDTRACK)}},
        {"trackbar drag", TRACKBAR_CLASSA, kChild, none, [](HWND c) { click(c, 40, 10); },
         {hs(TB_THUMBTRACK), hs(TB_THUMBPOSITION), hs(TB_ENDTRACK)}},
        {"updown UDM_SETPOS without buddy", UPDOWN_CLASSA, kChild, none, [](HWND c) { send(c, UDM_SETPOS, 0, 3); }, {}},
        {"updown UDM_SETPOS sets the buddy", UPDOWN_CLASSA, kChild | UDS_SETBUDDYINT,
         [](HWND p, HWND c) {
             // The buddy is a single-line edit under the same parent, so when UDS_SETBUDDYINT
             // makes the up-down control write its position there, the edit itself reports
             // EN_UPDATE and EN_CHANGE under id 8. The test loop destroys it along with the
             // control.
             HWND e = CreateWindowExA(0, WC_EDITA, "", kChild, 0, 0, 40, 20, p, reinterpret_cast<HMENU>(8), nullptr, nullptr);
             send(c, UDM_SETBUDDY, reinterpret_cast<WPARAM>(e));
             // The low word is the upper bound and the high word the lower one, so MAKELONG(10, 0)
             // means 0 to 10 and the position 3 set by act is in range.
             send(c, UDM_SETRANGE, 0, MAKELONG(10, 0));
             notes().clear();
         },
         [](HWND c) { send(c, UDM_SETPOS, 0, 3); }, {cmd(8, EN_UPDATE), cmd(8, EN_CHANGE)}},
        {"updown click", UPDOWN_CLASSA, kChild, [](HWND, HWND c) { send(c, UDM_SETRANGE, 0, MAKELONG(10, 0)); },
         [](HWND c) { click(c, 2, 1); }, {ntf(kId, UDN_DELTAPOS), vs(SB_THUMBPOSITION), vs(SB_ENDSCROLL)}},
        {"statusbar SB_SETTEXT", STATUSCLASSNAMEA, kChild, none,
         [](HWND c) { send(c, SB_SETTEXTA, 0, reinterpret_cast<LPARAM>("x")); }, {}},
        {"toolbar TB_CHECKBUTTON", TOOLBARCLASSNAMEA, kChild,
         [](HWND, HWND c) {
             // The second field, 101, is the command id. TB_CHECKBUTTON in act finds the button by
             // this id and not by its index, which would be 0.
             TBBUTTON b{0, 101, TBSTATE_ENABLED, TBSTYLE_CHECK, {}, 0, 0};
             // The 1 is the number of buttons in the array passed, here the single struct b.
             send(c, TB_ADDBUTTONSA, 1, reinterpret_cast<LPARAM>(&b));
         },
         [](HWND c) { send(c, TB_CHECKBUTTON, 101, TRUE); }, {}},
        {"toolbar click", TOOLBARCLASSNAMEA, kChild,
         [](HWND, HWND c) {
             // A toolbar button reports under its own command id, which is why the expected
             // command carries 101 and not kId.
             TBBUTTON b{0, 101, TBSTATE_ENABLED, TBSTYLE_BUTTON, {}, 0, 0};
             send(c, TB_ADDBUTTONSA, 1, reinterpret_cast<LPARAM>(&b));
         },
         [](HWND c) { click(c, 5, 5); }, {cmd(101, BN_CLICKED)}},
        {"listview insert", WC_LISTVIEWA, kChild | LVS_REPORT, none,
         [](HWND c) {
             // The zeroed struct leaves the item index at 0, so the text goes into the first row
             // of the empty list.
             LVITEMA it{};
             it.mask = LVIF_TEXT;
             // The field is not const because the same struct also serves to read text back;
             // inserting an item only reads the string.
             it.pszText = const_cast<char*>("a");
             send(c, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&it));
         },
         {ntf(kId, LVN_INSERTITEM)}},
        {"listview select", WC_LISTVIEWA, kChild | LVS_REPORT,
         [](HWND, HWND c) {
             // An item has to exist before its state can change, and act addresses it as index 0.
             // Its insert report is dropped below, since this row is about selection only.
             LVITEMA it{};
             it.mask = LVIF_TEXT;
             it.pszText = const_cast<char*>("a");
             send(c, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&it));
             notes().clear();
         },
         [sel](HWND c) { send(c, LVM_SETITEMSTATE, 0, reinterpret_cast<LPARAM>(&sel)); },
         {ntf(kId, LVN_ITEMCHANGING), ntf(kId, LVN_ITEMCHANGED)}},
        {"richedit without mask", RICHEDIT_CLASSA, kChild | ES_MULTILINE, none,
         [](HWND c) { SetWindowTextA(c, "abc"); send(c, EM_SETSEL, 0, 2); }, {}},
        {"richedit EM_SETSEL with ENM_SELCHANGE", RICHEDIT_CLASSA, kChild | ES_MULTILINE,
         [](HWND, HWND c) { SetWindowTextA(c, "abc"); send(c, EM_SETEVENTMASK, 0, ENM_SELCHANGE | ENM_CHANGE); },
         [](HWND c) { send(c, EM_SETSEL, 0, 2); }, {ntf(kId, EN_SELCHANGE)}},
        {"richedit WM_SETTEXT with ENM_CHANGE", RICHEDIT_CLASSA, kChild | ES_MULTILINE,
         [](HWND, HWND c) { send(c, EM_SETEVENTMASK, 0, ENM_CHANGE); }, [](HWND c) { SetWindowTextA(c, "abc"); },
         {cmd(kId, EN_CHANGE)}},
        {"richedit EM_SETCHARFORMAT", RICHEDIT_CLASSA, kChild | ES_MULTILINE,
         [](HWND, HWND c) { SetWindowTextA(c, "abc"); send(c, EM_SETEVENTMASK, 0, ENM_CHANGE); },
         [](HWND c) {
             CHARFORMATA cf{};
             // The control tells the versions of this struct apart by its size, so cbSize has to
             // be set before the struct is sent.
             cf.cbSize = sizeof cf;
             // The mask says that the bold bit is to be changed and dwEffects says to what; the
             // mask alone would turn bold off.
             cf.dwMask = CFM_BOLD;
             cf.dwEffects = CFE_BOLD;
             // SCF_ALL formats the whole text, so no selection is needed. The event mask set up
             // for this row does ask for changes, so the empty list shows that formatting does not
             // count as one.
             send(c, EM_SETCHARFORMAT, SCF_ALL, reinterpret_cast<LPARAM>(&cf));
         },
         {}},
    };
}

}  // namespace

TEST(CtlNotify, EveryControlKindTellsItsParentAsWin32Does) {
    app_ready();
    HWND parent = make_parent();
    ASSERT_TRUE(parent);
    // One parent serves all the rows, so each pass must leave it without children and with no
    // messages waiting, or one row's reports would show up in the next.
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        // The text starts empty, so the rows that set text really change it. At 120 by 60 the
        // control is large enough to contain the points clicked, the farthest being (40, 10).
        HWND control = CreateWindowExA(0, c.cls, "", c.style, 10, 10, 120, 60, parent,
                                       reinterpret_cast<HMENU>(static_cast<intptr_t>(kId)), nullptr, nullptr);
        ASSERT_TRUE(control) << c.cls;
        // Messages left over from the creation are handled first and their reports then dropped;
        // clearing before pumping would let late ones through.
        pump();
        notes().clear();
        c.setup(parent, control);
        pump();
        notes().clear();
        c.act(control);
        // Pumping before the comparison also catches reports that arrive through the message queue
        // and not during act itself.
        pump();
        EXPECT_EQ(notes(), c.expected);
        // The first child is asked for afresh each time, because a destroyed handle cannot lead to
        // its sibling. This also removes any extra window that setup created.
        for (HWND k = GetWindow(parent, GW_CHILD); k; k = GetWindow(parent, GW_CHILD)) DestroyWindow(k);
        pump();
    }
    DestroyWindow(parent);
    pump();
}

// The state the notifications speak about is already there when they come.
TEST(CtlNotify, AutoButtonsChangeBeforeTheyTell) {
    HWND parent = make_parent();
    ASSERT_TRUE(parent);
    // WS_GROUP opens a group that runs to the next control with that style, in creation order. So
    // a and b belong together, while other and check each start a new group; creating them in
    // another order would change what a click on b clears.
    HWND a = CreateWindowExA(0, WC_BUTTONA, "a", WS_CHILD | WS_GROUP | BS_AUTORADIOBUTTON, 0, 0, 50, 20, parent,
                             reinterpret_cast<HMENU>(1), nullptr, nullptr);
    HWND b = CreateWindowExA(0, WC_BUTTONA, "b", WS_CHILD | BS_AUTORADIOBUTTON, 0, 20, 50, 20, parent,
                             reinterpret_cast<HMENU>(2), nullptr, nullptr);
    HWND other = CreateWindowExA(0, WC_BUTTONA, "c", WS_CHILD | WS_GROUP | BS_AUTORADIOBUTTON, 0, 40, 50, 20, parent,
                                 reinterpret_cast<HMENU>(3), nullptr, nullptr);
    HWND check = CreateWindowExA(0, WC_BUTTONA, "d", WS_CHILD | WS_GROUP | BS_AUTO3STATE, 0, 60, 50, 20, parent,
                                 reinterpret_cast<HMENU>(4), nullptr, nullptr);
    // Both radio buttons start checked so that the click on b has one to clear, a, and one it must
    // leave alone.
    SendMessageA(a, BM_SETCHECK, BST_CHECKED, 0);
    SendMessageA(other, BM_SETCHECK, BST_CHECKED, 0);
    // BM_CLICK goes through the same steps as a user's click, including the automatic change of
    // the group, and needs no mouse position; these buttons are created without WS_VISIBLE.
    SendMessageA(b, BM_CLICK, 0, 0);
    EXPECT_EQ(SendMessageA(a, BM_GETCHECK, 0, 0), BST_UNCHECKED);
    EXPECT_EQ(SendMessageA(b, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_EQ(SendMessageA(other, BM_GETCHECK, 0, 0), BST_CHECKED) << "another group keeps its choice";
    // The box starts unchecked, so three clicks pass through all its states, and the last one
    // proves that it wraps round from indeterminate to unchecked.
    const UINT cycle[] = {BST_CHECKED, BST_INDETERMINATE, BST_UNCHECKED};
    for (UINT want : cycle) {
        SendMessageA(check, BM_CLICK, 0, 0);
        EXPECT_EQ(SendMessageA(check, BM_GETCHECK, 0, 0), static_cast<LRESULT>(want));
    }
    // Destroying the parent destroys its four child buttons too.
    DestroyWindow(parent);
}
