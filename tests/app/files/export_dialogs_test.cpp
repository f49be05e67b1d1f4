// The PostPet and layer export dialogs, driven offscreen: what they show
// from the document, the settings and the export state, the part-to-layer
// choices, and what OK stores.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/doc/layers.h"
#include "files/layer_export.h"
#include "files/pac_dialogs.h"
#include "files/pac_file.h"
#include "pac_fixture.h"
#include "resources/export_resources.h"
#include "resources/pac_resources.h"
#include "state/settings.h"
#include "state/globals.h"

namespace {

using pactest::Doc;

// The setup runs once, on the first call, and its result is kept, so after a failure the other
// tests skip too. argc, name and argv are static because their addresses are handed to the
// application and must outlive this function.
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

// Creates the dialog without a message loop and passes the document as the init parameter, so the
// controls are already filled when the constructor returns. For the dialogs that work on global
// settings the document is null.
struct Dialog {
    Dialog(const QlDialogTemplate* t, DLGPROC proc, ImageDocument* d)
        : window(CreateDialogIndirectParamA(GetModuleHandleA(nullptr), t, nullptr, proc,
                                            reinterpret_cast<LPARAM>(d))) {}
    ~Dialog() {
        // OK or Cancel may already have destroyed the window, so it is checked first.
        if (IsWindow(window)) DestroyWindow(window);
    }
    // SendMessage returns after the dialog procedure has handled the click, so a test can look at
    // the results on the next line.
    void Press(int id) { SendMessageA(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    // CB_SETCURSEL changes the selection without notifying the parent, so the CBN_SELCHANGE a
    // user's choice would cause is sent by hand. Without it the dialog would not learn of the
    // change.
    void Choose(int combo, int entry) {
        SendDlgItemMessageA(window, combo, CB_SETCURSEL, entry, 0);
        SendMessageA(window, WM_COMMAND, MAKEWPARAM(combo, CBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(GetDlgItem(window, combo)));
    }
    int Selected(int combo) { return static_cast<int>(SendDlgItemMessageA(window, combo, CB_GETCURSEL, 0, 0)); }
    std::string Text(int id) {
        char text[300] = {};
        GetDlgItemTextA(window, id, text, sizeof text);
        return text;
    }
    bool Checked(int id) { return IsDlgButtonChecked(window, id) == BST_CHECKED; }
    HWND window;
};

// Gives layer 0 "4:room", layer 1 "plain" and layer 2 "13:Post". The number before the colon names
// the part a layer belongs to, and "plain" has none, so automatic assignment leaves it out.
Doc ThreeLayers() {
    Doc d(DocumentCreate());
    DocumentInitBlank(d.get(), 8, 8);
    const char* names[] = {"4:room", "plain", "13:Post"};
    std::strcpy(DocumentGetCurrentLayer(d.get())->name, names[0]);
    for (int i = 1; i < 3; ++i) {
        DocumentAddLayer(d.get());
        // Clears the name the new layer may have been given, so no old characters remain behind
        // the shorter text.
        std::memset(DocumentGetCurrentLayer(d.get())->name, 0, 64);
        std::strcpy(DocumentGetCurrentLayer(d.get())->name, names[i]);
    }
    std::strcpy(d->snack_name, "Salon");
    std::strcpy(d->snack_comment, "Moi");
    return d;
}

TEST(PacDialogs, RoomDialogMapsPartsToLayersAndStoresItsChoices) {
    if (!AppReady()) GTEST_SKIP() << "no display backend";
    // The export state is global, so the test starts from defaults and puts them back at the end;
    // otherwise its choices would leak into later tests.
    pac_export_state = PacExportState{};
    pac_export_state.part_layer[0] = 9;  // stale: past this document's layers
    Doc d = ThreeLayers();
    Dialog dialog(&kPpRoomDialog, PpRoomDlgProc, d.get());
    ASSERT_NE(dialog.window, nullptr);
    EXPECT_EQ(SendDlgItemMessageA(dialog.window, IDC_ROOM_PART, CB_GETCOUNT, 0, 0), 20);
    EXPECT_EQ(dialog.Selected(IDC_ROOM_PART), 0);
    ASSERT_EQ(SendDlgItemMessageA(dialog.window, IDC_ROOM_LAYER, CB_GETCOUNT, 0, 0), 3);
    char top[64] = {};
    SendDlgItemMessageA(dialog.window, IDC_ROOM_LAYER, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(top));
    // The list runs from the top layer down while part_layer counts from the bottom. With three
    // layers, entry = 2 - layer: entry 0 is layer 2.
    EXPECT_STREQ(top, "13:Post");
    // The stale 9 falls back to layer 0, which is the last entry.
    EXPECT_EQ(dialog.Selected(IDC_ROOM_LAYER), 2);  // room piece 0: the bottom layer
    EXPECT_EQ(pac_export_state.part_layer[4], 0);
    EXPECT_EQ(pac_export_state.part_layer[13], 2);
    EXPECT_TRUE(dialog.Checked(IDC_ROOM_BY_COLOUR));
    EXPECT_TRUE(dialog.Checked(IDC_ROOM_AUTO_CLIP));
    EXPECT_EQ(dialog.Text(IDC_ROOM_NAME), "Salon");
    // In the room dialog the creator field shows snack_comment; the snack dialog uses
    // snack_creator for its own.
    EXPECT_EQ(dialog.Text(IDC_ROOM_CREATOR), "Moi");

    dialog.Choose(IDC_ROOM_PART, 13);
    EXPECT_EQ(dialog.Selected(IDC_ROOM_LAYER), 0);
    dialog.Choose(IDC_ROOM_LAYER, 1);  // "plain"
    // Stored as soon as the choice is made, before OK.
    EXPECT_EQ(pac_export_state.part_layer[13], 1);
    // Assigns the parts by layer name again, which replaces the manual choice of layer 1 with
    // layer 2 and also refreshes the visible list.
    dialog.Press(IDC_ROOM_AUTO);
    EXPECT_EQ(pac_export_state.part_layer[13], 2);
    EXPECT_EQ(dialog.Selected(IDC_ROOM_LAYER), 0);

    CheckRadioButton(dialog.window, IDC_ROOM_BY_COLOUR, IDC_ROOM_BY_MASK, IDC_ROOM_BY_MASK);
    CheckDlgButton(dialog.window, IDC_ROOM_AUTO_CLIP, BST_UNCHECKED);
    SetDlgItemTextA(dialog.window, IDC_ROOM_NAME, "Cuisine");
    SetDlgItemTextA(dialog.window, IDC_ROOM_CREATOR, std::string(300, 'k').c_str());
    dialog.Press(IDOK);
    EXPECT_EQ(pac_export_state.transparent_colour, 0);
    EXPECT_EQ(pac_export_state.auto_clip, 0);
    EXPECT_STREQ(d->snack_name, "Cuisine");
    // The 300 characters typed are cut to kPacDialogTextMax when stored.
    EXPECT_EQ(std::string(d->snack_comment), std::string(kPacDialogTextMax, 'k'));
    pac_export_state = PacExportState{};
}

TEST(PacDialogs, SnackDialogShowsAndStoresTheAttributes) {
    if (!AppReady()) GTEST_SKIP() << "no display backend";
    pac_export_state = PacExportState{};
    Doc d = ThreeLayers();
    std::strcpy(d->snack_creator, "Chef");
    // 7 lies outside the listed tastes, so the secret button is checked and the number appears in
    // its own field.
    d->snack_taste = 7;
    // 0xFFFF is the value for "no limit" in the count, and the freshness uses it in the same way
    // for "always fresh", as the stored results below show.
    d->snack_count = 0xFFFF;
    d->snack_freshness = 12;
    d->snack_number = 55;
    d->snack_calories = 640;
    d->snack_sound = 3;
    {
        Dialog dialog(&kOyatsuDialog, OyatsuDlgProc, d.get());
        ASSERT_NE(dialog.window, nullptr);
        EXPECT_TRUE(dialog.Checked(IDC_SNACK_AUTO_MASK));
        EXPECT_EQ(dialog.Text(IDC_SNACK_NAME), "Salon");
        EXPECT_EQ(dialog.Text(IDC_SNACK_CREATOR), "Chef");
        EXPECT_EQ(dialog.Text(IDC_SNACK_COMMENT), "Moi");
        EXPECT_TRUE(dialog.Checked(IDC_SNACK_SECRET));
        EXPECT_EQ(dialog.Text(IDC_SNACK_SECRET_TASTE), "7");
        EXPECT_TRUE(dialog.Checked(IDC_SNACK_NO_LIMIT));
        EXPECT_FALSE(dialog.Checked(IDC_SNACK_ALWAYS_FRESH));
        EXPECT_EQ(dialog.Text(IDC_SNACK_FRESHNESS), "12");
        EXPECT_EQ(dialog.Text(IDC_SNACK_NUMBER), "55");
        EXPECT_EQ(dialog.Text(IDC_SNACK_CALORIES), "640");
        EXPECT_EQ(dialog.Text(IDC_SNACK_SOUND), "3");

        CheckDlgButton(dialog.window, IDC_SNACK_AUTO_MASK, BST_UNCHECKED);
        // The taste is stored as the button's offset from the first one, so the fourth button
        // gives 3.
        CheckRadioButton(dialog.window, IDC_SNACK_SWEET, IDC_SNACK_SECRET, IDC_SNACK_SWEET + 3);
        CheckDlgButton(dialog.window, IDC_SNACK_NO_LIMIT, BST_UNCHECKED);
        SetDlgItemTextA(dialog.window, IDC_SNACK_COUNT, "40");
        CheckDlgButton(dialog.window, IDC_SNACK_ALWAYS_FRESH, BST_CHECKED);
        SetDlgItemTextA(dialog.window, IDC_SNACK_SOUND, "300");
        SetDlgItemTextA(dialog.window, IDC_SNACK_NAME, "Tarte");
        dialog.Press(IDOK);
    }
    EXPECT_EQ(pac_export_state.transparent_colour, 0);
    EXPECT_EQ(d->snack_taste, 3);
    EXPECT_EQ(d->snack_count, 40);
    EXPECT_EQ(d->snack_freshness, 0xFFFF);
    // 300 is above the limit and is stored as 255.
    EXPECT_EQ(d->snack_sound, 255);
    // Number and calories were not touched in the dialog, so they must survive the trip through
    // the text fields.
    EXPECT_EQ(d->snack_number, 55);
    EXPECT_EQ(d->snack_calories, 640);
    EXPECT_STREQ(d->snack_name, "Tarte");
    {
        Dialog dialog(&kOyatsuDialog, OyatsuDlgProc, d.get());
        // A newly opened dialog reads the taste back from the document: 3 selects a listed button
        // this time, not the secret one.
        EXPECT_TRUE(dialog.Checked(IDC_SNACK_SWEET + 3));
        CheckRadioButton(dialog.window, IDC_SNACK_SWEET, IDC_SNACK_SECRET, IDC_SNACK_SECRET);
        SetDlgItemTextA(dialog.window, IDC_SNACK_SECRET_TASTE, "200");
        SetDlgItemTextA(dialog.window, IDC_SNACK_NAME, "Ignoré");
        // Cancel has to drop both the new taste and the new name.
        dialog.Press(IDCANCEL);
    }
    EXPECT_EQ(d->snack_taste, 3);
    EXPECT_STREQ(d->snack_name, "Tarte");
    pac_export_state = PacExportState{};
}

TEST(ExportDialogs, ExportAndCatalogueDialogsShowAndStoreTheirSettings) {
    if (!AppReady()) GTEST_SKIP() << "no display backend";
    // The digit count is limited to 1 to 10 in both directions: 25 is shown as 10, and the 0 typed
    // below is stored as 1.
    exportAllKeta = 25;  // shown clamped
    exportAllLayer = 1;
    std::strcpy(exportAllName, "img");
    export_full_colour = 0;
    {
        Dialog dialog(&kExportAllDialog, ExportAllDlgProc, nullptr);
        ASSERT_NE(dialog.window, nullptr);
        EXPECT_EQ(dialog.Text(IDC_EXPORT_DIGITS), "10");
        EXPECT_EQ(dialog.Text(IDC_EXPORT_PREFIX), "img");
        EXPECT_TRUE(dialog.Checked(IDC_EXPORT_BY_LAYER));
        EXPECT_FALSE(dialog.Checked(IDC_EXPORT_COLOUR));
        SetDlgItemTextA(dialog.window, IDC_EXPORT_DIGITS, "0");
        // The percent sign must be stored as typed.
        SetDlgItemTextA(dialog.window, IDC_EXPORT_PREFIX, "frame%");
        CheckRadioButton(dialog.window, IDC_EXPORT_BY_LAYER, IDC_EXPORT_BY_NUMBER, IDC_EXPORT_BY_NUMBER);
        CheckDlgButton(dialog.window, IDC_EXPORT_COLOUR, BST_CHECKED);
        dialog.Press(IDOK);
    }
    EXPECT_EQ(exportAllKeta, 1);
    EXPECT_STREQ(exportAllName, "frame%");
    EXPECT_EQ(exportAllLayer, 0);
    EXPECT_EQ(export_full_colour, 1);
    {
        Dialog dialog(&kExportAllDialog, ExportAllDlgProc, nullptr);
        SetDlgItemTextA(dialog.window, IDC_EXPORT_PREFIX, "ignored");
        dialog.Press(IDCANCEL);
    }
    EXPECT_STREQ(exportAllName, "frame%");
    export_full_colour = 0;

    // A negative row count is shown as 1, the smallest allowed.
    ichiranRows = -4;
    {
        Dialog dialog(&kIchiranDialog, IchiranDlgProc, nullptr);
        ASSERT_NE(dialog.window, nullptr);
        EXPECT_EQ(dialog.Text(IDC_CATALOGUE_ROWS), "1");
        SetDlgItemTextA(dialog.window, IDC_CATALOGUE_ROWS, "6");
        dialog.Press(IDOK);
    }
    EXPECT_EQ(ichiranRows, 6);
}

}  // namespace
