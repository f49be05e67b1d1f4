// Typing through the display toolkit: key events and input-method events
// become key messages and one WM_CHAR per code point, and an edit field
// keeps the UTF-8 of what was typed; input methods serve only windows that
// take text. Under X11 (Xvfb), xdotool types accented text into the edit
// of a dialog.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../platform/ctl_test_util.h"
#include "testutil.h"

using namespace ctltest;

namespace {

// Qt key codes and modifier bits, as the toolkit reports them.
constexpr int kKeyA = 0x41, kKeyB = 0x42, kKeyC = 0x43, kKeyE = 0x45;
constexpr int kKeyEacute = 0xC9, kKeyEcircumflex = 0xCA;
constexpr int kKeyEscape = 0x01000000, kKeyTab = 0x01000001, kKeyBackspace = 0x01000003, kKeyReturn = 0x01000004;
constexpr int kKeyDelete = 0x01000007, kKeyLeft = 0x01000012, kKeyControl = 0x01000021;
constexpr int kKeyAltGr = 0x01001103, kKeyDeadCircumflex = 0x01001252;
constexpr unsigned kCtrl = 0x04000000;

// One toolkit event: a key pressed and released (the text goes with both,
// as the toolkit sends it), a key held or let go, or an input-method event.
struct Event {
    enum Kind { Tap, Press, Release, InputMethod } kind;
    int key = 0;
    unsigned modifiers = 0;
    const char* text = "";      // key text, or the commit string
    const char* preedit = "";
};
Event tap(int key, const char* text, unsigned modifiers = 0) { return {Event::Tap, key, modifiers, text}; }
Event press(int key, unsigned modifiers = 0) { return {Event::Press, key, modifiers, ""}; }
Event release(int key, unsigned modifiers = 0) { return {Event::Release, key, modifiers, ""}; }
Event commit(const char* text, const char* preedit = "") { return {Event::InputMethod, 0, 0, text, preedit}; }

std::string hex(WPARAM v) {
    char b[16];
    std::snprintf(b, sizeof b, "%lX", static_cast<unsigned long>(v));
    return b;
}
std::string down(WPARAM vk) { return "down " + hex(vk); }
std::string up(WPARAM vk) { return "up " + hex(vk); }
std::string chr(WPARAM cp) { return "char " + hex(cp); }

// Runs the queue as a program's loop does, noting the key messages `target` gets.
std::vector<std::string> run_keys(HWND target) {
    std::vector<std::string> seen;
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        if (m.hwnd == target) {
            if (m.message == WM_KEYDOWN) seen.push_back(down(m.wParam));
            else if (m.message == WM_KEYUP) seen.push_back(up(m.wParam));
            else if (m.message == WM_CHAR) seen.push_back(chr(m.wParam));
            else if (m.message >= WM_KEYFIRST && m.message <= WM_KEYLAST)
                seen.push_back("message " + hex(m.message) + " " + hex(m.wParam));
        }
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
    return seen;
}

// Delivers the events to the widget of `top`; false when the toolkit
// refused one.
bool deliver(HWND top, const std::vector<Event>& events) {
    for (const Event& e : events) {
        switch (e.kind) {
        case Event::Tap:
            if (!QlToolkitKey(top, e.key, e.modifiers, e.text, TRUE, FALSE) ||
                !QlToolkitKey(top, e.key, e.modifiers, e.text, FALSE, FALSE))
                return false;
            break;
        case Event::Press:
        case Event::Release:
            if (!QlToolkitKey(top, e.key, e.modifiers, "", e.kind == Event::Press, FALSE)) return false;
            break;
        case Event::InputMethod:
            if (!QlToolkitInputMethod(top, e.text, e.preedit)) return false;
            break;
        }
    }
    return true;
}

std::string text_of(HWND w) {
    char buf[256];
    GetWindowTextA(w, buf, sizeof buf);
    return buf;
}

}  // namespace

TEST(Typing, ToolkitKeysAndInputMethodsBecomeCharacters) {
    if (!app_ready()) GTEST_SKIP() << "no display backend";
    HWND parent = make_parent();
    ASSERT_TRUE(parent);
    const WPARAM E = 'E', C = 'C';
    struct Case {
        const char* name;
        DWORD style;
        std::vector<Event> events;
        std::vector<std::string> messages;
        const char* text;
    } cases[] = {
        {"plain letters", 0, {tap(kKeyA, "a"), tap(kKeyB, "b")},
         {down('A'), chr('a'), up('A'), down('B'), chr('b'), up('B')}, "ab"},
        {"é without a virtual key", 0, {tap(kKeyEacute, "\xC3\xA9")}, {chr(0xE9)}, "\xC3\xA9"},
        {"é with a virtual key", 0, {tap(kKeyE, "\xC3\xA9")}, {down(E), chr(0xE9), up(E)}, "\xC3\xA9"},
        {"dead key, then the key it composed", 0, {tap(kKeyDeadCircumflex, ""), tap(kKeyEcircumflex, "\xC3\xAA")},
         {chr(0xEA)}, "\xC3\xAA"},
        {"dead key composed by the input method", 0, {tap(kKeyDeadCircumflex, ""), commit("\xC3\xAA")},
         {chr(0xEA)}, "\xC3\xAA"},
        {"AltGr types a character, not a menu key", 0,
         {press(kKeyAltGr), tap(kKeyE, "\xE2\x82\xAC"), release(kKeyAltGr)}, {down(E), chr(0x20AC), up(E)},
         "\xE2\x82\xAC"},
        {"Ctrl+C as the toolkit spells it", 0,
         {press(kKeyControl, kCtrl), tap(kKeyC, "\x03", kCtrl), release(kKeyControl)},
         {down(VK_CONTROL), down(C), chr(3), up(C), up(VK_CONTROL)}, ""},
        {"Ctrl+C when the toolkit gives the letter", 0,
         {press(kKeyControl, kCtrl), tap(kKeyC, "c", kCtrl), release(kKeyControl)},
         {down(VK_CONTROL), down(C), chr(3), up(C), up(VK_CONTROL)}, ""},
        {"Backspace after é leaves the text before it", 0,
         {tap(kKeyA, "a"), tap(kKeyEacute, "\xC3\xA9"), tap(kKeyBackspace, "\b")},
         {down('A'), chr('a'), up('A'), chr(0xE9), down(VK_BACK), chr(8), up(VK_BACK)}, "a"},
        {"Ctrl+Backspace types 127, which an edit leaves out", 0,
         {tap(kKeyA, "a"), press(kKeyControl, kCtrl), tap(kKeyBackspace, "\x7F", kCtrl), release(kKeyControl)},
         {down('A'), chr('a'), up('A'), down(VK_CONTROL), down(VK_BACK), chr(0x7F), up(VK_BACK), up(VK_CONTROL)},
         "a"},
        {"Delete types nothing", 0, {tap(kKeyA, "a"), tap(kKeyLeft, ""), tap(kKeyDelete, "\x7F")},
         {down('A'), chr('a'), up('A'), down(VK_LEFT), up(VK_LEFT), down(VK_DELETE), up(VK_DELETE)}, ""},
        {"Enter in a multi-line edit", ES_MULTILINE, {tap(kKeyA, "a"), tap(kKeyReturn, "\r")},
         {down('A'), chr('a'), up('A'), down(VK_RETURN), chr('\r'), up(VK_RETURN)}, "a\r\n"},
        {"Tab in a multi-line edit", ES_MULTILINE, {tap(kKeyTab, "\t")}, {down(VK_TAB), chr('\t'), up(VK_TAB)}, "\t"},
        {"Escape", 0, {tap(kKeyEscape, "\x1B")}, {down(VK_ESCAPE), chr(0x1B), up(VK_ESCAPE)}, ""},
        {"input method: the preedit is never typed, the commit string is", 0,
         {commit("", "\xE3\x82\x81"), commit("", "\xE3\x83\xA1\xE3\x83\xA2"), commit("\xE3\x83\xA1\xE3\x83\xA2")},
         {chr(0x30E1), chr(0x30E2)}, "\xE3\x83\xA1\xE3\x83\xA2"},
        {"a character beyond 16 bits", 0, {commit("\xF0\x9F\x98\x80")}, {chr(0x1F600)}, "\xF0\x9F\x98\x80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HWND e = CreateWindowExA(0, WC_EDITA, "", WS_CHILD | WS_VISIBLE | ES_AUTOHSCROLL | c.style, 10, 10, 200, 60,
                                 parent, reinterpret_cast<HMENU>(1), nullptr, nullptr);
        ASSERT_TRUE(e);
        SetFocus(e);
        run_keys(e);
        ASSERT_TRUE(deliver(parent, c.events));
        EXPECT_EQ(run_keys(e), c.messages);
        EXPECT_EQ(text_of(e), c.text);
        DestroyWindow(e);
        QlClearKeyState();
    }
    DestroyWindow(parent);
    pump();
}

namespace {
std::vector<WPARAM> g_canvas_chars;
LRESULT CALLBACK canvas_proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_CHAR) g_canvas_chars.push_back(wp);
    return DefWindowProcA(w, m, wp, lp);
}
}  // namespace

// Input methods serve the focus window only while it takes text: edits do
// from the start, a window of the program's own once it says so. Keys keep
// typing into either.
TEST(Typing, InputMethodsServeWindowsThatTakeText) {
    if (!app_ready()) GTEST_SKIP() << "no display backend";
    WNDCLASSA wc{};
    wc.lpfnWndProc = canvas_proc;
    wc.lpszClassName = "TypingCanvas";
    RegisterClassA(&wc);
    HWND parent = make_parent();
    HWND canvas = CreateWindowExA(0, "TypingCanvas", "", WS_CHILD | WS_VISIBLE, 0, 0, 100, 100, parent, nullptr,
                                  nullptr, nullptr);
    HWND edit = CreateWindowExA(0, WC_EDITA, "", WS_CHILD | WS_VISIBLE, 120, 0, 100, 20, parent,
                                reinterpret_cast<HMENU>(2), nullptr, nullptr);
    HWND combo = CreateWindowExA(0, WC_COMBOBOXA, "", WS_CHILD | WS_VISIBLE | CBS_DROPDOWN, 120, 40, 100, 80, parent,
                                 reinterpret_cast<HMENU>(3), nullptr, nullptr);
    HWND rich = CreateWindowExA(0, RICHEDIT_CLASSA, "", WS_CHILD | WS_VISIBLE | ES_MULTILINE, 120, 130, 100, 40,
                                parent, reinterpret_cast<HMENU>(4), nullptr, nullptr);
    ASSERT_TRUE(canvas && edit && combo && rich);
    EXPECT_FALSE(QlWindowTakesText(canvas));
    EXPECT_FALSE(QlWindowTakesText(parent));

    SetFocus(canvas);
    run_keys(canvas);
    g_canvas_chars.clear();
    EXPECT_FALSE(QlToolkitInputMethod(parent, "\xC3\xA9", nullptr)) << "a canvas does not take text";
    ASSERT_TRUE(deliver(parent, {tap(kKeyEacute, "\xC3\xA9")}));
    run_keys(canvas);
    EXPECT_EQ(g_canvas_chars, std::vector<WPARAM>{0xE9}) << "a key still types into it";

    // Marked while it has the focus: the input method serves it at once.
    g_canvas_chars.clear();
    EXPECT_TRUE(QlSetWindowTakesText(canvas, TRUE));
    EXPECT_TRUE(QlToolkitInputMethod(parent, "\xE3\x83\xA1\xE3\x83\xA2", nullptr));
    run_keys(canvas);
    EXPECT_EQ(g_canvas_chars, (std::vector<WPARAM>{0x30E1, 0x30E2}));
    EXPECT_TRUE(QlSetWindowTakesText(canvas, FALSE));
    EXPECT_FALSE(QlToolkitInputMethod(parent, "x", nullptr));

    struct Field {
        const char* name;
        HWND focus;   // where the focus goes
        HWND field;   // where the text lands
    } fields[] = {
        {"edit", edit, edit},
        {"edit of a combo box", GetWindow(combo, GW_CHILD), combo},
        {"rich edit", rich, rich},
    };
    for (const Field& f : fields) {
        SCOPED_TRACE(f.name);
        ASSERT_TRUE(f.focus);
        SetFocus(f.focus);
        EXPECT_TRUE(QlWindowTakesText(f.focus));
        EXPECT_TRUE(QlToolkitInputMethod(parent, "\xC3\x87" "a", "\xE3\x81\x8B"));
        pump();
        EXPECT_EQ(text_of(f.field), "\xC3\x87" "a");
    }
    // A disabled field takes no text; with the focus nowhere, nothing is served.
    EnableWindow(edit, FALSE);
    EXPECT_FALSE(QlWindowTakesText(edit));
    EnableWindow(edit, TRUE);
    EXPECT_TRUE(QlWindowTakesText(edit));
    SetFocus(edit);
    SetFocus(nullptr);
    EXPECT_FALSE(QlToolkitInputMethod(parent, "x", nullptr));
    EXPECT_EQ(text_of(edit), "\xC3\x87" "a");
    DestroyWindow(parent);
    pump();
}

namespace {

// Runs the loop until a short timer fires (so that the toolkit's events
// are taken in), dialog keys through the dialog manager.
void settle(HWND dialog) {
    MSG m;
    if (SetTimer(nullptr, 0, 20, nullptr)) {
        while (GetMessageA(&m, nullptr, 0, 0)) {
            bool tick = m.message == WM_TIMER && !m.hwnd;
            if (!IsDialogMessageA(dialog, &m)) {
                TranslateMessage(&m);
                DispatchMessageA(&m);
            }
            if (tick) {
                KillTimer(nullptr, m.wParam);
                break;
            }
        }
    }
    pump();
    QlFlushWindows();
}

bool is_xcb() {
    const char* p = std::getenv("QT_QPA_PLATFORM");
    return p && std::string(p) == "xcb";
}

INT_PTR CALLBACK typing_dialog(HWND, UINT m, WPARAM, LPARAM) { return m == WM_INITDIALOG ? TRUE : FALSE; }

// The edit's client area as the screen shows it.
std::vector<uint32_t> field_on_screen(HWND dialog, HWND edit) {
    RECT dr, er;
    GetWindowRect(dialog, &dr);
    GetWindowRect(edit, &er);
    int w = dr.right - dr.left, h = dr.bottom - dr.top;
    std::vector<uint32_t> all(static_cast<size_t>(w) * h), out;
    if (!QlGrabPresented(dialog, TRUE, all.data(), w, h)) return out;
    for (int y = er.top - dr.top; y < er.bottom - dr.top; ++y)
        for (int x = er.left - dr.left; x < er.right - dr.left; ++x) out.push_back(all[static_cast<size_t>(y) * w + x]);
    return out;
}

}  // namespace

// A real keyboard through the X server: xdotool types accented text (it maps
// the characters the keymap lacks onto spare key codes itself).
TEST(Typing, XdotoolTypesAccentedTextIntoADialogEdit) {
    if (!is_xcb()) GTEST_SKIP() << "needs an X server: runs under Xvfb as test_platform_ctl_xvfb";
    if (qltest::run_command("command -v xdotool >/dev/null") != 0) GTEST_SKIP() << "xdotool is not installed";
    ASSERT_TRUE(app_ready());
    static const QlDialogItem items[] = {
        {"Edit", "", 101, WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 0, 7, 7, 120, 14},
        {"Button", "OK", IDOK, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 7, 28, 50, 14},
    };
    static const QlDialogTemplate tmpl = {DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 20, 20, 140, 50,
                                          "Typing test", nullptr, 9, QL_DIALOG_ITEMS(items), nullptr, nullptr};
    HWND dialog = CreateDialogIndirectParamA(GetModuleHandleA(nullptr), &tmpl, nullptr, typing_dialog, 0);
    ASSERT_TRUE(dialog);
    HWND edit = GetDlgItem(dialog, 101);
    ASSERT_EQ(GetFocus(), edit);

    // Wait until the screen shows the empty field as the window draws it.
    RECT dr;
    GetWindowRect(dialog, &dr);
    int w = dr.right - dr.left, h = dr.bottom - dr.top;
    std::vector<uint32_t> composed(static_cast<size_t>(w) * h), screen(composed.size());
    bool shown = false;
    for (int i = 0; i < 200 && !shown; ++i) {
        settle(dialog);
        shown = QlCaptureWindow(dialog, composed.data(), w, h) && QlGrabPresented(dialog, TRUE, screen.data(), w, h) &&
                screen == composed;
    }
    ASSERT_TRUE(shown) << "the dialog never showed on the screen";
    std::vector<uint32_t> empty = field_on_screen(dialog, edit);
    ASSERT_FALSE(empty.empty());

    // The X focus on the dialog; a keymap that has the accented letters
    // (typed with AltGr), as a West European user's has. (A keymap without
    // them would make xdotool map each one onto a spare key code and take
    // it back before this program, blocked while xdotool runs, reads the
    // keymap.)
    ASSERT_EQ(qltest::run_command("xdotool search --name '^Typing test$' windowfocus --sync"), 0);
    ASSERT_EQ(qltest::run_command("setxkbmap -layout us -variant altgr-weur"), 0);
    const std::string typed = "\xC3\x89t\xC3\xA9 \xC3\xA0 No\xC3\xABl";  // "Été à Noël"
    // xdotool reads the text in the locale's encoding.
    ASSERT_EQ(qltest::run_command("LC_ALL=C.UTF-8 xdotool type --delay 30 '" + typed + "'"), 0);
    bool done = false;
    for (int i = 0; i < 300 && !done; ++i) {
        settle(dialog);
        done = text_of(edit) == typed;
    }
    EXPECT_EQ(text_of(edit), typed);
    char exact[64] = {};
    EXPECT_EQ(GetWindowTextA(edit, exact, sizeof exact), static_cast<int>(typed.size()));
    EXPECT_EQ(std::string(exact), typed);

    // The field shows it.
    bool differs = false;
    for (int i = 0; i < 200 && !differs; ++i) {
        settle(dialog);
        std::vector<uint32_t> now = field_on_screen(dialog, edit);
        differs = !now.empty() && now != empty;
    }
    EXPECT_TRUE(differs) << "the screen still shows the empty field";
    qltest::run_command("setxkbmap -layout us");
    DestroyWindow(dialog);
    pump();
}
