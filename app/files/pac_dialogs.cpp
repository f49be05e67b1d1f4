// The PostPet room and snack dialogs and the two save rows.
#include "files/pac_dialogs.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/base/text.h"
#include "files/pac_file.h"
#include "state/globals.h"

namespace {

// Each pointer is set by WM_INITDIALOG from the dialog's parameter and cleared by WM_DESTROY. The
// dialog does not own the document, and two dialogs of one kind cannot be open at once, as they
// would share the pointer.
ImageDocument* room_document = nullptr;
ImageDocument* snack_document = nullptr;

// Blank or non-numeric text gives 0. The callers clamp the result, so a blank secret taste becomes
// 5.
int NumberOf(HWND dialog, int id) {
    char text[32] = {};
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return std::atoi(text);
}

void AddSpin(HWND dialog, int edit, int spin, int low, int high, int value) {
    HWND buddy = GetDlgItem(dialog, edit);
    // The upper limit comes before the lower one in this call. UDS_NOTHOUSANDS matters to
    // NumberOf: with separators, 1,234 would be read back as 1.
    CreateUpDownControl(WS_CHILD | WS_VISIBLE | WS_BORDER | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS |
                            UDS_NOTHOUSANDS,
                        0, 0, 0, 0, dialog, spin, program_instance, buddy, high, low, value);
    SetDlgItemInt(dialog, edit, static_cast<UINT>(value), TRUE);
}

// An edit's text into a 256-byte field, at most kPacDialogTextMax bytes.
void ReadEdit(HWND dialog, int id, char (&field)[256]) {
    char text[kPacDialogTextMax + 1] = {};
    GetDlgItemTextA(dialog, id, text, sizeof text);
    // Clears the whole field first, so no bytes of a longer old text stay behind the new one.
    std::memset(field, 0, sizeof field);
    TextCopyField(field, kPacDialogTextMax + 1, text);
}

void SetEdit(HWND dialog, int id, const char (&field)[256]) {
    // One byte more than the field, so the text is closed even when all 256 bytes are used.
    char text[257] = {};
    std::memcpy(text, field, sizeof field);
    SetDlgItemTextA(dialog, id, text);
    // The limit holds for typing only. A longer text set by the line above is shown in full and
    // cut by ReadEdit on OK.
    SendDlgItemMessageA(dialog, id, EM_LIMITTEXT, kPacDialogTextMax, 0);
}

// ---- Room ----

// Layer names in the layer combo from the top down: entry i is the layer
// layer_count - 1 - i from the bottom.
void ShowPartLayer(HWND dialog) {
    // Without a selection the combo box answers -1, which the range check below turns away.
    const int part = static_cast<int>(SendDlgItemMessageA(dialog, IDC_ROOM_PART, CB_GETCURSEL, 0, 0));
    if (part < 0 || part >= kPacPartCount || !room_document) return;
    const int layer = pac_export_state.part_layer[part];
    // Turns a layer number into a combo entry: with 5 layers, layer 1 is entry 3.
    SendDlgItemMessageA(dialog, IDC_ROOM_LAYER, CB_SETCURSEL, room_document->layer_count - 1 - layer, 0);
}

void InitRoomDialog(HWND dialog) {
    ImageDocument* d = room_document;
    // These numbers are kept outside the document and may exceed its layer count. They are brought
    // into range before PacAutoMap runs and before the combo shows them.
    for (int& n : pac_export_state.part_layer)
        if (n < 0 || n >= d->layer_count) n = 0;
    PacAutoMap(d);
    for (const char* name : kPacPartNames)
        SendDlgItemMessageA(dialog, IDC_ROOM_PART, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    // Selects a part now, because ShowPartLayer below needs one. That call must also wait until
    // the layer combo is filled.
    SendDlgItemMessageA(dialog, IDC_ROOM_PART, CB_SETCURSEL, 0, 0);
    // Starts at the head's prev, the top layer. A node without a layer still adds an empty entry,
    // which keeps the entry numbers in step with the layer numbers.
    for (LayerNode* node = d->layers->prev; node && node != d->layers; node = node->prev) {
        // The extra byte closes a name that fills its field. The sizeof does not evaluate its
        // operand, so a null layer pointer is not followed here.
        char name[sizeof node->layer->name + 1] = {};
        if (node->layer) std::memcpy(name, node->layer->name, sizeof node->layer->name);
        SendDlgItemMessageA(dialog, IDC_ROOM_LAYER, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    }
    ShowPartLayer(dialog);
    CheckRadioButton(dialog, IDC_ROOM_BY_COLOUR, IDC_ROOM_BY_MASK,
                     pac_export_state.transparent_colour ? IDC_ROOM_BY_COLOUR : IDC_ROOM_BY_MASK);
    CheckDlgButton(dialog, IDC_ROOM_AUTO_CLIP, pac_export_state.auto_clip ? BST_CHECKED : BST_UNCHECKED);
    SetEdit(dialog, IDC_ROOM_NAME, d->snack_name);
    // The room's creator text lives in snack_comment, the field the snack dialog shows as its
    // comment. OnRoomCommand writes it back to the same field, so the two must change together.
    SetEdit(dialog, IDC_ROOM_CREATOR, d->snack_comment);
}

INT_PTR OnRoomCommand(HWND dialog, WPARAM wparam) {
    switch (LOWORD(wparam)) {
    case IDC_ROOM_LAYER:
        // This notice comes only from the user's own choice. The CB_SETCURSEL in ShowPartLayer
        // does not send it, so showing a part does not store anything.
        if (HIWORD(wparam) == CBN_SELCHANGE) {
            const int part = static_cast<int>(SendDlgItemMessageA(dialog, IDC_ROOM_PART, CB_GETCURSEL, 0, 0));
            const int entry = static_cast<int>(SendDlgItemMessageA(dialog, IDC_ROOM_LAYER, CB_GETCURSEL, 0, 0));
            // The reverse of the mapping in ShowPartLayer: with 5 layers, entry 3 is layer 1. The
            // choice is stored at once and not at OK, so Cancel does not take it back.
            if (part >= 0 && part < kPacPartCount && entry >= 0 && entry < room_document->layer_count)
                pac_export_state.part_layer[part] = room_document->layer_count - 1 - entry;
        }
        return TRUE;
    case IDC_ROOM_PART:
        if (HIWORD(wparam) == CBN_SELCHANGE) ShowPartLayer(dialog);
        return TRUE;
    case IDC_ROOM_AUTO:
        PacAutoMap(room_document);
        ShowPartLayer(dialog);
        return TRUE;
    case IDOK:
        // The radio choice, the clip box and the texts are stored only here, unlike the layer
        // choices.
        pac_export_state.transparent_colour = IsDlgButtonChecked(dialog, IDC_ROOM_BY_COLOUR) == BST_CHECKED;
        pac_export_state.auto_clip = IsDlgButtonChecked(dialog, IDC_ROOM_AUTO_CLIP) == BST_CHECKED;
        ReadEdit(dialog, IDC_ROOM_NAME, room_document->snack_name);
        ReadEdit(dialog, IDC_ROOM_CREATOR, room_document->snack_comment);
        EndDialog(dialog, 1);
        return TRUE;
    case IDCANCEL:
        EndDialog(dialog, 0);
        return TRUE;
    }
    return FALSE;
}

// ---- Snack ----

void InitSnackDialog(HWND dialog) {
    ImageDocument* d = snack_document;
    CheckDlgButton(dialog, IDC_SNACK_AUTO_MASK, pac_export_state.transparent_colour ? BST_CHECKED : BST_UNCHECKED);
    SetEdit(dialog, IDC_SNACK_NAME, d->snack_name);
    SetEdit(dialog, IDC_SNACK_CREATOR, d->snack_creator);
    SetEdit(dialog, IDC_SNACK_COMMENT, d->snack_comment);
    const int taste = d->snack_taste;
    // Tastes 0 to 4 each have a radio button, whose ids must follow one another; higher values
    // select the secret one. Taste 2 checks IDC_SNACK_SWEET + 2, and taste 40 checks the secret
    // button with 40 in its edit.
    CheckRadioButton(dialog, IDC_SNACK_SWEET, IDC_SNACK_SECRET, taste <= 4 ? IDC_SNACK_SWEET + taste : IDC_SNACK_SECRET);
    AddSpin(dialog, IDC_SNACK_SECRET_TASTE, IDC_SNACK_SECRET_SPIN, 5, 255, std::clamp(taste, 5, 255));
    // 0xFFFF in either field stands for its check box, always fresh or no limit, and shows as 0 in
    // the edit. Other values above 32767 are shown as 32767.
    const int freshness = d->snack_freshness, count = d->snack_count;
    AddSpin(dialog, IDC_SNACK_FRESHNESS, IDC_SNACK_FRESHNESS_SPIN, 0, 32767, freshness == 0xFFFF ? 0 : std::min(freshness, 32767));
    AddSpin(dialog, IDC_SNACK_COUNT, IDC_SNACK_COUNT_SPIN, 0, 32767, count == 0xFFFF ? 0 : std::min(count, 32767));
    AddSpin(dialog, IDC_SNACK_NUMBER, IDC_SNACK_NUMBER_SPIN, 0, 32767, std::clamp(d->snack_number, 0, 32767));
    AddSpin(dialog, IDC_SNACK_CALORIES, IDC_SNACK_CALORIES_SPIN, 0, 32767, std::min<int>(d->snack_calories, 32767));
    AddSpin(dialog, IDC_SNACK_SOUND, IDC_SNACK_SOUND_SPIN, 0, 255, std::min<int>(d->snack_sound, 255));
    CheckDlgButton(dialog, IDC_SNACK_ALWAYS_FRESH, freshness == 0xFFFF ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dialog, IDC_SNACK_NO_LIMIT, count == 0xFFFF ? BST_CHECKED : BST_UNCHECKED);
}

void AcceptSnackDialog(HWND dialog) {
    ImageDocument* d = snack_document;
    pac_export_state.transparent_colour = IsDlgButtonChecked(dialog, IDC_SNACK_AUTO_MASK) == BST_CHECKED;
    ReadEdit(dialog, IDC_SNACK_NAME, d->snack_name);
    ReadEdit(dialog, IDC_SNACK_CREATOR, d->snack_creator);
    ReadEdit(dialog, IDC_SNACK_COMMENT, d->snack_comment);
    // Used when none of the taste buttons is checked.
    int taste = 4;
    for (int t = 0; t <= 4; ++t)
        if (IsDlgButtonChecked(dialog, IDC_SNACK_SWEET + t) == BST_CHECKED) taste = t;
    // Tested after the loop so that it decides the taste. The lower bound of 5 keeps a secret
    // taste apart from the five fixed ones when the dialog is opened again.
    if (IsDlgButtonChecked(dialog, IDC_SNACK_SECRET) == BST_CHECKED)
        taste = std::clamp(NumberOf(dialog, IDC_SNACK_SECRET_TASTE), 5, 255);
    d->snack_taste = static_cast<uint16_t>(taste);
    // The check box wins over the number. Typed numbers stop at 32767, so they can never be
    // mistaken for 0xFFFF.
    d->snack_count = IsDlgButtonChecked(dialog, IDC_SNACK_NO_LIMIT) == BST_CHECKED
                         ? 0xFFFF
                         : static_cast<uint16_t>(std::clamp(NumberOf(dialog, IDC_SNACK_COUNT), 0, 32767));
    d->snack_freshness = IsDlgButtonChecked(dialog, IDC_SNACK_ALWAYS_FRESH) == BST_CHECKED
                             ? 0xFFFF
                             : static_cast<uint16_t>(std::clamp(NumberOf(dialog, IDC_SNACK_FRESHNESS), 0, 32767));
    d->snack_sound = static_cast<uint16_t>(std::clamp(NumberOf(dialog, IDC_SNACK_SOUND), 0, 255));
    d->snack_number = std::clamp(NumberOf(dialog, IDC_SNACK_NUMBER), 0, 32767);
    d->snack_calories = static_cast<uint16_t>(std::clamp(NumberOf(dialog, IDC_SNACK_CALORIES), 0, 32767));
}

int RunRoomDialog(HWND owner, ImageDocument* document) {
    return DialogBoxParamA(program_instance, "PPROOM_DIALOG", owner, PpRoomDlgProc,
                           reinterpret_cast<LPARAM>(document)) == 1;
}
int RunSnackDialog(HWND owner, ImageDocument* document) {
    return DialogBoxParamA(program_instance, "OYATSU_DIALOG", owner, OyatsuDlgProc,
                           reinterpret_cast<LPARAM>(document)) == 1;
}

}  // namespace

INT_PTR CALLBACK PpRoomDlgProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_INITDIALOG:
        room_document = reinterpret_cast<ImageDocument*>(lparam);
        // InitRoomDialog needs layers to list, so the dialog ends here with the same 0 as a
        // cancel.
        if (!room_document || room_document->layer_count <= 0) {
            EndDialog(dialog, 0);
            return TRUE;
        }
        InitRoomDialog(dialog);
        return TRUE;
    case WM_COMMAND:
        // Edit controls can send WM_COMMAND while the dialog is being created, before
        // WM_INITDIALOG has set the pointer, so such messages are passed over.
        return room_document ? OnRoomCommand(dialog, wparam) : FALSE;
    case WM_DESTROY:
        room_document = nullptr;
        return FALSE;
    }
    return FALSE;
}

INT_PTR CALLBACK OyatsuDlgProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_INITDIALOG:
        snack_document = reinterpret_cast<ImageDocument*>(lparam);
        if (!snack_document) {
            EndDialog(dialog, 0);
            return TRUE;
        }
        InitSnackDialog(dialog);
        return TRUE;
    case WM_COMMAND:
        // Guards against commands that arrive before WM_INITDIALOG, as in the room dialog.
        if (!snack_document) return FALSE;
        if (LOWORD(wparam) == IDOK) {
            AcceptSnackDialog(dialog);
            EndDialog(dialog, 1);
            return TRUE;
        }
        if (LOWORD(wparam) == IDCANCEL) {
            EndDialog(dialog, 0);
            return TRUE;
        }
        return FALSE;
    case WM_DESTROY:
        snack_document = nullptr;
        return FALSE;
    }
    return FALSE;
}

PacDialogUi DefaultPacDialogUi() { return PacDialogUi{RunRoomDialog, RunSnackDialog}; }
PacDialogUi pac_dialog_ui = DefaultPacDialogUi();

int PacExportRoom(ImageDocument* document, const char* path) {
    // The dialog opens only for a document with layers, and its OK stores the texts and choices
    // before PacBuildRoom runs.
    if (!document || document->layer_count <= 0 || !pac_dialog_ui.room_dialog(frame_window, document)) return 0;
    std::vector<uint8_t> bytes;
    // A failed build may leave part of its output behind. Clearing it means PacWriteFile gets
    // either the whole result or an empty buffer, and its answer is what the caller sees.
    if (!PacBuildRoom(document, &bytes)) bytes.clear();
    return PacWriteFile(path, bytes);
}

int PacExportSnack(ImageDocument* document, const char* path) {
    // As for the room, the dialog's OK must have filled the snack fields of the document before
    // the build below.
    if (!document || document->layer_count <= 0 || !pac_dialog_ui.snack_dialog(frame_window, document)) return 0;
    std::vector<uint8_t> bytes;
    if (!PacBuildSnack(document, &bytes)) bytes.clear();
    return PacWriteFile(path, bytes);
}
