// The option dialogs of the grid and frame tools on an active image: what
// each command changes, that changes mark the document modified, that a
// failed export says so, and that no command leaves a panel half-drawn.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "canvas/frame_tool.h"
#include "canvas/grid_tool.h"
#include "files/file_commands.h"
#include "testutil.h"
#include "window_rig.h"

namespace {

// Collects the positions in list order. The head is a GridLine too but only marks the end, so its
// own position is not part of the result.
std::vector<int32_t> positions(const GridLine& head)
{
    std::vector<int32_t> out;
    for (const ListNode* n = head.next; n != &head; n = n->next) out.push_back(static_cast<const GridLine*>(n)->position);
    return out;
}

// The scripted file dialog and message boxes.
struct Script {
    bool choose = true;
    std::string name;
    std::vector<std::string> boxes;
    std::vector<std::string> titles;
};
// The scripted callbacks capture nothing and reach the running test's Script through this pointer.
// It is set in SetUp and null again after TearDown.
Script* script = nullptr;

class ToolDialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        script = &user;
        // Starts from the default set and replaces two entries, so the other callbacks keep their
        // normal behaviour.
        FileCommandUi ui = DefaultFileCommandUi();
        ui.choose_file = [](FileDialogRequest* request) {
            script->titles.push_back(request->title);
            // Returning false stands for a cancelled dialog. The title is recorded before that, so
            // a cancelled request is still counted.
            if (!script->choose) return false;
            std::snprintf(request->name, sizeof request->name, "%s", script->name.c_str());
            return true;
        };
        ui.message_box = [](HWND, const char* text, const char* caption, UINT) {
            // Caption and text are joined by a bar so that one string comparison covers both.
            // Answering IDOK at once keeps the test from waiting for a user.
            script->boxes.push_back(std::string(caption) + "|" + text);
            return IDOK;
        };
        file_command_ui = ui;
        image = rig.open(64, 48);
        ASSERT_TRUE(image);
        d = rig::Rig::doc(image);
        // The dialogs are given no document, so the new image has to be the active one for their
        // commands to reach d.
        ASSERT_EQ(GetImageDocument(nullptr), d);
    }
    void TearDown() override
    {
        // The default callbacks come back before the pointer is cleared, so no scripted callback
        // can run with a null script.
        file_command_ui = DefaultFileCommandUi();
        script = nullptr;
        frame_creating = 0;
        frame_editmode = 1;
        grid_editmode = 0;
    }

public:
    HWND dialog(const char* name, DLGPROC procedure)
    {
        // Creates a modeless dialog from a template in the test program itself. The call returns
        // at once, and the caller destroys the window.
        return CreateDialogParamA(GetModuleHandleA(nullptr), name, nullptr, procedure, 0);
    }
    static void click(HWND dialog, int id)
    {
        // Sends the notification a real button would send. SendMessageA returns after the command
        // has been handled, so its effects can be checked on the next line.
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
    }

    // Public because the case functions use these members through a ToolDialogs reference, which
    // protected access would refuse inside a derived test class.
    rig::Rig rig;
    HWND image = nullptr;
    ImageDocument* d = nullptr;
    Script user;
    qltest::ScratchDir dir;
};

TEST_F(ToolDialogs, GridCommandsChangeTheGridAndMarkTheDocument)
{
    HWND g = dialog("GRID_DIALOG", GridDlgProc);
    ASSERT_TRUE(g);
    struct Case {
        const char* name;
        void (*act)(HWND dialog, ToolDialogs& t);
        std::vector<int32_t> xs, ys;
        bool modified;
    } cases[] = {
        {"uniform grid of 8", [](HWND g, ToolDialogs&) {
             // The image is 64 by 48. Steps of 8 give 8 to 56 and steps of 16 give 16 and 32; the
             // lines at 64 and 48 would lie on the edge and are left out. The earlier lines at 10
             // and 20 are replaced.
             SetDlgItemTextA(g, 1003, "8");
             SetDlgItemTextA(g, 1004, "16");
             click(g, 1002);
         }, {8, 16, 24, 32, 40, 48, 56}, {16, 32}, true},
        {"a spacing wider than the image does nothing", [](HWND g, ToolDialogs&) {
             // 65 exceeds the width of 64. The whole command is refused, although the vertical
             // step of 8 would fit.
             SetDlgItemTextA(g, 1003, "65");
             SetDlgItemTextA(g, 1004, "8");
             click(g, 1002);
         }, {10}, {20}, false},
        {"clearing", [](HWND g, ToolDialogs&) { click(g, 1001); }, {}, {}, true},
        {"importing adds", [](HWND g, ToolDialogs& t) {
             // Writes a grid with one line at 30 to a file for the dialog to read. The import
             // merges it: 10 stays, 30 joins it, and the horizontal line at 20 is untouched.
             DocumentGrid other;
             DocumentGridInit(&other);
             GridSetSize(&other, 64, 48);
             GridInsertLine(&other.x_lines, 30);
             std::vector<uint8_t> block(GridFileSize(&other));
             GridWriteBlock(&other, block.data());
             DocumentGridDestroy(&other);
             t.user.name = t.dir.file("more.QGR");
             qltest::write_file(t.user.name, block);
             click(g, 1009);
         }, {10, 30}, {20}, true},
        {"a cancelled import does nothing", [](HWND g, ToolDialogs& t) {
             t.user.choose = false;
             click(g, 1009);
         }, {10}, {20}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // One dialog and one script serve the whole table, so the answer, the two lines and the
        // modified flag are reset before each command.
        user.choose = true;
        GridClear(&d->grid);
        GridInsertLine(&d->grid.x_lines, 10);
        GridInsertLine(&d->grid.y_lines, 20);
        d->flags &= ~DOC_MODIFIED;
        c.act(g, *this);
        EXPECT_EQ(positions(d->grid.x_lines), c.xs);
        EXPECT_EQ(positions(d->grid.y_lines), c.ys);
        EXPECT_EQ((d->flags & DOC_MODIFIED) != 0, c.modified);
    }
    DestroyWindow(g);
}

TEST_F(ToolDialogs, GridExportWritesOrSaysWhyNot)
{
    HWND g = dialog("GRID_DIALOG", GridDlgProc);
    ASSERT_TRUE(g);
    user.name = dir.file("lines.qgr");
    click(g, 1010);
    EXPECT_EQ(user.titles, (std::vector<std::string>{"Save grid"}));
    EXPECT_EQ(qltest::read_file(user.name).size(), GridFileSize(&d->grid));
    EXPECT_TRUE(user.boxes.empty());

    // The folder doesn't exist, so the file can't be created and the export must report it.
    user.name = dir.file("no/such/folder/lines.qgr");
    click(g, 1010);
    ASSERT_EQ(user.boxes.size(), 1u);
    // Checks the caption as a prefix and leaves the wording of the message open.
    EXPECT_EQ(user.boxes[0].rfind("Save grid|", 0), 0u);
    DestroyWindow(g);
}

TEST_F(ToolDialogs, FrameCommandsNeverLeaveAPanelHalfDrawn)
{
    // Entering the tool creates the option dialog and the two swatches that the commands below
    // depend on.
    ToolFrame(rig::Rig::canvas(image), UM_TOOL_ENTER, 0, 0, d);
    ASSERT_TRUE(frame_dialog);
    ASSERT_TRUE(frame_line_swatch && frame_point_swatch);
    struct Case {
        const char* name;
        int command;
        bool clears_panels;
    } cases[] = {
        {"Annuler", 1017, true},
        {"Générer", 1016, true},
        {"Créer", 1015, false},
        {"Déplacer", 1014, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        frame_editmode = 1;
        // This press has no window and a zero position, so the document point is set directly for
        // the tool to use.
        d->point_x = 5, d->point_y = 5;
        ToolFrame(nullptr, WM_LBUTTONDOWN, MK_LBUTTON, 0, d);
        ASSERT_EQ(frame_creating, 1);
        // Cleared after the press, so that a set flag below comes from the command and not from
        // starting the panel.
        d->flags &= ~DOC_MODIFIED;
        click(frame_dialog, c.command);
        EXPECT_EQ(frame_creating, 0);
        EXPECT_EQ(d->frames.picked, nullptr);
        // An empty list is a head that links to itself. FrameGenerate keeps the panels, so it is
        // the dialog's command that clears them after generating.
        EXPECT_EQ(d->frames.panels.next == &d->frames.panels, c.clears_panels);
        if (c.clears_panels) {
            EXPECT_TRUE(d->flags & DOC_MODIFIED);
        }
        // A new panel starts at once, and a move goes nowhere harmful.
        frame_editmode = 1;
        ToolFrame(nullptr, WM_LBUTTONDOWN, MK_LBUTTON, 0, d);
        EXPECT_EQ(frame_creating, 1);
        ToolFrame(nullptr, WM_RBUTTONDOWN, MK_RBUTTON, 0, d);
        frame_editmode = 0;
        ToolFrame(nullptr, WM_MOUSEMOVE, 0, 0, d);
        // The panel started above is removed so that the next case begins with an empty list.
        FrameListClear(&d->frames);
    }
    ToolFrame(rig::Rig::canvas(image), UM_TOOL_LEAVE, 0, 0, d);
    // Leaving a second time finds the dialog and swatches already gone and must do no harm.
    ToolFrame(rig::Rig::canvas(image), UM_TOOL_LEAVE, 0, 0, d);
    EXPECT_EQ(frame_dialog, nullptr);
    EXPECT_EQ(frame_line_swatch, nullptr);
    EXPECT_FALSE(d->flags & DOC_FRAMES);
}

TEST_F(ToolDialogs, GenerateTakesAnUndoCopy)
{
    ToolFrame(rig::Rig::canvas(image), UM_TOOL_ENTER, 0, 0, d);
    LayerRecord* layer = d->current->layer;
    // Image and backup get different values at the same pixel. Finding 42 in the backup afterwards
    // shows that the copy was made by the command, and before it painted.
    SurfaceRow(layer->image, 3)[3] = 42;
    SurfaceRow(layer->backup, 3)[3] = 7;
    click(frame_dialog, 1016);
    EXPECT_EQ(SurfaceRow(layer->backup, 3)[3], 42) << "the undo copy holds the layer as it was before";
    EXPECT_NE(SurfaceRow(layer->image, 3)[3], 42);
    ToolFrame(rig::Rig::canvas(image), UM_TOOL_LEAVE, 0, 0, d);
}

}  // namespace
