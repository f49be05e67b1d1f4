// The frame window, driven offscreen: recorded message sequences of the tool
// switch, the layout with and without each bar, quitting, opening named
// files, the menus the plug-ins extend, activation notices, the hand-over
// from a second copy, paste as a new image and reload.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <set>
#include <string>
#include <vector>

#include "canvas/builtin_tools.h"
#include "canvas/image_window.h"
#include "core/doc/document.h"
#include "core/doc/layers.h"
#include "core/ui/active_document.h"
#include "quillet_plugin.h"
#include "resources/shell_resources.h"
#include "shell/frame.h"
#include "state/globals.h"
#include "shell/plugin_host.h"
#include "state/settings.h"
#include "shell_fixture.h"

namespace {

using shelltest::Event;
using shelltest::FrameTest;
using shelltest::events;

// ---- Tool switch ----

TEST_F(FrameTest, ToolSwitchTellsTheOldToolFirstAndOnlyWithAnImage) {
    // Each case starts from a current slot, sends one menu command and lists the messages that
    // must be recorded, in order. Commands are 500 plus the slot, so 503 asks for slot 3 and 515
    // for slot 15.
    struct Case {
        const char* name;
        bool with_image;
        int current;
        int command;
        std::vector<Event> expected;
        int current_after;
    };
    const Case cases[] = {
        {"same tool: nothing is sent", true, 3, 503, {}, 3},
        {"no image: nothing changes", false, 0, 504, {}, 0},
        {"leave with the new index, then enter in the tool window and the image",
         true,
         0,
         503,
         {{"image", UM_TOOL_LEAVE, 3, 0}, {"tool", UM_TOOL_ENTER, 3, 3}, {"image", UM_TOOL_ENTER, 3, 3}},
         3},
        {"a pen slot", true, 2, 515, {{"image", UM_TOOL_LEAVE, 15, 2}, {"tool", UM_TOOL_ENTER, 15, 15},
                                      {"image", UM_TOOL_ENTER, 15, 15}}, 15},
    };
    // The table is zero-filled, so slots 0 to 14 carry empty names and slot 15 alone has text.
    // That gives the pen case a slot to switch to behind command 515.
    char names[16][kToolTextSize] = {};
    std::strcpy(names[15], "PenAdd-In(15)");
    shelltest::ToolNamesFor scope(names);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before MakeFrame, so that slot 15 already counts as a tool when the frame and its
        // Tools menu are built.
        tool_count = 16;
        MakeFrame();
        if (c.with_image) OpenImage("a.qlx", 0);
        current_tool = c.current;
        // current_tool was written directly above, so the frame is sent the matching enter message
        // to bring it in step. Whatever this set-up records is thrown away by the clear that
        // follows; otherwise the same-tool case could not expect an empty list.
        SendMessageA(frame_window, UM_TOOL_ENTER, c.current, 0);
        events().clear();
        SendMessageA(frame_window, WM_COMMAND, c.command, 0);
        // The whole list is compared, so a missing message, an extra one or a changed order fails.
        // In the switch from 0 to 3 the image must hear the leave, with new index 3 and old index
        // 0, before anyone hears an enter.
        EXPECT_EQ(shelltest::ToolEvents(), c.expected);
        EXPECT_EQ(current_tool, c.current_after);
        HMENU menu = GetMenu(frame_window);
        // Every slot is looked at, not just the new one: a switch from 0 to 3 must set the mark on
        // 503 and also take it off 500. The case without an image keeps its mark on 500.
        for (int slot = 0; slot < tool_count; ++slot)
            EXPECT_EQ((GetMenuState(menu, 500 + slot, MF_BYCOMMAND) & MF_CHECKED) != 0, slot == c.current_after)
                << "menu item " << 500 + slot;
        CloseFrame();
    }
}

// ---- Layout ----

TEST_F(FrameTest, LayoutStacksTheBarsAndGivesTheRestToTheClient) {
    struct Case {
        const char* name;
        // 40001 is the toolbar, 40002 the dialog bar and 40003 the status bar. Each command flips
        // its bar, so the same command twice removes the bar and creates it again, which must give
        // the starting layout.
        std::vector<int> toggles;  // bar commands sent after creation
        bool toolbar, dialog, status;
    };
    const Case cases[] = {
        {"every bar", {}, true, true, true},
        {"no toolbar", {40001}, false, true, true},
        {"no dialog bar", {40002}, true, false, true},
        {"no status bar", {40003}, true, true, false},
        {"no bar", {40001, 40002, 40003}, false, false, false},
        {"toolbar made again", {40001, 40001}, true, true, true},
        {"dialog bar made again", {40002, 40002}, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeFrame();
        for (int command : c.toggles) SendMessageA(frame_window, WM_COMMAND, command, 0);
        // A removed bar must leave a null handle behind, because the handle is what tells whether
        // the bar exists. These are ASSERTs since the measurements below use the handles.
        ASSERT_EQ(main_toolbar != nullptr, c.toolbar);
        ASSERT_EQ(dialog_bar != nullptr && main_toolbar_dialog != nullptr, c.dialog);
        ASSERT_EQ(status_bar != nullptr, c.status);
        HMENU menu = GetMenu(frame_window);
        EXPECT_EQ((GetMenuState(menu, 40001, MF_BYCOMMAND) & MF_CHECKED) != 0, c.toolbar);
        EXPECT_EQ((GetMenuState(menu, 40002, MF_BYCOMMAND) & MF_CHECKED) != 0, c.dialog);
        EXPECT_EQ((GetMenuState(menu, 40003, MF_BYCOMMAND) & MF_CHECKED) != 0, c.status);

        RECT client{};
        GetClientRect(frame_window, &client);
        // Heights are measured from the live windows and a missing bar counts as 0, so one set of
        // formulas serves all seven cases.
        const int t = c.toolbar ? shelltest::ClientHeight(main_toolbar) : 0;
        const int s = c.status ? shelltest::ClientHeight(status_bar) : 0;
        if (c.toolbar) {
            EXPECT_GT(t, 0);
            EXPECT_EQ(toolbar_height, t);
        }
        if (c.status) {
            EXPECT_GT(s, 0);
        }
        // d is the strip the dialog bar takes, with the gap of 2 pixels above it when there is a
        // toolbar. With a toolbar 28 high, the dialog bar starts at 30, d is 30 and the client
        // starts at 58; without the toolbar, the bar starts at 0, d is 28 and the client starts at
        // 28.
        int d = 0;
        if (c.dialog) {
            RECT bar = shelltest::RectInParent(dialog_bar);
            EXPECT_EQ(bar.left, 0);
            EXPECT_EQ(bar.top, c.toolbar ? t + 2 : 0);
            EXPECT_EQ(bar.right - bar.left, client.right);
            // The dialog bar borrows the toolbar's height, and it does so even while the toolbar
            // is hidden. This is why toolbar_height is used here and not t, which is 0 in that
            // case.
            EXPECT_EQ(bar.bottom - bar.top, toolbar_height);
            d = c.toolbar ? toolbar_height + 2 : toolbar_height;
        }
        RECT mdi = shelltest::RectInParent(mdi_client);
        EXPECT_EQ(mdi.left, 0);
        EXPECT_EQ(mdi.top, t + d);
        EXPECT_EQ(mdi.right - mdi.left, client.right);
        // The client takes what is left, so the strips add up to the frame's client height. For a
        // height of 400, a status bar of 20, d of 30 and t of 28, that leaves 322.
        EXPECT_EQ(mdi.bottom - mdi.top, client.bottom - s - d - t);
        CloseFrame();
    }
}

TEST_F(FrameTest, EveryResizeKeepsItsTypeAndARemovedToolbarMovesTheDialogBarUp) {
    MakeFrame();
    RECT before = shelltest::RectInParent(dialog_bar);
    RECT mdi_before = shelltest::RectInParent(mdi_client);
    // Removing the toolbar must lay the frame out at once, with no resize from outside; the
    // rectangles read next depend on it.
    SendMessageA(frame_window, WM_COMMAND, 40001, 0);
    RECT after = shelltest::RectInParent(dialog_bar);
    RECT mdi_after = shelltest::RectInParent(mdi_client);
    EXPECT_GT(before.top, 0);
    EXPECT_EQ(after.top, 0);
    EXPECT_GT(mdi_after.bottom - mdi_after.top, mdi_before.bottom - mdi_before.top);
    // The size in lParam is 0 by 0 here, as for a minimised window. The frame must note the resize
    // type from wParam, while the top of the client stays where the layout without a toolbar put
    // it.
    SendMessageA(frame_window, WM_SIZE, SIZE_MINIMIZED, 0);
    EXPECT_EQ(main_size_mode, SIZE_MINIMIZED);
    EXPECT_EQ(shelltest::RectInParent(mdi_client).top, mdi_after.top);
    CloseFrame();
}

// ---- Quit ----

TEST_F(FrameTest, QuitAsksForEachModifiedImageAndStopsAtCancelOrAFailedSave) {
    struct Case {
        const char* name;
        UINT trigger;  // WM_COMMAND 106, WM_SYSCOMMAND SC_CLOSE or WM_CLOSE
        // One answer per expected box, used in order. The list is shorter than the number of
        // modified images when a cancel or a failed save must end the round early.
        std::vector<int> answers;
        bool save_succeeds;
        int boxes;
        // Counts attempts, not successes: the failed-save case expects 1 save although the image
        // stays open.
        int saves;
        // Images in the order quitting visits them: a clean one, then two modified ones.
        std::vector<bool> open_after;
        bool frame_after;
    };
    // Images close one by one as they are visited, not together at the end. Cancelling at the
    // first question therefore still leaves the clean image closed, and No followed by Cancel
    // leaves just the third one open.
    const Case cases[] = {
        {"Yes to both: saved, all closed", WM_COMMAND, {IDYES, IDYES}, true, 2, 2, {false, false, false}, false},
        {"No to both: closed unsaved", WM_COMMAND, {IDNO, IDNO}, true, 2, 0, {false, false, false}, false},
        {"Cancel at the first stops there", WM_COMMAND, {IDCANCEL}, true, 1, 0, {false, true, true}, true},
        {"Cancel at the second keeps it", WM_COMMAND, {IDNO, IDCANCEL}, true, 2, 0, {false, false, true}, true},
        {"a failed save keeps that image and the frame", WM_COMMAND, {IDYES}, false, 1, 1, {false, true, true}, true},
        {"the window manager's close asks too", WM_SYSCOMMAND, {IDCANCEL}, true, 1, 0, {false, true, true}, true},
        {"any other close asks too", WM_CLOSE, {IDCANCEL}, true, 1, 0, {false, true, true}, true},
        {"any other close quits after the answers", WM_CLOSE, {IDNO, IDNO}, true, 2, 0, {false, false, false},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeFrame();
        shelltest::ScriptedBoxes boxes(c.answers);
        shelltest::save_result = c.save_succeeds;
        OpenImage("/p/a.qlx", DOC_HAS_FILE);
        OpenImage("/p/b.qlx", DOC_HAS_FILE);
        OpenImage("/p/c.qlx", DOC_HAS_FILE);
        // open_after is indexed by the order in which quitting visits the images, which need not
        // be the order in which they were opened. The modified flags below are set through the
        // same list, so index 0 is the clean image.
        std::vector<HWND> images = shelltest::ImageWindowsInVisitOrder();
        ASSERT_EQ(images.size(), 3u);
        GetImageDocument(images[1])->flags |= DOC_MODIFIED;
        GetImageDocument(images[2])->flags |= DOC_MODIFIED;
        // Another child of the client that is no image window: quitting leaves it alone.
        HWND stray = CreateWindowExA(0, "Static", "", WS_CHILD, 0, 0, 10, 10, mdi_client, nullptr, nullptr, nullptr);
        // The frame is checked against this window after a cancelled quit, so the test stops here
        // if it could not be made.
        ASSERT_NE(stray, nullptr);
        // Three ways into the same question round: the menu's quit command 106, the system close
        // command and a bare WM_CLOSE. Each must ask before anything modified is lost.
        if (c.trigger == WM_COMMAND) SendMessageA(frame_window, WM_COMMAND, 106, 0);
        else if (c.trigger == WM_SYSCOMMAND) SendMessageA(frame_window, WM_SYSCOMMAND, SC_CLOSE, 0);
        else SendMessageA(frame_window, WM_CLOSE, 0, 0);

        EXPECT_EQ(static_cast<int>(boxes.asked.size()), c.boxes);
        for (const auto& box : boxes.asked) {
            EXPECT_EQ(box.text, "L'image a été modifiée.   Enregistrer avant de quitter?  \n");
            EXPECT_EQ(box.caption, "Fermer");
            // The type is compared as a whole, so an added or dropped flag fails too, for example
            // a different default button.
            EXPECT_EQ(box.type, UINT(MB_TASKMODAL | MB_ICONQUESTION | MB_YESNOCANCEL));
        }
        EXPECT_EQ(static_cast<int>(shelltest::saved.size()), c.saves);
        for (size_t i = 0; i < images.size(); ++i) EXPECT_EQ(IsWindow(images[i]) != 0, c.open_after[i]) << i;
        EXPECT_EQ(IsWindow(frame_window) != 0, c.frame_after);
        // Survivors are examined only when the quit was stopped. A finished quit destroys the
        // frame, and its child windows go with it, the stray one included.
        if (c.frame_after) {
            EXPECT_TRUE(IsWindow(stray));
            // An image whose save failed or was cancelled keeps its document.
            for (size_t i = 0; i < images.size(); ++i) {
                if (c.open_after[i]) {
                    EXPECT_NE(GetImageDocument(images[i]), nullptr);
                }
            }
        }
        // Answered images with a file go to the recent files.
        size_t answered = 0;
        // An image counts once its question is settled: No, or Yes with a successful save. No then
        // Cancel gives 1, and Yes with a failed save gives 0. The clean image has a file as well
        // but is not counted, so Yes to both gives 2 for three closed images.
        for (size_t k = 0; k < c.answers.size() && k < boxes.asked.size(); ++k)
            if (c.answers[k] == IDNO || (c.answers[k] == IDYES && c.save_succeeds)) ++answered;
        EXPECT_EQ(shelltest::recent.size(), answered);
        // Also reached when the quit has already destroyed the frame, so CloseFrame has to cope
        // with a frame that is gone.
        CloseFrame();
        // Both records outlive the frame. Without clearing them, the counts of one case would be
        // added to the next.
        shelltest::saved.clear();
        shelltest::recent.clear();
    }
}

TEST_F(FrameTest, QuitWithoutModifiedImagesClosesEverythingSilentlyAndNotesTheOpenToolWindows) {
    MakeFrame();
    // No answers are scripted because no question is expected; the untitled image below is
    // unmodified, and having no file is not by itself a reason to ask.
    shelltest::ScriptedBoxes boxes({});
    OpenImage("/p/a.qlx", DOC_HAS_FILE);
    OpenImage("untitled", 0);
    // Stale values on purpose: neither window is open, so quitting must write 0 over both flags.
    // If it left them alone, the next start would reopen windows that were closed.
    PaletteOn = 1;
    MiniOn = 1;
    SendMessageA(frame_window, WM_COMMAND, 136, 0);  // the zoom window is open at exit
    ASSERT_NE(zoom_window, nullptr);
    pen_window = nullptr;
    SendMessageA(frame_window, WM_COMMAND, 106, 0);
    EXPECT_TRUE(boxes.asked.empty());
    // The global handle itself must be cleared, not merely refer to a destroyed window.
    EXPECT_EQ(frame_window, nullptr);
    EXPECT_EQ(PaletteOn, 0);
    EXPECT_EQ(MiniOn, 0);
    EXPECT_EQ(mainWnd_zoomed, 0);
    // The frame's rectangle is kept for the next start.
    EXPECT_EQ(main_right - main_left, 640);
    EXPECT_EQ(main_bottom - main_top, 480);
    CloseFrame();
}

// ---- Opening named files ----

TEST(OpenFilesText, SplitsOnBlanksAndDoubleQuotes) {
    struct Case {
        const char* name;
        const char* text;
        std::vector<std::string> names;
    };
    // A double quote has a meaning only where a name begins. In the case with a quote right after
    // a name it is an ordinary character, so the blank still splits the text into /a.bmp"/b and
    // c.bmp". An opening quote without a partner runs to the end of the text, blanks included.
    const Case cases[] = {
        {"plain names", "/a/x.bmp /b/y.png", {"/a/x.bmp", "/b/y.png"}},
        {"a quoted name with a blank, then a plain one", "\"/my pics/x.bmp\" /b/y.png", {"/my pics/x.bmp", "/b/y.png"}},
        {"an unmatched quote takes the rest", "/a.bmp \"/my pics/x.bmp /b/y.png", {"/a.bmp", "/my pics/x.bmp /b/y.png"}},
        {"leading, trailing and repeated blanks", "   /a.bmp    /b.bmp   ", {"/a.bmp", "/b.bmp"}},
        {"an empty quoted name is skipped", "\"\" /a.bmp", {"/a.bmp"}},
        {"a quote right after a name", "/a.bmp\"/b c.bmp\"", {"/a.bmp\"/b", "c.bmp\""}},
        {"empty", "", {}},
        {"blanks only", "   ", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The splitter takes a writable buffer and returns char pointers, so each case works on
        // its own copy instead of the literal. The names are copied into strings while that buffer
        // is still alive.
        std::string text = c.text;
        std::vector<std::string> got;
        for (char* name : SplitOpenFilesText(text.data())) got.emplace_back(name);
        EXPECT_EQ(got, c.names);
    }
}

TEST_F(FrameTest, OpenFilesOpensKnownExtensionsAndSkipsTheRest) {
    struct Case {
        const char* name;
        const char* text;
        std::vector<std::string> opened;  // titles of the image windows made, in order
    };
    // One bad name must not stop the rest: an unknown extension, no extension at all (/c) and an
    // unreadable file are each passed over. With the unmatched quote, both paths form a single
    // name and give a single window.
    const Case cases[] = {
        {"quoted name with a blank then a plain name", "\"/my pics/a.bmp\" /b.qlx", {"/my pics/a.bmp", "/b.qlx"}},
        {"unmatched quote: the rest is one name", "\"/my pics/a.bmp /b.qlx", {"/my pics/a.bmp /b.qlx"}},
        {"unknown extension skipped, the others open", "/a.txt /b.bmp /c", {"/b.bmp"}},
        {"a file that cannot be read is skipped", "/unreadable.bmp /b.bmp", {"/b.bmp"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeFrame();
        shelltest::recent.clear();
        std::string text = c.text;
        // The text travels as a bare pointer in lParam. SendMessage returns after the frame has
        // handled it, so the local string lives long enough; a posted message would not give that.
        SendMessageA(frame_window, UM_OPEN_FILES, 0, reinterpret_cast<LPARAM>(text.data()));
        EXPECT_EQ(shelltest::ImageTitles(), c.opened);
        // The recent files must match the opened titles exactly, so a name that was skipped or
        // could not be read does not get into them.
        EXPECT_EQ(shelltest::recent, c.opened);
        // This path never reopens the remembered tool windows.
        EXPECT_EQ(first_image_done, 0);
        CloseFrame();
    }
    MakeFrame();
    SendMessageA(frame_window, UM_OPEN_FILES, 0, 0);  // no text: ignored
    EXPECT_TRUE(shelltest::ImageTitles().empty());
    CloseFrame();
}

// The frame's own tool window commands, recorded and not run (the windows
// themselves belong to other tests).
std::vector<int> reopen_commands;
// The frame's real window procedure, kept while the recording one is installed; messages that are
// not recorded are passed on through it.
WNDPROC frame_procedure = nullptr;
LRESULT CALLBACK RecordReopenCommands(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    // lParam is 0 for commands from a menu or sent by code, while a control puts its window handle
    // there. Clicks on real controls therefore still reach the frame.
    if (m == WM_COMMAND && lp == 0) {
        // Returning here swallows the command, so no tool window is opened and just the id is
        // kept. 133 and 152 are watched as well, so that reopening a window whose flag was not set
        // would show up as an extra entry.
        for (int id : {132, 133, 145, 152, 165}) {
            if (LOWORD(wp) == id) {
                reopen_commands.push_back(id);
                return 0;
            }
        }
    }
    // Everything else must go to the frame's own procedure, since the drop handling under test
    // runs there.
    return CallWindowProcA(frame_procedure, w, m, wp, lp);
}

TEST_F(FrameTest, DroppedFilesOpenKnownTypesThenReopenTheToolWindowsOnce) {
    MakeFrame();
    // Installed after MakeFrame, because there must be a window to subclass, and before the drop,
    // whose commands are to be caught.
    frame_procedure = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(frame_window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(RecordReopenCommands)));
    reopen_commands.clear();
    // The palette, layer window and mini zoom were open at the last exit.
    PaletteOn = LayerOn = MiniOn = 1;
    const char* const paths[] = {"/d/a.bmp", "/d/folder", "/d/notes.txt", "/d/b.qlx"};
    // Four paths are dropped and two must open: the folder and the .txt file are skipped without
    // ending the list.
    ASSERT_TRUE(QlDropFiles(frame_window, paths, 4, POINT{5, 5}));
    // Dropped files arrive posted: let the frame take them.
    shelltest::Pump(WM_DROPFILES, WM_DROPFILES);
    EXPECT_EQ(shelltest::ImageTitles(), (std::vector<std::string>{"/d/a.bmp", "/d/b.qlx"}));
    // Unlike UM_OPEN_FILES, which leaves this at 0, a drop counts as the first image and brings
    // the remembered windows back. Three flags were set, so three commands are expected, in the
    // order 132, 145, 165.
    EXPECT_EQ(first_image_done, 1);
    EXPECT_EQ(reopen_commands, (std::vector<int>{132, 145, 165}));
    // A second drop reopens nothing more.
    reopen_commands.clear();
    first_image_done = 0;  // even were it not done: an image was already open
    const char* const more[] = {"/d/c.bmp"};
    ASSERT_TRUE(QlDropFiles(frame_window, more, 1, POINT{5, 5}));
    shelltest::Pump(WM_DROPFILES, WM_DROPFILES);
    EXPECT_EQ(shelltest::ImageTitles().size(), 3u);
    EXPECT_TRUE(reopen_commands.empty());
    // The recording procedure is still installed, so the messages of the closing frame pass
    // through it too; frame_procedure has to stay valid until then.
    CloseFrame();
}

// ---- Menus the plug-ins extend ----

TEST_F(FrameTest, ImageMenuGetsTheFilterPopupOnlyWithFilters) {
    struct Case {
        const char* name;
        std::vector<std::string> filters;
    };
    const Case cases[] = {{"no filter", {}}, {"two filters", {"Tri de palette", "Contour"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before MakeFrame because the Image menu is put together while the frame is being
        // created.
        shelltest::filter_names = c.filters;
        MakeFrame();
        HMENU image = GetSubMenu(GetMenu(frame_window), kImageMenuIndex);
        ASSERT_NE(image, nullptr);
        if (c.filters.empty()) {
            // The bare menu has 7 items and no separator, which shows that a missing filter list
            // leaves no empty popup or stray line at the end.
            EXPECT_EQ(GetMenuItemCount(image), 7);
            for (int i = 0; i < 7; ++i) EXPECT_FALSE(GetMenuState(image, i, MF_BYPOSITION) & MF_SEPARATOR);
        } else {
            // Two more than without filters: the popup at position 7 and the separator at position
            // 8, however many filters there are.
            ASSERT_EQ(GetMenuItemCount(image), 9);
            char text[64] = {};
            GetMenuStringA(image, 7, text, sizeof text, MF_BYPOSITION);
            EXPECT_STREQ(text, "Filtre    ");
            HMENU popup = GetSubMenu(image, 7);
            ASSERT_NE(popup, nullptr);
            ASSERT_EQ(GetMenuItemCount(popup), static_cast<int>(c.filters.size()));
            for (int i = 0; i < GetMenuItemCount(popup); ++i) {
                // Filter commands are 1000 plus the index in the list, so command 1001 below must
                // run filter 1, the second name.
                EXPECT_EQ(GetMenuItemID(popup, i), UINT(1000 + i));
                GetMenuStringA(popup, i, text, sizeof text, MF_BYPOSITION);
                EXPECT_EQ(text, c.filters[i]);
            }
            EXPECT_TRUE(GetMenuState(image, 8, MF_BYPOSITION) & MF_SEPARATOR);
            // A filter item runs that filter.
            SendMessageA(frame_window, WM_COMMAND, 1001, 0);
            EXPECT_EQ(shelltest::filters_run, std::vector<int>{1});
        }
        CloseFrame();
        // The names and the record of runs are shared by the tests of this program; left filled,
        // they would add the popup to frames made later.
        shelltest::filter_names.clear();
        shelltest::filters_run.clear();
    }
}

TEST_F(FrameTest, ToolsMenuListsThePensAfterTheBuiltInTools) {
    // Slots 15 and 16 get names, so two pens follow the fifteen slots before them. Their menu
    // commands are 515 and 516 by the same 500 plus slot rule as the tool switch.
    char names[17][kToolTextSize] = {};
    std::strcpy(names[15], "PenAdd-In(15)");
    std::strcpy(names[16], "Crayon gras");
    shelltest::ToolNamesFor scope(names);
    tool_count = 17;
    MakeFrame();
    HMENU tools = GetSubMenu(GetMenu(frame_window), kToolsMenuIndex);
    ASSERT_EQ(GetMenuItemCount(tools), 17);
    char text[64] = {};
    // Looked up by position here and by command below, which ties the place in the menu to the
    // slot number: the sixteenth item is slot 15.
    EXPECT_EQ(GetMenuItemID(tools, 15), 515u);
    GetMenuStringA(tools, 515, text, sizeof text, MF_BYCOMMAND);
    EXPECT_STREQ(text, "PenAdd-In(15)");
    GetMenuStringA(tools, 516, text, sizeof text, MF_BYCOMMAND);
    EXPECT_STREQ(text, "Crayon gras");
    CloseFrame();
}

// ---- Activation notices ----

TEST_F(FrameTest, ActivationTellsTheToolWindowsOfTheActiveImageUnlessOneOfThemWasActive) {
    MakeFrame();
    HWND doc_window = OpenImage("/p/a.qlx", DOC_HAS_FILE);
    const LPARAM doc = reinterpret_cast<LPARAM>(GetImageDocument(doc_window));
    // Has to come before the case table, which copies the handles of the palette, tool and mini
    // zoom windows when it is built.
    shelltest::MakeRecordingToolWindows();
    HWND album = album_window;
    struct Case {
        const char* name;
        WPARAM wparam;
        HWND from;
        bool notices;
    };
    // The notices are meant for coming back from elsewhere. Coming from the palette, the tool
    // window or the mini zoom sends none, while the album does not count as one of these. In the
    // minimised case the low word says active, but the high word is nonzero, and that must win.
    const Case cases[] = {
        {"from another program", WA_ACTIVE, nullptr, true},
        {"from the album", WA_CLICKACTIVE, album, true},
        {"from the palette window", WA_ACTIVE, palette_window, false},
        {"from the tool window", WA_ACTIVE, tool_window, false},
        {"from the mini zoom", WA_ACTIVE, mini_zoom_window, false},
        {"minimised", MAKEWPARAM(WA_ACTIVE, 1), nullptr, false},
        {"losing the activation", WA_INACTIVE, nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        events().clear();
        SendMessageA(frame_window, WM_ACTIVATE, c.wparam, reinterpret_cast<LPARAM>(c.from));
        std::vector<Event> expected;
        // Four windows receive the active document, but the animation and mini windows are told
        // with 0 in its place. The order of the six is checked too.
        if (c.notices)
            expected = {{"palette", UM_DOCUMENT_CHANGED, 0, doc}, {"tool", UM_DOCUMENT_CHANGED, 0, doc},
                        {"zoom", UM_DOCUMENT_CHANGED, 0, doc},    {"layer", UM_DOCUMENT_CHANGED, 0, doc},
                        {"animation", UM_DOCUMENT_CHANGED, 0, 0}, {"mini", UM_DOCUMENT_CHANGED, 0, 0}};
        EXPECT_EQ(shelltest::NoticeEvents(), expected);
    }
    // Without an image nothing is told.
    SendMessageA(mdi_client, WM_MDIDESTROY, reinterpret_cast<WPARAM>(doc_window), 0);
    // Destroying the image may send notices of its own; they are dropped so that just the
    // activation is judged.
    events().clear();
    SendMessageA(frame_window, WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_TRUE(shelltest::NoticeEvents().empty());
    shelltest::DestroyRecordingToolWindows();
    CloseFrame();
}

// ---- Tool window toggles ----

TEST_F(FrameTest, ToolWindowTogglesOpenOnlyWithAnImageAndCloseOnTheSecondCommand) {
    MakeFrame();
    // With no image open the command must change nothing: no window, and no check mark that would
    // claim there is one.
    SendMessageA(frame_window, WM_COMMAND, 132, 0);
    EXPECT_EQ(palette_window, nullptr);
    EXPECT_FALSE(GetMenuState(GetMenu(frame_window), 132, MF_BYCOMMAND) & MF_CHECKED);
    OpenImage("/p/a.qlx", DOC_HAS_FILE);
    SendMessageA(frame_window, WM_COMMAND, 132, 0);
    ASSERT_NE(palette_window, nullptr);
    EXPECT_TRUE(IsWindow(palette_window));
    // The frame must be the owner, because an owned window stays above its owner and is destroyed
    // together with it.
    EXPECT_EQ(GetWindow(palette_window, GW_OWNER), frame_window);
    EXPECT_TRUE(GetMenuState(GetMenu(frame_window), 132, MF_BYCOMMAND) & MF_CHECKED);
    EXPECT_TRUE(SendMessageA(main_toolbar, TB_ISBUTTONCHECKED, 132, 0));
    // A toolbar made again shows the open window's button pressed.
    SendMessageA(frame_window, WM_COMMAND, 40001, 0);
    // The first command destroys the toolbar and the second creates a new one, so main_toolbar is
    // read again below. The new buttons start unpressed, and the state has to be restored from the
    // windows that are open.
    SendMessageA(frame_window, WM_COMMAND, 40001, 0);
    EXPECT_TRUE(SendMessageA(main_toolbar, TB_ISBUTTONCHECKED, 132, 0));
    // Kept aside because palette_window becomes null on closing; without the old handle there
    // would be no way to check that the window was really destroyed.
    HWND palette = palette_window;
    SendMessageA(frame_window, WM_COMMAND, 132, 0);
    EXPECT_FALSE(IsWindow(palette));
    EXPECT_EQ(palette_window, nullptr);
    CloseFrame();
}

// ---- Hand-over from a second copy ----

TEST(CopyData, AcceptsZeroTerminatedTextsAndNameLists) {
    struct Case {
        const char* name;
        // Selects how the bytes are read: 0 means one text, split at blanks and quotes, and
        // kHandOverNameList means zero-terminated names taken literally. Another value, such as 2
        // here, is refused.
        ULONG_PTR data_word;
        std::vector<char> bytes;
        bool use_null_pointer;
        bool accepted;
        std::vector<std::string> names;
    };
    // The length is given because the lists hold zeros in the middle, where a string constructor
    // would stop. It also decides whether the final zero is included: the quoted text has 17
    // characters, so 18 takes its terminator along, while 6 for /a.png leaves it out.
    auto bytes = [](const char* s, size_t n) { return std::vector<char>(s, s + n); };
    const Case cases[] = {
        {"a zero-terminated text", 0, {'/', 'a', '.', 'b', 'm', 'p', 0}, false, true, {"/a.bmp"}},
        {"a text is split as the command line",
         0,
         bytes("\"/a b.png\" /c.png", 18),
         false,
         true,
         {"/a b.png", "/c.png"}},
        {"no byte", 0, {}, false, false, {}},
        {"no final zero", 0, {'/', 'a'}, false, false, {}},
        {"another data word", 2, {'/', 'a', 0}, false, false, {}},
        {"a null pointer", 0, {'/', 'a', 0}, true, false, {}},
        {"a zero inside a text: the text ends there", 0, {'/', 'a', 0, '/', 'b', 0}, false, true, {"/a"}},
        {"only the zero", 0, {0}, false, true, {}},
        {"a list keeps quotes, blanks, tabs and accents",
         kHandOverNameList,
         bytes("/q \"uote\" x.png\0/t\tb.png\0/\xC3\xA9.png\0", 33),
         false,
         true,
         {"/q \"uote\" x.png", "/t\tb.png", "/\xC3\xA9.png"}},
        {"a list skips empty names", kHandOverNameList, bytes("\0/a.png\0\0", 9), false, true, {"/a.png"}},
        {"a list without its final zero", kHandOverNameList, bytes("/a.png", 6), false, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<char> data_bytes = c.bytes;
        COPYDATASTRUCT data{c.data_word, static_cast<DWORD>(data_bytes.size()),
                            c.use_null_pointer || data_bytes.empty() ? nullptr : data_bytes.data()};
        // Keeps the case without bytes apart from the one with a null pointer: here the pointer is
        // valid, so the refusal must come from the size of 0.
        if (data_bytes.empty()) data.lpData = const_cast<char*>("x");  // a pointer, but no byte announced
        // A filler entry that an accepted message must replace, not extend. For a lone zero byte
        // the result has to be an empty list, although the message is accepted.
        std::vector<std::string> names = {"unchanged"};
        EXPECT_EQ(AcceptCopyData(&data, &names), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(names, c.names);
        }
    }
    // A missing structure is refused before the name list is touched, since that pointer is null
    // as well.
    EXPECT_FALSE(AcceptCopyData(nullptr, nullptr));
}

TEST_F(FrameTest, CopyDataOpensTheNamesOfACopyAndLeavesTheSendersTextAlone) {
    MakeFrame();
    char sent[] = "\"/my pics/a.bmp\" /b.qlx";
    const std::string before = sent;
    // sizeof includes the terminating zero, which the receiver demands as the last byte.
    COPYDATASTRUCT good{0, sizeof sent, sent};
    EXPECT_EQ(SendMessageA(frame_window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&good)), TRUE);
    // The string is rebuilt with an explicit length, so a zero written into the middle of the
    // sender's buffer, as splitting in place would do, shows up as a difference.
    EXPECT_EQ(std::string(sent, sizeof sent - 1), before);
    EXPECT_EQ(shelltest::ImageTitles(), (std::vector<std::string>{"/my pics/a.bmp", "/b.qlx"}));
    char unterminated[] = {'/', 'c', '.', 'b', 'm', 'p'};
    COPYDATASTRUCT bad{0, sizeof unterminated, unterminated};
    // Refused with FALSE because the last byte is not zero, and the image count after it stays at
    // 2: nothing is opened from a refused message.
    EXPECT_EQ(SendMessageA(frame_window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&bad)), FALSE);
    EXPECT_EQ(shelltest::ImageTitles().size(), 2u);
    CloseFrame();
}

// ---- Reload ----

TEST_F(FrameTest, ReloadReadsTheFileBackOnlyForAnImageWithAFile) {
    struct Case {
        const char* name;
        uint32_t flags;
        int answer;
        bool asked;
        bool replaced;
    };
    // The untitled image is modified and has Yes waiting, so it is the missing file alone that
    // keeps the question from being asked.
    const Case cases[] = {
        {"an untitled image has no file", DOC_MODIFIED, IDYES, false, false},
        {"Yes replaces the window", DOC_HAS_FILE | DOC_MODIFIED, IDYES, true, true},
        {"No keeps it", DOC_HAS_FILE | DOC_MODIFIED, IDNO, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeFrame();
        shelltest::ScriptedBoxes boxes({c.answer});
        HWND old = OpenImage(c.flags & DOC_HAS_FILE ? "/p/a.bmp" : "Sans-nom1.qlx", c.flags);
        // Cleared after the image is set up, so that whatever is recorded from here on comes from
        // the reload.
        shelltest::opened.clear();
        SendMessageA(frame_window, WM_COMMAND, 118, 0);
        ASSERT_EQ(boxes.asked.size(), c.asked ? 1u : 0u);
        if (c.asked) {
            EXPECT_EQ(boxes.asked[0].text, "Replace this image with original image in file\nAre you sure?");
            EXPECT_EQ(boxes.asked[0].caption, "Reload");
        }
        // Reload makes a new window and does not refill the old one, so Yes must leave the old
        // handle dead. The title count of 1 in each case shows that the new window takes its place
        // and does not join it.
        EXPECT_EQ(IsWindow(old) == 0, c.replaced);
        EXPECT_EQ(shelltest::opened.size(), c.replaced ? 1u : 0u);
        EXPECT_EQ(shelltest::ImageTitles().size(), 1u);
        CloseFrame();
    }
}

// ---- Paste as a new image ----

TEST_F(FrameTest, PasteAsNewImageOpensTheClipboardImageAsAnUntitledImage) {
    MakeFrame();
    // A 2 x 2 8-bit image: indexes 1, 2 on the bottom row, 3, 4 on top.
    std::vector<uint8_t> dib = shelltest::PackedDib8(2, 2, {1, 2, 0, 0, 3, 4, 0, 0});
    ASSERT_TRUE(OpenClipboard(frame_window));
    // Besides clearing the old contents, this makes the frame the clipboard's owner, which has to
    // happen before data can be set.
    EmptyClipboard();
    // SetClipboardData requires movable memory, hence the lock and unlock around the copy.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, dib.size());
    std::memcpy(GlobalLock(block), dib.data(), dib.size());
    GlobalUnlock(block);
    // From here on the system owns the block, so the test does not free it.
    SetClipboardData(CF_DIB, block);
    CloseClipboard();
    // The number goes into the title before it is raised: 4 gives Sans-nom4.qlx and leaves 5 for
    // the next untitled image.
    untitled_counter = 4;
    SendMessageA(frame_window, WM_COMMAND, 155, 0);
    ASSERT_EQ(shelltest::ImageTitles(), std::vector<std::string>{"Sans-nom4.qlx"});
    EXPECT_EQ(untitled_counter, 5);
    ImageDocument* document = GetImageDocument(GetActiveChild());
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(DocumentWidth(document), 2);
    EXPECT_EQ(DocumentHeight(document), 2);
    const DibSurface* image = document->current->layer->image;
    // Rows are stored bottom-up and padded to 4 bytes. Two pixels therefore fill bytes 0 and 1,
    // bytes 2 and 3 are padding, and the top row starts at byte 4.
    EXPECT_EQ(image->bits[0], 1);
    EXPECT_EQ(image->bits[1], 2);
    EXPECT_EQ(image->bits[4], 3);
    EXPECT_EQ(image->bits[5], 4);
    EXPECT_EQ(document->brush_index, 0);
    // An empty clipboard makes nothing.
    ASSERT_TRUE(OpenClipboard(frame_window));
    EmptyClipboard();
    CloseClipboard();
    SendMessageA(frame_window, WM_COMMAND, 155, 0);
    EXPECT_EQ(shelltest::ImageTitles().size(), 1u);
    CloseFrame();
}

TEST(PackedDib, ReadsWhatTheHeaderAnnouncesWithinTheBlockOnly) {
    struct Case {
        const char* name;
        std::vector<uint8_t> dib;
        size_t cut;  // bytes taken off the end
        bool readable;
        int width, height;
        int bottom_left;  // index of the bottom-left pixel when readable
    };
    // The valid block from which the variants are made by patching single header fields. In the
    // standard 40-byte header, offset 4 is the width, 8 the height, 14 the bit depth, 16 the
    // compression and 32 the number of colours used.
    auto dib8 = shelltest::PackedDib8(2, 2, {1, 2, 0, 0, 3, 4, 0, 0});
    auto top_down = dib8;
    // A negative height means that the first stored row is the top one. The rows must be turned
    // over on reading, so the bottom-left pixel becomes 3 and not 1.
    shelltest::SetLe32(top_down, 8, uint32_t(-2));
    auto many_colours = dib8;
    shelltest::SetLe32(many_colours, 32, 100000);  // more colours than 8 bits address
    auto bitfields = shelltest::PackedDib24(1, 1, {0, 0, 255});
    // Compression 3 means bit fields, with colour masks after the header; this form is refused.
    shelltest::SetLe32(bitfields, 16, 3);
    auto sixteen = shelltest::PackedDib24(1, 1, {0, 0, 255});
    shelltest::SetLe16(sixteen, 14, 16);
    // The eight bytes form the pairs 1 2, 0 0, 3 4 and 0 0. Read as codes, the first pixel is 2;
    // read as plain pixels it would be 1, so the expected value tells the two readings apart.
    auto rle_bad = dib8;
    // The rows read as run-length codes: one pixel of 2, end of line, a run
    // cut at the width, end of line past the top row.
    shelltest::SetLe32(rle_bad, 16, 1);
    auto huge = dib8;
    // 30000 by 30000 at 8 bits announces 900,000,000 bytes of pixels in a block that holds 8. The
    // size must be checked against the block before any row is read.
    shelltest::SetLe32(huge, 4, 30000);
    shelltest::SetLe32(huge, 8, 30000);
    auto zero_width = dib8;
    shelltest::SetLe32(zero_width, 4, 0);
    auto short_header = dib8;
    // 12 is the size of the older core header, whose fields are laid out differently.
    shelltest::SetLe32(short_header, 0, 12);
    // The 24-bit case has -1 because its index depends on the reduction to 8 bits, so just the
    // size is checked. Cutting one byte takes away a padding byte of the top row and no pixel, yet
    // the block is refused; the last case leaves 20 of the 40 header bytes.
    const Case cases[] = {
        {"8 bits", dib8, 0, true, 2, 2, 1},
        {"top-down rows", top_down, 0, true, 2, 2, 3},
        {"a colour count past the depth reads 256 colours", many_colours, 0, true, 2, 2, 1},
        {"24 bits, made 8", shelltest::PackedDib24(1, 1, {0, 0, 255}), 0, true, 1, 1, -1},
        {"bit fields", bitfields, 0, false, 0, 0, 0},
        {"16 bits", sixteen, 0, false, 0, 0, 0},
        {"run-length codes read as the engine reads them", rle_bad, 0, true, 2, 2, 2},
        {"rows past the block", huge, 0, false, 0, 0, 0},
        {"one byte short", dib8, 1, false, 0, 0, 0},
        {"zero width", zero_width, 0, false, 0, 0, 0},
        {"a header too small", short_header, 0, false, 0, 0, 0},
        {"only part of the header", dib8, dib8.size() - 20, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The buffer stays whole and just the announced length shrinks, so the reader has to go by
        // that length.
        ImageDocument* document = DocumentFromPackedDib(c.dib.data(), c.dib.size() - c.cut);
        EXPECT_EQ(document != nullptr, c.readable);
        if (!document) continue;
        EXPECT_EQ(DocumentWidth(document), c.width);
        EXPECT_EQ(DocumentHeight(document), c.height);
        if (c.bottom_left >= 0) {
            EXPECT_EQ(document->current->layer->image->bits[0], c.bottom_left);
        }
        // The caller owns the returned document and no image window takes it over here, so the
        // test deletes it.
        DocumentDelete(document, 1);
    }
}

// ---- Frame placement ----

TEST(FramePlacement, MissingOrOffScreenPositionsLetTheSystemPlaceAndBadSizesAre640By480) {
    // CW_USEDEFAULT is the smallest 32-bit integer, so it cannot go through ordinary arithmetic:
    // 640 minus it is far beyond the int range.
    const int cw = CW_USEDEFAULT;
    struct Case {
        const char* name;
        int left, top, right, bottom;
        FramePlacement expected;
    };
    // Input is edges, output is position and size: 10, 20, 810, 620 gives 800 by 600 at 10, 20.
    // Position and size each fall back as a pair, so a missing y drops x too and gives 640 by 480,
    // not 630 wide. The window wholly to the left loses its position but keeps 1000 by 490. The
    // last case needs a width of 4,000,000,000, which does not fit in 32 signed bits.
    const Case cases[] = {
        {"stored rectangle", 10, 20, 810, 620, {10, 20, 800, 600}},
        {"no stored position: system places, default size", cw, cw, 640, 480, {cw, cw, 640, 480}},
        {"only x missing", cw, 20, 640, 480, {cw, cw, 640, 480}},
        {"only y missing", 10, cw, 640, 480, {cw, cw, 640, 480}},
        {"past the right edge", 2000, 20, 2640, 500, {cw, cw, 640, 480}},
        {"past the bottom edge", 10, 1000, 650, 1480, {cw, cw, 640, 480}},
        {"slightly left of the screen is kept", -8, -8, 1032, 776, {-8, -8, 1040, 784}},
        {"wholly left of the screen: the system places it, the size stays", -5000, 10, -4000, 500, {cw, cw, 1000, 490}},
        {"empty size", 10, 20, 10, 20, {10, 20, 640, 480}},
        {"negative size", 10, 20, 5, 10, {10, 20, 640, 480}},
        {"size past 32767", 0, 0, 40000, 480, {0, 0, 640, 480}},
        {"edges far apart in 32 bits", -2000000000, 0, 2000000000, 480, {cw, cw, 640, 480}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The screen is passed in as 1024 by 768, so the results do not depend on the display the
        // test runs on.
        FramePlacement p = ComputeFramePlacement(c.left, c.top, c.right, c.bottom, 1024, 768);
        EXPECT_EQ(p.x, c.expected.x);
        EXPECT_EQ(p.y, c.expected.y);
        EXPECT_EQ(p.width, c.expected.width);
        EXPECT_EQ(p.height, c.expected.height);
    }
}

// ---- Resources the frame relies on ----

TEST_F(FrameTest, MenuHelpAndTooltipsShowTheCommandsString) {
    MakeFrame();
    // The low word is the command under the cursor and the high word its flags, none here. The
    // frame must look up the string with that number and put it in the first part of the status
    // bar.
    SendMessageA(frame_window, WM_MENUSELECT, MAKEWPARAM(103, 0), reinterpret_cast<LPARAM>(GetMenu(frame_window)));
    char text[128] = {};
    SendMessageA(status_bar, SB_GETTEXTA, 0, reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(text, "Enregistre l'image");
    TOOLTIPTEXTA tip{};
    tip.hdr.code = TTN_NEEDTEXTA;
    tip.hdr.idFrom = 132;
    SendMessageA(frame_window, WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&tip));
    // The frame answers with a module and a string number and not with text; the tooltip control
    // then loads the string itself. That is why the number must exist as a string resource, as
    // checked for each button below.
    EXPECT_EQ(tip.hinst, program_instance);
    EXPECT_EQ(tip.lpszText, MAKEINTRESOURCEA(132));
    // Every toolbar command has a tip.
    for (int id : {101, 102, 103, 107, 108, 110, 109, 132, 133, 136, 145, 152, 165, 162})
        EXPECT_GT(LoadStringA(program_instance, id, text, sizeof text), 0) << id;
    // Four parts 180 pixels apart; the first at least 180 wide and wide
    // enough for every tool's help text in the bar's font.
    int parts[4] = {};
    // The values are right edges, not widths. The first is also the width of part 0, and the last
    // lies three parts of 180, so 540, further right.
    ASSERT_EQ(SendMessageA(status_bar, SB_GETPARTS, 4, reinterpret_cast<LPARAM>(parts)), 4);
    EXPECT_GE(parts[0], 180);
    EXPECT_EQ(parts[1] - parts[0], 180);
    EXPECT_EQ(parts[3] - parts[0], 540);
    HDC dc = GetDC(status_bar);
    // Text width depends on the font, so the bar's own font is selected before measuring; the
    // default font of the device context would give other numbers.
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(status_bar, WM_GETFONT, 0, 0)));
    // The larger of the two counts is used, so the help texts of the built-in tools are measured
    // even if tool_count is lower at this point.
    for (int slot = 0; slot < std::max(tool_count, kBuiltinToolCount); ++slot) {
        const char* help = ToolHelpText(slot);
        SCOPED_TRACE(help);
        SIZE size{};
        GetTextExtentPoint32A(dc, help, static_cast<int>(std::strlen(help)), &size);
        EXPECT_LE(size.cx + kStatusTextRoom, parts[0]);
    }
    // The earlier font goes back before the context is released, so the bar's font is not left
    // selected in it.
    SelectObject(dc, old);
    ReleaseDC(status_bar, dc);
    CloseFrame();
}

TEST_F(FrameTest, AcceleratorsRunTheirCommandsAndF1DoesNothing) {
    MakeFrame();
    HACCEL table = LoadAcceleratorsA(program_instance, "QUILLET_MENU");
    ASSERT_NE(table, nullptr);
    ACCEL entries[64];
    // Copies at most 64 entries and returns how many were copied, so a table that grows beyond
    // that needs a larger array here.
    int n = CopyAcceleratorTableA(table, entries, 64);
    struct Case {
        BYTE virt;
        WORD key;
        WORD command;
    };
    // The digit keys follow the tool commands: Ctrl+1 gives 502, slot 2, and Ctrl+0 gives 511,
    // slot 11. F1 is in the table with command 134, so the key is mapped even though its command
    // has no effect.
    const Case expected[] = {{FCONTROL, 'N', 101}, {FCONTROL, '1', 502}, {FCONTROL, '0', 511},
                             {FCONTROL, 'A', 160}, {0, VK_DELETE, 111}, {0, VK_F1, 134}};
    for (const Case& c : expected) {
        bool found = false;
        // An entry matches on its key and on the control and virtual-key flags; other flags are
        // masked out. If several entries match, the last one decides the result.
        for (int i = 0; i < n; ++i)
            if (entries[i].key == c.key && (entries[i].fVirt & (FCONTROL | FVIRTKEY)) == (c.virt | FVIRTKEY))
                found = entries[i].cmd == c.command;
        EXPECT_TRUE(found) << c.command;
    }
    // F1's command falls through to the default processing: no window, no box.
    shelltest::ScriptedBoxes boxes({});
    SendMessageA(frame_window, WM_COMMAND, 134, 0);
    // A second number that must have no visible effect: unhandled commands go to the default
    // processing without opening a box or closing the frame.
    SendMessageA(frame_window, WM_COMMAND, 40017, 0);
    EXPECT_TRUE(boxes.asked.empty());
    EXPECT_TRUE(IsWindow(frame_window));
    DestroyAcceleratorTable(table);
    CloseFrame();
}

}  // namespace
