// The rich edit control: character formats of a selection, paragraph
// alignment, and streaming its formatted text out and back in unchanged;
// damaged input is refused or read as far as it goes.
#include <gtest/gtest.h>

#include <cstring>

#include "../platform/ctl_test_util.h"

namespace {

// The tests drive rich edit controls through window messages, with a Buffer at the far end of each
// stream. A pointer to the Buffer travels as the EDITSTREAM cookie: to_buffer appends to data, and
// from_buffer reads from position at and moves it on. The round trip formats control a, streams it
// out, then streams a copy of those bytes into control b, so the formats found on b can only have
// come through the RTF. The damaged cases share one control whose text is reset before each
// stream.
struct Buffer {
    std::string data;
    size_t at = 0;
};

DWORD CALLBACK to_buffer(DWORD_PTR cookie, LPBYTE bytes, LONG cb, LONG* done) {
    reinterpret_cast<Buffer*>(cookie)->data.append(reinterpret_cast<char*>(bytes), static_cast<size_t>(cb));
    *done = cb;
    // Zero tells the control to go on; another value would stop the stream and show up in dwError.
    return 0;
}

DWORD CALLBACK from_buffer(DWORD_PTR cookie, LPBYTE bytes, LONG cb, LONG* done) {
    auto* b = reinterpret_cast<Buffer*>(cookie);
    // The smaller of the space offered and the bytes left: with 10 bytes left and room for 4096 it
    // gives 10, and the next call gives 0, which marks the end of the stream.
    size_t n = std::min(static_cast<size_t>(cb), b->data.size() - b->at);
    std::memcpy(bytes, b->data.data() + b->at, n);
    b->at += n;
    *done = static_cast<LONG>(n);
    return 0;
}

HWND make_rich(HWND parent) {
    return CreateWindowExA(0, RICHEDIT_CLASSA, "", WS_CHILD | WS_VISIBLE | ES_MULTILINE, 0, 0, 200, 100, parent,
                           reinterpret_cast<HMENU>(3), nullptr, nullptr);
}

// Formats the characters from..to and leaves them selected. Only attributes named in mask are
// applied, so callers pass 0 or nullptr for the others.
void set_format(HWND r, int from, int to, DWORD mask, DWORD effects, LONG height, COLORREF colour, const char* face) {
    SendMessageA(r, EM_SETSEL, static_cast<WPARAM>(from), to);
    CHARFORMATA cf{};
    cf.cbSize = sizeof cf;
    cf.dwMask = mask;
    cf.dwEffects = effects;
    cf.yHeight = height;
    cf.crTextColor = colour;
    // cf starts zeroed and the last byte is never written, so an overlong name is cut but still
    // terminated.
    if (face) std::strncpy(cf.szFaceName, face, sizeof cf.szFaceName - 1);
    SendMessageA(r, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
}

// In the result, dwMask keeps just the attributes that are uniform over the range, so a cleared
// bit means mixed formatting. The call moves the selection.
CHARFORMATA get_format(HWND r, int from, int to) {
    SendMessageA(r, EM_SETSEL, static_cast<WPARAM>(from), to);
    CHARFORMATA cf{};
    cf.cbSize = sizeof cf;
    SendMessageA(r, EM_GETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&cf));
    return cf;
}

}  // namespace

TEST(CtlRichEdit, FormatsSurviveStreamingOutAndIn) {
    HWND parent = ctltest::make_parent();
    HWND a = make_rich(parent), b = make_rich(parent);
    // Braces and backslashes are RTF syntax and must be escaped on the way out; the last character
    // lies beyond U+FFFF and needs two UTF-16 units.
    SetWindowTextA(a, "Bulle {1}\r\nhé\\ 𝄞");
    set_format(a, 0, 5, CFM_BOLD | CFM_SIZE | CFM_COLOR, CFE_BOLD, 240, RGB(200, 10, 20), nullptr);
    // The first line has nine characters and its break counts as two, so position 11 is the h.
    set_format(a, 11, 14, CFM_ITALIC | CFM_FACE, CFE_ITALIC, 0, 0, "Mincho");
    PARAFORMAT pf{};
    pf.cbSize = sizeof pf;
    pf.dwMask = PFM_ALIGNMENT;
    pf.wAlignment = PFA_CENTER;
    SendMessageA(a, EM_SETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&pf));

    Buffer out;
    EDITSTREAM es{reinterpret_cast<DWORD_PTR>(&out), 0, to_buffer};
    ASSERT_GT(SendMessageA(a, EM_STREAMOUT, SF_RTF, reinterpret_cast<LPARAM>(&es)), 0);
    EXPECT_EQ(out.data.compare(0, 5, "{\\rtf"), 0);
    Buffer in{out.data, 0};
    EDITSTREAM es2{reinterpret_cast<DWORD_PTR>(&in), 0, from_buffer};
    SendMessageA(b, EM_STREAMIN, SF_RTF, reinterpret_cast<LPARAM>(&es2));
    EXPECT_EQ(es2.dwError, 0u);

    char ta[64], tb[64];
    GetWindowTextA(a, ta, sizeof ta);
    GetWindowTextA(b, tb, sizeof tb);
    EXPECT_STREQ(tb, ta);
    CHARFORMATA bold = get_format(b, 0, 5);
    EXPECT_TRUE(bold.dwMask & CFM_BOLD);
    EXPECT_TRUE(bold.dwEffects & CFE_BOLD);
    EXPECT_EQ(bold.yHeight, 240);
    EXPECT_EQ(bold.crTextColor, RGB(200, 10, 20));
    // Characters 3 and 4 are bold, 5 and 6 are not.
    CHARFORMATA mixed = get_format(b, 3, 7);
    EXPECT_FALSE(mixed.dwMask & CFM_BOLD) << "bold only in part of the selection";
    CHARFORMATA italic = get_format(b, 11, 14);
    EXPECT_TRUE(italic.dwEffects & CFE_ITALIC);
    EXPECT_STREQ(italic.szFaceName, "Mincho");
    PARAFORMAT got{};
    got.cbSize = sizeof got;
    SendMessageA(b, EM_GETPARAFORMAT, 0, reinterpret_cast<LPARAM>(&got));
    EXPECT_EQ(got.wAlignment, PFA_CENTER);

    // Plain text out, and the selection only.
    Buffer plain;
    EDITSTREAM es3{reinterpret_cast<DWORD_PTR>(&plain), 0, to_buffer};
    SendMessageA(b, EM_SETSEL, 0, 5);
    SendMessageA(b, EM_STREAMOUT, SF_TEXT | SFF_SELECTION, reinterpret_cast<LPARAM>(&es3));
    EXPECT_EQ(plain.data, "Bulle");
    char sel[16];
    // EM_GETSELTEXT is told no buffer size, so sel must hold the whole selection and its null: six
    // bytes here.
    EXPECT_EQ(SendMessageA(b, EM_GETSELTEXT, 0, reinterpret_cast<LPARAM>(sel)), 5);
    EXPECT_STREQ(sel, "Bulle");
    DestroyWindow(parent);
    ctltest::pump();
}

TEST(CtlRichEdit, DamagedStreamsAreRefusedOrReadAsFarAsTheyGo) {
    HWND parent = ctltest::make_parent();
    HWND r = make_rich(parent);
    // A refused stream leaves "avant" in place and sets dwError; the others replace it with
    // whatever could be read. Nesting 200 groups deep is refused although its braces balance.
    struct Case {
        const char* name;
        std::string data;
        bool refused;
        const char* text;  // what the control holds after
    } cases[] = {
        {"not rtf", "hello", true, "avant"},
        {"cut short", "{\\rtf1 {\\b gras", false, "gras"},
        {"unbalanced close", "{\\rtf1 a}}}b}", false, "ab"},
        {"bad hex escape", "{\\rtf1 x\\'zz\\'4}", false, "x"},
        {"huge numbers", "{\\rtf1\\fs999999999999\\cf99999\\f-5 y}", false, "y"},
        {"deep nesting", "{\\rtf1 " + std::string(200, '{') + "z" + std::string(200, '}') + "}", true, "avant"},
        {"lone surrogate", "{\\rtf1 \\u-10179?q}", false, "q"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetWindowTextA(r, "avant");
        Buffer in{c.data, 0};
        EDITSTREAM es{reinterpret_cast<DWORD_PTR>(&in), 0, from_buffer};
        SendMessageA(r, EM_STREAMIN, SF_RTF, reinterpret_cast<LPARAM>(&es));
        EXPECT_EQ(es.dwError != 0, c.refused);
        char t[64];
        GetWindowTextA(r, t, sizeof t);
        EXPECT_STREQ(t, c.text);
    }
    DestroyWindow(parent);
    ctltest::pump();
}
