// Menus (the layer's own HMENU trees, shown as Qt menus), accelerator
// tables, string tables and drag and drop of files.
//
// A menu resource (type RT_MENU) is an array of QlMenuItem in the order of
// the Win32 menu template: an item with MF_POPUP opens a submenu whose items
// follow it; MF_END marks the last item of a level.
//
//   static const QlMenuItem kMenu[] = {
//       {MF_POPUP, 0, "&Fichier"},
//           {0, 101, "&Nouveau...\tCtrl+N"},
//           {MF_SEPARATOR, 0, nullptr},
//           {MF_END, 106, "&Quitter"},
//       {MF_POPUP | MF_END, 0, "&Aide"},
//           {MF_END, 170, "Infos..."},
//   };
//   QL_RESOURCE_TABLE { {RT_MENU, "QUILLET_MENU", kMenu, sizeof kMenu}, ... };
//
// An accelerator resource (type RT_ACCELERATOR) is an array of ACCEL.
// A string table (type RT_STRING, named MAKEINTRESOURCEA(1)) is an array of
// QlStringEntry; further RT_STRING rows right after it are read too.
#pragma once
#include "qlwin/types.h"
#include "qlwin/window.h"

#define MF_INSERT 0x00000000u
#define MF_CHANGE 0x00000080u
#define MF_APPEND 0x00000100u
#define MF_DELETE 0x00000200u
#define MF_REMOVE 0x00001000u
#define MF_BYCOMMAND 0x00000000u
#define MF_BYPOSITION 0x00000400u
#define MF_SEPARATOR 0x00000800u
#define MF_ENABLED 0x00000000u
#define MF_GRAYED 0x00000001u
#define MF_DISABLED 0x00000002u
#define MF_UNCHECKED 0x00000000u
#define MF_CHECKED 0x00000008u
#define MF_STRING 0x00000000u
#define MF_BITMAP 0x00000004u
#define MF_OWNERDRAW 0x00000100u
#define MF_POPUP 0x00000010u
#define MF_MENUBARBREAK 0x00000020u
#define MF_MENUBREAK 0x00000040u
#define MF_HILITE 0x00000080u
#define MF_DEFAULT 0x00001000u
#define MF_SYSMENU 0x00002000u
#define MF_HELP 0x00004000u
#define MF_RIGHTJUSTIFY 0x00004000u
#define MF_MOUSESELECT 0x00008000u
#define MF_END 0x00000080u
#define MFS_GRAYED 0x00000003u
#define MFS_DISABLED MFS_GRAYED
#define MFS_CHECKED MF_CHECKED
#define MFS_ENABLED MF_ENABLED
#define MFT_STRING MF_STRING
#define MFT_SEPARATOR MF_SEPARATOR

#define TPM_LEFTBUTTON 0x0000u
#define TPM_RIGHTBUTTON 0x0002u
#define TPM_LEFTALIGN 0x0000u
#define TPM_CENTERALIGN 0x0004u
#define TPM_RIGHTALIGN 0x0008u
#define TPM_TOPALIGN 0x0000u
#define TPM_VCENTERALIGN 0x0010u
#define TPM_BOTTOMALIGN 0x0020u
#define TPM_NONOTIFY 0x0080u
#define TPM_RETURNCMD 0x0100u

struct QlMenuItem {
    UINT flags;
    UINT id;
    const char* text;
};

// Accelerators.
#define FVIRTKEY 0x01
#define FNOINVERT 0x02
#define FSHIFT 0x04
#define FCONTROL 0x08
#define FALT 0x10
struct ACCEL {
    BYTE fVirt;
    WORD key;
    WORD cmd;
};
typedef ACCEL* LPACCEL;

struct QlStringEntry {
    UINT id;
    const char* text;
};

extern "C" {
QLAPI HMENU CreateMenu(void);
QLAPI HMENU CreatePopupMenu(void);
QLAPI BOOL DestroyMenu(HMENU menu);
QLAPI BOOL IsMenu(HMENU menu);
QLAPI HMENU LoadMenuA(HINSTANCE instance, LPCSTR name);
QLAPI BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR id, LPCSTR text);
QLAPI BOOL InsertMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR id, LPCSTR text);
QLAPI BOOL ModifyMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR id, LPCSTR text);
QLAPI BOOL DeleteMenu(HMENU menu, UINT position, UINT flags);
QLAPI BOOL RemoveMenu(HMENU menu, UINT position, UINT flags);
QLAPI BOOL EnableMenuItem(HMENU menu, UINT id, UINT enable);  // previous state, -1 when none
QLAPI DWORD CheckMenuItem(HMENU menu, UINT id, UINT check);   // previous state, -1 when none
QLAPI BOOL CheckMenuRadioItem(HMENU menu, UINT first, UINT last, UINT check, UINT flags);
QLAPI UINT GetMenuState(HMENU menu, UINT id, UINT flags);
QLAPI HMENU GetSubMenu(HMENU menu, int position);
QLAPI int GetMenuItemCount(HMENU menu);
QLAPI UINT GetMenuItemID(HMENU menu, int position);
QLAPI int GetMenuStringA(HMENU menu, UINT id, LPSTR buffer, int size, UINT flags);
QLAPI HMENU GetMenu(HWND window);
QLAPI BOOL SetMenu(HWND window, HMENU menu);
QLAPI BOOL DrawMenuBar(HWND window);
QLAPI HMENU GetSystemMenu(HWND window, BOOL revert);
// Shows a popup menu at a screen point; the chosen command goes to `owner`
// as WM_COMMAND, or is the result with TPM_RETURNCMD (0 when none).
QLAPI BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const RECT* rect);

QLAPI HACCEL LoadAcceleratorsA(HINSTANCE instance, LPCSTR name);
QLAPI HACCEL CreateAcceleratorTableA(LPACCEL entries, int count);
QLAPI BOOL DestroyAcceleratorTable(HACCEL table);
QLAPI int CopyAcceleratorTableA(HACCEL table, LPACCEL entries, int count);
QLAPI int TranslateAcceleratorA(HWND window, HACCEL table, LPMSG msg);

QLAPI int LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int size);

// Files dropped on a window that accepts them (DragAcceptFiles): the
// window gets WM_DROPFILES with an HDROP in wParam.
QLAPI UINT DragQueryFileA(HDROP drop, UINT index, LPSTR buffer, UINT size);
QLAPI BOOL DragQueryPoint(HDROP drop, LPPOINT point);
QLAPI void DragFinish(HDROP drop);
// The backend (or a test) hands dropped files over: `paths` are UTF-8
// paths, `point` in client coordinates of `window`. FALSE when the window
// does not accept files.
QLAPI BOOL QlDropFiles(HWND window, const char* const* paths, int count, POINT point);

// The backend that shows menus (the Qt layer): returns the chosen command,
// 0 when none. Tests install their own to choose.
typedef UINT (*QlPopupMenuBackend)(HMENU menu, HWND owner, int x, int y);
QLAPI void QlSetPopupMenuBackend(QlPopupMenuBackend backend);
}

#define LoadMenu LoadMenuA
#define AppendMenu AppendMenuA
#define InsertMenu InsertMenuA
#define ModifyMenu ModifyMenuA
#define GetMenuString GetMenuStringA
#define LoadAccelerators LoadAcceleratorsA
#define TranslateAccelerator TranslateAcceleratorA
#define CreateAcceleratorTable CreateAcceleratorTableA
#define LoadString LoadStringA
#define DragQueryFile DragQueryFileA
