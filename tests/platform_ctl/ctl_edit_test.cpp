// Edit fields (limits, number-only, read-only, lines, undo, the clipboard,
// characters as code points, whole characters in short buffers),
// the drop-down list of a combo box under the mouse, and the common dialogs
// answered by a handler (printer DC from the print dialog).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "../platform/ctl_test_util.h"

using namespace ctltest;

namespace {

// The text goes through a 256-byte buffer, so at most 255 bytes come back; it suits the short
// texts of these tests.
std::string text_of(HWND w) {
    char buf[256];
    GetWindowTextA(w, buf, sizeof buf);
    return buf;
}

// Sends one WM_CHAR per byte. The loop variable is unsigned so that a byte from 0x80 up does not
// become a huge WPARAM by sign extension. It suits ASCII, because the control takes each message
// as a whole code point: the two bytes of an é would be typed as two characters.
void type(HWND w, const std::string& s) {
    for (unsigned char c : s) SendMessageA(w, WM_CHAR, c, 0);
}

}  // namespace

// Each case gets an edit of its own under one shared parent, so no text, style or limit carries
// over. With ES_MULTILINE an Enter becomes the two bytes \r\n, and one Backspace must take both
// away: "a\r\b" leaves "a", not "a\r".
TEST(CtlEdit, TypingFollowsTheStyleAndTheLimit) {
    HWND parent = make_parent();
    struct Case {
        const char* name;
        DWORD style;
        // In bytes; 0 means that EM_LIMITTEXT is not sent and the control keeps its default.
        int limit;
        const char* typed;
        const char* result;
    } cases[] = {
        {"plain", 0, 0, "ab\bc", "ac"},
        {"number only", ES_NUMBER, 0, "1a2-3", "123"},
        {"read-only", ES_READONLY, 0, "abc", ""},
        {"limit", 0, 3, "abcdef", "abc"},
        {"upper case", ES_UPPERCASE, 0, "aBc", "ABC"},
        {"single line drops Enter", 0, 0, "a\rb", "ab"},
        {"multi-line keeps Enter", ES_MULTILINE, 0, "a\rb", "a\r\nb"},
        {"backspace over a line break", ES_MULTILINE, 0, "a\r\b", "a"},
        {"UTF-8 limit counts bytes", 0, 3, "\xC3\xA9\xC3\xA9", "\xC3\xA9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HWND e = CreateWindowExA(0, WC_EDITA, "", WS_CHILD | WS_VISIBLE | c.style, 0, 0, 100, 40, parent,
                                 reinterpret_cast<HMENU>(1), nullptr, nullptr);
        if (c.limit) SendMessageA(e, EM_LIMITTEXT, static_cast<WPARAM>(c.limit), 0);
        // The case is picked by its name, so the name here and in the table must change together.
        // The first é brings the text to 2 bytes; the second would make 4, over the limit of 3,
        // and is dropped whole instead of leaving half a character.
        if (std::string(c.name) == "UTF-8 limit counts bytes") {
            // A character typed as one code point.
            SendMessageA(e, WM_CHAR, 0xE9, 0);
            SendMessageA(e, WM_CHAR, 0xE9, 0);
        } else {
            type(e, c.typed);
        }
        EXPECT_EQ(text_of(e), c.result);
        DestroyWindow(e);
    }
    DestroyWindow(parent);
    pump();
}

// Each WM_CHAR is one code point, inserted as its UTF-8 bytes; numbers that
// are no character, and DEL, insert nothing; a limit refuses a character
// that does not fit whole.
TEST(CtlEdit, EachCharacterMessageIsOneCodePoint) {
    HWND parent = make_parent();
    struct Case {
        const char* name;
        // WPARAM, not char, so that numbers wider than a character can be sent. 0x100000041 needs
        // the 64-bit type: a control that looked at the low 32 bits alone would see 0x41 and
        // insert "A".
        std::vector<WPARAM> chars;
        int limit;
        const char* result;
        bool refused;  // EN_MAXTEXT
    } cases[] = {
        {"two bytes", {0xE9}, 0, "\xC3\xA9", false},
        {"four bytes", {0x1F600}, 0, "\xF0\x9F\x98\x80", false},
        {"a limit too small for the whole character", {'a', 0x1F600}, 4, "a", true},
        {"DEL", {'a', 0x7F}, 0, "a", false},
        {"a surrogate", {0xD800}, 0, "", false},
        {"beyond U+10FFFF", {0x110000}, 0, "", false},
        {"bits above 32", {static_cast<WPARAM>(0x100000041ull)}, 0, "", false},
    };
    for (bool rich : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(rich ? "rich edit: " : "edit: ") + c.name);
            HWND e = CreateWindowExA(0, rich ? RICHEDIT_CLASSA : WC_EDITA, "", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL,
                                     0, 0, 100, 40, parent, reinterpret_cast<HMENU>(1), nullptr, nullptr);
            if (c.limit) SendMessageA(e, EM_LIMITTEXT, static_cast<WPARAM>(c.limit), 0);
            if (rich) SendMessageA(e, EM_SETEVENTMASK, 0, ENM_CHANGE);
            // Forgets what the setup sent to the parent, so that an EN_MAXTEXT found below comes
            // from the typed characters.
            notes().clear();
            for (WPARAM ch : c.chars) SendMessageA(e, WM_CHAR, ch, 1);
            EXPECT_EQ(text_of(e), c.result);
            // Searches the list instead of comparing it whole, since other notifications may stand
            // beside EN_MAXTEXT. With a limit of 4, "a" takes 1 byte and U+1F600 needs 4 more,
            // which makes 5: refused and notified. Numbers that are no character insert nothing
            // either, but must not be reported as a full edit.
            bool refused = std::find(notes().begin(), notes().end(), cmd(1, EN_MAXTEXT)) != notes().end();
            EXPECT_EQ(refused, c.refused);
            DestroyWindow(e);
        }
    }
    DestroyWindow(parent);
    pump();
}

// The caret moves, Backspace and Delete remove, by whole characters, in
// plain and rich edits.
TEST(CtlEdit, CaretAndDeletionStepOverWholeCharacters) {
    HWND parent = make_parent();
    // The literal is split before the last letter because b is a hexadecimal digit: written
    // together, \x80b would be read as one escape.
    const char* text = "a\xC3\xA9\xF0\x9F\x98\x80" "b";  // a, é, U+1F600, b: bytes 0, 1, 3, 7
    for (const char* cls : {WC_EDITA, RICHEDIT_CLASSA}) {
        SCOPED_TRACE(cls);
        HWND e = CreateWindowExA(0, cls, text, WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL, 0, 0, 200, 40, parent,
                                 reinterpret_cast<HMENU>(1), nullptr, nullptr);
        // Reads the selection and checks that it is empty, so that its end can stand for the
        // caret. Offsets count bytes, not characters.
        auto caret = [&] {
            DWORD a = 0, b = 0;
            SendMessageA(e, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
            EXPECT_EQ(a, b);
            return b;
        };
        // Byte 2 is the second byte of é, which fills bytes 1 and 2.
        SendMessageA(e, EM_SETSEL, 2, 2);
        EXPECT_EQ(caret(), 1u) << "a place inside a character is its start";
        // The steps run in order on the same edit, each from where the last one ended; caret and
        // text are what is expected afterwards. Going right from 1, é adds 2, U+1F600 adds 4 and b
        // adds 1: 3, 7, 8. Backspace at 3 removes é and goes back to 1, where Delete removes the
        // four bytes that follow and leaves the caret in place.
        struct Step {
            UINT message;
            // A virtual key for WM_KEYDOWN, a character code for WM_CHAR. Backspace has the same
            // number in both, but VK_DELETE sent as WM_CHAR would be a full stop.
            WPARAM key;
            DWORD caret;
            const char* text;
        } steps[] = {
            {WM_KEYDOWN, VK_RIGHT, 3, text},
            {WM_KEYDOWN, VK_RIGHT, 7, text},
            {WM_KEYDOWN, VK_RIGHT, 8, text},
            {WM_KEYDOWN, VK_LEFT, 7, text},
            {WM_KEYDOWN, VK_LEFT, 3, text},
            {WM_CHAR, VK_BACK, 1, "a\xF0\x9F\x98\x80" "b"},
            {WM_KEYDOWN, VK_DELETE, 1, "ab"},
        };
        for (const Step& st : steps) {
            SCOPED_TRACE(std::to_string(st.key) + " to " + std::to_string(st.caret));
            SendMessageA(e, st.message, st.key, 1);
            EXPECT_EQ(caret(), st.caret);
            EXPECT_EQ(text_of(e), st.text);
        }
        DestroyWindow(e);
    }
    DestroyWindow(parent);
    pump();
}

// Buffers of a fixed size take whole characters: an edit's line, a
// list-view item, the text of a drop-down list.
TEST(CtlEdit, FixedSizeFieldsCutAtACharacterBoundary) {
    HWND parent = make_parent();
    const char* text = "\xC3\x89t\xC3\xA9";  // "Été": bytes 0, 2, 3
    HWND e = CreateWindowExA(0, WC_EDITA, text, WS_CHILD | WS_VISIBLE | ES_MULTILINE, 0, 0, 100, 40, parent,
                             reinterpret_cast<HMENU>(1), nullptr, nullptr);
    HWND lv = CreateWindowExA(0, WC_LISTVIEWA, "", WS_CHILD | WS_VISIBLE | LVS_REPORT, 0, 50, 200, 80, parent,
                              reinterpret_cast<HMENU>(2), nullptr, nullptr);
    HWND combo = CreateWindowExA(0, WC_COMBOBOXA, "", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, 0, 140, 100, 80,
                                 parent, reinterpret_cast<HMENU>(3), nullptr, nullptr);
    LVCOLUMNA col{};
    col.mask = LVCF_TEXT | LVCF_WIDTH;
    col.cx = 80;
    col.pszText = const_cast<char*>("Calque");
    SendMessageA(lv, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&col));
    LVITEMA item{};
    item.mask = LVIF_TEXT;
    item.pszText = const_cast<char*>(text);
    ASSERT_EQ(SendMessageA(lv, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)), 0);
    SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    // A drop-down list has no text of its own to edit: WM_GETTEXT below gives the selected item,
    // so one must be selected first.
    SendMessageA(combo, CB_SETCURSEL, 0, 0);
    // A room of 2 leaves 1 byte beside the zero, half of É, so nothing is copied. A room of 5
    // leaves 4 bytes, which would end on the first half of é, so the copy stops after 3 as it does
    // with a room of 4. A room of 6 takes the whole 5 bytes.
    struct Case {
        int room;  // bytes, with the terminating zero where there is one
        const char* got;
    } cases[] = {{1, ""}, {2, ""}, {3, "\xC3\x89"}, {4, "\xC3\x89t"}, {5, "\xC3\x89t"}, {6, text}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.room);
        size_t want = std::strlen(c.got);
        // EM_GETLINE reads the buffer's size from its first WORD. One less than the room is given,
        // so that the same expected text serves the two calls that do write a zero.
        char line[16] = {};
        *reinterpret_cast<WORD*>(line) = static_cast<WORD>(c.room - 1);  // EM_GETLINE adds no zero
        EXPECT_EQ(SendMessageA(e, EM_GETLINE, 0, reinterpret_cast<LPARAM>(line)), static_cast<LRESULT>(want));
        EXPECT_EQ(std::string(line, want), c.got);
        char buf[16];
        // The item comes from the message's WPARAM; the zeroed iSubItem asks for the first column.
        LVITEMA get{};
        get.pszText = buf;
        get.cchTextMax = c.room;
        EXPECT_EQ(SendMessageA(lv, LVM_GETITEMTEXTA, 0, reinterpret_cast<LPARAM>(&get)), static_cast<LRESULT>(want));
        EXPECT_STREQ(buf, c.got);
        EXPECT_EQ(SendMessageA(combo, WM_GETTEXT, static_cast<WPARAM>(c.room), reinterpret_cast<LPARAM>(buf)),
                  static_cast<LRESULT>(want));
        EXPECT_STREQ(buf, c.got);
    }
    // A text set or pasted past the limit keeps whole characters.
    SendMessageA(e, EM_LIMITTEXT, 5, 0);
    // Selecting everything matters: the edit already holds 5 bytes, the whole limit, and the
    // replaced text makes the room. Three é need 6 bytes; two fit in 4, and the fifth byte is left
    // unused.
    SendMessageA(e, EM_SETSEL, 0, -1);
    SendMessageA(e, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>("\xC3\xA9\xC3\xA9\xC3\xA9"));
    EXPECT_EQ(text_of(e), "\xC3\xA9\xC3\xA9");
    DestroyWindow(parent);
    pump();
}

// Offsets count the line breaks as two bytes: the lines start at 0, 4 and 10. The later steps
// depend on the earlier ones, as the paste uses what the cut put on the clipboard and the undo
// takes back the paste.
TEST(CtlEdit, LinesSelectionUndoAndClipboard) {
    HWND parent = make_parent();
    HWND e = CreateWindowExA(0, WC_EDITA, "un\r\ndeux\r\ntrois", WS_CHILD | WS_VISIBLE | ES_MULTILINE, 0, 0, 100, 60,
                             parent, reinterpret_cast<HMENU>(1), nullptr, nullptr);
    EXPECT_EQ(text_of(e), "un\r\ndeux\r\ntrois");
    EXPECT_EQ(SendMessageA(e, EM_GETLINECOUNT, 0, 0), 3);
    EXPECT_EQ(SendMessageA(e, EM_LINEINDEX, 2, 0), 10);
    // EM_LINELENGTH takes an offset in the text, not a line number: 5 lies inside "deux".
    EXPECT_EQ(SendMessageA(e, EM_LINELENGTH, 5, 0), 4);
    EXPECT_EQ(SendMessageA(e, EM_LINEFROMCHAR, 11, 0), 2);
    EXPECT_EQ(SendMessageA(e, EM_LINEINDEX, 9, 0), -1);
    char line[16] = {};
    *reinterpret_cast<WORD*>(line) = sizeof line;
    EXPECT_EQ(SendMessageA(e, EM_GETLINE, 1, reinterpret_cast<LPARAM>(line)), 4);
    EXPECT_EQ(std::string(line, 4), "deux");
    // The end is exclusive: 4 to 8 covers "deux" without its line break, so the cut leaves an
    // empty line behind.
    SendMessageA(e, EM_SETSEL, 4, 8);
    DWORD a = 0, b = 0;
    SendMessageA(e, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
    EXPECT_EQ(a, 4u);
    EXPECT_EQ(b, 8u);
    SendMessageA(e, WM_CUT, 0, 0);
    EXPECT_EQ(text_of(e), "un\r\n\r\ntrois");
    EXPECT_TRUE(SendMessageA(e, EM_GETMODIFY, 0, 0));
    SendMessageA(e, EM_SETSEL, 0, 0);
    SendMessageA(e, WM_PASTE, 0, 0);
    EXPECT_EQ(text_of(e), "deuxun\r\n\r\ntrois");
    EXPECT_TRUE(SendMessageA(e, EM_CANUNDO, 0, 0));
    // One undo takes back the paste alone; the cut before it stays done.
    SendMessageA(e, EM_UNDO, 0, 0);
    EXPECT_EQ(text_of(e), "un\r\n\r\ntrois");
    // The text is now 11 bytes long, so a start of 100 comes back as 11.
    SendMessageA(e, EM_SETSEL, 100, -1);
    SendMessageA(e, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
    EXPECT_EQ(a, 11u) << "clamped to the text";
    DestroyWindow(parent);
    pump();
}

TEST(CtlCombo, DroppedListChoosesWithTheMouse) {
    HWND parent = make_parent();
    HWND c = CreateWindowExA(0, WC_COMBOBOXA, "", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, 10, 10, 100, 20, parent,
                             reinterpret_cast<HMENU>(4), nullptr, nullptr);
    for (const char* s : {"img", "masque"}) SendMessageA(c, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    SendMessageA(c, CB_SETCURSEL, 0, 0);
    pump();
    notes().clear();
    SendMessageA(c, WM_LBUTTONDOWN, MK_LBUTTON, QL_MAKELPARAM_POINT(50, 5));
    EXPECT_TRUE(SendMessageA(c, CB_GETDROPPEDSTATE, 0, 0));
    // The dropped list is a window apart from the combo box; the capture gives its handle, to
    // which the clicks are then sent.
    HWND list = GetCapture();
    ASSERT_TRUE(list) << "the dropped list takes the mouse";
    int row = static_cast<int>(SendMessageA(list, LB_GETITEMHEIGHT, 0, 0));
    // In the list's own coordinates, two pixels below the first row: the second item, "masque".
    SendMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON, QL_MAKELPARAM_POINT(5, row + 2));
    SendMessageA(list, WM_LBUTTONUP, 0, QL_MAKELPARAM_POINT(5, row + 2));
    EXPECT_FALSE(SendMessageA(c, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_EQ(SendMessageA(c, CB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(text_of(c), "masque");
    // CBN_SETFOCUS comes first because this press also gives the combo box the focus. It is
    // missing from the second drop below, when the focus is already there.
    EXPECT_EQ(notes(), (std::vector<std::string>{cmd(4, CBN_SETFOCUS), cmd(4, CBN_DROPDOWN), cmd(4, CBN_SELCHANGE),
                                                 cmd(4, CBN_SELENDOK), cmd(4, CBN_CLOSEUP)}));
    // Dropped again, then a press outside the list: closed, nothing chosen.
    notes().clear();
    SendMessageA(c, WM_LBUTTONDOWN, MK_LBUTTON, QL_MAKELPARAM_POINT(50, 5));
    ASSERT_EQ(GetCapture(), list);
    SendMessageA(list, WM_LBUTTONDOWN, MK_LBUTTON, QL_MAKELPARAM_POINT(-30, -30));
    EXPECT_FALSE(SendMessageA(c, CB_GETDROPPEDSTATE, 0, 0));
    EXPECT_NE(GetCapture(), list);
    EXPECT_EQ(SendMessageA(c, CB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(notes(), (std::vector<std::string>{cmd(4, CBN_DROPDOWN), cmd(4, CBN_SELENDCANCEL), cmd(4, CBN_CLOSEUP)}));
    DestroyWindow(parent);
    pump();
}

namespace {
// One bit for each kind of dialog that reached the handler; bits are added and not cleared.
int g_kinds = 0;
// Stands in for the user. The kind must be tested before the structure is cast, as its type
// depends on it: 0 is the open dialog, 1 save, 2 colour and 3 print, as the calls below show. Save
// falls through to the last line and is cancelled; print is accepted with its structure untouched,
// so the printer DC does not come from here.
BOOL answer(int kind, void* s, void*) {
    g_kinds |= 1 << kind;
    if (kind == 0) {
        auto* ofn = static_cast<OPENFILENAMEA*>(s);
        std::strcpy(ofn->lpstrFile, "/tmp/image.qlx");
        ofn->nFilterIndex = 2;
        return TRUE;
    }
    if (kind == 2) {
        static_cast<CHOOSECOLORA*>(s)->rgbResult = RGB(1, 2, 3);
        return TRUE;
    }
    return kind == 3;
}
}  // namespace

TEST(CommonDialogs, AnsweredByAHandlerAndCheckedBeforeUse) {
    QlSetCommonDialogHandler(answer, nullptr);
    char file[1024] = "";
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    // Pairs of a name and a pattern, each ended by a zero. The last written zero and the literal's
    // own one make the double zero that ends the list.
    ofn.lpstrFilter = "Tous fichiers\0*.qlx;*.bmp\0BMP\0*.bmp\0";
    EXPECT_TRUE(GetOpenFileNameA(&ofn));
    EXPECT_STREQ(file, "/tmp/image.qlx");
    EXPECT_FALSE(GetSaveFileNameA(&ofn)) << "the handler cancels";
    OPENFILENAMEA bad = ofn;
    bad.lStructSize = 8;
    EXPECT_FALSE(GetOpenFileNameA(&bad));
    EXPECT_EQ(CommDlgExtendedError(), static_cast<DWORD>(CDERR_STRUCTSIZE));
    CHOOSECOLORA cc{};
    cc.lStructSize = sizeof cc;
    EXPECT_TRUE(ChooseColorA(&cc));
    EXPECT_EQ(cc.rgbResult, RGB(1, 2, 3));
    PRINTDLGA pd{};
    pd.lStructSize = sizeof pd;
    // Asks for a DC of the chosen printer, which then belongs to the caller: hence the DeleteDC.
    pd.Flags = PD_RETURNDC;
    ASSERT_TRUE(PrintDlgA(&pd));
    ASSERT_TRUE(pd.hDC);
    EXPECT_EQ(GetDeviceCaps(pd.hDC, LOGPIXELSY), 300);
    EXPECT_EQ(GetDeviceCaps(pd.hDC, HORZRES), 2480);
    DeleteDC(pd.hDC);
    // The call with the bad size cannot be told from this mask, since the first open dialog
    // already set bit 0.
    EXPECT_EQ(g_kinds, (1 << 0) | (1 << 1) | (1 << 2) | (1 << 3));
    // "image.qlx" is 9 characters and a zero, 10 in all, more than these 8.
    char title[8];
    EXPECT_EQ(GetFileTitleA("/a/b/image.qlx", title, sizeof title), 10) << "the size it needs";
    QlSetCommonDialogHandler(nullptr, nullptr);
}

TEST(CtlUpDown, ArrowKeysInTheBuddyStepTheControl) {
    HWND parent = make_parent();
    HWND e = CreateWindowExA(0, WC_EDITA, "", WS_CHILD | WS_VISIBLE | ES_NUMBER, 0, 0, 60, 20, parent,
                             reinterpret_cast<HMENU>(1), nullptr, nullptr);
    // The range is passed with its upper end first: 255, then 0, then the position 5.
    // UDS_SETBUDDYINT writes the position into the edit, and UDS_ARROWKEYS lets keys sent to the
    // edit step the control.
    HWND ud = CreateUpDownControl(WS_CHILD | WS_VISIBLE | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS, 0, 0, 12, 20,
                                  parent, 2, nullptr, e, 255, 0, 5);
    ASSERT_TRUE(ud);
    EXPECT_EQ(text_of(e), "5");
    SendMessageA(e, WM_KEYDOWN, VK_UP, 0);
    EXPECT_EQ(text_of(e), "6");
    // The step must start from the text in the edit, not from the last position: from 6 it would
    // give 7.
    SetWindowTextA(e, "255");
    SendMessageA(e, WM_KEYDOWN, VK_UP, 0);
    EXPECT_EQ(text_of(e), "255") << "stops at the top of the range";
    // The position is the low word of the result, hence the mask. Reading clamps the answer but
    // leaves "900" in the edit, as the 7 typed next shows.
    SetWindowTextA(e, "900");
    EXPECT_EQ(SendMessageA(ud, UDM_GETPOS, 0, 0) & 0xFFFF, 255) << "a typed number is clamped when read";
    SendMessageA(e, WM_CHAR, '7', 0);
    EXPECT_EQ(text_of(e), "7900") << "other keys still reach the edit (the caret is at the start after WM_SETTEXT)";
    // The edit outlives the up-down control here, so its arrow keys must stop stepping once the
    // control is gone.
    DestroyWindow(ud);
    SendMessageA(e, WM_KEYDOWN, VK_UP, 0);
    EXPECT_EQ(text_of(e), "7900") << "the edit is its own again";
    DestroyWindow(parent);
    pump();
}

TEST(CtlScrollBar, ThumbDragAndPageClicks) {
    HWND parent = make_parent();
    HWND sb = CreateWindowExA(0, WC_SCROLLBARA, "", WS_CHILD | WS_VISIBLE | SBS_HORZ, 0, 0, 200, 16, parent,
                              reinterpret_cast<HMENU>(3), nullptr, nullptr);
    SendMessageA(sb, SBM_SETRANGE, 0, 100);
    notes().clear();
    // Arrows of 16 pixels, a thumb of 16 at the start of the track (16..32).
    SendMessageA(sb, WM_LBUTTONDOWN, MK_LBUTTON, QL_MAKELPARAM_POINT(20, 8));
    SendMessageA(sb, WM_MOUSEMOVE, MK_LBUTTON, QL_MAKELPARAM_POINT(100, 8));
    SCROLLINFO si{sizeof si, SIF_TRACKPOS, 0, 0, 0, 0, 0};
    SendMessageA(sb, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(&si));
    // The track runs from 16 to 184 and the thumb takes 16 of it, which leaves 152 pixels of
    // travel for 100 positions. The mouse moved 80 pixels: 80 * 100 / 152 is 52.6, rounded to 53.
    EXPECT_EQ(si.nTrackPos, 53);
    SendMessageA(sb, WM_MOUSEMOVE, MK_LBUTTON, QL_MAKELPARAM_POINT(500, 8));
    SendMessageA(sb, WM_LBUTTONUP, 0, QL_MAKELPARAM_POINT(500, 8));
    // One SB_THUMBTRACK for each of the two moves; the press on the thumb sends nothing by itself.
    EXPECT_EQ(notes(), (std::vector<std::string>{hs(SB_THUMBTRACK), hs(SB_THUMBTRACK), hs(SB_THUMBPOSITION), hs(SB_ENDSCROLL)}));
    EXPECT_EQ(SendMessageA(sb, SBM_GETPOS, 0, 0), 0) << "the parent sets the position";
    notes().clear();
    // A press scrolls; the end of scrolling comes when the button is released.
    SendMessageA(sb, WM_LBUTTONDOWN, MK_LBUTTON, QL_MAKELPARAM_POINT(150, 8));
    SendMessageA(sb, WM_LBUTTONUP, 0, QL_MAKELPARAM_POINT(150, 8));
    SendMessageA(sb, WM_LBUTTONDOWN, MK_LBUTTON, QL_MAKELPARAM_POINT(5, 8));
    SendMessageA(sb, WM_LBUTTONUP, 0, QL_MAKELPARAM_POINT(5, 8));
    EXPECT_EQ(notes(), (std::vector<std::string>{hs(SB_PAGEDOWN), hs(SB_ENDSCROLL), hs(SB_LINEUP), hs(SB_ENDSCROLL)}));
    DestroyWindow(parent);
    pump();
}
