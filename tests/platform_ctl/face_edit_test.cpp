// Faces of edit and rich edit controls: each is drawn by its Qt widget,
// the picture follows the control's state, and every character is drawn
// where the control's own hit-testing looks for it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "face_test_util.h"

using namespace ctltest;

namespace {

uint32_t rgb_of(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }
uint32_t sys(int colour) { return rgb_of(GetSysColor(colour)); }

// The control's pixels with its width, to look at rows and columns.
struct Picture {
    std::vector<uint32_t> px;
    int width = 0;
    explicit Picture(OneControl& c) : px(c.pixels()) {
        RECT r;
        GetWindowRect(c.control, &r);
        width = r.right - r.left;
    }
    int height() const { return width ? static_cast<int>(px.size()) / width : 0; }
    uint32_t at(int x, int y) const { return px[static_cast<size_t>(y) * width + x]; }
    // Columns of row band [y0, y1) that hold `colour`: first and one past the last.
    bool columns(uint32_t colour, int y0, int y1, int* from, int* to) const {
        *from = width;
        *to = -1;
        for (int y = y0; y < y1 && y < height(); ++y)
            for (int x = 0; x < width; ++x)
                if (at(x, y) == colour) {
                    *from = std::min(*from, x);
                    *to = std::max(*to, x + 1);
                }
        return *to > *from;
    }
    size_t count(uint32_t colour) const {
        size_t n = 0;
        for (uint32_t p : px) n += p == colour;
        return n;
    }
    // Writes a PPM when QL_FACE_DUMP names a folder (to look at by hand).
    void dump(const std::string& name) const {
        const char* dir = std::getenv("QL_FACE_DUMP");
        if (!dir) return;
        FILE* f = std::fopen((std::string(dir) + "/" + name + ".ppm").c_str(), "wb");
        if (!f) return;
        std::fprintf(f, "P6 %d %d 255\n", width, height());
        for (uint32_t p : px) {
            unsigned char b[3] = {static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 8),
                                  static_cast<unsigned char>(p)};
            std::fwrite(b, 1, 3, f);
        }
        std::fclose(f);
    }
};

DWORD caret_after_click(HWND c, int x, int y) {
    SendMessageA(c, WM_LBUTTONDOWN, MK_LBUTTON, QL_MAKELPARAM_POINT(x, y));
    SendMessageA(c, WM_LBUTTONUP, 0, QL_MAKELPARAM_POINT(x, y));
    DWORD a = 0, b = 0;
    SendMessageA(c, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
    return b;
}

void set_format(HWND c, int from, int to, DWORD mask, DWORD effects, LONG twips, COLORREF colour) {
    SendMessageA(c, EM_SETSEL, from, to);
    CHARFORMATA cf{};
    cf.cbSize = sizeof cf;
    cf.dwMask = mask;
    cf.dwEffects = effects;
    cf.yHeight = twips;
    cf.crTextColor = colour;
    SendMessageA(c, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
}

}  // namespace

// For one character after another, selected: the highlight spans exactly
// from the boundary a click before the character finds to the one a click
// after it finds, on the line the control hit-tests, with the glyph inside.
// (The texts avoid ligatures such as "fi": inside one glyph the widget and
// the control may split it a pixel apart.)
TEST(EditFace, SelectedCharactersAreDrawnWhereClicksFindThem) {
    if (!app_ready()) GTEST_SKIP() << "no display backend";
    struct Case {
        const char* name;
        const char* cls;
        DWORD style;
        const char* text;
        int line;         // the line of the characters looked at
        int first, last;  // offsets of the characters looked at
        bool formats;     // rich: a large bold run in the middle
    };
    const Case cases[] = {
        {"left", WC_EDITA, ES_NOHIDESEL, "Wavy Mimi", 0, 0, 9, false},
        {"centre", WC_EDITA, ES_NOHIDESEL | ES_CENTER, "Wavy Mimi", 0, 0, 9, false},
        {"right", WC_EDITA, ES_NOHIDESEL | ES_RIGHT, "Wavy Mimi", 0, 0, 9, false},
        {"password", WC_EDITA, ES_NOHIDESEL | ES_PASSWORD, "secret", 0, 0, 6, false},
        {"accents", WC_EDITA, ES_NOHIDESEL, "Calqué été", 0, 4, 13, false},
        {"multi", WC_EDITA, ES_NOHIDESEL | ES_MULTILINE, "un\r\nWavy Mimi\r\ntrois", 1, 4, 13, false},
        {"multi right", WC_EDITA, ES_NOHIDESEL | ES_MULTILINE | ES_RIGHT, "un\r\nWavy Mimi\r\ntrois", 2, 15, 20, false},
        {"rich", RICHEDIT_CLASSA, ES_NOHIDESEL | ES_MULTILINE, "abc\r\nde GROS mot", 1, 5, 16, true},
        {"rich centre", RICHEDIT_CLASSA, ES_NOHIDESEL | ES_MULTILINE, "abc\r\nde GROS mot", 1, 5, 16, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        OneControl c(k.cls, k.style, k.text, 200, 60);
        if (k.formats) {
            SendMessageA(c.control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(k.text));
            set_format(c.control, 8, 12, CFM_BOLD | CFM_SIZE, CFE_BOLD, 400, 0);
            if (std::string(k.name) == "rich centre") {
                PARAFORMAT pf{};
                pf.cbSize = sizeof pf;
                pf.dwMask = PFM_ALIGNMENT;
                pf.wAlignment = PFA_CENTER;
                SendMessageA(c.control, EM_SETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&pf));
            }
        }
        // The line's rows: where a click on them finds the line.
        int line_start = static_cast<int>(SendMessageA(c.control, EM_LINEINDEX, k.line, 0));
        int y0 = -1, y1 = -1;
        for (int y = 0; y < 60; ++y) {
            bool on = static_cast<int>(caret_after_click(c.control, 1000, y)) ==
                      line_start + static_cast<int>(SendMessageA(c.control, EM_LINELENGTH, line_start, 0));
            if (on && y0 < 0) y0 = y;
            if (on) y1 = y + 1;
        }
        ASSERT_GE(y0, 0);
        int previous_end = -1;
        for (int at = k.first; at < k.last;) {
            // One character (a UTF-8 sequence is one).
            int next = at + 1;
            while (next < k.last && (static_cast<unsigned char>(k.text[next]) & 0xC0) == 0x80) ++next;
            SCOPED_TRACE("character at " + std::to_string(at));
            SendMessageA(c.control, EM_SETSEL, at, next);
            Picture p(c);
            p.dump(std::string("edit_") + k.name + "_" + std::to_string(at));
            int h0, h1;
            ASSERT_TRUE(p.columns(sys(COLOR_HIGHLIGHT), y0, y1, &h0, &h1)) << "no selection drawn on the line";
            int s0, s1;
            EXPECT_FALSE(p.columns(sys(COLOR_HIGHLIGHT), 0, y0, &s0, &s1)) << "selection drawn above the line";
            EXPECT_FALSE(p.columns(sys(COLOR_HIGHLIGHT), y1, p.height(), &s0, &s1)) << "selection drawn below";
            if (previous_end >= 0) {
                EXPECT_EQ(h0, previous_end) << "characters follow each other";
            }
            previous_end = h1;
            if (k.text[at] != ' ') {
                size_t glyph = 0;
                for (int y = y0; y < y1; ++y)
                    for (int x = h0; x < h1; ++x) glyph += p.at(x, y) == sys(COLOR_HIGHLIGHTTEXT);
                EXPECT_GT(glyph, 0u) << "the glyph is drawn in the selection";
            }
            EXPECT_EQ(static_cast<int>(caret_after_click(c.control, h0, (y0 + y1) / 2)), at);
            EXPECT_EQ(static_cast<int>(caret_after_click(c.control, h1, (y0 + y1) / 2)), next);
            at = next;
        }
    }
}

// The picture follows the state: selection, focus (the caret), enabled and
// read-only looks; the same state gives the same picture again.
TEST(EditFace, PictureFollowsTheState) {
    if (!app_ready()) GTEST_SKIP() << "no display backend";
    OneControl c(WC_EDITA, ES_LEFT, "Calque 1", 120, 24);
    OneControl other(WC_EDITA, ES_LEFT, "", 60, 24);
    std::vector<uint32_t> plain = c.pixels();
    // Without ES_NOHIDESEL an unfocused edit hides its selection.
    SendMessageA(c.control, EM_SETSEL, 0, 4);
    EXPECT_EQ(c.pixels(), plain);
    SetFocus(c.control);
    Picture focused(c);
    EXPECT_GT(focused.count(sys(COLOR_HIGHLIGHT)), 0u);
    SendMessageA(c.control, EM_SETSEL, 0, 0);
    Picture caret(c);
    caret.dump("edit_caret");
    EXPECT_EQ(caret.count(sys(COLOR_HIGHLIGHT)), 0u);
    // The caret: a column of the text colour at the start of the text.
    for (int y = 3; y < 10; ++y) EXPECT_EQ(caret.at(2, y), sys(COLOR_WINDOWTEXT)) << "row " << y;
    SetFocus(other.control);
    EXPECT_EQ(c.pixels(), plain);
    EnableWindow(c.control, FALSE);
    Picture disabled(c);
    disabled.dump("edit_disabled");
    EXPECT_NE(disabled.px, plain);
    EXPECT_GT(disabled.count(sys(COLOR_GRAYTEXT)), 0u) << "disabled text is grey";
    EnableWindow(c.control, TRUE);
    EXPECT_EQ(c.pixels(), plain);
    SendMessageA(c.control, EM_SETREADONLY, TRUE, 0);
    Picture read_only(c);
    read_only.dump("edit_read_only");
    EXPECT_NE(read_only.px, plain);
    EXPECT_EQ(read_only.at(read_only.width - 1, 0), sys(COLOR_BTNFACE)) << "read-only edits look like statics";
    SendMessageA(c.control, EM_SETREADONLY, FALSE, 0);
    EXPECT_EQ(c.pixels(), plain);
}

// A password shows the control's echo character, one per character.
TEST(EditFace, PasswordShowsEchoCharacters) {
    if (!app_ready()) GTEST_SKIP() << "no display backend";
    OneControl secret(WC_EDITA, ES_PASSWORD, "mdp€", 120, 24);
    OneControl stars(WC_EDITA, 0, "****", 120, 24);
    std::vector<uint32_t> shown = secret.pixels();
    EXPECT_EQ(shown, stars.pixels());
    SetWindowTextA(stars.control, "mdp€");
    EXPECT_NE(shown, stars.pixels());
}

// Rich edits show their character formats and their background colour.
TEST(EditFace, RichEditShowsFormatsAndBackground) {
    if (!app_ready()) GTEST_SKIP() << "no display backend";
    OneControl c(RICHEDIT_CLASSA, ES_MULTILINE, "texte formaté", 200, 50);
    Picture plain(c);
    EXPECT_EQ(plain.count(0xC80000u), 0u);
    set_format(c.control, 0, 5, CFM_COLOR, 0, 0, RGB(200, 0, 0));
    SendMessageA(c.control, EM_SETSEL, 0, 0);
    Picture red(c);
    int r0, r1;
    ASSERT_TRUE(red.columns(0xC80000u, 0, red.height(), &r0, &r1)) << "the coloured run is drawn in its colour";
    int w0, w1;
    ASSERT_TRUE(red.columns(0, 0, red.height(), &w0, &w1));
    EXPECT_LT(r1, w1) << "the rest stays in its own colour, after the coloured run";
    for (DWORD effect : {CFE_BOLD, CFE_ITALIC, CFE_UNDERLINE, CFE_STRIKEOUT}) {
        SCOPED_TRACE("effect " + std::to_string(effect));
        set_format(c.control, 6, 13, CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT, effect, 0, 0);
        SendMessageA(c.control, EM_SETSEL, 0, 0);
        EXPECT_NE(c.pixels(), red.px);
        set_format(c.control, 6, 13, CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_STRIKEOUT, 0, 0, 0);
        SendMessageA(c.control, EM_SETSEL, 0, 0);
        EXPECT_EQ(c.pixels(), red.px);
    }
    // A size beyond what a font can have is drawn at the largest one.
    set_format(c.control, 6, 13, CFM_SIZE, 0, 0x7FFFFFFF, 0);
    SendMessageA(c.control, EM_SETSEL, 0, 0);
    EXPECT_FALSE(c.pixels().empty());
    // A larger size makes the line taller.
    set_format(c.control, 6, 13, CFM_SIZE, 0, 480, 0);
    SendMessageA(c.control, EM_SETSEL, 0, 0);
    Picture large(c);
    large.dump("rich_large");
    int y0 = -1, y1 = -1;
    for (int y = 0; y < large.height(); ++y)
        for (int x = 0; x < large.width; ++x)
            if (large.at(x, y) == 0) {
                if (y0 < 0) y0 = y;
                y1 = y + 1;
            }
    EXPECT_GT(y1 - y0, 20) << "a 24-point run is taller than 20 pixels";
    SendMessageA(c.control, EM_SETBKGNDCOLOR, 0, RGB(0, 0, 120));
    Picture back(c);
    back.dump("rich_back");
    EXPECT_EQ(back.at(back.width - 1, back.height() - 1), 0x000078u);
    // The selection shows while focused, unless hidden with EM_HIDESELECTION.
    SetFocus(c.control);
    SendMessageA(c.control, EM_SETSEL, 0, 5);
    EXPECT_GT(Picture(c).count(sys(COLOR_HIGHLIGHT)), 0u);
    SendMessageA(c.control, EM_HIDESELECTION, 1, 0);
    EXPECT_EQ(Picture(c).count(sys(COLOR_HIGHLIGHT)), 0u);
    SendMessageA(c.control, EM_HIDESELECTION, 0, 0);
    EXPECT_GT(Picture(c).count(sys(COLOR_HIGHLIGHT)), 0u);
}

// A text longer than a line edit holds by default is shown whole: right
// aligned, its end is in view.
TEST(EditFace, LongTextShowsItsEnd) {
    if (!app_ready()) GTEST_SKIP() << "no display backend";
    OneControl c(WC_EDITA, ES_RIGHT, "", 120, 24);
    SendMessageA(c.control, EM_LIMITTEXT, 50000, 0);
    std::string text(40000, ' ');
    text += "fin";
    SetWindowTextA(c.control, text.c_str());
    Picture p(c);
    int x0, x1;
    ASSERT_TRUE(p.columns(sys(COLOR_WINDOWTEXT), 0, p.height(), &x0, &x1));
    EXPECT_GT(x0, p.width / 2);
}
