// The PostPet save rows: PPROOM_DIALOG ("Room data pour PostPet") and
// OYATSU_DIALOG ("Casse-croûte: pour PostPet"), each modal over the frame,
// then the room or snack file.
#pragma once

#include "core/doc/document.h"
#include "qlwin.h"

// PPROOM_DIALOG controls.
constexpr int IDC_ROOM_BY_COLOUR = 1094, IDC_ROOM_BY_MASK = 1095, IDC_ROOM_AUTO_CLIP = 1096, IDC_ROOM_LAYER = 1097,
              IDC_ROOM_PART = 1098, IDC_ROOM_AUTO = 1099, IDC_ROOM_NAME = 1101, IDC_ROOM_CREATOR = 1102;
// OYATSU_DIALOG controls.
constexpr int IDC_SNACK_NAME = 1105, IDC_SNACK_COMMENT = 1106, IDC_SNACK_CREATOR = 1107, IDC_SNACK_NO_LIMIT = 1108,
              IDC_SNACK_COUNT = 1109, IDC_SNACK_COUNT_SPIN = 1110, IDC_SNACK_ALWAYS_FRESH = 1111,
              IDC_SNACK_FRESHNESS = 1112, IDC_SNACK_FRESHNESS_SPIN = 1113, IDC_SNACK_SWEET = 1114,
              IDC_SNACK_SECRET = 1119, IDC_SNACK_SECRET_TASTE = 1120, IDC_SNACK_SECRET_SPIN = 1121,
              IDC_SNACK_AUTO_MASK = 1122, IDC_SNACK_SOUND = 1124, IDC_SNACK_SOUND_SPIN = 1125,
              IDC_SNACK_NUMBER = 1126, IDC_SNACK_NUMBER_SPIN = 1127, IDC_SNACK_CALORIES = 1128,
              IDC_SNACK_CALORIES_SPIN = 1129;
// Longest text the dialogs take, in bytes.
constexpr int kPacDialogTextMax = 253;

INT_PTR CALLBACK PpRoomDlgProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
INT_PTR CALLBACK OyatsuDlgProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

// The dialogs as the save rows run them; tests replace them. 1 confirmed.
struct PacDialogUi {
    int (*room_dialog)(HWND owner, ImageDocument* document);
    int (*snack_dialog)(HWND owner, ImageDocument* document);
};
PacDialogUi DefaultPacDialogUi();
extern PacDialogUi pac_dialog_ui;

// 1 written; 0 cancelled or not written (said once in a message box).
int PacExportRoom(ImageDocument* document, const char* path);
int PacExportSnack(ImageDocument* document, const char* path);
