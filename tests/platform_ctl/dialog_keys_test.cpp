// A dialog driven as a user drives it, through the queue and the dialog
// manager: Return, Escape and clicks in a dropped list stay with the list;
// Escape and Return with the list closed end the dialog; edits take the
// usual editing keys; a press on a static that lets the mouse through
// reaches the dialog, and a static that asks for clicks hears them.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "../platform/ctl_test_util.h"

using namespace ctltest;

namespace {

// A small dialog is built from a template in memory, fed injected keys and mouse events, and
// judged by the notices its procedure records. Injected input takes effect when run_queue passes
// the messages through the dialog manager, so checks come after run_queue or a helper that ends
// with it. recording_dialog appends to the shared list heard, which SetUp empties once the dialog
// stands and tests empty again where a new sequence starts. The double clicks in the edit are sent
// straight to the control instead.
constexpr int kCombo = 10, kEdit = 11, kPicture = 12, kNotify = 13;

// The order of the items is also the tab order of those with WS_TABSTOP: list, edit, OK, Annuler.
// The two statics differ in SS_NOTIFY, which decides whether a press stays with the static or goes
// through to the dialog.
const QlDialogItem kItems[] = {
    {"ComboBox", "", kCombo, WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 0, 7, 7, 100, 80},
    {"Edit", "", kEdit, WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 0, 7, 26, 100, 12},
    {"Static", "", kPicture, WS_CHILD | WS_VISIBLE | SS_OWNERDRAW, 0, 7, 44, 80, 60},
    {"Static", "Cliquez", kNotify, WS_CHILD | WS_VISIBLE | SS_NOTIFY, 0, 100, 44, 50, 10},
    {"Button", "OK", IDOK, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 120, 7, 50, 14},
    {"Button", "Annuler", IDCANCEL, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 120, 24, 50, 14},
};
const QlDialogTemplate kDialog = {WS_POPUP | WS_CAPTION | WS_VISIBLE,
                                  0,
                                  20,
                                  20,
                                  180,
                                  110,
                                  "Clavier",
                                  nullptr,
                                  0,
                                  QL_DIALOG_ITEMS(kItems),
                                  nullptr,
                                  nullptr};

// Global because the dialog procedure is a plain function with no link to the fixture. Entries
// stand in order of arrival, and tests compare the whole list, so an extra notice fails them too.
std::vector<std::string> heard;

std::string point(LPARAM lp) { return std::to_string(GET_X_LPARAM(lp)) + "," + std::to_string(GET_Y_LPARAM(lp)); }

INT_PTR CALLBACK recording_dialog(HWND d, UINT m, WPARAM wp, LPARAM lp) {
    switch (m) {
    case WM_INITDIALOG:
        // The adding order fixes the indexes the tests use: "un" is 0, "deux" 1, "trois" 2.
        for (const char* s : {"un", "deux", "trois"})
            SendDlgItemMessageA(d, kCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
        SendDlgItemMessageA(d, kCombo, CB_SETCURSEL, 0, 0);
        return TRUE;
    // The filter looks at the notice code alone, whichever control sent it. EN_CHANGE is not in
    // it, so typing into the edit does add entries.
    case WM_COMMAND:
        // Focus notices come and go with the test's own SetFocus calls.
        if (HIWORD(wp) != CBN_SETFOCUS && HIWORD(wp) != CBN_KILLFOCUS && HIWORD(wp) != EN_SETFOCUS &&
            HIWORD(wp) != EN_KILLFOCUS && HIWORD(wp) != EN_UPDATE)
            heard.push_back(cmd(LOWORD(wp), HIWORD(wp)));
        return TRUE;
    case WM_LBUTTONDOWN: heard.push_back("down " + point(lp)); return TRUE;
    // Moves without the left button are dropped, so stray pointer movement does not disturb the
    // expected lists.
    case WM_MOUSEMOVE:
        if (wp & MK_LBUTTON) heard.push_back("move " + point(lp));
        return TRUE;
    case WM_LBUTTONUP: heard.push_back("up " + point(lp)); return TRUE;
    default: return FALSE;
    }
}

// Runs the queue as a modal dialog's loop does.
void run_queue(HWND dialog) {
    MSG m;
    // PeekMessageA ends the loop once the queue is empty, where a modal loop would wait. The guard
    // caps it at 10000 messages, so a window that keeps posting to itself cannot hang the test.
    for (int guard = 0; guard < 10000 && PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE); ++guard) {
        // A message the dialog manager took has already been dispatched; sending it on again would
        // handle it twice.
        if (IsDialogMessageA(dialog, &m)) continue;
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
}

// Presses and releases one key, then runs the queue, so its effects are visible on return. text is
// what the press types, empty for keys such as Down.
void key(HWND dialog, int vk, const char* text = "") {
    QlInjectKey(vk, TRUE, FALSE, text);
    QlInjectKey(vk, FALSE, FALSE, "");
    run_queue(dialog);
}

// The dropped list is a top-level window, not a child of the dialog, so the search starts from the
// desktop. Hidden lists are passed over, and null means that none is open.
HWND dropped_list() {
    for (HWND l = FindWindowExA(nullptr, nullptr, "ComboLBox", nullptr); l;
         l = FindWindowExA(nullptr, l, "ComboLBox", nullptr))
        if (IsWindowVisible(l)) return l;
    return nullptr;
}

int selection(HWND dialog) { return static_cast<int>(SendDlgItemMessageA(dialog, kCombo, CB_GETCURSEL, 0, 0)); }

struct DialogFixture : ::testing::Test {
    HWND dialog = nullptr;
    void SetUp() override {
        app_ready();
        dialog = CreateDialogIndirectParamA(nullptr, &kDialog, nullptr, recording_dialog, 0);
        ASSERT_TRUE(dialog);
        SetActiveWindow(dialog);
        // Messages from creation and activation are handled first; clearing heard before that
        // would let their notices leak into the test.
        run_queue(dialog);
        heard.clear();
    }
    void TearDown() override {
        // TearDown also runs when the assertion in SetUp failed, and then there is no window to
        // destroy.
        if (dialog) DestroyWindow(dialog);
        pump();
    }
};

TEST_F(DialogFixture, KeysInAnOpenListStayWithTheList) {
    const std::string change = cmd(kCombo, CBN_SELCHANGE), ok = cmd(kCombo, CBN_SELENDOK),
                      cancel = cmd(kCombo, CBN_SELENDCANCEL), closeup = cmd(kCombo, CBN_CLOSEUP),
                      dropdown = cmd(kCombo, CBN_DROPDOWN);
    // F4 accounts for the dropdown notice and each Down for one change. Two Downs and Escape give
    // two changes, the cancel and the close, then a third change as the box returns from item 2 to
    // item 0.
    struct Case {
        const char* name;
        std::vector<int> keys;  // after F4 opened the list
        int selected;           // the box's selection after the keys
        std::vector<std::string> notices;
    } cases[] = {
        {"Return picks the item moved to", {VK_DOWN, VK_RETURN}, 1, {dropdown, change, ok, closeup}},
        {"Escape goes back to the item of before",
         {VK_DOWN, VK_DOWN, VK_ESCAPE},
         0,
         {dropdown, change, change, cancel, closeup, change}},
        {"Escape without a move changes nothing", {VK_ESCAPE}, 0, {dropdown, cancel, closeup}},
        {"F4 closes as a choice", {VK_DOWN, VK_F4}, 1, {dropdown, change, ok, closeup}},
    };
    // WS_VSCROLL is the list's: the box itself has no scroll bar beside its arrow.
    RECT outer, inner;
    GetWindowRect(GetDlgItem(dialog, kCombo), &outer);
    GetClientRect(GetDlgItem(dialog, kCombo), &inner);
    EXPECT_EQ(inner.right, outer.right - outer.left);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An earlier case may have left item 1 chosen; each one has to start from item 0 for its
        // expected index to hold.
        SendDlgItemMessageA(dialog, kCombo, CB_SETCURSEL, 0, 0);
        SetFocus(GetDlgItem(dialog, kCombo));
        run_queue(dialog);
        heard.clear();
        key(dialog, VK_F4);
        ASSERT_TRUE(SendDlgItemMessageA(dialog, kCombo, CB_GETDROPPEDSTATE, 0, 0));
        // Return and Escape carry the control character a keyboard would type with them; the other
        // keys type nothing.
        for (int k : c.keys) key(dialog, k, k == VK_RETURN ? "\r" : k == VK_ESCAPE ? "\x1b" : "");
        EXPECT_FALSE(SendDlgItemMessageA(dialog, kCombo, CB_GETDROPPEDSTATE, 0, 0)) << "the list closed";
        EXPECT_FALSE(dropped_list());
        EXPECT_EQ(selection(dialog), c.selected);
        EXPECT_EQ(heard, c.notices) << "the dialog hears no IDOK or IDCANCEL";
        EXPECT_TRUE(IsWindowVisible(dialog));
    }
    // With the list closed, Return is the default button and Escape is IDCANCEL.
    for (auto [vk, text, id] : {std::tuple{VK_RETURN, "\r", IDOK}, std::tuple{VK_ESCAPE, "\x1b", IDCANCEL}}) {
        SCOPED_TRACE(id);
        // recording_dialog notes the command without ending the dialog, so Escape can be tried on
        // the same window after Return.
        heard.clear();
        key(dialog, vk, text);
        EXPECT_EQ(heard, (std::vector<std::string>{cmd(id, BN_CLICKED)}));
    }
}

TEST_F(DialogFixture, AClickInTheOpenListChoosesThatItem) {
    SetFocus(GetDlgItem(dialog, kCombo));
    key(dialog, VK_F4);
    HWND list = dropped_list();
    ASSERT_TRUE(list);
    RECT r;
    GetClientRect(list, &r);
    const int row = static_cast<int>(SendMessageA(list, LB_GETITEMHEIGHT, 0, 0));
    // The middle of the row with index 2, counted from the top of an unscrolled list: rows of 16
    // pixels give y = 32 + 8 = 40.
    POINT at{r.right / 2, row * 2 + row / 2};  // "trois"
    ClientToScreen(list, &at);
    // Drops the dropdown notice that F4 caused, so the list below holds the click's notices alone.
    heard.clear();
    QlInjectMouse(WM_LBUTTONDOWN, at.x, at.y, 0);
    QlInjectMouse(WM_LBUTTONUP, at.x, at.y, 0);
    run_queue(dialog);
    EXPECT_EQ(selection(dialog), 2);
    EXPECT_FALSE(SendDlgItemMessageA(dialog, kCombo, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_EQ(heard, (std::vector<std::string>{cmd(kCombo, CBN_SELCHANGE), cmd(kCombo, CBN_SELENDOK),
                                               cmd(kCombo, CBN_CLOSEUP)}));
    EXPECT_TRUE(IsWindowVisible(dialog));
}

// Ctrl and a letter, as the toolkit turns the keys into messages.
void ctrl_key(HWND dialog, char letter) {
    // Control goes down first and comes up last, so the letter is handled as pressed with it.
    QlInjectKey(VK_CONTROL, TRUE, FALSE, "");
    // 'A' becomes 1 and 'Z' 26, the characters Ctrl types with them. letter must be a capital, as
    // it also serves as the virtual key code.
    const char control[2] = {static_cast<char>(letter - 'A' + 1), 0};
    QlInjectKey(letter, TRUE, FALSE, control);
    QlInjectKey(letter, FALSE, FALSE, "");
    QlInjectKey(VK_CONTROL, FALSE, FALSE, "");
    run_queue(dialog);
}

void type(HWND dialog, const char* text) {
    for (const char* p = text; *p; ++p) {
        const char one[2] = {*p, 0};
        // Letter keys are numbered by their capitals, so 'n' (110) becomes 78, 'N'. Digits and the
        // space already equal their key codes.
        const int vk = *p >= 'a' && *p <= 'z' ? *p - 32 : *p;
        key(dialog, vk, one);
    }
}

std::string edit_text(HWND dialog) {
    char t[64] = {};
    GetDlgItemTextA(dialog, kEdit, t, sizeof t);
    return t;
}

TEST_F(DialogFixture, EditsTakeTheUsualEditingKeys) {
    HWND edit = GetDlgItem(dialog, kEdit);
    SetDlgItemTextA(dialog, kEdit, "mot deux");
    SetFocus(edit);
    // Puts the caret at the end with nothing selected, so a selection of 0 to 8 afterwards is the
    // work of Ctrl+A.
    SendMessageA(edit, EM_SETSEL, 8, 8);
    run_queue(dialog);

    ctrl_key(dialog, 'A');
    DWORD a = 0, b = 0;
    SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
    EXPECT_EQ(a, 0u);
    EXPECT_EQ(b, 8u) << "Ctrl+A selects the whole text";
    type(dialog, "neuf");
    EXPECT_EQ(edit_text(dialog), "neuf") << "typing replaces the selection";

    // Shift with Home selects back to the start; Ctrl+C and Ctrl+V copy it
    // to the end; Ctrl+Z takes the paste back; Ctrl+X cuts.
    QlInjectKey(VK_SHIFT, TRUE, FALSE, "");
    // key runs the queue before Shift is released, so Home is handled with Shift still down.
    key(dialog, VK_HOME);
    QlInjectKey(VK_SHIFT, FALSE, FALSE, "");
    run_queue(dialog);
    ctrl_key(dialog, 'C');
    // End drops the selection and moves the caret to 4; without it the paste would replace "neuf"
    // by itself.
    key(dialog, VK_END);
    ctrl_key(dialog, 'V');
    EXPECT_EQ(edit_text(dialog), "neufneuf");
    ctrl_key(dialog, 'Z');
    EXPECT_EQ(edit_text(dialog), "neuf");
    ctrl_key(dialog, 'A');
    ctrl_key(dialog, 'X');
    EXPECT_EQ(edit_text(dialog), "");
    ctrl_key(dialog, 'V');
    EXPECT_EQ(edit_text(dialog), "neuf");

    // A double click selects the word under the pointer.
    const std::string words = "un mot-deux";
    SetDlgItemTextA(dialog, kEdit, words.c_str());
    // Where a character is drawn: after the text before it, from the edit's
    // left margin.
    auto x_of = [&](int offset) {
        HDC dc = GetDC(edit);
        // The widths must be measured in the edit's own font, or the computed click points would
        // miss the characters.
        HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(edit, WM_GETFONT, 0, 0)));
        SIZE size{};
        GetTextExtentPoint32A(dc, words.c_str(), offset, &size);
        SelectObject(dc, old);
        ReleaseDC(edit, dc);
        return static_cast<int>(size.cx);
    };
    // In "un mot-deux" offset 4 lies in "mot" (3 to 6), 0 in "un" (0 to 2) and 9 in "deux" (7 to
    // 11). The hyphen splits words, and the space after a word is not selected with it.
    struct Click {
        int offset;  // a character of the word clicked
        DWORD from, to;
    } clicks[] = {{4, 3, 6}, {0, 0, 2}, {9, 7, 11}};
    for (const Click& c : clicks) {
        SCOPED_TRACE(c.offset);
        // Halfway between the left edges of this character and the next, plus the margin of 2:
        // edges at 30 and 38 give 2 + 34 = 36.
        const LPARAM where = QL_MAKELPARAM_POINT(2 + (x_of(c.offset) + x_of(c.offset + 1)) / 2, 4);
        // The four messages follow the order of a real double click, where WM_LBUTTONDBLCLK stands
        // in for the second press.
        SendMessageA(edit, WM_LBUTTONDOWN, MK_LBUTTON, where);
        SendMessageA(edit, WM_LBUTTONUP, 0, where);
        SendMessageA(edit, WM_LBUTTONDBLCLK, MK_LBUTTON, where);
        SendMessageA(edit, WM_LBUTTONUP, 0, where);
        SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
        EXPECT_EQ(a, c.from);
        EXPECT_EQ(b, c.to);
    }
}

TEST_F(DialogFixture, APressOnATransparentStaticReachesTheDialog) {
    HWND picture = GetDlgItem(dialog, kPicture);
    RECT r;
    GetWindowRect(picture, &r);
    POINT in_dialog{r.left + 10, r.top + 10};
    EXPECT_EQ(WindowFromPoint(in_dialog), dialog) << "the static lets the point through";
    // Injected mouse events take screen positions, but the dialog records client positions, so the
    // expected text needs the converted point.
    ScreenToClient(dialog, &in_dialog);
    const std::string at = std::to_string(in_dialog.x) + "," + std::to_string(in_dialog.y);
    const std::string moved = std::to_string(in_dialog.x + 5) + "," + std::to_string(in_dialog.y + 7);
    QlInjectMouse(WM_LBUTTONDOWN, r.left + 10, r.top + 10, 0);
    run_queue(dialog);
    // With the capture set, the move and the release go to the dialog whatever window lies under
    // the pointer.
    SetCapture(dialog);  // as the print preview's drag does
    QlInjectMouse(WM_MOUSEMOVE, r.left + 15, r.top + 17, 0);
    QlInjectMouse(WM_LBUTTONUP, r.left + 15, r.top + 17, 0);
    run_queue(dialog);
    ReleaseCapture();
    EXPECT_EQ(heard, (std::vector<std::string>{"down " + at, "move " + moved, "up " + moved}));

    // A static with SS_NOTIFY takes its clicks and tells the dialog.
    HWND notify = GetDlgItem(dialog, kNotify);
    GetWindowRect(notify, &r);
    EXPECT_EQ(WindowFromPoint(POINT{r.left + 2, r.top + 2}), notify);
    heard.clear();
    // Both clicks land on the same point and are queued before any is handled, so the second
    // counts as a double click and gives STN_DBLCLK in place of another STN_CLICKED.
    for (int i = 0; i < 2; ++i) {
        QlInjectMouse(WM_LBUTTONDOWN, r.left + 2, r.top + 2, 0);
        QlInjectMouse(WM_LBUTTONUP, r.left + 2, r.top + 2, 0);
    }
    run_queue(dialog);
    EXPECT_EQ(heard, (std::vector<std::string>{cmd(kNotify, STN_CLICKED), cmd(kNotify, STN_DBLCLK)}));
}

}  // namespace
