// The shape tool's two dialogs offscreen, over a real image window: each
// control's notification as a user's action sends it, and what it does to
// the shapes, the list, the modified flag, the undo copy and the windows told.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../windows/dialog_script.h"
#include "canvas/shape_tool.h"
#include "canvas_fixture.h"
#include "state/globals.h"
#include "testutil.h"
#include "window_rig.h"

using doctest::rows_of;
using rig::Rig;

namespace {

// Control numbers of the shape dialog. They are passed to GetDlgItem and placed in WM_COMMAND, so
// they must equal the numbers the dialog gives its controls.
constexpr int kList = 1023, kModify = 1025, kCreate = 1026, kPicker = 1027, kPoints = 1028, kFill = 1030,
              kOutline = 1031, kWidth = 1032, kKey = 1034, kUp = 1035, kDown = 1036, kGroup = 1037, kUngroup = 1038,
              kDelete = 1039, kToImage = 1040, kToLayer = 1041, kText = 1042;
// Control numbers of the text dialog. The alignment buttons are consecutive from kAlignLeft, so
// kAlignLeft + 1 is the one that sets alignment 1.
constexpr int kEdit = 1044, kFace = 1045, kSize = 1046, kColour = 1048, kBold = 1049, kItalic = 1050,
              kVertical = 1051, kSpacing = 1052, kCharSpacing = 1053, kAlignLeft = 1054;

// Reads the format of the editor's current selection, which is what TRUE asks for instead of the
// default format. The structure's size must be filled in before the call, since the control uses
// it to tell which layout it was given.
CHARFORMATA SelectionFormat(HWND dialog) {
    CHARFORMATA cf{};
    cf.cbSize = sizeof cf;
    SendMessageA(GetDlgItem(dialog, kEdit), EM_GETCHARFORMAT, TRUE, reinterpret_cast<LPARAM>(&cf));
    return cf;
}

// Builds a shape whose look is easy to predict: both fill colours are equal and the border has no
// width, so each pixel inside shows the fill. The rectangle's right and bottom are exclusive, so
// {8, 2, 12, 6} paints columns 8 to 11 and rows 2 to 5.
RectShape* rect_at(RECT r, int32_t number, int fill) {
    auto* s = new RectShape;
    s->FitToRect(r);
    s->UpdateBounds();
    s->number = number;
    s->fill_primary = s->fill_secondary = fill;
    s->border_width = 0;
    return s;
}

// Opens a real image window with three shapes and enters the shape tool, which brings up the
// dialog. The helpers then send what a user's action would send, and the tests read the result
// from the document, the list and the log of messages seen by other windows. The tool's settings
// are shared by the whole program, so they are saved and put back around each test.
class ShapeDialogs : public ::testing::Test {
public:
    void SetUp() override {
        ASSERT_TRUE(qltest::start_application("shape_dialogs_test"));
        program_instance = GetModuleHandleA(nullptr);
        image = rig.open(24, 16);
        ASSERT_NE(image, nullptr);
        view = Rig::canvas(image);
        d = Rig::doc(image);
        main_toolbar_dialog = rig.stand_in("toolbar");
        GetShapeToolSettings().editmode = 0;
        // Three 4x4 squares side by side on rows 2 to 5: columns 2 to 5 with fill 5, 8 to 11 with
        // fill 6, and 14 to 17 with fill 7. The gaps between them let a test check a single shape.
        for (int i = 0; i < 3; ++i)
            ShapeLayerAppend(&d->shapes, rect_at({2 + 6 * i, 2, 6 + 6 * i, 6}, i, 5 + i));
        // The shapes were numbered 0 to 2 by hand, so the counter is moved on to match. The next
        // object made takes 3, which is why the group in a later test is called Group3.
        d->shapes.next_number = 3;
        // Entered only after the shapes are in place, so that the dialog opens with a filled list.
        ToolShape(view, UM_TOOL_ENTER, 0, 0, d);
        dialog = ShapeToolDialog();
        ASSERT_NE(dialog, nullptr);
        list = GetDlgItem(dialog, kList);
        // Setting up may mark the document and send messages. Both records are cleared last, so
        // that a test sees only what its own actions cause.
        d->flags &= ~DOC_MODIFIED;
        rig::log().clear();
    }
    void TearDown() override {
        // The tool is left first, which closes the dialog. The settings are restored after that,
        // so nothing written while it was open carries over to the next test.
        ToolShape(view, UM_TOOL_LEAVE, 0, 0, d);
        EXPECT_EQ(ShapeToolDialog(), nullptr);
        GetShapeToolSettings() = saved;
    }
    // A user's click on list entries: the selection, then the list's notice.
    void Choose(std::vector<int> entries) {
        // An index of -1 applies to the whole list, so this clears every entry before the wanted
        // ones are set. An empty argument therefore leaves nothing chosen, and the notice is still
        // sent. The notice has to be sent by hand because a list box does not report selections
        // made through messages.
        SendMessageA(list, LB_SETSEL, FALSE, -1);
        for (int e : entries) SendMessageA(list, LB_SETSEL, TRUE, e);
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(kList, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
    }
    // BM_CLICK makes the button act as if pressed and released, so the dialog gets its usual click
    // notice and radio buttons and check boxes change state as well.
    void Click(int id) { SendMessageA(GetDlgItem(dialog, id), BM_CLICK, 0, 0); }
    std::vector<std::string> Entries() {
        std::vector<std::string> out;
        const int n = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
        for (int i = 0; i < n; ++i) {
            // LB_GETTEXT takes no buffer size, so an entry must stay under 256 characters
            // including its end mark.
            char buffer[256] = "";
            SendMessageA(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(buffer));
            out.push_back(buffer);
        }
        return out;
    }
    // Walks the circular shape list, whose head is part of the document and is not a shape.
    // Counting starts at 0 with the first entry. With three shapes, Top(3) reaches the head and
    // gives null, while Top(4) would pass it and give the first shape again.
    Shape* Top(int n) {
        ListNode* at = d->shapes.next;
        while (n-- > 0) at = at->next;
        return at == &d->shapes ? nullptr : static_cast<Shape*>(at);
    }
    // The private notices the dialog sent to the other windows, as (window, message, lParam).
    std::vector<std::tuple<HWND, UINT, LPARAM>> Notices() {
        std::vector<std::tuple<HWND, UINT, LPARAM>> out;
        for (const rig::Seen& s : rig::log()) out.emplace_back(s.window, s.message, s.lparam);
        return out;
    }

    // Taken when the fixture is constructed, before SetUp changes the edit mode, so it holds the
    // settings as the test found them.
    ShapeToolSettings saved = GetShapeToolSettings();
    Rig rig{14};
    HWND image = nullptr, view = nullptr, dialog = nullptr, list = nullptr;
    ImageDocument* d = nullptr;
};

TEST_F(ShapeDialogs, OpensWithTheListAndTakesTypedNumbersAtOnce) {
    EXPECT_TRUE(IsWindowVisible(dialog));
    EXPECT_EQ(Entries(), (std::vector<std::string>{"Forme0", "Forme1", "Forme2"}));
    // Typed into the fields right after the dialog opened: both are taken.
    SetDlgItemTextA(dialog, kPoints, "7");
    EXPECT_EQ(GetShapeToolSettings().v, 7);
    // Zero is below the smallest value accepted, so the setting becomes 1.
    SetDlgItemTextA(dialog, kPoints, "0");
    EXPECT_EQ(GetShapeToolSettings().v, 1);
    SetDlgItemTextA(dialog, kWidth, "4");
    EXPECT_EQ(GetShapeToolSettings().size, 4);
    // Nothing was selected: no shape changed and the document is as it was.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Top(i)->border_width, 0);
    EXPECT_FALSE(d->flags & DOC_MODIFIED);
}

TEST_F(ShapeDialogs, ListSelectionSelectsTheShapeWithoutChangingTheDocument) {
    Choose({1});
    EXPECT_EQ(d->shapes.selected, Top(1));
    // Choosing in the list selects the shape without starting a drag of one of its handles.
    EXPECT_EQ(d->shapes.handle_drag, 0);
    EXPECT_FALSE(d->flags & DOC_MODIFIED);
    // Two entries: the selection stays with the last single choice.
    Choose({0, 2});
    EXPECT_EQ(d->shapes.selected, Top(1));
    EXPECT_TRUE(Notices().empty());
}

// Colours and width go to the selected shape in modify mode only; in
// creation mode they are the tool's settings alone.
TEST_F(ShapeDialogs, ColourAndWidthControlsEditTheSelectedShapeInModifyMode) {
    // Three distinct values, none of them a shape's starting state, so each field that changes
    // shows where its new value came from. Pattern 6 equals the starting fill, but it is checked
    // in a field reset to 0.
    d->primary = 40;
    d->secondary = 41;
    d->pattern = 6;
    struct Case {
        const char* name;
        int mode;  // radio clicked first
        // A plain function pointer, so the lambdas capture nothing and receive the fixture as an
        // argument.
        void (*act)(ShapeDialogs*);
        bool modified;
        // The shape's values after the action. The creating cases expect the reset values, 6 for
        // the fill and 0 for the rest.
        int fill_primary, border_primary, border_pattern, border_width;
    };
    const Case cases[] = {
        {"fill, creating", kCreate, [](ShapeDialogs* t) { t->Click(kFill); }, false, 6, 0, 0, 0},
        {"outline, creating", kCreate, [](ShapeDialogs* t) { t->Click(kOutline); }, false, 6, 0, 0, 0},
        {"width, creating", kCreate, [](ShapeDialogs* t) { SetDlgItemTextA(t->dialog, kWidth, "3"); }, false, 6, 0,
         0, 0},
        {"fill, modifying", kModify, [](ShapeDialogs* t) { t->Click(kFill); }, true, 40, 0, 0, 0},
        {"outline, modifying", kModify, [](ShapeDialogs* t) { t->Click(kOutline); }, true, 6, 40, 6, 0},
        {"width, modifying", kModify, [](ShapeDialogs* t) { SetDlgItemTextA(t->dialog, kWidth, "3"); }, true, 6,
         0, 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Shape* s = Top(1);
        // The same shape serves all the cases, so it is put back to a known state each time and
        // one case's edit cannot pass for the next one's.
        s->fill_primary = s->fill_secondary = 6;
        s->border_primary = s->border_secondary = s->border_pattern = s->border_width = 0;
        Click(c.mode);
        Choose({1});
        // Cleared after the mode and the choice are set, so that only the action under test can
        // set it.
        d->flags &= ~DOC_MODIFIED;
        c.act(this);
        EXPECT_EQ(bool(d->flags & DOC_MODIFIED), c.modified);
        EXPECT_EQ(s->fill_primary, c.fill_primary);
        EXPECT_EQ(s->border_primary, c.border_primary);
        EXPECT_EQ(s->border_pattern, c.border_pattern);
        // The overlay check below reads row 3, column 10, inside the square at columns 8 to 11.
        // With width 3 the border reaches that pixel and its colour 0 shows; with width 0 the fill
        // shows, even after the outline colour has changed.
        EXPECT_EQ(s->border_width, c.border_width);
        // The overlay shows the shape's fill at once.
        EXPECT_EQ(SurfaceRow(d->shapes.overlay, 3)[10], c.border_width ? c.border_primary : c.fill_primary);
    }
    EXPECT_EQ(GetShapeToolSettings().LC, 40);
    EXPECT_EQ(GetShapeToolSettings().BLC, 40);
    EXPECT_EQ(GetShapeToolSettings().Bmix, 6);
}

TEST_F(ShapeDialogs, TransparentKeyComesFromThePrimaryAndMarksTheDocument) {
    d->primary = 77;
    Click(kKey);
    EXPECT_EQ(d->shapes.key, 77);
    EXPECT_TRUE(d->flags & DOC_MODIFIED);
    // The corner lies outside every shape, since the shapes start at row 2, so the overlay shows
    // the key colour there.
    EXPECT_EQ(SurfaceRow(d->shapes.overlay, 0)[0], 77);
}

TEST_F(ShapeDialogs, OrderGroupAndDeleteCommandsRefreshTheListAndMarkTheDocument) {
    struct Case {
        const char* name;
        std::vector<int> chosen;
        int command;
        std::vector<std::string> entries;
    };
    // The cases run on one list, each starting from the result of the one before. Moving up goes
    // towards the end of the list: entry 0 becomes entry 1, and the last entry cannot go further.
    // Group members get entries of their own, so after grouping an entry's index is no longer the
    // position of a top-level shape. Ungrouping puts Forme0 ahead of Forme1, the reverse of their
    // order inside the group.
    const Case cases[] = {
        {"up", {0}, kUp, {"Forme1", "Forme0", "Forme2"}},
        {"up at the top: nothing", {2}, kUp, {"Forme1", "Forme0", "Forme2"}},
        {"down", {2}, kDown, {"Forme1", "Forme2", "Forme0"}},
        {"group two", {0, 2}, kGroup, {"Group3", "  Forme1:", "  Forme0:", "Forme2"}},
        {"ungroup", {0}, kUngroup, {"Forme0", "Forme1", "Forme2"}},
        {"delete two", {0, 2}, kDelete, {"Forme1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Kept so that the flag can be checked against the real effect: the document must be
        // marked exactly when the list has changed, which leaves it unmarked for the move up at
        // the top.
        const std::vector<std::string> before = Entries();
        Choose(c.chosen);
        d->flags &= ~DOC_MODIFIED;
        Click(c.command);
        EXPECT_EQ(Entries(), c.entries);
        EXPECT_EQ(bool(d->flags & DOC_MODIFIED), Entries() != before);
    }
    EXPECT_EQ(ListCount(&d->shapes), 1u);
    EXPECT_TRUE(Notices().empty());
}

TEST_F(ShapeDialogs, PaintingIntoTheImageTakesAnUndoCopyAndTellsTheLayerWindow) {
    LayerRecord* layer = DocumentCurrentLayerReady(d);
    doctest::fill(layer->image, 4);  // the undo copy still holds the older picture
    const std::vector<std::string> before = rows_of(layer->image);
    // The final check on the undo copy proves something only if that copy differs from the picture
    // beforehand, so the test stops here if it does not.
    ASSERT_NE(rows_of(layer->backup), before);
    Choose({1});
    Click(kToImage);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"Forme0", "Forme2"}));
    // The painted shape has left the list, so the selection must not go on pointing at it.
    EXPECT_EQ(d->shapes.selected, nullptr);
    EXPECT_TRUE(d->flags & DOC_MODIFIED);
    std::vector<std::string> want = before;
    // Shape 1 has fill 6 and covers columns 8 to 11 on rows 2 to 5, so four characters from
    // position 8 change in each of those rows.
    for (int y = 2; y < 6; ++y) want[y].replace(8, 4, "6666");
    EXPECT_EQ(rows_of(layer->image), want);
    // The undo copy holds the picture from before the shape.
    EXPECT_EQ(rows_of(layer->backup), before);
    // The whole log is compared: one message to the layer window and none to the toolbar, since
    // the number of layers stays the same.
    EXPECT_EQ(Notices(), (std::vector<std::tuple<HWND, UINT, LPARAM>>{{layer_window, UM_LAYERS_CHANGED, 0}}));
}

TEST_F(ShapeDialogs, PaintingIntoANewLayerTellsTheToolbarAndTheLayerWindow) {
    // A key that no shape uses as its fill, so that unpainted pixels of the new layer can be told
    // from painted ones.
    d->shapes.key = 200;
    LayerRecord* first = DocumentCurrentLayerReady(d);
    const std::vector<std::string> first_rows = rows_of(first->image);
    Choose({0, 2});
    Click(kToLayer);
    ASSERT_EQ(LayerCount(d), 2);
    // The same call that returned the first layer now returns the new one, because the added layer
    // becomes current.
    LayerRecord* added = DocumentCurrentLayerReady(d);
    EXPECT_STREQ(added->name, "ふきだし");
    EXPECT_EQ(added->transparent, 200);
    // Column 3 lies in shape 0 and column 15 in shape 2, the two chosen ones. Column 9 lies in
    // shape 1, which was not chosen, so the new layer holds the key there.
    EXPECT_EQ(SurfaceRow(added->image, 3)[3], 5);
    EXPECT_EQ(SurfaceRow(added->image, 3)[15], 7);
    EXPECT_EQ(SurfaceRow(added->image, 3)[9], 200);
    EXPECT_EQ(rows_of(first->image), first_rows);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"Forme1"}));
    EXPECT_TRUE(d->flags & DOC_MODIFIED);
    // The order counts as well: the toolbar is told first, then the layer window, which receives
    // the document itself in the message.
    EXPECT_EQ(Notices(), (std::vector<std::tuple<HWND, UINT, LPARAM>>{
                             {main_toolbar_dialog, UM_LAYERS_CHANGED, 0},
                             {layer_window, UM_DOCUMENT_CHANGED, reinterpret_cast<LPARAM>(d)}}));
}

TEST_F(ShapeDialogs, CommandsWithoutChosenEntriesDoNothing) {
    // Up and down are included with the commands that take several entries: without a choice they
    // must not fall back to some other shape.
    for (int command : {kGroup, kUngroup, kDelete, kToImage, kToLayer, kUp, kDown}) {
        SCOPED_TRACE(command);
        Choose({});
        Click(command);
        EXPECT_EQ(Entries(), (std::vector<std::string>{"Forme0", "Forme1", "Forme2"}));
        EXPECT_FALSE(d->flags & DOC_MODIFIED);
        EXPECT_EQ(LayerCount(d), 1);
    }
    EXPECT_TRUE(Notices().empty());
}

// The text dialog, driven from inside its own loop: typed text with a
// format change, OK; then Cancel keeps the text; an empty OK removes it.
TEST_F(ShapeDialogs, TextDialogSetsTheShapesTextAndMarksTheDocument) {
    GetShapeToolSettings().vert = 0;
    GetShapeToolSettings().fontsize = 16;
    Choose({1});
    // Makes a script step that types the text and then selects all of it, so that the format steps
    // that follow apply to every character. The selection comes second because setting the text
    // resets it. The closure keeps only the pointer, which is enough because the callers pass
    // string literals.
    auto type = [](const char* text) {
        return [text](HWND dlg) {
            HWND edit = GetDlgItem(dlg, kEdit);
            SetWindowTextA(edit, text);
            SendMessageA(edit, EM_SETSEL, 0, -1);
            return true;
        };
    };
    {
        // The script must exist before the button is clicked, because the click runs the dialog's
        // own loop and returns only once the dialog is closed. The steps act from inside that
        // loop, and finished() then confirms that all of them were reached.
        dlgtest::DialogScript script("Insérer du texte", {type("Bonjour é"),
                                                          [](HWND dlg) { return dlgtest::Click(dlg, kBold); },
                                                          [](HWND dlg) {
                                                              SetDlgItemTextA(dlg, kSize, "20");
                                                              return true;
                                                          },
                                                          [](HWND dlg) { return dlgtest::Press(dlg, IDOK); }});
        Click(kText);
        EXPECT_TRUE(script.finished());
    }
    Shape* s = Top(1);
    ASSERT_NE(s->text, nullptr);
    // The string is built from a pointer and a length, so the comparison does not depend on an end
    // mark in the text.
    EXPECT_EQ(std::string(RichTextChars(s->text), RichTextLength(s->text)), "Bonjour é");
    EXPECT_EQ(s->text->vertical, 0);
    const TextRun* run = static_cast<const TextRun*>(s->text->runs.next);
    // The list of runs is circular too: a first run equal to the head means there is none, and the
    // fields below may not be read.
    ASSERT_NE(static_cast<const ListNode*>(run), &s->text->runs);
    EXPECT_EQ(run->bold, 1);
    // Sizes are stored in sixteenths, so the typed 20 becomes 320.
    EXPECT_EQ(run->size, 20 * 16);
    EXPECT_TRUE(d->flags & DOC_MODIFIED);
    // The list entry is the shape's name followed directly by its text, so it has to be rebuilt
    // when the text changes.
    EXPECT_EQ(Entries()[1], "Forme1Bonjour é");

    // Cancel: the text stays, the document is not touched.
    d->flags &= ~DOC_MODIFIED;
    {
        dlgtest::DialogScript script("Insérer du texte",
                                     {type("autre"), [](HWND dlg) { return dlgtest::Press(dlg, IDCANCEL); }});
        Click(kText);
        EXPECT_TRUE(script.finished());
    }
    EXPECT_EQ(std::string(RichTextChars(s->text), RichTextLength(s->text)), "Bonjour é");
    EXPECT_FALSE(d->flags & DOC_MODIFIED);

    // Vertical checked and an empty editor: OK removes the text.
    {
        dlgtest::DialogScript script("Insérer du texte",
                                     {type(""), [](HWND dlg) { return dlgtest::Click(dlg, kVertical); },
                                      [](HWND dlg) { return dlgtest::Press(dlg, IDOK); }});
        Click(kText);
        EXPECT_TRUE(script.finished());
    }
    EXPECT_EQ(s->text, nullptr);
    // The vertical setting is kept for the next text even though this shape no longer has one.
    EXPECT_EQ(GetShapeToolSettings().vert, 1);
    EXPECT_TRUE(d->flags & DOC_MODIFIED);
    EXPECT_EQ(Entries()[1], "Forme1");
}

// Each format control of the text dialog changes the selection's format and
// the tool's settings; the layout fields reach the text at OK. Opening on a
// formatted text, the controls first follow the text's format.
TEST_F(ShapeDialogs, TextDialogControlsSetTheSelectionAndTheLayout) {
    ShapeToolSettings& t = GetShapeToolSettings();
    // Known starting values, each different from what the controls are later expected to set, so
    // that a control that does nothing is noticed.
    t.bold = t.italic = 0;
    t.fontsize = 16;
    t.align = 0;
    t.spacing = t.char_spacing = 0;
    Shape* s = Top(0);
    // A formatted text is built by hand: first the characters, then one run from position 0 that
    // makes them bold at size 20. The divisor of 16 goes with the run's size of 20 * 16.
    s->text = new RichTextBlock;
    s->text->divisor = 16;
    ASSERT_TRUE(RichTextSetText(s->text, "Abc", 3));
    TextRun f;
    f.bold = 1;
    f.size = 20 * 16;
    f.colour = 0;
    std::strcpy(f.face, "DejaVu Sans");
    ASSERT_NE(RichTextAppendRun(s->text, f, 0), nullptr);
    d->primary = 9;
    // The expected text colour comes from entry 9 of the current layer's colour table, because the
    // primary colour is an index while the editor works with real colours.
    const RGBQUAD nine = SurfaceColours(DocumentCurrentLayerReady(d)->image)[9];
    Choose({0});
    // The whole check is a single script step, since it has to look at the controls while the
    // dialog is open. It ends by pressing OK, which is what carries the layout values over to the
    // text.
    auto controls = [&](HWND dlg) {
        HWND edit = GetDlgItem(dlg, kEdit);
        SendMessageA(edit, EM_SETSEL, 0, -1);
        // The controls show the text's format.
        EXPECT_EQ(IsDlgButtonChecked(dlg, kBold), BST_CHECKED);
        EXPECT_EQ(GetDlgItemInt(dlg, kSize, nullptr, FALSE), 20u);
        // This setting was 0 before the dialog opened, so the 1 must have come from the text's
        // run.
        EXPECT_EQ(t.bold, 1);
        EXPECT_STREQ(t.font, "DejaVu Sans");
        struct Case {
            const char* name;
            void (*act)(HWND);
            // Receives the editor's format, the tool's settings and the wanted colour, so one
            // signature serves controls that change the format and those that change only the
            // settings.
            bool (*holds)(const CHARFORMATA&, const ShapeToolSettings&, COLORREF);
        };
        // The cases build on each other, and their sum is what the text must hold after OK. Bold
        // begins checked because the run is bold, so one click turns it off. A typed size of -3 is
        // raised to 1, which the editor shows as a height of 16.
        const Case cases[] = {
            {"Italique", [](HWND w) { dlgtest::Click(w, kItalic); },
             [](const CHARFORMATA& cf, const ShapeToolSettings& st, COLORREF) {
                 return (cf.dwEffects & CFE_ITALIC) && st.italic == 1;
             }},
            {"Gras off", [](HWND w) { dlgtest::Click(w, kBold); },
             [](const CHARFORMATA& cf, const ShapeToolSettings& st, COLORREF) {
                 return !(cf.dwEffects & CFE_BOLD) && st.bold == 0;
             }},
            {"Couleur", [](HWND w) { dlgtest::Click(w, kColour); },
             [](const CHARFORMATA& cf, const ShapeToolSettings& st, COLORREF want) {
                 return cf.crTextColor == want && st.fontcolor == 9;
             }},
            {"Taille below 1", [](HWND w) { SetDlgItemTextA(w, kSize, "-3"); },
             [](const CHARFORMATA& cf, const ShapeToolSettings& st, COLORREF) {
                 return cf.yHeight == 16 && st.fontsize == 1;
             }},
            {"face", [](HWND w) {
                 HWND combo = GetDlgItem(w, kFace);
                 SendMessageA(combo, CB_SETCURSEL, 0, 0);
                 // A combo box sends no notice when its selection is set through a message, so the
                 // notice is sent by hand.
                 SendMessageA(w, WM_COMMAND, MAKEWPARAM(kFace, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
             },
             [](const CHARFORMATA& cf, const ShapeToolSettings& st, COLORREF) {
                 return st.font[0] && !std::strcmp(cf.szFaceName, st.font);
             }},
            {"Espace : col.", [](HWND w) { SetDlgItemTextA(w, kSpacing, "5"); },
             [](const CHARFORMATA&, const ShapeToolSettings& st, COLORREF) { return st.spacing == 5; }},
            {"Espacement", [](HWND w) { SetDlgItemTextA(w, kCharSpacing, "2"); },
             [](const CHARFORMATA&, const ShapeToolSettings& st, COLORREF) { return st.char_spacing == 2; }},
            {"Centre", [](HWND w) { dlgtest::Click(w, kAlignLeft + 1); },
             [](const CHARFORMATA&, const ShapeToolSettings& st, COLORREF) { return st.align == 1; }},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            c.act(dlg);
            // RGBQUAD stores blue first and COLORREF keeps red in its lowest byte, so the colour
            // is put together from its parts.
            EXPECT_TRUE(c.holds(SelectionFormat(dlg), t, RGB(nine.rgbRed, nine.rgbGreen, nine.rgbBlue)));
        }
        return dlgtest::Press(dlg, IDOK);
    };
    {
        dlgtest::DialogScript script("Insérer du texte", {controls});
        Click(kText);
        EXPECT_TRUE(script.finished());
    }
    ASSERT_NE(s->text, nullptr);
    // The layout fields belong to the text as a whole and are checked on the block; italic, bold,
    // size and colour belong to its run. The run's size is 1 * 16 = 16, from the typed -3.
    EXPECT_EQ(s->text->alignment, 1);
    EXPECT_EQ(s->text->spacing, 5);
    EXPECT_EQ(s->text->char_spacing, 2);
    const TextRun* run = static_cast<const TextRun*>(s->text->runs.next);
    ASSERT_NE(static_cast<const ListNode*>(run), &s->text->runs);
    EXPECT_EQ(run->italic, 1);
    EXPECT_EQ(run->bold, 0);
    EXPECT_EQ(run->size, 16);
    EXPECT_EQ(run->colour, RGB(nine.rgbRed, nine.rgbGreen, nine.rgbBlue));
}

// The picker takes the kind under the pointer when it is clicked; a double
// click in the list opens the text dialog as "Insérer du texte" does.
TEST_F(ShapeDialogs, PickerClicksChooseTheKindAndDoubleClicksOpenTheText) {
    HWND picker = GetDlgItem(dialog, kPicker);
    struct Case {
        POINT at;
        int kind;
    };
    // The expected kinds fit rows of three counted from the left: (100, 60) is the third of the
    // second row, 3 + 2 = 5, and (10, 50) is the first of that row, 3. A point just left of the
    // picker counts as the first column.
    const Case cases[] = {{{100, 60}, 5}, {{-3, 10}, 0}, {{40, 10}, 1}, {{10, 50}, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.at.x) + "," + std::to_string(c.at.y));
        // A click sent as BM_CLICK carries no chosen position, so the pointer itself is moved and
        // its place has to be given in screen coordinates.
        POINT screen = c.at;
        ClientToScreen(picker, &screen);
        SetCursorPos(screen.x, screen.y);
        POINT back{};
        GetCursorPos(&back);
        // Some displays do not let a program move the pointer, which is detected by reading its
        // position back. The skip leaves the whole test, including the double click part below.
        if (back.x != screen.x || back.y != screen.y) GTEST_SKIP() << "no pointer warping on this display";
        Click(kPicker);
        EXPECT_EQ(GetShapeToolSettings().shape, c.kind);
    }
    EXPECT_FALSE(d->flags & DOC_MODIFIED);

    Choose({2});
    bool opened = false;
    {
        dlgtest::DialogScript script("Insérer du texte", {[&](HWND dlg) {
                                         opened = true;
                                         return dlgtest::Press(dlg, IDCANCEL);
                                     }});
        // This call returns only after the script has closed the dialog, so the flag set inside
        // the step can be checked right after it.
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(kList, LBN_DBLCLK), reinterpret_cast<LPARAM>(list));
        EXPECT_TRUE(script.finished());
    }
    EXPECT_TRUE(opened);
    EXPECT_FALSE(d->flags & DOC_MODIFIED);
}

}  // namespace
