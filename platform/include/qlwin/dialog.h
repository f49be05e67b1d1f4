// Dialogs: templates in dialog units, modeless and modal dialogs, the
// dialog manager's keyboard (IsDialogMessageA) and the dialog-item family.
//
// Templates in a module's resource table (type RT_DIALOG) are a compiled C++
// description, not the Win32 binary layout:
//
//   static const QlDialogItem kItems[] = {
//       {"Static", "Largeur", -1, WS_CHILD | WS_VISIBLE | SS_LEFT, 0, 7, 9, 40, 8},
//       {"Edit", "", 101, WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_NUMBER, 0, 50, 7, 40, 12},
//       {"Button", "OK", IDOK, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, 7, 30, 50, 14},
//   };
//   static const QlDialogTemplate kNew = {DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU, 0,
//       0, 0, 120, 50, "Nouveau", "MS UI Gothic", 10, QL_DIALOG_ITEMS(kItems)};
//   QL_RESOURCE_TABLE { {RT_DIALOG, "NEW_DIALOG", &kNew, sizeof kNew}, ..., {} };
//
// Positions and sizes are dialog units of the template's font (a
// horizontal unit is a quarter of the font's average character width, a
// vertical one an eighth of its height). A class name is a registered
// class (the control classes or the program's own); ids are the control
// ids (-1 for statics nobody asks for).
#pragma once
#include "qlwin/types.h"
#include "qlwin/window.h"

struct QlDialogItem {
    const char* class_name;
    const char* text;
    int id;
    DWORD style;
    DWORD ex_style;
    short x, y, cx, cy;
};

struct QlDialogTemplate {
    DWORD style;
    DWORD ex_style;
    short x, y, cx, cy;
    const char* title;
    const char* font_face;  // null: the system's dialog font
    short font_points;
    const QlDialogItem* items;
    int item_count;
    const char* menu;       // a menu resource name, or null
    const char* class_name; // a registered class for the dialog, or null
};
#define QL_DIALOG_ITEMS(array) array, static_cast<int>(sizeof(array) / sizeof((array)[0]))

typedef QlDialogTemplate DLGTEMPLATE;
typedef const QlDialogTemplate* LPCDLGTEMPLATEA;
typedef INT_PTR(CALLBACK* DLGPROC)(HWND, UINT, WPARAM, LPARAM);

// Dialog styles.
#define DS_ABSALIGN 0x01
#define DS_SYSMODAL 0x02
#define DS_LOCALEDIT 0x20
#define DS_SETFONT 0x40
#define DS_MODALFRAME 0x80
#define DS_NOIDLEMSG 0x100
#define DS_SETFOREGROUND 0x200
#define DS_3DLOOK 0x0004
#define DS_FIXEDSYS 0x0008
#define DS_CONTROL 0x0400
#define DS_CENTER 0x0800
#define DS_CENTERMOUSE 0x1000
#define DS_CONTEXTHELP 0x2000
#define DS_SHELLFONT (DS_SETFONT | DS_FIXEDSYS)

// The class of dialogs made without a class of their own.
#define WC_DIALOG MAKEINTRESOURCEA(0x8002)
#define QL_DIALOG_CLASS "#32770"

// WM_GETDLGCODE answers.
#define DLGC_WANTARROWS 0x0001
#define DLGC_WANTTAB 0x0002
#define DLGC_WANTALLKEYS 0x0004
#define DLGC_WANTMESSAGE 0x0004
#define DLGC_HASSETSEL 0x0008
#define DLGC_DEFPUSHBUTTON 0x0010
#define DLGC_UNDEFPUSHBUTTON 0x0020
#define DLGC_RADIOBUTTON 0x0040
#define DLGC_WANTCHARS 0x0080
#define DLGC_STATIC 0x0100
#define DLGC_BUTTON 0x2000

#define DM_GETDEFID (WM_USER + 0)
#define DM_SETDEFID (WM_USER + 1)
#define DC_HASDEFID 0x534B
#define WM_NEXTDLGCTL 0x0028

#define DWLP_DLGPROC 8
#define DWLP_USER 16
#define DLGWINDOWEXTRA 48

extern "C" {
QLAPI HWND CreateDialogParamA(HINSTANCE instance, LPCSTR name, HWND parent, DLGPROC proc, LPARAM param);
QLAPI HWND CreateDialogIndirectParamA(HINSTANCE instance, LPCDLGTEMPLATEA tmpl, HWND parent, DLGPROC proc,
                                      LPARAM param);
QLAPI INT_PTR DialogBoxParamA(HINSTANCE instance, LPCSTR name, HWND parent, DLGPROC proc, LPARAM param);
QLAPI INT_PTR DialogBoxIndirectParamA(HINSTANCE instance, LPCDLGTEMPLATEA tmpl, HWND parent, DLGPROC proc,
                                      LPARAM param);
QLAPI BOOL EndDialog(HWND dialog, INT_PTR result);
QLAPI LRESULT DefDlgProcA(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
QLAPI BOOL IsDialogMessageA(HWND dialog, LPMSG msg);
QLAPI BOOL MapDialogRect(HWND dialog, LPRECT rect);
QLAPI LONG GetDialogBaseUnits(void);
QLAPI HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);
QLAPI HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous);

QLAPI UINT GetDlgItemTextA(HWND dialog, int id, LPSTR buffer, int size);
QLAPI BOOL SetDlgItemTextA(HWND dialog, int id, LPCSTR text);
QLAPI UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL is_signed);
QLAPI BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL is_signed);
QLAPI BOOL CheckDlgButton(HWND dialog, int id, UINT check);
QLAPI UINT IsDlgButtonChecked(HWND dialog, int id);
QLAPI BOOL CheckRadioButton(HWND dialog, int first, int last, int check);
QLAPI LRESULT SendDlgItemMessageA(HWND dialog, int id, UINT message, WPARAM wparam, LPARAM lparam);
}

#define CreateDialogParam CreateDialogParamA
#define CreateDialogA(inst, name, parent, proc) CreateDialogParamA(inst, name, parent, proc, 0)
#define CreateDialog CreateDialogA
#define DialogBoxParam DialogBoxParamA
#define DialogBoxA(inst, name, parent, proc) DialogBoxParamA(inst, name, parent, proc, 0)
#define DialogBox DialogBoxA
#define DefDlgProc DefDlgProcA
#define IsDialogMessage IsDialogMessageA
#define GetDlgItemText GetDlgItemTextA
#define SetDlgItemText SetDlgItemTextA
#define SendDlgItemMessage SendDlgItemMessageA
