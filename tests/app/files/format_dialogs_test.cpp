// The file commands' option dialogs, driven offscreen: what OK stores, what
// cancel keeps, sizes and texts cut to their bounds, the eyedropper's point.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "core/doc/layers.h"
#include "files/file_commands.h"
#include "files/format_dialogs.h"
#include "resources/file_resources.h"
#include "state/globals.h"
#include "state/settings.h"

namespace {

// Each test asks this first and skips itself when it returns false. The lambda runs once, on the
// first call, and its result is kept, so a failed QlInitApplication makes all later tests skip
// without another try. argc, name and argv are static so that they outlive the call that receives
// their addresses. program_instance is set here because the eyedropper test loads its cursor
// through it.
bool AppReady() {
    static bool ready = [] {
        static int argc = 1;
        static char name[] = "test_app_files";
        static char* argv[] = {name, nullptr};
        if (!QlInitApplication(&argc, argv)) return false;
        program_instance = GetModuleHandleA(nullptr);
        InitCommonControls();
        return true;
    }();
    return ready;
}

// unique_ptr does not call the deleter for a null pointer, so a failed NewBlankDocument ends at
// the test's ASSERT_TRUE without a delete.
struct DocDeleter {
    void operator()(ImageDocument* d) const { DocumentDelete(d, 1); }
};
using Doc = std::unique_ptr<ImageDocument, DocDeleter>;

// A modeless copy of the dialog, so the test can press its buttons.
struct Dialog {
    // The dialog procedure gets param with WM_INITDIALOG before creation returns, so the controls
    // can be read as soon as the object exists. What param points to must outlive the dialog,
    // hence options or the document is declared first.
    Dialog(const QlDialogTemplate* t, DLGPROC proc, LPARAM param)
        : window(CreateDialogIndirectParamA(GetModuleHandleA(nullptr), t, nullptr, proc, param)) {}
    // The window may already be gone, or null if creation failed, and DestroyWindow must not get
    // such a handle.
    ~Dialog() {
        if (IsWindow(window)) DestroyWindow(window);
    }
    // SendMessageA returns only after the dialog procedure has handled the click, so stored values
    // can be checked on the next line.
    void Press(int id) { SendMessageA(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    void Text(int id, const char* text) { SetDlgItemTextA(window, id, text); }
    HWND window;
};

// Each case types two texts over the preset 12 x 34 and presses OK. One bad field keeps both old
// values: "20" x "0" leaves 12 x 34, so the good width is not stored alone. Sizes that are too
// large are still accepted: 40000 x 99999 becomes 32767 x 32767.
TEST(FormatDialogs, NewDialogTakesOnlyPositiveSizesAndClampsLargeOnes) {
    if (!AppReady()) GTEST_SKIP() << "no display backend";
    struct Case {
        const char *width, *height;
        int out_width, out_height;   // -1: the dialog stays open with the preset
    } cases[] = {
        {"640", "480", 640, 480}, {"0", "480", -1, -1}, {"20", "0", -1, -1},
        {"40000", "99999", 32767, 32767}, {"", "5", -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.width) + "x" + c.height);
        // Made anew for each case, so a size stored by one case cannot pass for the preset of the
        // next.
        NewImageOptions options{12, 34};
        Dialog dialog(&kNewDialog, NewDlgProc, reinterpret_cast<LPARAM>(&options));
        ASSERT_NE(dialog.window, nullptr);
        char preset[16] = {};
        GetDlgItemTextA(dialog.window, IDC_NEW_WIDTH, preset, sizeof preset);
        EXPECT_STREQ(preset, "12");
        dialog.Text(IDC_NEW_WIDTH, c.width);
        dialog.Text(IDC_NEW_HEIGHT, c.height);
        dialog.Press(IDOK);
        EXPECT_EQ(options.width, c.out_width < 0 ? 12 : c.out_width);
        EXPECT_EQ(options.height, c.out_height < 0 ? 34 : c.out_height);
    }
}

// The settings are globals, so they are set again at the start of both rounds. Each round flips
// the two boxes away from the stored values, which makes a wrong store on cancel visible as well
// as a missing one on OK.
TEST(FormatDialogs, PngDialogStartsFromTheSettingsAndStoresThemOnlyOnOk) {
    if (!AppReady()) GTEST_SKIP() << "no display backend";
    for (int button : {IDCANCEL, IDOK}) {
        SCOPED_TRACE(button);
        pngInterlace = 1;
        pngTransparent = 0;
        pngBackground = 1;
        Dialog dialog(&kPngDialog, PngDlgProc, 0);
        EXPECT_EQ(IsDlgButtonChecked(dialog.window, IDC_PNG_INTERLACE), UINT(BST_CHECKED));
        EXPECT_EQ(IsDlgButtonChecked(dialog.window, IDC_PNG_TRANSPARENT), UINT(BST_UNCHECKED));
        CheckDlgButton(dialog.window, IDC_PNG_INTERLACE, BST_UNCHECKED);
        CheckDlgButton(dialog.window, IDC_PNG_TRANSPARENT, BST_CHECKED);
        dialog.Press(button);
        EXPECT_EQ(pngInterlace, button == IDOK ? 0 : 1);
        EXPECT_EQ(pngTransparent, button == IDOK ? 1 : 0);
        // No control for the background is touched, so its value must survive both buttons.
        EXPECT_EQ(pngBackground, 1);
    }
}

// The options live in two places: flags, loops, bits and comment belong to the document, while the
// transparent colour is the global gif_transparent_colour. The test first checks what the dialog
// shows, then what OK writes back to both.
TEST(FormatDialogs, GifDialogShowsAndStoresTheDocumentsOptions) {
    if (!AppReady()) GTEST_SKIP() << "no display backend";
    Doc d(NewBlankDocument(4, 4));
    ASSERT_TRUE(d);
    d->gif_flags = GIF_TRANSPARENT | GIF_ANIMATED;
    d->gif_loops = 7;
    d->gif_bits = 8;
    std::snprintf(d->gif_comment, sizeof d->gif_comment, "ancien");
    gif_transparent_colour = 12;
    {
        // Cancel keeps everything.
        Dialog dialog(&kGifDialog, GifDlgProc, reinterpret_cast<LPARAM>(d.get()));
        EXPECT_EQ(IsDlgButtonChecked(dialog.window, IDC_GIF_ANIMATED), UINT(BST_CHECKED));
        EXPECT_EQ(IsDlgButtonChecked(dialog.window, IDC_GIF_INTERLACE), UINT(BST_UNCHECKED));
        // The radio buttons have consecutive ids for 1 to 8 bits, so 8 bits is the first id plus
        // 7.
        EXPECT_EQ(IsDlgButtonChecked(dialog.window, IDC_GIF_BITS_FIRST + 7), UINT(BST_CHECKED));
        // The comment box starts unticked although the document holds the text "ancien": a text
        // alone does not tick it.
        EXPECT_EQ(IsDlgButtonChecked(dialog.window, IDC_GIF_COMMENT_ON), UINT(BST_UNCHECKED));
        EXPECT_EQ(GetDlgItemInt(dialog.window, IDC_GIF_LOOPS, nullptr, TRUE), 7u);
        EXPECT_EQ(GetDlgItemInt(dialog.window, IDC_GIF_COLOUR, nullptr, TRUE), 12u);
        dialog.Press(IDCANCEL);
        EXPECT_EQ(d->gif_loops, 7);
        EXPECT_STREQ(d->gif_comment, "ancien");
    }
    // In "plain" the comment box is off, so the typed "x" must be stored as an empty comment. In
    // "bounds" colour 300 is cut to 255 and loops -5 is raised to 0.
    struct Case {
        const char* what;
        const char *colour, *loops;
        int radio;
        bool comment_on;
        std::string comment;
        int expect_colour, expect_loops, expect_bits;
        std::string expect_comment;
    } cases[] = {
        {"plain", "40", "3", 4, false, "x", 40, 3, 4, ""},
        {"bounds", "300", "-5", 1, true, "salut", 255, 0, 1, "salut"},
        // 127 two-byte letters and a third byte: cut before the letter that does not fit.
        {"long comment", "0", "0", 8, true, std::string(1, 'a') + [] {
             std::string s;
             for (int i = 0; i < 130; ++i) s += "é";
             return s;
         }(), 0, 0, 8, std::string(1, 'a') + [] {
             std::string s;
             for (int i = 0; i < 127; ++i) s += "é";
             return s;
         }()},
    };
    // All cases share one document, so each dialog opens with what the case before stored. Every
    // field that is checked is therefore set again or, like the transparent flag, left alone in
    // every case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Dialog dialog(&kGifDialog, GifDlgProc, reinterpret_cast<LPARAM>(d.get()));
        dialog.Text(IDC_GIF_COLOUR, c.colour);
        dialog.Text(IDC_GIF_LOOPS, c.loops);
        // Radio 4 gives the first id plus 3. The call also clears the other buttons of the range,
        // including the one ticked from the document.
        CheckRadioButton(dialog.window, IDC_GIF_BITS_FIRST, IDC_GIF_BITS_FIRST + 7, IDC_GIF_BITS_FIRST + c.radio - 1);
        CheckDlgButton(dialog.window, IDC_GIF_INTERLACE, BST_CHECKED);
        CheckDlgButton(dialog.window, IDC_GIF_ANIMATED, BST_UNCHECKED);
        CheckDlgButton(dialog.window, IDC_GIF_COMMENT_ON, c.comment_on ? BST_CHECKED : BST_UNCHECKED);
        dialog.Text(IDC_GIF_COMMENT, c.comment.c_str());
        dialog.Press(IDOK);
        EXPECT_EQ(gif_transparent_colour, c.expect_colour);
        EXPECT_EQ(d->gif_loops, c.expect_loops);
        EXPECT_EQ(d->gif_bits, c.expect_bits);
        // Interlace was ticked and animation unticked by the test, while the transparent flag
        // comes through from the document's starting flags. The result is the same with the
        // comment on or off.
        EXPECT_EQ(d->gif_flags, GIF_INTERLACED | GIF_TRANSPARENT);
        EXPECT_EQ(std::string(d->gif_comment), c.expect_comment);
    }
}

// "Pipette..." shows the program's eyedropper cursor until a click on the
// image or a right click ends the pick, then the old cursor comes back.
TEST(FormatDialogs, GifEyedropperShowsItsOwnCursorWhilePicking) {
    if (!AppReady()) GTEST_SKIP() << "no display backend";
    Doc d(NewBlankDocument(4, 4));
    ASSERT_TRUE(d);
    // The checks compare cursor handles, which works because loading the same cursor resource
    // again gives the same handle.
    const HCURSOR spoit = LoadCursorA(program_instance, "SPOIT_CURSOR");
    ASSERT_NE(spoit, nullptr);
    const HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
    Dialog dialog(&kGifDialog, GifDlgProc, reinterpret_cast<LPARAM>(d.get()));
    // A known cursor must be in place before the pick starts, or its return at the end could not
    // be recognised.
    SetCursor(arrow);
    dialog.Press(IDC_GIF_EYEDROPPER);
    EXPECT_EQ(GetCursor(), spoit);
    EXPECT_EQ(GetCapture(), dialog.window);
    // The dialog holds the capture while picking, so the click goes to it and not to the window
    // under the mouse.
    SendMessageA(dialog.window, WM_RBUTTONDOWN, MK_RBUTTON, 0);
    EXPECT_EQ(GetCursor(), arrow);
    EXPECT_EQ(GetCapture(), nullptr);
}

// The view shows the image at 400 percent, starting at pixel (2, 1), so a client point maps to x /
// 4 + 2 and y / 4 + 1. Client (8, 4) and (11, 7) both give pixel (4, 2), and (12, 4) gives the
// blank pixel (5, 2).
TEST(FormatDialogs, EyedropperReadsTheGivenDocumentThroughItsView) {
    if (!AppReady()) GTEST_SKIP() << "no display backend";
    Doc d(NewBlankDocument(8, 6));
    ASSERT_TRUE(d);
    LayerRecord* layer = DocumentGetCurrentLayer(d.get());
    // Rows are stored bottom up: y = 2 of 6 is stored row 3, so the index is 3 * 8 + 4 = 28.
    layer->image->bits[(6 - 1 - 2) * 8 + 4] = 77;   // pixel (4, 2)
    d->zoom = 400;
    d->origin_x = 2;
    d->origin_y = 1;
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "Eyedropper view";
    RegisterClassA(&wc);
    HWND view = CreateWindowExA(0, "Eyedropper view", "", WS_POPUP | WS_VISIBLE, 30, 40, 100, 100, nullptr, nullptr,
                                nullptr, nullptr);
    ASSERT_NE(view, nullptr);
    // A colour of -1 means no pixel. (-12, 4) maps to column -1 and (99, 4) to column 26 of 8.
    // (-1, 4) is harder: rounded towards zero it gives column 2, rounded down column 1, both
    // inside the image, so the point has to be tested against the view itself.
    struct Case {
        int cx, cy, colour;
    } cases[] = {{8, 4, 77}, {11, 7, 77}, {12, 4, 255}, {-12, 4, -1}, {99, 4, -1}, {8, 60, -1},
                 // just left of or above the view: outside, not column or row 0 of the view
                 {-1, 4, -1}, {8, -1, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.cx) + "," + std::to_string(c.cy));
        POINT p{c.cx, c.cy};
        // EyedropperColour takes screen coordinates, and the view stands at (30, 40), so an
        // untranslated client point would read elsewhere.
        ClientToScreen(view, &p);
        EXPECT_EQ(EyedropperColour(d.get(), view, p), c.colour);
    }
    // Without a view there is nothing to map the point through, and the answer is -1 as for a
    // point outside.
    EXPECT_EQ(EyedropperColour(d.get(), nullptr, POINT{0, 0}), -1);
    DestroyWindow(view);
}

}  // namespace
