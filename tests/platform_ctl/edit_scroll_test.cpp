// Scrolling and wrapping of edit and rich edit controls: the caret stays in
// view as the style asks, the window's scroll bar follows the first line,
// long lines wrap at the client width, and what is drawn after scrolling is
// where clicks find it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "face_test_util.h"

using namespace ctltest;

namespace {

uint32_t rgb_of(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

LRESULT send(HWND w, UINT m, WPARAM wp = 0, LPARAM lp = 0) { return SendMessageA(w, m, wp, lp); }

void type(HWND w, const std::string& s) {
    for (unsigned char c : s) send(w, WM_CHAR, c);
}

std::string text_of(HWND w) {
    std::string t(static_cast<size_t>(GetWindowTextLengthA(w)) + 1, '\0');
    GetWindowTextA(w, t.data(), static_cast<int>(t.size()));
    t.resize(t.size() - 1);
    return t;
}

DWORD caret_of(HWND c) {
    DWORD a = 0, b = 0;
    send(c, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
    return b;
}

DWORD caret_after_click(HWND c, int x, int y) {
    send(c, WM_LBUTTONDOWN, MK_LBUTTON, QL_MAKELPARAM_POINT(x, y));
    send(c, WM_LBUTTONUP, 0, QL_MAKELPARAM_POINT(x, y));
    return caret_of(c);
}

int width_of(HWND w) {
    RECT r;
    GetClientRect(w, &r);
    return r.right;
}

// The columns (and rows) where the focused picture differs from the
// unfocused one: the caret. False when no caret is drawn inside the control.
bool caret_columns(OneControl& c, int* from, int* to, int* y0 = nullptr, int* y1 = nullptr) {
    SetFocus(c.control);
    std::vector<uint32_t> on = c.pixels();
    SetFocus(c.parent);
    std::vector<uint32_t> off = c.pixels();
    SetFocus(c.control);
    RECT r;
    GetWindowRect(c.control, &r);
    int w = r.right - r.left;
    *from = w;
    *to = -1;
    int top = 1 << 30, bottom = -1;
    if (on.size() != off.size() || w <= 0) return false;
    for (size_t i = 0; i < on.size(); ++i)
        if (on[i] != off[i]) {
            int x = static_cast<int>(i % static_cast<size_t>(w)), y = static_cast<int>(i / static_cast<size_t>(w));
            *from = std::min(*from, x);
            *to = std::max(*to, x + 1);
            top = std::min(top, y);
            bottom = std::max(bottom, y + 1);
        }
    if (y0) *y0 = top;
    if (y1) *y1 = bottom;
    return *to > *from;
}

// Writes the control's picture to a PPM when QL_FACE_DUMP names a folder
// (to look at by hand).
void dump(OneControl& c, const std::string& name) {
    const char* dir = std::getenv("QL_FACE_DUMP");
    if (!dir) return;
    std::vector<uint32_t> px = c.pixels();
    RECT r;
    GetWindowRect(c.control, &r);
    int w = r.right - r.left, h = w ? static_cast<int>(px.size()) / w : 0;
    FILE* f = std::fopen((std::string(dir) + "/" + name + ".ppm").c_str(), "wb");
    if (!f) return;
    std::fprintf(f, "P6 %d %d 255\n", w, h);
    for (uint32_t p : px) {
        unsigned char b[3] = {static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 8),
                              static_cast<unsigned char>(p)};
        std::fwrite(b, 1, 3, f);
    }
    std::fclose(f);
}

SCROLLINFO bar_of(HWND w) {
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    GetScrollInfo(w, SB_VERT, &si);
    return si;
}

std::string lines_text(int n) {
    std::string t;
    for (int i = 0; i < n; ++i) t += (i ? "\r\nligne " : "ligne ") + std::to_string(i);
    return t;
}

constexpr int kBottom = -1;  // the last lines fill the box: count minus page

}  // namespace

// (style, text, actions) -> first visible line, the scroll bar in step, the
// caret drawn inside the control.
TEST(EditScroll, ViewFollowsTheCaretAndTheScrollRequests) {
    if (!app_ready()) GTEST_SKIP() << "no display backend";
    struct Case {
        const char* name;
        const char* cls;
        DWORD style;
        std::string text;
        std::function<void(HWND)> act;
        int first;           // expected first visible line (kBottom: count - page); single-line: > 0 when 1
        bool caret_visible;  // the caret is drawn inside the control
    };
    const std::string ten = lines_text(10);
    const Case cases[] = {
        {"single: typing past the end scrolls", WC_EDITA, ES_AUTOHSCROLL, "",
         [](HWND c) { type(c, std::string(60, 'x')); }, 1, true},
        {"single: Home scrolls back", WC_EDITA, ES_AUTOHSCROLL, "",
         [](HWND c) { type(c, std::string(60, 'x')); send(c, WM_KEYDOWN, VK_HOME); }, 0, true},
        {"single: End of a set text scrolls", WC_EDITA, ES_AUTOHSCROLL, std::string(80, 'm'),
         [](HWND c) { send(c, WM_KEYDOWN, VK_END); }, 1, true},
        {"single: EM_SETSEL leaves the view, EM_SCROLLCARET follows", WC_EDITA, ES_AUTOHSCROLL, std::string(80, 'm'),
         [](HWND c) { send(c, EM_SETSEL, 80, 80); send(c, EM_SCROLLCARET); }, 1, true},
        {"multi: typed lines scroll with ES_AUTOVSCROLL", WC_EDITA, ES_MULTILINE | ES_AUTOVSCROLL, "",
         [](HWND c) { type(c, "1\r2\r3\r4\r5\r6\r7\r8"); }, kBottom, true},
        {"multi: typed lines scroll with a scroll bar", WC_EDITA, ES_MULTILINE | WS_VSCROLL, "",
         [](HWND c) { type(c, "1\r2\r3\r4\r5\r6\r7\r8"); }, kBottom, true},
        {"multi: without either the view stays", WC_EDITA, ES_MULTILINE, "",
         [](HWND c) { type(c, "1\r2\r3\r4\r5\r6\r7\r8"); }, 0, false},
        {"multi: EM_SCROLLCARET scrolls whatever the style", WC_EDITA, ES_MULTILINE, ten,
         [](HWND c) { send(c, EM_SETSEL, 88, 88); send(c, EM_SCROLLCARET); }, kBottom, true},
        {"multi: line down twice", WC_EDITA, ES_MULTILINE | WS_VSCROLL, ten,
         [](HWND c) { send(c, WM_VSCROLL, SB_LINEDOWN); send(c, WM_VSCROLL, SB_LINEDOWN); }, 2, false},
        {"multi: line up at the top stays", WC_EDITA, ES_MULTILINE | WS_VSCROLL, ten,
         [](HWND c) { send(c, WM_VSCROLL, SB_LINEUP); }, 0, true},
        {"multi: bottom", WC_EDITA, ES_MULTILINE | WS_VSCROLL, ten, [](HWND c) { send(c, WM_VSCROLL, SB_BOTTOM); },
         kBottom, false},
        {"multi: line down past the bottom stops", WC_EDITA, ES_MULTILINE | WS_VSCROLL, ten,
         [](HWND c) { for (int i = 0; i < 30; ++i) send(c, WM_VSCROLL, SB_LINEDOWN); }, kBottom, false},
        {"multi: bottom then top", WC_EDITA, ES_MULTILINE | WS_VSCROLL, ten,
         [](HWND c) { send(c, WM_VSCROLL, SB_BOTTOM); send(c, WM_VSCROLL, SB_TOP); }, 0, true},
        {"multi: thumb dragged to 3", WC_EDITA, ES_MULTILINE | WS_VSCROLL, ten,
         [](HWND c) { send(c, WM_VSCROLL, MAKELONG(SB_THUMBTRACK, 3)); }, 3, false},
        {"multi: thumb let go at 4", WC_EDITA, ES_MULTILINE | WS_VSCROLL, ten,
         [](HWND c) { send(c, WM_VSCROLL, MAKELONG(SB_THUMBPOSITION, 4)); }, 4, false},
        {"multi: page down then up", WC_EDITA, ES_MULTILINE | WS_VSCROLL, ten,
         [](HWND c) { send(c, WM_VSCROLL, SB_PAGEDOWN); send(c, WM_VSCROLL, SB_PAGEUP); }, 0, true},
        {"multi: a wheel notch is three lines", WC_EDITA, ES_MULTILINE | WS_VSCROLL, ten,
         [](HWND c) { send(c, WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-WHEEL_DELTA))); }, 3, false},
        {"multi: EM_LINESCROLL", WC_EDITA, ES_MULTILINE | WS_VSCROLL, ten,
         [](HWND c) { send(c, EM_LINESCROLL, 0, 4); send(c, EM_LINESCROLL, 0, -1); }, 3, false},
        {"multi: down arrows scroll the caret's line in", WC_EDITA, ES_MULTILINE | WS_VSCROLL, ten,
         [](HWND c) { for (int i = 0; i < 9; ++i) send(c, WM_KEYDOWN, VK_DOWN); }, kBottom, true},
        {"multi: up arrow above the view scrolls back", WC_EDITA, ES_MULTILINE | WS_VSCROLL, ten,
         [](HWND c) {
             send(c, EM_SETSEL, 25, 25);
             send(c, WM_VSCROLL, SB_BOTTOM);
             send(c, WM_KEYDOWN, VK_UP);
         },
         1, true},
        {"multi: sideways with ES_AUTOHSCROLL", WC_EDITA, ES_MULTILINE | ES_AUTOHSCROLL, "",
         [](HWND c) { type(c, std::string(60, 'w')); }, 0, true},
        {"rich: typed lines scroll", RICHEDIT_CLASSA, ES_MULTILINE | WS_VSCROLL, "",
         [](HWND c) { type(c, "1\r2\r3\r4\r5\r6\r7\r8"); }, kBottom, true},
        {"rich: thumb", RICHEDIT_CLASSA, ES_MULTILINE | WS_VSCROLL, ten,
         [](HWND c) { send(c, WM_VSCROLL, MAKELONG(SB_THUMBPOSITION, 5)); }, 5, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        OneControl c(k.cls, k.style, k.text.c_str(), 120, 48);
        SetFocus(c.control);
        k.act(c.control);
        bool multi = (k.style & ES_MULTILINE) != 0;
        int first = static_cast<int>(send(c.control, EM_GETFIRSTVISIBLELINE));
        int count = static_cast<int>(send(c.control, EM_GETLINECOUNT));
        if (!multi) {
            EXPECT_EQ(first > 0, k.first == 1) << "first character shown: " << first;
        } else if (k.style & WS_VSCROLL) {
            SCROLLINFO si = bar_of(c.control);
            EXPECT_EQ(si.nMin, 0);
            EXPECT_EQ(si.nMax, count - 1);
            EXPECT_EQ(si.nPos, first) << "the scroll bar follows the first line";
            ASSERT_GE(si.nPage, 1u);
            ASSERT_LT(static_cast<int>(si.nPage), count) << "the text is longer than the box";
            EXPECT_EQ(first, k.first == kBottom ? count - static_cast<int>(si.nPage) : k.first);
        } else if (k.first == kBottom) {
            EXPECT_GT(first, 0);
        } else {
            EXPECT_EQ(first, k.first);
        }
        dump(c, std::string("scroll_") + std::to_string(&k - cases));
        int x0, x1, y0, y1;
        bool drawn = caret_columns(c, &x0, &x1, &y0, &y1);
        EXPECT_EQ(drawn, k.caret_visible);
        if (drawn) {
            // A click on the caret finds the caret's place again, and the view stays.
            DWORD caret = caret_of(c.control);
            EXPECT_EQ(caret_after_click(c.control, x0, (y0 + y1) / 2), caret);
            EXPECT_EQ(send(c.control, EM_GETFIRSTVISIBLELINE), first);
        }
    }
}

// Typing at the end of a long single-line text: the caret stays inside the
// box, and the last character is drawn where clicks find it.
TEST(EditScroll, TypedCharacterIsDrawnWhereClicksFindIt) {
    if (!app_ready()) GTEST_SKIP() << "no display backend";
    OneControl c(WC_EDITA, ES_AUTOHSCROLL | ES_NOHIDESEL, "", 120, 24);
    SetFocus(c.control);
    std::string typed;
    for (int i = 0; i < 40; ++i) {
        char ch = static_cast<char>('A' + i % 26);
        typed += ch;
        send(c.control, WM_CHAR, static_cast<WPARAM>(static_cast<unsigned char>(ch)));
        if (i % 8 != 7) continue;
        SCOPED_TRACE("after " + std::to_string(i + 1) + " characters");
        int x0, x1;
        ASSERT_TRUE(caret_columns(c, &x0, &x1)) << "the caret is drawn inside the box";
        EXPECT_LE(x1, width_of(c.control));
        // The last character selected: its highlight, then clicks on its ends.
        int n = static_cast<int>(typed.size());
        send(c.control, EM_SETSEL, n - 1, n);
        std::vector<uint32_t> px = c.pixels();
        int w = width_of(c.control), h0 = w, h1 = -1;
        uint32_t hl = rgb_of(GetSysColor(COLOR_HIGHLIGHT));
        for (size_t p = 0; p < px.size(); ++p)
            if (px[p] == hl) {
                int x = static_cast<int>(p % static_cast<size_t>(w));
                h0 = std::min(h0, x);
                h1 = std::max(h1, x + 1);
            }
        ASSERT_LT(h0, h1) << "the last character is drawn";
        EXPECT_LE(h1, w);
        EXPECT_EQ(static_cast<int>(caret_after_click(c.control, h0, 12)), n - 1);
        EXPECT_EQ(static_cast<int>(caret_after_click(c.control, h1, 12)), n);
        EXPECT_EQ(text_of(c.control), typed);
    }
    EXPECT_GT(send(c.control, EM_GETFIRSTVISIBLELINE), 0) << "the text scrolled";
}

// Without ES_AUTOHSCROLL a single-line edit takes only what fits its box.
TEST(EditScroll, SingleLineWithoutAutoScrollStopsAtTheBox) {
    if (!app_ready()) GTEST_SKIP() << "no display backend";
    OneControl c(WC_EDITA, 0, "", 60, 24);
    notes().clear();
    type(c.control, std::string(50, 'W'));
    std::string kept = text_of(c.control);
    EXPECT_GT(kept.size(), 0u);
    EXPECT_LT(kept.size(), 50u);
    bool maxtext = false;
    for (const std::string& n : notes()) maxtext |= n == cmd(300, EN_MAXTEXT);
    EXPECT_TRUE(maxtext) << "EN_MAXTEXT when a character is refused";
    EXPECT_EQ(send(c.control, EM_GETFIRSTVISIBLELINE), 0);
    // Set by the program, a longer text is kept whole.
    SetWindowTextA(c.control, std::string(50, 'W').c_str());
    EXPECT_EQ(text_of(c.control).size(), 50u);
}

// Wrapping at a known width: the lines break after the spaces of the last
// word that fits; a word wider than the box breaks between characters; a
// control that scrolls sideways does not wrap.
TEST(EditScroll, LongLinesWrapAtTheClientWidth) {
    if (!app_ready()) GTEST_SKIP() << "no display backend";
    HFONT font = CreateFontA(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "DejaVu Sans");
    ASSERT_TRUE(font);
    // The box is as wide as "aaaa bbbb" and its margins, and a little more.
    int wide;
    {
        HDC dc = GetDC(nullptr);
        HGDIOBJ old = SelectObject(dc, font);
        SIZE sz{};
        GetTextExtentPointA(dc, "aaaa bbbb", 9, &sz);
        SelectObject(dc, old);
        ReleaseDC(nullptr, dc);
        wide = sz.cx + 4 + 3;
    }
    struct Case {
        const char* name;
        const char* cls;
        DWORD style;
        const char* text;
        std::vector<int> starts;  // offsets where the lines start; empty: only checks (see below)
    };
    const Case cases[] = {
        {"words", WC_EDITA, ES_MULTILINE, "aaaa bbbb cccc", {0, 10}},
        {"spaces stay at the end of a line", WC_EDITA, ES_MULTILINE, "aaaa bbbb   cccc dd", {0, 12}},
        {"line breaks and wrapping", WC_EDITA, ES_MULTILINE, "aa\r\naaaa bbbb cccc\r\n\r\nz", {0, 4, 14, 20, 22}},
        {"a word wider than the box", WC_EDITA, ES_MULTILINE, "abcdefghijklmnopqrstuvwxyzabcdefghij", {}},
        {"a long word after a short one", WC_EDITA, ES_MULTILINE, "ab abcdefghijklmnopqrstuvwxyzabcdef", {}},
        {"ES_AUTOHSCROLL does not wrap", WC_EDITA, ES_MULTILINE | ES_AUTOHSCROLL, "aaaa bbbb cccc\r\nx", {0, 16}},
        {"a horizontal scroll bar does not wrap", WC_EDITA, ES_MULTILINE | WS_HSCROLL, "aaaa bbbb cccc", {0}},
        {"single-line does not wrap", WC_EDITA, 0, "aaaa bbbb cccc", {0}},
        {"rich wraps", RICHEDIT_CLASSA, ES_MULTILINE, "aaaa bbbb cccc", {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        OneControl c(k.cls, k.style, "", wide, 80);
        send(c.control, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
        send(c.control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(k.text));
        if (std::string(k.cls) == RICHEDIT_CLASSA) {
            // Rich text in the font the box is measured with.
            CHARFORMATA cf{};
            cf.cbSize = sizeof cf;
            cf.dwMask = CFM_FACE | CFM_SIZE;
            cf.yHeight = 13 * 1440 / 96;
            std::snprintf(cf.szFaceName, sizeof cf.szFaceName, "%s", "DejaVu Sans");
            send(c.control, EM_SETCHARFORMAT, SCF_ALL, reinterpret_cast<LPARAM>(&cf));
        }
        dump(c, std::string("wrap_") + std::to_string(&k - cases));
        int count = static_cast<int>(send(c.control, EM_GETLINECOUNT));
        std::vector<int> starts;
        for (int i = 0; i < count; ++i) starts.push_back(static_cast<int>(send(c.control, EM_LINEINDEX, i)));
        if (!k.starts.empty()) {
            EXPECT_EQ(starts, k.starts);
        } else {
            // Every line fits the box, and each holds at least one character.
            std::string t = k.text;
            EXPECT_GT(count, 1);
            HDC dc = GetDC(nullptr);
            HGDIOBJ old = SelectObject(dc, font);
            for (int i = 0; i < count; ++i) {
                int a = starts[static_cast<size_t>(i)];
                int b = i + 1 < count ? starts[static_cast<size_t>(i) + 1] : static_cast<int>(t.size());
                EXPECT_LT(a, b);
                EXPECT_EQ(send(c.control, EM_LINELENGTH, a), b - a);
                std::string line = t.substr(static_cast<size_t>(a), static_cast<size_t>(b - a));
                while (!line.empty() && line.back() == ' ') line.pop_back();
                SIZE sz{};
                GetTextExtentPointA(dc, line.c_str(), static_cast<int>(line.size()), &sz);
                EXPECT_LE(sz.cx, wide - 4) << "line " << i;
                if (i + 1 < count) {
                    // Broken inside a word: its next character would not have fitted.
                    std::string more = t.substr(static_cast<size_t>(a), static_cast<size_t>(b - a + 1));
                    if (t[static_cast<size_t>(b) - 1] != ' ' && more.back() != ' ') {
                        GetTextExtentPointA(dc, more.c_str(), static_cast<int>(more.size()), &sz);
                        EXPECT_GT(sz.cx, wide - 4) << "line " << i << " breaks early";
                    }
                }
            }
            SelectObject(dc, old);
            ReleaseDC(nullptr, dc);
        }
        // Each line start is on its own line, and a click on a line's row finds that line.
        for (int i = 0; i < count; ++i) EXPECT_EQ(send(c.control, EM_LINEFROMCHAR, starts[static_cast<size_t>(i)]), i);
    }
    DeleteObject(font);
}

// Up and down arrows move by the lines as shown; Home and End stay on them.
TEST(EditScroll, ArrowsMoveByWrappedLines) {
    if (!app_ready()) GTEST_SKIP() << "no display backend";
    OneControl c(WC_EDITA, ES_MULTILINE, "", 60, 80);
    SetWindowTextA(c.control, "aaaa bbbb cccc dddd eeee ffff");
    int count = static_cast<int>(send(c.control, EM_GETLINECOUNT));
    ASSERT_GT(count, 2) << "the text wraps in a narrow box";
    send(c.control, EM_SETSEL, 1, 1);
    send(c.control, WM_KEYDOWN, VK_DOWN);
    EXPECT_EQ(send(c.control, EM_LINEFROMCHAR, caret_of(c.control)), 1);
    send(c.control, WM_KEYDOWN, VK_END);
    EXPECT_EQ(send(c.control, EM_LINEFROMCHAR, caret_of(c.control)), 1) << "End stays on the wrapped line";
    send(c.control, WM_KEYDOWN, VK_HOME);
    EXPECT_EQ(static_cast<LRESULT>(caret_of(c.control)), send(c.control, EM_LINEINDEX, 1));
    send(c.control, WM_KEYDOWN, VK_UP);
    EXPECT_EQ(caret_of(c.control), 0u);
}

// After scrolling, the line drawn at the top is the one a click there finds,
// and its first character is drawn there.
TEST(EditScroll, ScrolledLinesAreDrawnWhereClicksFindThem) {
    if (!app_ready()) GTEST_SKIP() << "no display backend";
    for (const char* cls : {WC_EDITA, RICHEDIT_CLASSA}) {
        SCOPED_TRACE(cls);
        OneControl c(cls, ES_MULTILINE | ES_NOHIDESEL | WS_VSCROLL, lines_text(12).c_str(), 120, 60);
        for (int first : {0, 3, 7}) {
            SCOPED_TRACE("first line " + std::to_string(first));
            send(c.control, WM_VSCROLL, MAKELONG(SB_THUMBPOSITION, first));
            ASSERT_EQ(send(c.control, EM_GETFIRSTVISIBLELINE), first);
            int start = static_cast<int>(send(c.control, EM_LINEINDEX, first));
            EXPECT_EQ(static_cast<int>(caret_after_click(c.control, 1, 3)), start);
            EXPECT_EQ(send(c.control, EM_GETFIRSTVISIBLELINE), first) << "a click inside does not scroll";
            // The whole top line selected: the highlight begins on the top rows.
            send(c.control, EM_SETSEL, start, start + 5);
            std::vector<uint32_t> px = c.pixels();
            RECT wr;
            GetWindowRect(c.control, &wr);
            int w = wr.right - wr.left, top = -1;
            uint32_t hl = rgb_of(GetSysColor(COLOR_HIGHLIGHT));
            for (size_t p = 0; p < px.size() && top < 0; ++p)
                if (px[p] == hl) top = static_cast<int>(p / static_cast<size_t>(w));
            EXPECT_GE(top, 0);
            EXPECT_LT(top, 6) << "the selected line is drawn at the top";
        }
    }
}

// A rich edit tells its parent about scrolling only when asked (ENM_SCROLL);
// a plain edit does when the user scrolls it.
TEST(EditScroll, ScrollNotificationsFollowTheEventMask) {
    if (!app_ready()) GTEST_SKIP() << "no display backend";
    struct Case {
        const char* cls;
        DWORD mask;
        bool notified;
    };
    const Case cases[] = {{WC_EDITA, 0, true}, {RICHEDIT_CLASSA, 0, false}, {RICHEDIT_CLASSA, ENM_SCROLL, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.cls) + " mask " + std::to_string(k.mask));
        OneControl c(k.cls, ES_MULTILINE | WS_VSCROLL, lines_text(12).c_str(), 120, 48);
        if (k.mask) send(c.control, EM_SETEVENTMASK, 0, static_cast<LPARAM>(k.mask));
        notes().clear();
        send(c.control, WM_VSCROLL, SB_LINEDOWN);
        std::vector<std::string> expected;
        if (k.notified) expected.push_back(cmd(300, EN_VSCROLL));
        EXPECT_EQ(notes(), expected);
    }
}

// A wrapped line selected whole is highlighted on its own rows only: the
// boundary where wrapping broke the line belongs to the next line.
TEST(EditScroll, SelectedWrappedLineIsDrawnOnItsRows) {
    if (!app_ready()) GTEST_SKIP() << "no display backend";
    for (const char* cls : {WC_EDITA, RICHEDIT_CLASSA}) {
        SCOPED_TRACE(cls);
        // Tall enough for every line in any face: a click on a last line
        // shown only in part would scroll it into view.
        OneControl c(cls, ES_MULTILINE | ES_NOHIDESEL, "", 60, 160);
        SetWindowTextA(c.control, "aaaa bbbb cccc dddd eeee");
        ASSERT_GT(send(c.control, EM_GETLINECOUNT), 2);
        int a = static_cast<int>(send(c.control, EM_LINEINDEX, 1)), b = static_cast<int>(send(c.control, EM_LINEINDEX, 2));
        // The rows where a click finds line 1.
        int y0 = -1, y1 = -1;
        for (int y = 0; y < 160; ++y) {
            int at = static_cast<int>(caret_after_click(c.control, 3, y));
            if (at >= a && at < b) {
                if (y0 < 0) y0 = y;
                y1 = y + 1;
            }
        }
        ASSERT_GE(y0, 0);
        send(c.control, EM_SETSEL, a, b);
        dump(c, std::string("wrapsel_") + cls);
        std::vector<uint32_t> px = c.pixels();
        RECT wr;
        GetWindowRect(c.control, &wr);
        int w = wr.right - wr.left;
        uint32_t hl = rgb_of(GetSysColor(COLOR_HIGHLIGHT));
        size_t inside = 0;
        for (size_t p = 0; p < px.size(); ++p) {
            if (px[p] != hl) continue;
            int y = static_cast<int>(p / static_cast<size_t>(w));
            EXPECT_TRUE(y >= y0 && y < y1) << "highlight on row " << y << ", line 1 is rows " << y0 << ".." << y1;
            if (y >= y0 && y < y1) ++inside;
            if (y < y0 || y >= y1) break;
        }
        EXPECT_GT(inside, 0u);
    }
}

// A control that does not wrap, with a horizontal scroll bar: the bar
// follows the sideways offset, WM_HSCROLL moves it, and clicks find the
// characters where the scrolled text is.
TEST(EditScroll, HorizontalBarScrollsSideways) {
    if (!app_ready()) GTEST_SKIP() << "no display backend";
    OneControl c(WC_EDITA, ES_MULTILINE | WS_HSCROLL, "", 120, 60);
    std::string line(80, 'n');
    SetWindowTextA(c.control, (line + "\r\ncourt").c_str());
    auto hbar = [&] {
        SCROLLINFO si{};
        si.cbSize = sizeof si;
        si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
        GetScrollInfo(c.control, SB_HORZ, &si);
        return si;
    };
    SCROLLINFO si = hbar();
    EXPECT_EQ(si.nPos, 0);
    EXPECT_EQ(si.nPage, static_cast<UINT>(width_of(c.control) - 4));
    EXPECT_GT(si.nMax + 1, static_cast<int>(si.nPage)) << "the long line is wider than the box";
    struct Step {
        int code;
        int pos;
        bool moves;
    };
    DWORD base = caret_after_click(c.control, 8, 5);  // unscrolled
    const Step steps[] = {{SB_LINELEFT, 0, false}, {SB_LINERIGHT, 0, true}, {SB_PAGERIGHT, 0, true},
                          {SB_RIGHT, 0, true},    {SB_RIGHT, 0, false},    {SB_THUMBPOSITION, 30, true},
                          {SB_LEFT, 0, true}};
    for (const Step& st : steps) {
        SCOPED_TRACE("request " + std::to_string(st.code));
        int before = hbar().nPos;
        notes().clear();
        send(c.control, WM_HSCROLL, MAKELONG(st.code, st.pos));
        int after = hbar().nPos;
        EXPECT_EQ(after != before, st.moves);
        EXPECT_EQ(notes().size(), st.moves ? 1u : 0u);
        if (st.code == SB_THUMBPOSITION) {
            EXPECT_EQ(after, st.pos);
        }
        if (st.code == SB_RIGHT) {
            EXPECT_EQ(after + static_cast<int>(hbar().nPage), hbar().nMax + 1);
        }
        // Near the left edge a click finds the text the offset scrolled
        // there (a character wide inside, so as not to reach a hidden one).
        DWORD at = caret_after_click(c.control, 8, 5);
        if (after == 0) {
            EXPECT_EQ(at, base);
        } else {
            EXPECT_GT(at, base) << "offset " << after;
        }
        EXPECT_EQ(hbar().nPos, after) << "a click inside does not scroll";
    }
}
