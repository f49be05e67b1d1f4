// The album window and the colour chooser, driven offscreen through their
// real dialogs: entry names and numbering, deleting, the preview's fit, the
// typed and picked colour.
#include <cstring>
#include <string>
#include <vector>

#include "../../canvas/window_rig.h"
#include "windows/album.h"
#include "windows/colour_chooser.h"

using rig::Rig;

namespace {

// Builds a packed DIB of 1068 bytes: a 40-byte header, 256 colour entries of four bytes and one
// row padded to four bytes. The table stays zero, so the pixels differ only by index.
void put_small_image_on_clipboard()
{
    // A 2 x 1 8-bit DIB.
    std::vector<uint8_t> dib(40 + 1024 + 4, 0);
    // Each field is little-endian and below 256, so writing its low byte is enough: header size,
    // width, height, planes, bits per pixel.
    dib[0] = 40;
    dib[4] = 2;
    dib[8] = 1;
    dib[12] = 1;
    dib[14] = 8;
    // The left pixel gets index 3 and the right one stays 0; the numbering test looks for that 3
    // in the pasted entry.
    dib[40 + 1024] = 3;
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, dib.size());
    std::memcpy(GlobalLock(block), dib.data(), dib.size());
    GlobalUnlock(block);
    // From here the clipboard owns the block, so it must not be freed.
    SetClipboardData(CF_DIB, block);
    CloseClipboard();
}

// The album, its counter and its window handle are globals, so this fixture resets the first two
// on both sides of a test to keep numbering independent of test order.
struct AlbumWindow {
    Rig rig;
    HWND dialog = nullptr;
    AlbumWindow()
    {
        AlbumClear();
        album_counter = 0;
        // The handle is kept twice because closing the dialog clears the global one, while the
        // tests still need the old value.
        album_window = dialog = CreateAlbumWindow(rig.frame);
    }
    ~AlbumWindow()
    {
        // The closing test has already destroyed the dialog by this point.
        if (IsWindow(dialog)) DestroyWindow(dialog);
        AlbumClear();
        album_counter = 0;
    }
    // SendMessage returns only after the dialog has handled the command, so results can be checked
    // straight away.
    void press(int id) { SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    std::vector<std::string> lines()
    {
        std::vector<std::string> out;
        HWND list = GetDlgItem(dialog, 101);
        const int n = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
        for (int i = 0; i < n; ++i) {
            char text[128] = {};
            SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
            out.emplace_back(text);
        }
        return out;
    }
    // Zero-based; LB_ERR (-1) when no line is selected.
    int selected_line() { return static_cast<int>(SendDlgItemMessageA(dialog, 101, LB_GETCURSEL, 0, 0)); }
};

using Lines = std::vector<std::string>;

// Numbers come from the running counter and not from the list length: after Scrap3 is deleted two
// lines remain, yet the next paste is Scrap4.
TEST(Album, PastesAreNumberedWithoutReuse)
{
    AlbumWindow w;
    ASSERT_NE(w.dialog, nullptr);
    put_small_image_on_clipboard();
    for (int i = 0; i < 3; ++i) w.press(104);
    EXPECT_EQ(w.lines(), (Lines{"Scrap1", "Scrap2", "Scrap3"}));
    EXPECT_EQ(w.selected_line(), 2);
    char size[64] = {};
    GetDlgItemTextA(w.dialog, 300, size, sizeof size);
    EXPECT_STREQ(size, "L: 2  x  H: 1");
    w.press(105);
    EXPECT_EQ(w.lines(), (Lines{"Scrap1", "Scrap2"}));
    // Deleting selects no neighbour, so the paste that follows has to set the selection again.
    EXPECT_EQ(album_selected, nullptr);
    w.press(104);
    EXPECT_EQ(w.lines(), (Lines{"Scrap1", "Scrap2", "Scrap4"}));
    ASSERT_NE(album_selected, nullptr);
    EXPECT_EQ(SurfaceRow(album_selected->image, 0)[0], 3);
}

TEST(Album, DeleteWithoutASelectedLineChangesNothing)
{
    AlbumWindow w;
    w.press(105);
    EXPECT_TRUE(w.lines().empty());
    put_small_image_on_clipboard();
    w.press(104);
    // A paste selects its own line, so the selection is removed by hand; -1 clears it in a
    // single-selection list box.
    SendDlgItemMessageA(w.dialog, 101, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    w.press(105);
    EXPECT_EQ(w.lines(), (Lines{"Scrap1"}));
}

TEST(Album, NamesAreCutTo63Bytes)
{
    AlbumWindow w;
    put_small_image_on_clipboard();
    w.press(104);
    const std::string long_name(100, 'n');
    // No button is pressed afterwards: the change of text alone must rename the selected entry and
    // its list line.
    SetDlgItemTextA(w.dialog, 103, long_name.c_str());
    ASSERT_NE(album_selected, nullptr);
    EXPECT_EQ(std::string(album_selected->name), std::string(63, 'n'));
    EXPECT_EQ(w.lines(), (Lines{std::string(63, 'n')}));
    EXPECT_EQ(w.selected_line(), 0);
    // Directly: cut at a character edge.
    std::string accents;
    // Each "é" takes two bytes, 80 in all. A cut at 63 would split the 32nd character, so 31 whole
    // ones remain, which is 62 bytes.
    for (int i = 0; i < 40; ++i) accents += "é";
    AlbumSetName(album_selected, accents.c_str());
    EXPECT_EQ(std::strlen(album_selected->name), 62u);
}

TEST(Album, PasteWithoutAnImageSaysSoAndAddsNothing)
{
    AlbumWindow w;
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    CloseClipboard();
    std::vector<std::string> boxes;
    // The handler answers in place of a real box, which would wait for a user. It writes into the
    // local vector, so it is removed before that vector goes out of scope.
    QlSetMessageBoxHandler(
        [](HWND, const char* text, const char* caption, UINT, void* self) {
            static_cast<std::vector<std::string>*>(self)->push_back(std::string(caption) + "|" + text);
            return IDOK;
        },
        &boxes);
    w.press(104);
    QlSetMessageBoxHandler(nullptr, nullptr);
    EXPECT_EQ(boxes, (Lines{"error|can't open clipboard"}));
    EXPECT_TRUE(w.lines().empty());
    // A failed paste must not use up a number.
    EXPECT_EQ(album_counter, 0);
}

TEST(Album, ClosingClearsTheHandle)
{
    AlbumWindow w;
    w.press(IDOK);
    EXPECT_FALSE(IsWindow(w.dialog));
    EXPECT_EQ(album_window, nullptr);
}

TEST(Album, PreviewNeverEnlargesAndFitsBothSides)
{
    struct Case {
        int w, h, cw, ch;
        RECT expected;
    };
    // The scale is the smallest of 1, cw/w and ch/h, and the result is centred. 640 x 480 in 320 x
    // 300 halves to 320 x 240, leaving 30 above and below. 100 x 400 in 200 x 100 becomes 25 x
    // 100, and the left margin of 87.5 is cut to 87.
    const Case cases[] = {
        {640, 480, 320, 300, {0, 30, 320, 270}},
        {40, 30, 120, 90, {40, 30, 80, 60}},
        // Wider than tall but limited by the preview's height: no cropping.
        {200, 100, 100, 20, {30, 0, 70, 20}},
        {100, 400, 200, 100, {87, 0, 112, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        const RECT r = AlbumPreviewRect(c.w, c.h, c.cw, c.ch);
        EXPECT_EQ(r.left, c.expected.left);
        EXPECT_EQ(r.top, c.expected.top);
        EXPECT_EQ(r.right, c.expected.right);
        EXPECT_EQ(r.bottom, c.expected.bottom);
    }
}

// ---- Colour chooser ----

// What a scripted chooser does once it is open.
struct ChooserScript {
    const char* typed = nullptr;
    POINT pick_at{-1, -1};  // a pipette click in canvas coordinates
    HWND canvas = nullptr;
    int button = IDOK;
    bool right_click = false;  // end the pick with a right click instead
};
// Global because a dialog procedure cannot capture anything; it is set before each dialog opens.
ChooserScript script;
// The cursor in use before the pipette, while it picks, and after it.
HCURSOR cursor_before = nullptr, cursor_picking = nullptr, cursor_after = nullptr;
constexpr UINT kRunScript = WM_APP + 7;

// Passes each message to the real procedure first, then plays the script on top. The script is
// posted from WM_INITDIALOG, so it runs only once initialisation has finished and the dialog's own
// loop is fetching messages.
INT_PTR CALLBACK scripted_chooser(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    const INT_PTR result = SelectColourDlgProc(dialog, message, wparam, lparam);
    if (message == WM_INITDIALOG) PostMessageA(dialog, kRunScript, 0, 0);
    if (message == kRunScript) {
        if (script.typed) SetDlgItemTextA(dialog, 101, script.typed);
        if (script.pick_at.x >= 0) {
            cursor_before = GetCursor();
            SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(102, BN_CLICKED), 0);
            cursor_picking = GetCursor();
            POINT screen = script.pick_at;
            ClientToScreen(script.canvas, &screen);
            // The click below carries position 0 in its lparam, so the chooser has to find the
            // picked point from the cursor.
            SetCursorPos(screen.x, screen.y);
            SendMessageA(dialog, script.right_click ? WM_RBUTTONDOWN : WM_LBUTTONDOWN,
                         script.right_click ? MK_RBUTTON : MK_LBUTTON, 0);
            cursor_after = GetCursor();
        }
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(script.button, BN_CLICKED), 0);
    }
    return result;
}

TEST(ColourChooser, TypedPickedAndCancelled)
{
    Rig rig;
    HWND image = rig.open(8, 6, 1, 200);
    ImageDocument* d = Rig::doc(image);
    SurfaceRow(d->current->layer->image, 3)[5] = 77;
    DocumentSetDirtyRect(d, nullptr);
    ComposeDirtyRect(d);
    // With the origin at zero, only the zoom separates canvas and image: (10, 6) at 200 % is pixel
    // (5, 3), the one set to 77.
    d->origin_x = d->origin_y = 0;
    struct Case {
        const char* name;
        ChooserScript script;
        INT_PTR expected;
    };
    // Typed values are limited to 255, and cancelling returns -1. A pick ended by a right click
    // keeps 9, the colour the dialog is opened with below.
    const Case cases[] = {
        {"typed", {"42", {-1, -1}, nullptr, IDOK}, 42},
        {"typed past the range", {"300", {-1, -1}, nullptr, IDOK}, 255},
        {"cancelled", {"42", {-1, -1}, nullptr, IDCANCEL}, -1},
        {"pipette at (10, 6) at 200 %", {nullptr, {10, 6}, Rig::canvas(image), IDOK}, 77},
        {"pipette ended by a right click", {nullptr, {10, 6}, Rig::canvas(image), IDOK, true}, 9},
    };
    // The program's own eyedropper cursor, the one resource every load gives.
    const HCURSOR spoit = LoadCursorA(GetModuleHandleA(nullptr), "SPOIT_CURSOR");
    ASSERT_NE(spoit, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script = c.script;
        // Starts each case from a known cursor, so that the change to the pipette and back can be
        // seen.
        SetCursor(LoadCursorA(nullptr, IDC_ARROW));
        const INT_PTR got =
            DialogBoxParamA(GetModuleHandleA(nullptr), "SELECTCOLOR_DIALOG", rig.frame, scripted_chooser, 9);
        EXPECT_EQ(got, c.expected);
        // Cases without a pick never set the three cursor variables, which may still hold those of
        // an earlier case.
        if (c.script.pick_at.x < 0) continue;
        EXPECT_EQ(cursor_picking, spoit);
        EXPECT_EQ(cursor_after, cursor_before);  // the old cursor is back once the pick ends
    }
}

}  // namespace
