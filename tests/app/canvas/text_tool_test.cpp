// The text tool: rotated boxes, the painting rules through the tone pattern,
// the states a press, typing, Enter, Escape, Backspace, a document change and
// leaving the tool bring, and FONT_DIALOG's notifications.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "canvas/text_tool.h"
#include "canvas_fixture.h"
#include "core/ui/dialog_fields.h"
#include "lumo32.h"
#include "quillet_plugin.h"
#include "state/settings.h"
#include "testutil.h"

using canvastest::ToolDoc;

namespace {

// Runs the text tool in a session made of a small document, a recording window and fixed font
// settings, and checks the tool's state, the composite preview and the layer's pixels. Typed text
// first appears only in the composite; a commit writes it to the layer, while Escape, a document
// change or leaving drops it. The font settings are globals, so this scope saves them, sets a
// known start and restores them at the end. Some requests travel from the tool or its dialog to
// the window, whose procedure passes them back to the tool.
struct FontSettingsScope {
    // Declared first, so the application is started before the settings below are read.
    bool started = qltest::start_application("test_app_canvas");  // glyphs need the text backend
    // Both copies move 40 bytes as raw memory, so input_fontName must be at least that large.
    char name[40];
    int size = input_fontSize, type = input_fontType, space = input_fontSpace, deg = input_fontDeg;
    int left = font_left, top = font_top;
    FontSettingsScope()
    {
        std::memcpy(name, input_fontName, sizeof name);
        std::strcpy(input_fontName, "MS UI Gothic");
        input_fontSize = 16;
        input_fontType = 0;
        input_fontSpace = 0;
        input_fontDeg = 0;
    }
    ~FontSettingsScope()
    {
        std::memcpy(input_fontName, name, sizeof name);
        input_fontSize = size, input_fontType = type, input_fontSpace = space, input_fontDeg = deg;
        font_left = left, font_top = top;
    }
};

// A view that records the tool messages it receives and hands the release
// and redraw requests to the tool, as the canvas does.
ImageDocument* view_document;
std::vector<UINT> view_messages;

LRESULT CALLBACK view_proc(HWND w, UINT m, WPARAM wp, LPARAM lp)
{
    // Only these two messages are recorded. They are forwarded while a document is set, and
    // without that step Enter would commit nothing.
    if (m == WM_LBUTTONUP || m == UM_LAYERS_CHANGED) {
        view_messages.push_back(m);
        if (view_document) ToolText(w, m, wp, lp, view_document);
        return 0;
    }
    return DefWindowProcA(w, m, wp, lp);
}

struct View {
    HWND window = nullptr;
    explicit View(ImageDocument* d)
    {
        WNDCLASSA wc{};
        // The class stays registered after a View is gone, so only the first one registers it.
        if (!GetClassInfoA(nullptr, "TextToolTestView", &wc)) {
            wc.lpfnWndProc = view_proc;
            wc.lpszClassName = "TextToolTestView";
            RegisterClassA(&wc);
        }
        window = CreateWindowExA(0, "TextToolTestView", "", WS_OVERLAPPED, 0, 0, 64, 64, nullptr, nullptr, nullptr,
                                 nullptr);
        view_document = d;
        // Starts each view with an empty record, since the vector is shared by all tests.
        view_messages.clear();
    }
    ~View()
    {
        // Cleared before the window goes, so that no message sent during destruction reaches the
        // tool with this document.
        view_document = nullptr;
        DestroyWindow(window);
    }
};

// A text tool session on a 64 x 32 layer of 0 with primary 5, secondary 7 at
// pattern 0 (primary only), entered on a recording view.
struct Session {
    // The order of the members matters: the view needs the document, and destruction runs
    // backwards, so the window goes first and the font settings are restored last.
    FontSettingsScope fonts;
    ToolDoc doc{1, 64, 32};
    View view{doc.d};
    Session()
    {
        // With a layer of 0, a pixel of 5 or 7 can only come from the text. The key 255 differs
        // from both colours, so neither is suppressed as transparent.
        doctest::fill(doc.layer(1)->image, 0);
        doc.layer(1)->transparent = 255;
        doc.colours(5, 7, 0);
        doc.compose_all();
        // Sent last, once layer, colours and composite are ready.
        call(UM_TOOL_ENTER, 0);
    }
    ~Session()
    {
        // Runs while the window and document still exist. Tests that have already left the tool
        // send this a second time.
        call(UM_TOOL_LEAVE, 0);
    }
    void call(UINT m, WPARAM wp, int x = 0, int y = 0) { doc.call(ToolText, m, wp, x, y, view.window); }
    void type(const std::vector<unsigned>& codes)
    {
        for (unsigned c : codes) call(WM_CHAR, c);
    }
    // Pixels of `s` equal to `value`, and whether all of them lie in the box.
    static int count(const DibSurface* s, int value, const SelectionRect* box = nullptr, bool* inside = nullptr)
    {
        int n = 0;
        // Stays true when no pixel matches, so a caller also has to check that the count is above
        // zero.
        if (inside) *inside = true;
        for (int y = 0; y < SurfaceHeight(s); ++y)
            for (int x = 0; x < SurfaceWidth(s); ++x)
                if (SurfaceRow(s, y)[x] == value) {
                    ++n;
                    // The right and bottom edges of a SelectionRect belong to it, unlike those of
                    // a RECT.
                    if (box && inside && (x < box->left || x > box->right || y < box->top || y > box->bottom))
                        *inside = false;
                }
        return n;
    }
    int composite(int value) const { return count(doc.d->composite, value); }
    int layer(int value) const { return count(doc.layer(1)->image, value); }
    bool shown() const { return (doc.d->flags & DOC_SELECTION) != 0; }
};

}  // namespace

TEST(TextTool, RotatedBoxFollowsTheAngle) {
    // The box encloses the text turned about its top left corner. At 45 degrees 40 becomes 28.28
    // and 16 becomes 11.31, so the right edge is 39.59, cut to 39, the top -28 and the bottom 11.
    struct Case {
        int angle;
        RECT box;
    } cases[] = {
        {0, {0, 0, 40, 16}},
        {45, {0, -28, 39, 11}},
        {90, {0, -40, 16, 0}},     // runs upward, the box above the origin
        {180, {-40, -16, 0, 0}},
        {-90, {-16, 0, 0, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        const RECT r = RotatedTextBox(40, 16, c.angle);
        EXPECT_EQ(r.left, c.box.left);
        EXPECT_EQ(r.top, c.box.top);
        EXPECT_EQ(r.right, c.box.right);
        EXPECT_EQ(r.bottom, c.box.bottom);
    }
}

TEST(TextTool, MeasureUsesTheTextExtent) {
    FontSettingsScope fonts;
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font = CreateFontA(16, 0, 0, 0, 400, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                             CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, 0, "MS UI Gothic");
    HGDIOBJ old = SelectObject(dc, font);
    SIZE extent{};
    GetTextExtentPoint32A(dc, "Ab", 2, &extent);
    // A zero extent would give empty boxes that match at each angle and prove nothing.
    ASSERT_GT(extent.cx, 0);
    for (int angle : {0, 45, 90, 180, -90}) {
        SCOPED_TRACE(angle);
        RECT r{};
        MeasureRotatedText(dc, "Ab", angle, &r);
        const RECT want = RotatedTextBox(extent.cx, extent.cy, angle);
        EXPECT_TRUE(EqualRect(&r, &want));
    }
    // A font must not be deleted while it is selected into a device context, so the old one goes
    // back first.
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
}

TEST(TextTool, PaintingRulesWithTransparency) {
    // Four different values, so that each pixel shows whether it was left alone or which colour it
    // took.
    constexpr int kSide = 16, kBefore = 9, kPrimary = 5, kSecondary = 7;
    DibSurface mask{}, target{}, pattern{};
    ASSERT_TRUE(SurfaceCreate8(&mask, kSide, kSide));
    ASSERT_TRUE(SurfaceCreate8(&target, kSide, kSide));
    ASSERT_TRUE(SurfaceCreate8(&pattern, kSide, kSide));
    doctest::fill(&mask, 1);
    for (int y = 0; y < kSide; ++y) SurfaceRow(&mask, y)[3] = 0;  // column 3 is no text
    // Inclusive edges: 15 is the last column and row of the 16.
    const RECT box{0, 0, kSide - 1, kSide - 1};
    for (int level : {4, 8, 13}) {
        // The cells the secondary colour takes at this level.
        doctest::fill(&pattern, 0);
        // The same library fill supplies the expected pattern: a cell of 1 takes the secondary
        // colour, a cell of 0 the primary. The mask keeps column 3 at 0.
        _LumoMaskFillRectEx(pattern.header, pattern.bits, 0, 0, kSide, kSide, 1, level, mask.bits);
        enum Expect { both, secondary_only, primary_elsewhere, nothing };
        struct Case {
            const char* name;
            // A key of -1 means that the layer has no transparent colour.
            int primary, secondary, key;
            Expect expect;
        } cases[] = {
            {"no transparency", kPrimary, kSecondary, -1, both},
            {"neither colour is the key", kPrimary, kSecondary, 3, both},
            {"primary is the key", 3, kSecondary, 3, secondary_only},
            {"secondary is the key", kPrimary, 3, 3, primary_elsewhere},
            {"both are the key", 3, 3, 3, nothing},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " at level " + std::to_string(level));
            doctest::fill(&target, kBefore);
            PaintTextInto(&target, &mask, box, c.primary, c.secondary, level, c.key);
            for (int y = 0; y < kSide; ++y)
                for (int x = 0; x < kSide; ++x) {
                    const bool text = x != 3, second = SurfaceRow(&pattern, y)[x] != 0;
                    // Pixels keep 9 unless a rule below applies. A colour equal to the key is not
                    // painted: with primary 3 and key 3, only the secondary cells change.
                    int want = kBefore;
                    if (text && c.expect == both) want = second ? kSecondary : kPrimary;
                    if (text && c.expect == secondary_only && second) want = kSecondary;
                    if (text && c.expect == primary_elsewhere && !second) want = kPrimary;
                    ASSERT_EQ(SurfaceRow(&target, y)[x], want) << "at " << x << ", " << y;
                }
        }
    }
    // The patterns are back in place: the secondary cells are as before.
    doctest::fill(&target, 0);
    // Level 13 was the last one in the loop, so the pattern surface still holds it. A tone pattern
    // left altered by PaintTextInto would make this second fill differ.
    _LumoMaskFillRectEx(target.header, target.bits, 0, 0, kSide, kSide, 1, 13, mask.bits);
    EXPECT_EQ(doctest::rows_of(&target), doctest::rows_of(&pattern));
    SurfaceRelease(&mask);
    SurfaceRelease(&target);
    SurfaceRelease(&pattern);
}

TEST(TextTool, PressTypeDragAndCommitOutside) {
    Session s;
    s.call(WM_LBUTTONDOWN, MK_LBUTTON, 4, 6);
    // The state is the length of the text in bytes plus one: 1 for an empty text, 3 after "Ab",
    // and 0 when no text is open.
    EXPECT_EQ(TextToolState(), 1);
    EXPECT_TRUE(s.shown());
    EXPECT_EQ(s.doc.d->anchor_x, 4);
    s.type({'A', 'b'});
    ASSERT_EQ(TextToolState(), 3);
    EXPECT_STREQ(TextToolText(), "Ab");
    EXPECT_GT(s.composite(5), 0);
    EXPECT_EQ(s.layer(5), 0) << "typing previews only";

    // A press inside the box moves the text by the drag that follows.
    const SelectionRect box = s.doc.d->selection;
    // The drag runs from box + (1, 1) to box + (11, 3), so the text must move by 10 and 2.
    s.call(WM_LBUTTONDOWN, MK_LBUTTON, box.left + 1, box.top + 1);
    EXPECT_TRUE(s.shown());
    s.call(WM_MOUSEMOVE, MK_LBUTTON, box.left + 11, box.top + 3);
    EXPECT_EQ(s.doc.d->selection.left, box.left + 10);
    EXPECT_EQ(s.doc.d->selection.top, box.top + 2);
    s.call(WM_LBUTTONUP, 0, box.left + 11, box.top + 3);
    EXPECT_EQ(TextToolState(), 3) << "the end of a drag commits nothing";
    EXPECT_EQ(s.layer(5), 0);

    // Saved before the commit, to show that the pixels land at the dragged place and not at the
    // first one.
    const SelectionRect moved = s.doc.d->selection;
    // The press outside only hides the box; the release that follows commits the text and ends the
    // state.
    s.call(WM_LBUTTONDOWN, MK_LBUTTON, 60, 30);
    EXPECT_FALSE(s.shown());
    s.call(WM_LBUTTONUP, 0, 60, 30);
    EXPECT_EQ(TextToolState(), 0);
    bool inside = false;
    EXPECT_GT(Session::count(s.doc.layer(1)->image, 5, &moved, &inside), 0);
    EXPECT_TRUE(inside);
    EXPECT_EQ(s.layer(7), 0) << "pattern 0 paints the primary colour only";
    EXPECT_NE(s.doc.d->flags & DOC_MODIFIED, 0u);
}

TEST(TextTool, EnterCommitsThroughTheView) {
    Session s;
    s.call(WM_LBUTTONDOWN, MK_LBUTTON, 2, 2);
    s.type({'A', 'b', 13});
    EXPECT_EQ(TextToolState(), 0);
    // Enter does not commit directly: the tool sends one release to the window, and view_proc
    // hands it back as the commit.
    EXPECT_EQ(view_messages, (std::vector<UINT>{WM_LBUTTONUP}));
    EXPECT_GT(s.layer(5), 0);
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST(TextTool, DroppingTheTextLeavesTheLayer) {
    struct Case {
        const char* name;
        UINT message;
        WPARAM wparam;
    } cases[] = {
        {"Escape", WM_CHAR, 27},
        {"document change", UM_DOCUMENT_CHANGED, 0},
        {"leaving the tool", UM_TOOL_LEAVE, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new session for each case, since one of them leaves the tool.
        Session s;
        s.call(WM_LBUTTONDOWN, MK_LBUTTON, 2, 2);
        s.type({'A', 'b'});
        ASSERT_GT(s.composite(5), 0);
        s.call(c.message, c.wparam);
        EXPECT_EQ(TextToolState(), 0);
        EXPECT_FALSE(s.shown());
        EXPECT_EQ(s.composite(5), 0) << "the preview is gone";
        // A late release must not commit the text that was dropped.
        s.call(WM_LBUTTONUP, 0, 2, 2);
        EXPECT_EQ(s.layer(5), 0);
        s.call(WM_CHAR, 'x');
        EXPECT_EQ(TextToolState(), 0) << "typing without a text does nothing";
    }
}

TEST(TextTool, LeavingTwiceIsHarmless) {
    Session s;
    EXPECT_NE(TextToolDialog(), nullptr);
    s.call(WM_LBUTTONDOWN, MK_LBUTTON, 2, 2);
    s.type({'A'});
    s.call(UM_TOOL_LEAVE, 0);
    s.call(UM_TOOL_LEAVE, 0);
    EXPECT_EQ(TextToolDialog(), nullptr);
    EXPECT_EQ(TextToolState(), 0);
    EXPECT_EQ(s.composite(5), 0);
}

TEST(TextTool, BackspaceRemovesWholeCharactersDownToEmpty) {
    Session s;
    s.call(WM_LBUTTONDOWN, MK_LBUTTON, 2, 2);
    struct Step {
        unsigned code;
        const char* text;
        int state;
    } steps[] = {
        {0xE9, "\xC3\xA9", 3},           // é, two bytes
        {0x30E1, "\xC3\xA9\xE3\x83\xA1", 6},  // メ, three bytes
        {8, "\xC3\xA9", 3},
        {8, "", 1},
        {8, "", 1},                       // nothing left to remove
        {'A', "A", 2},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.code);
        s.call(WM_CHAR, step.code);
        EXPECT_STREQ(TextToolText(), step.text);
        EXPECT_EQ(TextToolState(), step.state);
    }
    s.call(WM_CHAR, 8);
    EXPECT_EQ(s.composite(5), 0) << "backspacing to empty removes the preview";
    EXPECT_FALSE(s.shown());
}

TEST(TextTool, ControlCodesAndCharactersThatDoNotFitAreRefused) {
    Session s;
    s.call(WM_LBUTTONDOWN, MK_LBUTTON, 2, 2);
    // Besides control codes, the list holds a lone surrogate and a value above the Unicode range,
    // neither of which has a valid UTF-8 form.
    for (unsigned code : {1u, 9u, 10u, 0x1Fu, 0x7Fu, 0xD800u, 0x110000u}) {
        SCOPED_TRACE(code);
        s.call(WM_CHAR, code);
        EXPECT_EQ(TextToolState(), 1);
    }
    // 341 characters of three bytes fill the buffer to 1,023, the longest text accepted.
    for (int i = 0; i < kTextToolBytes / 3; ++i) s.call(WM_CHAR, 0x30E1);  // 1,023 bytes
    ASSERT_EQ(std::strlen(TextToolText()), 1023u);
    struct Step {
        unsigned code;
        size_t length;
    } steps[] = {
        {'a', 1023}, {8, 1020}, {0x30E1, 1023}, {8, 1020}, {0xE9, 1022}, {0x30E1, 1022}, {0xE9, 1022}, {'a', 1023},
    };
    // A character is taken whole or refused. From 1,020 "é" gives 1,022; "メ" and another "é" would
    // pass 1,023 and change nothing, while "a" fits exactly.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.code);
        s.call(WM_CHAR, step.code);
        EXPECT_EQ(std::strlen(TextToolText()), step.length);
        EXPECT_EQ(TextToolState(), static_cast<int>(step.length) + 1);
    }
}

TEST(TextTool, SettingsAreClampedWhereRead) {
    FontSettingsScope fonts;
    // Leaves the name without a terminator, so the copy in TextFont has to be cut and terminated
    // on its own.
    std::memset(input_fontName, 'x', sizeof input_fontName);
    input_fontSize = 5000;
    // Only the two lowest bits are kept, so 7 is read as 3.
    input_fontType = 0x7;
    input_fontSpace = -3;
    input_fontDeg = -999;
    const TextFont f = CurrentTextFont();
    EXPECT_EQ(std::strlen(f.face), sizeof f.face - 1);
    EXPECT_EQ(f.size, 1024);
    EXPECT_EQ(f.type, 3);
    EXPECT_EQ(f.space, 0);
    EXPECT_EQ(f.angle, -360);
}

TEST(TextTool, FontDialogTakesValidNumbersAndNotifies) {
    Session s;
    HWND dialog = TextToolDialog();
    ASSERT_NE(dialog, nullptr);
    for (int id : {1102, 1103, 1104}) EXPECT_NE(GetDlgItem(dialog, id), nullptr) << id;
    // The list shows the face in use selected, also when the system lacks
    // the face named ("MS UI Gothic"): the face drawn in its place.
    {
        HWND faces = GetDlgItem(dialog, 101);
        const LRESULT at = SendMessageA(faces, LB_GETCURSEL, 0, 0);
        ASSERT_GE(at, 0) << input_fontName;
        char shown[256] = "";
        SendMessageA(faces, LB_GETTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(shown));
        EXPECT_EQ(shown, FaceInUse(input_fontName));
    }
    struct Case {
        int id;
        const char* text;
        // The cases build on each other: a refused entry must leave the value stored by the last
        // accepted one, so "0" and "1025" both expect 20.
        int* setting;
        int want;
        bool notified;
    } cases[] = {
        {102, "20", &input_fontSize, 20, true},   {102, "0", &input_fontSize, 20, false},
        {102, "1025", &input_fontSize, 20, false}, {103, "-90", &input_fontDeg, -90, true},
        {103, "361", &input_fontDeg, -90, false},  {104, "1024", &input_fontSpace, 1024, true},
        {104, "-1", &input_fontSpace, 1024, false}, {104, "abc", &input_fontSpace, 1024, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " " + c.text);
        view_messages.clear();
        // Setting the text makes the edit control notify the dialog, just as typing would. An
        // accepted number brings exactly one redraw request, a refused one none.
        SetDlgItemTextA(dialog, c.id, c.text);
        EXPECT_EQ(*c.setting, c.want);
        EXPECT_EQ(view_messages == std::vector<UINT>{UM_LAYERS_CHANGED}, c.notified);
    }
    view_messages.clear();
    // Each button toggles one bit: 107 gives 1, 108 adds 2 for 3, and 107 again leaves 2. Each
    // click asks for one redraw.
    SendMessageA(GetDlgItem(dialog, 107), BM_CLICK, 0, 0);
    SendMessageA(GetDlgItem(dialog, 108), BM_CLICK, 0, 0);
    EXPECT_EQ(input_fontType, 3);
    SendMessageA(GetDlgItem(dialog, 107), BM_CLICK, 0, 0);
    EXPECT_EQ(input_fontType, 2);
    EXPECT_EQ(view_messages.size(), 3u);

    HWND list = GetDlgItem(dialog, 101);
    ASSERT_GT(SendMessageA(list, LB_GETCOUNT, 0, 0), 0) << "the font families are listed";
    SendMessageA(list, LB_SETCURSEL, 0, 0);
    char first[256] = "";
    SendMessageA(list, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(first));
    view_messages.clear();
    // LB_SETCURSEL does not notify the parent, so the selection change is sent by hand.
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(101, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
    // A name that does not fit with its terminator is left unchecked here.
    if (std::strlen(first) < sizeof input_fontName) {
        EXPECT_STREQ(input_fontName, first);
        EXPECT_EQ(view_messages.size(), 1u);
    }

    RECT r{};
    // Read before leaving, because the dialog is gone afterwards and its position survives only in
    // the settings.
    GetWindowRect(dialog, &r);
    s.call(UM_TOOL_LEAVE, 0);
    EXPECT_EQ(font_left, r.left);
    EXPECT_EQ(font_top, r.top);
}
