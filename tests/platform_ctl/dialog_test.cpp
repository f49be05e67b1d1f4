// Dialogs from a template with every control kind: built from the module's
// resources, driven by messages and keys through the dialog manager, ending
// with the values the user set; a modal run disables its owner.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>

#include "../platform/ctl_test_util.h"
#include "ctl_resources.h"

using namespace ctltest;
using namespace ctlres;

namespace {

// Most tests here build the "ALL_CONTROLS" dialog, modeless or modal, and read the outcome from a
// Values on their own stack. Its address goes in as the creation parameter; all_proc keeps it in
// DWLP_USER, has fill load the controls and posts any scripted keys. On IDOK it calls collect to
// copy the controls' state into the Values, then ends the dialog. The window holds that pointer
// while it lives, so the Values must outlast it. The last tests cover library loading and a dialog
// with a window class of its own.
struct Values {
    LPARAM init_param = 0;
    HWND init_focus = nullptr;
    UINT width = 0;
    BOOL width_ok = FALSE;
    UINT checked = 0;
    bool radio256 = false;
    // Stays -1 until collect runs, which is also the answer for a box with nothing selected; the
    // same goes for list and layer.
    int zoom = -1;
    int list = -1;
    std::string face;
    std::string notes;
    int track = -1;
    int layer = -1;
    std::string rich;
    int ended_with = 0;
    // Combines two observations: true at the end means the owner was still enabled at
    // WM_INITDIALOG and disabled when the closing command came.
    bool owner_enabled_inside = true;
    HWND owner = nullptr;
    std::vector<UINT> script;   // keys posted at WM_INITDIALOG
    // Null sends the scripted keys to the dialog itself.
    HWND script_target = nullptr;
    HBITMAP picture = nullptr;
};

void fill(HWND dlg, Values* v) {
    for (const char* s : {"25%", "50%", "100%", "200%"}) SendDlgItemMessageA(dlg, kZoom, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    for (const char* s : {"MS UI Gothic", "Mincho"}) SendDlgItemMessageA(dlg, kFace, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    for (const char* s : {"fond", "trait", "couleur"}) SendDlgItemMessageA(dlg, kList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    // Index 2 is "100%"; the modeless test later moves one step down from here.
    SendDlgItemMessageA(dlg, kZoom, CB_SETCURSEL, 2, 0);
    // The up-down takes its maximum in the low word and its minimum in the high word, so this is 1
    // to 32767. The track bar below has them the other way round, 0 to 100.
    SendDlgItemMessageA(dlg, kWidthSpin, UDM_SETRANGE, 0, MAKELONG(32767, 1));
    SendDlgItemMessageA(dlg, kTrack, TBM_SETRANGE, TRUE, MAKELONG(0, 100));
    SendDlgItemMessageA(dlg, kTrack, TBM_SETPOS, TRUE, 40);
    SendDlgItemMessageA(dlg, kScroll, SBM_SETRANGE, 0, 10);
    CheckRadioButton(dlg, kRadio16, kRadio256, kRadio16);
    HWND lv = GetDlgItem(dlg, kLayers);
    LVCOLUMNA col{};
    col.mask = LVCF_TEXT | LVCF_WIDTH;
    col.cx = 80;
    col.pszText = const_cast<char*>("Calque");
    SendMessageA(lv, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&col));
    for (const char* s : {"Fond", "Dessin"}) {
        LVITEMA it{};
        it.mask = LVIF_TEXT;
        // An index past the end appends, so "Fond" becomes item 0 and "Dessin" item 1.
        it.iItem = 99;
        it.pszText = const_cast<char*>(s);
        SendMessageA(lv, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&it));
    }
    SetDlgItemTextA(dlg, kRich, "Bulle");
    // The first part ends at pixel 80; -1 lets the second run to the right edge of the bar.
    int edges[] = {80, -1};
    SendDlgItemMessageA(dlg, kStatus, SB_SETPARTS, 2, reinterpret_cast<LPARAM>(edges));
    SendDlgItemMessageA(dlg, kStatus, SB_SETTEXTA, 0, reinterpret_cast<LPARAM>("Prêt"));
    HBITMAP tools = LoadBitmapA(GetModuleHandleA(nullptr), "SWATCH");
    // With a null instance, the second member is a bitmap handle and not a resource id.
    TBADDBITMAP ab{nullptr, reinterpret_cast<UINT_PTR>(tools)};
    // The image size has to be known before the bitmap is added, as it decides how the bitmap is
    // divided into images.
    SendDlgItemMessageA(dlg, kTools, TB_SETBITMAPSIZE, 0, MAKELONG(2, 2));
    SendDlgItemMessageA(dlg, kTools, TB_ADDBITMAP, 1, reinterpret_cast<LPARAM>(&ab));
    TBBUTTON b{0, 500, TBSTATE_ENABLED, TBSTYLE_CHECK, {}, 0, 0};
    SendDlgItemMessageA(dlg, kTools, TB_ADDBUTTONSA, 1, reinterpret_cast<LPARAM>(&b));
    v->picture = LoadBitmapA(GetModuleHandleA(nullptr), "SWATCH");
    SendDlgItemMessageA(dlg, kPicture, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(v->picture));
}

// Has to run while the controls still exist, which is why all_proc calls it before EndDialog.
// Texts longer than 255 bytes are cut to fit buf.
void collect(HWND dlg, Values* v) {
    v->width = GetDlgItemInt(dlg, kWidth, &v->width_ok, FALSE);
    v->checked = IsDlgButtonChecked(dlg, kCheck);
    v->radio256 = IsDlgButtonChecked(dlg, kRadio256) == BST_CHECKED;
    v->zoom = static_cast<int>(SendDlgItemMessageA(dlg, kZoom, CB_GETCURSEL, 0, 0));
    v->list = static_cast<int>(SendDlgItemMessageA(dlg, kList, LB_GETCURSEL, 0, 0));
    char buf[256];
    GetDlgItemTextA(dlg, kFace, buf, sizeof buf);
    v->face = buf;
    GetDlgItemTextA(dlg, kNotes, buf, sizeof buf);
    v->notes = buf;
    GetDlgItemTextA(dlg, kRich, buf, sizeof buf);
    v->rich = buf;
    v->track = static_cast<int>(SendDlgItemMessageA(dlg, kTrack, TBM_GETPOS, 0, 0));
    // Starting from -1 makes the search include item 0; with nothing selected the result is -1.
    v->layer = static_cast<int>(SendDlgItemMessageA(dlg, kLayers, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

INT_PTR CALLBACK all_proc(HWND dlg, UINT m, WPARAM wp, LPARAM lp) {
    // Null until WM_INITDIALOG has stored the pointer, so that branch takes it from lp instead.
    auto* v = reinterpret_cast<Values*>(GetWindowLongPtrA(dlg, DWLP_USER));
    switch (m) {
    case WM_INITDIALOG:
        v = reinterpret_cast<Values*>(lp);
        // Stored before fill, whose messages can make controls send notices back into this
        // procedure.
        SetWindowLongPtrA(dlg, DWLP_USER, lp);
        v->init_param = lp;
        v->init_focus = reinterpret_cast<HWND>(wp);
        fill(dlg, v);
        if (v->owner) v->owner_enabled_inside = IsWindowEnabled(v->owner) != 0;
        // Posted and not sent, so the keys wait in the queue until a message loop takes them, in
        // script order.
        for (UINT key : v->script) {
            HWND to = v->script_target ? v->script_target : dlg;
            // Values from 0x10000 up stand for characters and smaller ones for virtual keys:
            // 0x10000 + '7' types a 7, while VK_RETURN goes out as a key press.
            if (key >= 0x10000) PostMessageA(to, WM_CHAR, key - 0x10000, 0);
            else PostMessageA(to, WM_KEYDOWN, key, 0);
        }
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL) {
            if (LOWORD(wp) == IDOK) collect(dlg, v);
            if (v->owner) v->owner_enabled_inside = v->owner_enabled_inside && !IsWindowEnabled(v->owner);
            v->ended_with = LOWORD(wp);
            // 42 differs from IDOK, so a caller that gets 42 knows it came through EndDialog and
            // is not just the button's id.
            EndDialog(dlg, LOWORD(wp) == IDOK ? 42 : 0);
            return TRUE;
        }
        return FALSE;
    case WM_DRAWITEM: {
        auto* di = reinterpret_cast<DRAWITEMSTRUCT*>(lp);
        // The red fill and the black frame give an owner-drawn control the two colours that
        // EveryControlIsDrawn asks for.
        HBRUSH b = CreateSolidBrush(RGB(200, 0, 0));
        FillRect(di->hDC, &di->rcItem, b);
        FrameRect(di->hDC, &di->rcItem, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        // The created brush must be deleted here; the stock brush belongs to the system and must
        // not be.
        DeleteObject(b);
        return TRUE;
    }
    default: return FALSE;
    }
}

HINSTANCE self() { return GetModuleHandleA(nullptr); }

}  // namespace

TEST(Dialog, ModelessFromResourcesDrivenByMessagesReturnsItsValues) {
    app_ready();
    Values v;
    HWND dlg = CreateDialogParamA(self(), "ALL_CONTROLS", nullptr, all_proc, reinterpret_cast<LPARAM>(&v));
    ASSERT_TRUE(dlg);
    EXPECT_EQ(v.init_param, reinterpret_cast<LPARAM>(&v));
    EXPECT_EQ(v.init_focus, GetDlgItem(dlg, kWidth)) << "the first tab stop";
    EXPECT_EQ(GetFocus(), GetDlgItem(dlg, kWidth));
    // Every control of the template is there, with its class.
    const std::pair<int, const char*> kinds[] = {
        {kWidth, "Edit"}, {kWidthSpin, UPDOWN_CLASSA}, {kCheck, "Button"}, {kList, "ListBox"}, {kZoom, "ComboBox"},
        {kScroll, "ScrollBar"}, {kTrack, TRACKBAR_CLASSA}, {kPicture, "Static"}, {kLayers, WC_LISTVIEWA},
        {kRich, RICHEDIT_CLASSA}, {kTools, TOOLBARCLASSNAMEA}, {kStatus, STATUSCLASSNAMEA}};
    // Class names are compared without regard to case, as Windows treats them.
    for (auto& [id, cls] : kinds) {
        char name[64] = {};
        ASSERT_TRUE(GetDlgItem(dlg, id)) << id;
        GetClassNameA(GetDlgItem(dlg, id), name, sizeof name);
        EXPECT_STRCASEEQ(name, cls);
    }
    // The up-down took the edit before it as its buddy and sits at its right.
    EXPECT_EQ(reinterpret_cast<HWND>(SendDlgItemMessageA(dlg, kWidthSpin, UDM_GETBUDDY, 0, 0)), GetDlgItem(dlg, kWidth));
    RECT e, u;
    GetWindowRect(GetDlgItem(dlg, kWidth), &e);
    GetWindowRect(GetDlgItem(dlg, kWidthSpin), &u);
    EXPECT_EQ(e.right, u.left);

    // Driven as a user and a program would.
    SendDlgItemMessageA(dlg, kWidthSpin, UDM_SETPOS, 0, 300);
    EXPECT_EQ(GetDlgItemInt(dlg, kWidth, nullptr, FALSE), 300u);
    // The point (1, 1) lies in the upper arrow, so the press counts 300 up to 301, the width
    // collected at the end.
    SendDlgItemMessageA(dlg, kWidthSpin, WM_LBUTTONDOWN, MK_LBUTTON, QL_MAKELPARAM_POINT(1, 1));
    CheckDlgButton(dlg, kCheck, BST_CHECKED);
    // The message is handed to the dialog manager directly, without the queue, so hwnd has to be
    // set to the focused control again after each move of the focus.
    MSG key{GetFocus(), WM_KEYDOWN, VK_TAB, 0, 0, {0, 0}};
    EXPECT_TRUE(IsDialogMessageA(dlg, &key));
    EXPECT_EQ(GetFocus(), GetDlgItem(dlg, kCheck)) << "Tab skips the up-down, which is no tab stop";
    key.hwnd = GetFocus();
    EXPECT_TRUE(IsDialogMessageA(dlg, &key));
    EXPECT_EQ(GetFocus(), GetDlgItem(dlg, kRadio16));
    key.hwnd = GetFocus();
    key.wParam = VK_RIGHT;
    EXPECT_TRUE(IsDialogMessageA(dlg, &key));
    EXPECT_EQ(GetFocus(), GetDlgItem(dlg, kRadio256)) << "arrows move in the group";
    EXPECT_EQ(IsDlgButtonChecked(dlg, kRadio256), static_cast<UINT>(BST_CHECKED)) << "and choose the radio button";
    EXPECT_EQ(IsDlgButtonChecked(dlg, kRadio16), static_cast<UINT>(BST_UNCHECKED));
    // One step down from item 2 gives item 3, "200%".
    SendDlgItemMessageA(dlg, kZoom, WM_KEYDOWN, VK_DOWN, 0);
    SendDlgItemMessageA(dlg, kList, LB_SETCURSEL, 1, 0);
    SetDlgItemTextA(dlg, kFace, "Mincho");
    // A page step of 20 takes the track bar from 40 to 60.
    SendDlgItemMessageA(dlg, kTrack, WM_KEYDOWN, VK_NEXT, 0);
    LVITEMA sel{};
    // stateMask names the bits to change, so the item's other state bits are left alone.
    sel.stateMask = sel.state = LVIS_SELECTED;
    SendDlgItemMessageA(dlg, kLayers, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&sel));
    HWND notes = GetDlgItem(dlg, kNotes);
    SetFocus(notes);
    // Selects everything, so the characters typed next replace the old text. The carriage return
    // among them comes back as "\r\n" in a multi-line edit.
    SendMessageA(notes, EM_SETSEL, 0, -1);
    for (char c : std::string("un\rdeux")) SendMessageA(notes, WM_CHAR, static_cast<WPARAM>(c), 0);
    // Enter in a multi-line edit is the edit's; on a button it is the default button.
    key = MSG{notes, WM_KEYDOWN, VK_RETURN, 0, 0, {0, 0}};
    EXPECT_TRUE(IsDialogMessageA(dlg, &key));
    EXPECT_EQ(v.ended_with, 0);
    // The check box is not a push button, so Return falls to the dialog's default button.
    SetFocus(GetDlgItem(dlg, kCheck));
    key.hwnd = GetFocus();
    EXPECT_TRUE(IsDialogMessageA(dlg, &key));
    EXPECT_EQ(v.ended_with, IDOK);
    EXPECT_EQ(v.width, 301u);
    EXPECT_TRUE(v.width_ok);
    EXPECT_EQ(v.checked, static_cast<UINT>(BST_CHECKED));
    EXPECT_TRUE(v.radio256);
    EXPECT_EQ(v.zoom, 3);
    EXPECT_EQ(v.list, 1);
    EXPECT_EQ(v.face, "Mincho");
    EXPECT_EQ(v.notes, "un\r\ndeux");
    EXPECT_EQ(v.track, 60);
    EXPECT_EQ(v.layer, 1);
    EXPECT_EQ(v.rich, "Bulle");
    EXPECT_FALSE(IsWindowVisible(dlg)) << "EndDialog hides a modeless dialog";
    // EndDialog does not destroy a modeless dialog, so the test has to.
    DestroyWindow(dlg);
    // Deleted once the window is gone: the static shows the bitmap without owning it.
    DeleteObject(v.picture);
    pump();
}

TEST(Dialog, ModalRunDisablesItsOwnerAndEndsWithTheResult) {
    app_ready();
    HWND owner = make_parent();
    ASSERT_TRUE(owner);
    // "enter" types 7, x and 5; the x is dropped, leaving 75, and Return gives 42. "escape" ends
    // through IDCANCEL, which skips collect, so its result is 0 and its width is not compared.
    struct Case {
        const char* name;
        std::vector<UINT> script;
        bool into_width;
        INT_PTR result;
        UINT width;
    } cases[] = {
        // Typed into the width field (all selected on focus), then Enter.
        {"enter", {0x10000 + '7', 0x10000 + 'x', 0x10000 + '5', VK_RETURN}, true, 42, 75},
        {"escape", {0x10000 + '9', VK_ESCAPE}, true, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Values v;
        v.owner = owner;
        v.script = c.script;
        INT_PTR r = DialogBoxParamA(self(), "ALL_CONTROLS", owner, [](HWND d, UINT m, WPARAM wp, LPARAM lp) -> INT_PTR {
            // The width field exists only once the dialog does, so the target is filled in here,
            // just before all_proc posts the script to it.
            if (m == WM_INITDIALOG) reinterpret_cast<Values*>(lp)->script_target = GetDlgItem(d, kWidth);
            return all_proc(d, m, wp, lp);
        }, reinterpret_cast<LPARAM>(&v));
        EXPECT_EQ(r, c.result);
        EXPECT_TRUE(v.owner_enabled_inside) << "the owner is disabled while the dialog runs";
        EXPECT_TRUE(IsWindowEnabled(owner)) << "and enabled again after";
        if (c.result == 42) {
            EXPECT_EQ(v.width, c.width) << "a letter does not go into a number field";
        }
    }
    // Without a template no window is created, so all_proc never gets to use the null parameter.
    EXPECT_EQ(DialogBoxParamA(self(), "NO_SUCH_DIALOG", owner, all_proc, 0), -1);
    DestroyWindow(owner);
    pump();
}

TEST(Dialog, DialogItemFunctionsReadAndRefuse) {
    Values v;
    HWND dlg = CreateDialogParamA(self(), "ALL_CONTROLS", nullptr, all_proc, reinterpret_cast<LPARAM>(&v));
    ASSERT_TRUE(dlg);
    // Spaces around a number are accepted, but a trailing letter, an empty text, a minus sign in
    // an unsigned read and a value beyond 32 bits each give 0 with ok FALSE.
    struct Case {
        const char* text;
        BOOL is_signed;
        UINT value;
        BOOL ok;
    } cases[] = {
        {"123", FALSE, 123, TRUE}, {" 45 ", FALSE, 45, TRUE}, {"-5", TRUE, static_cast<UINT>(-5), TRUE},
        {"-5", FALSE, 0, FALSE},   {"", FALSE, 0, FALSE},     {"12a", FALSE, 0, FALSE},
        {"99999999999", FALSE, 0, FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The face box takes free text, while the width field would drop the letters and signs
        // that some cases need.
        SetDlgItemTextA(dlg, kFace, c.text);
        // 7 is neither TRUE nor FALSE, so the check below passes only if the call wrote to ok.
        BOOL ok = 7;
        EXPECT_EQ(GetDlgItemInt(dlg, kFace, &ok, c.is_signed), c.value);
        EXPECT_EQ(ok, c.ok);
    }
    SetDlgItemInt(dlg, kFace, static_cast<UINT>(-12), TRUE);
    char buf[8];
    // A count of 3 leaves room for two characters and the null, so "-12" comes back as "-1".
    EXPECT_EQ(GetDlgItemTextA(dlg, kFace, buf, 3), 2u) << "cut to the buffer";
    EXPECT_STREQ(buf, "-1");
    EXPECT_EQ(GetDlgItemTextA(dlg, 999, buf, sizeof buf), 0u);
    EXPECT_FALSE(CheckDlgButton(dlg, 999, BST_CHECKED));
    // Four horizontal and eight vertical dialog units make about one character cell, so both sides
    // must map to some pixels.
    RECT r{0, 0, 4, 8};
    EXPECT_TRUE(MapDialogRect(dlg, &r));
    EXPECT_GT(r.right, 0);
    EXPECT_GT(r.bottom, 0);
    DestroyWindow(dlg);
    DeleteObject(v.picture);
    pump();
}

// What the dialog shows: every control draws something in its rectangle.
TEST(Dialog, EveryControlIsDrawn) {
    if (!app_ready()) GTEST_SKIP() << "no display backend";
    Values v;
    HWND dlg = CreateDialogParamA(self(), "ALL_CONTROLS", nullptr, all_proc, reinterpret_cast<LPARAM>(&v));
    ASSERT_TRUE(dlg);
    ShowWindow(dlg, SW_SHOW);
    // The paint messages have to be handled before the capture, or it would show controls that
    // have not drawn yet.
    pump();
    QlFlushWindows();
    RECT wr;
    GetWindowRect(dlg, &wr);
    int w = wr.right - wr.left, h = wr.bottom - wr.top;
    // One 32-bit pixel for each point of the window, row after row, so (x, y) is at y * w + x.
    std::vector<uint32_t> px(static_cast<size_t>(w) * h);
    ASSERT_TRUE(QlCaptureWindow(dlg, px.data(), w, h));
    // Grabbed from the screen too when there is one (Xvfb).
    std::vector<uint32_t> shown(px.size());
    // When the grab fails, shown is not judged and only the captured window counts.
    bool from_screen = QlGrabPresented(dlg, TRUE, shown.data(), w, h) != 0;
    for (HWND c = GetWindow(dlg, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        char cls[64] = {};
        GetClassNameA(c, cls, sizeof cls);
        SCOPED_TRACE(std::string(cls) + " " + std::to_string(GetDlgCtrlID(c)));
        RECT cr;
        GetWindowRect(c, &cr);
        std::set<uint32_t> colours, colours_shown;
        // Subtracting the window's corner turns screen positions into pixel indexes: a control at
        // 130 in a window at 100 starts in column 30. Clamping to 0 and to w or h keeps a control
        // that sticks out of the window from reading outside the arrays.
        for (int y = std::max(0, static_cast<int>(cr.top - wr.top)); y < std::min(h, static_cast<int>(cr.bottom - wr.top)); ++y)
            for (int x = std::max(0, static_cast<int>(cr.left - wr.left)); x < std::min(w, static_cast<int>(cr.right - wr.left)); ++x) {
                // The mask leaves the 24 colour bits, so pixels that differ only in their top byte
                // count as one colour.
                colours.insert(px[static_cast<size_t>(y) * w + x] & 0xFFFFFF);
                colours_shown.insert(shown[static_cast<size_t>(y) * w + x] & 0xFFFFFF);
            }
        EXPECT_GE(colours.size(), 2u);
        if (from_screen) {
            EXPECT_GE(colours_shown.size(), 2u);
        }
    }
    DestroyWindow(dlg);
    DeleteObject(v.picture);
    pump();
}

// The rich edit and common-control libraries a program loads by name are
// this layer; an unknown library still fails.
TEST(Dialog, SystemControlLibrariesLoadAsTheLayer) {
    // The upper-case name checks that the lookup ignores case.
    for (const char* name : {"riched32.dll", "RICHED20.DLL", "comctl32.dll", "winspool.drv"}) {
        SCOPED_TRACE(name);
        HMODULE m = LoadLibraryA(name);
        ASSERT_TRUE(m);
        // Windows' own rich edit library does not export this function, so finding it shows that
        // the handle stands for the layer.
        EXPECT_TRUE(GetProcAddress(m, "CreateDialogParamA"));
        EXPECT_TRUE(FreeLibrary(m));
    }
    EXPECT_FALSE(LoadLibraryA("no_such_library_here.dll"));
}

namespace {
// Counts what passes through own_dialog_class; a count above zero shows that the dialog ran on the
// program's class and not on the standard one.
int g_class_messages = 0;
LRESULT CALLBACK own_dialog_class(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    ++g_class_messages;
    // DefDlgProcA is what calls the dialog procedure; with DefWindowProcA here, end_at_once would
    // hear nothing.
    return DefDlgProcA(w, m, wp, lp);
}
INT_PTR CALLBACK end_at_once(HWND d, UINT m, WPARAM, LPARAM) {
    if (m == WM_INITDIALOG) {
        // Posted, so the modal loop picks it up after creation. The dialog manager turns Return
        // into the default button's command, which ends the run with 7.
        PostMessageA(d, WM_KEYDOWN, VK_RETURN, 0);
        return TRUE;
    }
    if (m == WM_COMMAND) {
        EndDialog(d, 7);
        return TRUE;
    }
    return FALSE;
}
}  // namespace

// A dialog of a class of the program's own, with just DLGWINDOWEXTRA bytes.
TEST(Dialog, OwnDialogClassRunsModally) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = own_dialog_class;
    // The dialog manager keeps its own data in these extra bytes, so a class used for dialogs
    // needs at least this many.
    wc.cbWndExtra = DLGWINDOWEXTRA;
    wc.lpszClassName = "CtlOwnDialogClass";
    RegisterClassA(&wc);
    static const QlDialogItem items[] = {{"Button", "OK", IDOK, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 4, 4, 40, 14}};
    static const QlDialogTemplate t = {WS_POPUP | WS_CAPTION, 0, 0, 0, 60, 30, "Outils", nullptr, 8,
                                       QL_DIALOG_ITEMS(items), nullptr, "CtlOwnDialogClass"};
    // 7 appears only in end_at_once, so this result shows that the posted Return came all the way
    // through.
    EXPECT_EQ(DialogBoxIndirectParamA(self(), &t, nullptr, end_at_once, 0), 7);
    EXPECT_GT(g_class_messages, 0);
}
