// Windows, messages, the message queue, input, timers, cursors, carets,
// scroll bars, MDI and window painting.
//
// A window handle is an id in the layer's own window table with a
// generation count: a stale or null handle is refused (messages to it
// return 0, IsWindow is false). SendMessage calls the window procedure
// directly; PostMessage queues on the window's thread.
#pragma once
#include "qlwin/types.h"

typedef LRESULT(CALLBACK* WNDPROC)(HWND, UINT, WPARAM, LPARAM);
typedef void(CALLBACK* TIMERPROC)(HWND, UINT, UINT_PTR, DWORD);
typedef BOOL(CALLBACK* WNDENUMPROC)(HWND, LPARAM);
typedef int* LPINT;

// ---- Messages -------------------------------------------------------------
#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_ACTIVATE 0x0006
#define WM_SETFOCUS 0x0007
#define WM_KILLFOCUS 0x0008
#define WM_ENABLE 0x000A
#define WM_SETREDRAW 0x000B
#define WM_SETTEXT 0x000C
#define WM_GETTEXT 0x000D
#define WM_GETTEXTLENGTH 0x000E
#define WM_PAINT 0x000F
#define WM_CLOSE 0x0010
#define WM_QUERYENDSESSION 0x0011
#define WM_QUIT 0x0012
#define WM_ERASEBKGND 0x0014
#define WM_SYSCOLORCHANGE 0x0015
#define WM_ENDSESSION 0x0016
#define WM_SHOWWINDOW 0x0018
#define WM_SETTINGCHANGE 0x001A
#define WM_ACTIVATEAPP 0x001C
#define WM_CANCELMODE 0x001F
#define WM_SETCURSOR 0x0020
#define WM_MOUSEACTIVATE 0x0021
#define WM_CHILDACTIVATE 0x0022
#define WM_GETMINMAXINFO 0x0024
#define WM_DRAWITEM 0x002B
#define WM_MEASUREITEM 0x002C
#define WM_DELETEITEM 0x002D
#define WM_VKEYTOITEM 0x002E
#define WM_CHARTOITEM 0x002F
#define WM_SETFONT 0x0030
#define WM_GETFONT 0x0031
#define WM_QUERYDRAGICON 0x0037
#define WM_COMPAREITEM 0x0039
#define WM_WINDOWPOSCHANGING 0x0046
#define WM_WINDOWPOSCHANGED 0x0047
#define WM_COPYDATA 0x004A
#define WM_NOTIFY 0x004E
#define WM_HELP 0x0053
#define WM_CONTEXTMENU 0x007B
#define WM_STYLECHANGING 0x007C
#define WM_STYLECHANGED 0x007D
#define WM_GETICON 0x007F
#define WM_SETICON 0x0080
#define WM_NCCREATE 0x0081
#define WM_NCDESTROY 0x0082
#define WM_NCCALCSIZE 0x0083
#define WM_NCHITTEST 0x0084
#define WM_NCPAINT 0x0085
#define WM_NCACTIVATE 0x0086
#define WM_GETDLGCODE 0x0087
#define WM_NCMOUSEMOVE 0x00A0
#define WM_NCLBUTTONDOWN 0x00A1
#define WM_NCLBUTTONUP 0x00A2
#define WM_NCLBUTTONDBLCLK 0x00A3
#define WM_NCRBUTTONDOWN 0x00A4
#define WM_NCRBUTTONUP 0x00A5
#define WM_NCRBUTTONDBLCLK 0x00A6
#define WM_NCMBUTTONDOWN 0x00A7
#define WM_NCMBUTTONUP 0x00A8
// Typed characters: the wParam of WM_CHAR (and WM_SYSCHAR) is one Unicode
// code point, one message per code point in the order typed, whether it
// comes from a key (through TranslateMessage), from a key that has no
// virtual-key code, or from an input method's committed text. Windows keep
// UTF-8 strings, so an edit inserts the code point's UTF-8 bytes. Control
// characters are the ones Win32 makes: Backspace 8 (Ctrl: 127), Tab 9,
// Enter 13 (Ctrl: 10), Escape 27, Ctrl+letter 1 to 26; Delete, arrows and
// function keys make none.
#define WM_KEYFIRST 0x0100
#define WM_KEYDOWN 0x0100
#define WM_KEYUP 0x0101
#define WM_CHAR 0x0102
#define WM_DEADCHAR 0x0103
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_SYSCHAR 0x0106
#define WM_KEYLAST 0x0108
#define WM_INITDIALOG 0x0110
#define WM_COMMAND 0x0111
#define WM_SYSCOMMAND 0x0112
#define WM_TIMER 0x0113
#define WM_HSCROLL 0x0114
#define WM_VSCROLL 0x0115
#define WM_INITMENU 0x0116
#define WM_INITMENUPOPUP 0x0117
#define WM_MENUSELECT 0x011F
#define WM_MENUCHAR 0x0120
#define WM_ENTERIDLE 0x0121
#define WM_CTLCOLORMSGBOX 0x0132
#define WM_CTLCOLOREDIT 0x0133
#define WM_CTLCOLORLISTBOX 0x0134
#define WM_CTLCOLORBTN 0x0135
#define WM_CTLCOLORDLG 0x0136
#define WM_CTLCOLORSCROLLBAR 0x0137
#define WM_CTLCOLORSTATIC 0x0138
#define WM_MOUSEFIRST 0x0200
#define WM_MOUSEMOVE 0x0200
#define WM_LBUTTONDOWN 0x0201
#define WM_LBUTTONUP 0x0202
#define WM_LBUTTONDBLCLK 0x0203
#define WM_RBUTTONDOWN 0x0204
#define WM_RBUTTONUP 0x0205
#define WM_RBUTTONDBLCLK 0x0206
#define WM_MBUTTONDOWN 0x0207
#define WM_MBUTTONUP 0x0208
#define WM_MBUTTONDBLCLK 0x0209
#define WM_MOUSEWHEEL 0x020A
#define WM_MOUSEHWHEEL 0x020E
#define WM_MOUSELAST 0x020E
#define WM_PARENTNOTIFY 0x0210
#define WM_ENTERMENULOOP 0x0211
#define WM_EXITMENULOOP 0x0212
#define WM_CAPTURECHANGED 0x0215
#define WM_MOVING 0x0216
#define WM_MDICREATE 0x0220
#define WM_MDIDESTROY 0x0221
#define WM_MDIACTIVATE 0x0222
#define WM_MDIRESTORE 0x0223
#define WM_MDINEXT 0x0224
#define WM_MDIMAXIMIZE 0x0225
#define WM_MDITILE 0x0226
#define WM_MDICASCADE 0x0227
#define WM_MDIICONARRANGE 0x0228
#define WM_MDIGETACTIVE 0x0229
#define WM_MDISETMENU 0x0230
#define WM_ENTERSIZEMOVE 0x0231
#define WM_EXITSIZEMOVE 0x0232
#define WM_DROPFILES 0x0233
#define WM_MDIREFRESHMENU 0x0234
#define WM_MOUSEHOVER 0x02A1
#define WM_NCMOUSELEAVE 0x02A2
#define WM_MOUSELEAVE 0x02A3
#define WM_CUT 0x0300
#define WM_COPY 0x0301
#define WM_PASTE 0x0302
#define WM_CLEAR 0x0303
#define WM_UNDO 0x0304
#define WM_QUERYNEWPALETTE 0x030F
#define WM_PALETTEISCHANGING 0x0310
#define WM_PALETTECHANGED 0x0311
#define WM_HOTKEY 0x0312
#define WM_PRINT 0x0317
#define WM_PRINTCLIENT 0x0318
#define WM_APP 0x8000
#define WM_USER 0x0400

// WM_ACTIVATE
#define WA_INACTIVE 0
#define WA_ACTIVE 1
#define WA_CLICKACTIVE 2
// WM_SIZE
#define SIZE_RESTORED 0
#define SIZE_MINIMIZED 1
#define SIZE_MAXIMIZED 2
#define SIZE_MAXSHOW 3
#define SIZE_MAXHIDE 4
// WM_MOUSEACTIVATE
#define MA_ACTIVATE 1
#define MA_ACTIVATEANDEAT 2
#define MA_NOACTIVATE 3
#define MA_NOACTIVATEANDEAT 4
// WM_SHOWWINDOW lParam
#define SW_PARENTCLOSING 1
#define SW_OTHERZOOM 2
#define SW_PARENTOPENING 3
#define SW_OTHERUNZOOM 4

// Mouse key flags (wParam of mouse messages).
#define MK_LBUTTON 0x0001
#define MK_RBUTTON 0x0002
#define MK_SHIFT 0x0004
#define MK_CONTROL 0x0008
#define MK_MBUTTON 0x0010
#define WHEEL_DELTA 120
#define GET_WHEEL_DELTA_WPARAM(wp) ((short)HIWORD(wp))
#define GET_KEYSTATE_WPARAM(wp) (LOWORD(wp))

// WM_NCHITTEST results.
#define HTERROR (-2)
#define HTTRANSPARENT (-1)
#define HTNOWHERE 0
#define HTCLIENT 1
#define HTCAPTION 2
#define HTSYSMENU 3
#define HTGROWBOX 4
#define HTSIZE HTGROWBOX
#define HTMENU 5
#define HTHSCROLL 6
#define HTVSCROLL 7
#define HTMINBUTTON 8
#define HTMAXBUTTON 9
#define HTLEFT 10
#define HTRIGHT 11
#define HTTOP 12
#define HTTOPLEFT 13
#define HTTOPRIGHT 14
#define HTBOTTOM 15
#define HTBOTTOMLEFT 16
#define HTBOTTOMRIGHT 17
#define HTBORDER 18
#define HTCLOSE 20

// WM_SYSCOMMAND
#define SC_SIZE 0xF000
#define SC_MOVE 0xF010
#define SC_MINIMIZE 0xF020
#define SC_MAXIMIZE 0xF030
#define SC_NEXTWINDOW 0xF040
#define SC_PREVWINDOW 0xF050
#define SC_CLOSE 0xF060
#define SC_KEYMENU 0xF100
#define SC_RESTORE 0xF120
#define SC_TASKLIST 0xF130

// ---- Window styles --------------------------------------------------------
#define WS_OVERLAPPED 0x00000000u
#define WS_POPUP 0x80000000u
#define WS_CHILD 0x40000000u
#define WS_MINIMIZE 0x20000000u
#define WS_VISIBLE 0x10000000u
#define WS_DISABLED 0x08000000u
#define WS_CLIPSIBLINGS 0x04000000u
#define WS_CLIPCHILDREN 0x02000000u
#define WS_MAXIMIZE 0x01000000u
#define WS_CAPTION 0x00C00000u
#define WS_BORDER 0x00800000u
#define WS_DLGFRAME 0x00400000u
#define WS_VSCROLL 0x00200000u
#define WS_HSCROLL 0x00100000u
#define WS_SYSMENU 0x00080000u
#define WS_THICKFRAME 0x00040000u
#define WS_GROUP 0x00020000u
#define WS_TABSTOP 0x00010000u
#define WS_MINIMIZEBOX 0x00020000u
#define WS_MAXIMIZEBOX 0x00010000u
#define WS_TILED WS_OVERLAPPED
#define WS_ICONIC WS_MINIMIZE
#define WS_SIZEBOX WS_THICKFRAME
#define WS_OVERLAPPEDWINDOW (WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX)
#define WS_TILEDWINDOW WS_OVERLAPPEDWINDOW
#define WS_POPUPWINDOW (WS_POPUP | WS_BORDER | WS_SYSMENU)
#define WS_CHILDWINDOW WS_CHILD

#define WS_EX_DLGMODALFRAME 0x00000001u
#define WS_EX_NOPARENTNOTIFY 0x00000004u
#define WS_EX_TOPMOST 0x00000008u
#define WS_EX_ACCEPTFILES 0x00000010u
#define WS_EX_TRANSPARENT 0x00000020u
#define WS_EX_MDICHILD 0x00000040u
#define WS_EX_TOOLWINDOW 0x00000080u
#define WS_EX_WINDOWEDGE 0x00000100u
#define WS_EX_CLIENTEDGE 0x00000200u
#define WS_EX_CONTEXTHELP 0x00000400u
#define WS_EX_RIGHT 0x00001000u
#define WS_EX_LEFT 0x00000000u
#define WS_EX_LTRREADING 0x00000000u
#define WS_EX_RIGHTSCROLLBAR 0x00000000u
#define WS_EX_CONTROLPARENT 0x00010000u
#define WS_EX_STATICEDGE 0x00020000u
#define WS_EX_APPWINDOW 0x00040000u
#define WS_EX_OVERLAPPEDWINDOW (WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE)
#define WS_EX_PALETTEWINDOW (WS_EX_WINDOWEDGE | WS_EX_TOOLWINDOW | WS_EX_TOPMOST)

// Class styles.
#define CS_VREDRAW 0x0001u
#define CS_HREDRAW 0x0002u
#define CS_DBLCLKS 0x0008u
#define CS_OWNDC 0x0020u
#define CS_CLASSDC 0x0040u
#define CS_PARENTDC 0x0080u
#define CS_NOCLOSE 0x0200u
#define CS_SAVEBITS 0x0800u
#define CS_BYTEALIGNCLIENT 0x1000u
#define CS_BYTEALIGNWINDOW 0x2000u
#define CS_GLOBALCLASS 0x4000u

#define CW_USEDEFAULT ((int)0x80000000)
#define HWND_DESKTOP ((HWND)0)
#define HWND_TOP ((HWND)0)
#define HWND_BOTTOM ((HWND)1)
#define HWND_TOPMOST ((HWND)(intptr_t)-1)
#define HWND_NOTOPMOST ((HWND)(intptr_t)-2)
#define HWND_MESSAGE ((HWND)(intptr_t)-3)
#define HWND_BROADCAST ((HWND)(intptr_t)0xffff)

// ShowWindow
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_MAXIMIZE 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWMINNOACTIVE 7
#define SW_SHOWNA 8
#define SW_RESTORE 9
#define SW_SHOWDEFAULT 10

// SetWindowPos
#define SWP_NOSIZE 0x0001u
#define SWP_NOMOVE 0x0002u
#define SWP_NOZORDER 0x0004u
#define SWP_NOREDRAW 0x0008u
#define SWP_NOACTIVATE 0x0010u
#define SWP_FRAMECHANGED 0x0020u
#define SWP_DRAWFRAME SWP_FRAMECHANGED
#define SWP_SHOWWINDOW 0x0040u
#define SWP_HIDEWINDOW 0x0080u
#define SWP_NOCOPYBITS 0x0100u
#define SWP_NOOWNERZORDER 0x0200u
#define SWP_NOREPOSITION SWP_NOOWNERZORDER
#define SWP_NOSENDCHANGING 0x0400u

// GetWindow
#define GW_HWNDFIRST 0
#define GW_HWNDLAST 1
#define GW_HWNDNEXT 2
#define GW_HWNDPREV 3
#define GW_OWNER 4
#define GW_CHILD 5
// GetAncestor
#define GA_PARENT 1
#define GA_ROOT 2
#define GA_ROOTOWNER 3

// Get/SetWindowLong(Ptr) and Get/SetClassLong(Ptr) indexes.
#define GWL_WNDPROC (-4)
#define GWLP_WNDPROC (-4)
#define GWL_HINSTANCE (-6)
#define GWLP_HINSTANCE (-6)
#define GWL_HWNDPARENT (-8)
#define GWLP_HWNDPARENT (-8)
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWL_USERDATA (-21)
#define GWLP_USERDATA (-21)
#define GWL_ID (-12)
#define GWLP_ID (-12)
#define DWLP_MSGRESULT 0
#define DWL_MSGRESULT 0
#define GCL_MENUNAME (-8)
#define GCLP_MENUNAME (-8)
#define GCL_HBRBACKGROUND (-10)
#define GCLP_HBRBACKGROUND (-10)
#define GCL_HCURSOR (-12)
#define GCLP_HCURSOR (-12)
#define GCL_HICON (-14)
#define GCLP_HICON (-14)
#define GCL_HMODULE (-16)
#define GCLP_HMODULE (-16)
#define GCL_CBWNDEXTRA (-18)
#define GCL_CBCLSEXTRA (-20)
#define GCL_WNDPROC (-24)
#define GCLP_WNDPROC (-24)
#define GCL_STYLE (-26)
#define GCLP_HICONSM (-34)

// RedrawWindow
#define RDW_INVALIDATE 0x0001u
#define RDW_INTERNALPAINT 0x0002u
#define RDW_ERASE 0x0004u
#define RDW_VALIDATE 0x0008u
#define RDW_NOINTERNALPAINT 0x0010u
#define RDW_NOERASE 0x0020u
#define RDW_NOCHILDREN 0x0040u
#define RDW_ALLCHILDREN 0x0080u
#define RDW_UPDATENOW 0x0100u
#define RDW_ERASENOW 0x0200u
#define RDW_FRAME 0x0400u
#define RDW_NOFRAME 0x0800u

// ScrollWindowEx
#define SW_SCROLLCHILDREN 0x0001u
#define SW_INVALIDATE 0x0002u
#define SW_ERASE 0x0004u

// PeekMessage
#define PM_NOREMOVE 0x0000u
#define PM_REMOVE 0x0001u
#define PM_NOYIELD 0x0002u
// Queue status
#define QS_KEY 0x0001u
#define QS_MOUSEMOVE 0x0002u
#define QS_MOUSEBUTTON 0x0004u
#define QS_POSTMESSAGE 0x0008u
#define QS_TIMER 0x0010u
#define QS_PAINT 0x0020u
#define QS_SENDMESSAGE 0x0040u
#define QS_MOUSE (QS_MOUSEMOVE | QS_MOUSEBUTTON)
#define QS_INPUT (QS_MOUSE | QS_KEY)
#define QS_ALLINPUT (QS_INPUT | QS_POSTMESSAGE | QS_TIMER | QS_PAINT | QS_SENDMESSAGE)

// System colours (class backgrounds take COLOR_x + 1).
#define COLOR_SCROLLBAR 0
#define COLOR_BACKGROUND 1
#define COLOR_DESKTOP 1
#define COLOR_ACTIVECAPTION 2
#define COLOR_INACTIVECAPTION 3
#define COLOR_MENU 4
#define COLOR_WINDOW 5
#define COLOR_WINDOWFRAME 6
#define COLOR_MENUTEXT 7
#define COLOR_WINDOWTEXT 8
#define COLOR_CAPTIONTEXT 9
#define COLOR_ACTIVEBORDER 10
#define COLOR_INACTIVEBORDER 11
#define COLOR_APPWORKSPACE 12
#define COLOR_HIGHLIGHT 13
#define COLOR_HIGHLIGHTTEXT 14
#define COLOR_BTNFACE 15
#define COLOR_3DFACE 15
#define COLOR_BTNSHADOW 16
#define COLOR_3DSHADOW 16
#define COLOR_GRAYTEXT 17
#define COLOR_BTNTEXT 18
#define COLOR_INACTIVECAPTIONTEXT 19
#define COLOR_BTNHIGHLIGHT 20
#define COLOR_3DHILIGHT 20
#define COLOR_3DDKSHADOW 21
#define COLOR_3DLIGHT 22
#define COLOR_INFOTEXT 23
#define COLOR_INFOBK 24

// GetSystemMetrics
#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CXVSCROLL 2
#define SM_CYHSCROLL 3
#define SM_CYCAPTION 4
#define SM_CXBORDER 5
#define SM_CYBORDER 6
#define SM_CXDLGFRAME 7
#define SM_CYDLGFRAME 8
#define SM_CYVTHUMB 9
#define SM_CXHTHUMB 10
#define SM_CXICON 11
#define SM_CYICON 12
#define SM_CXCURSOR 13
#define SM_CYCURSOR 14
#define SM_CYMENU 15
#define SM_CXFULLSCREEN 16
#define SM_CYFULLSCREEN 17
#define SM_CYVSCROLL 20
#define SM_CXHSCROLL 21
#define SM_CXMIN 28
#define SM_CYMIN 29
#define SM_CXSIZE 30
#define SM_CYSIZE 31
#define SM_CXFRAME 32
#define SM_CYFRAME 33
#define SM_CXDOUBLECLK 36
#define SM_CYDOUBLECLK 37
#define SM_CXEDGE 45
#define SM_CYEDGE 46
#define SM_CXSMICON 49
#define SM_CYSMICON 50
#define SM_CXMAXIMIZED 61
#define SM_CYMAXIMIZED 62
#define SM_CXDRAG 68
#define SM_CYDRAG 69
#define SM_CMOUSEBUTTONS 43
#define SM_MOUSEWHEELPRESENT 75
#define SM_CXVIRTUALSCREEN 78
#define SM_CYVIRTUALSCREEN 79

// ---- Scroll bars ----------------------------------------------------------
#define SB_HORZ 0
#define SB_VERT 1
#define SB_CTL 2
#define SB_BOTH 3
// WM_HSCROLL / WM_VSCROLL request codes
#define SB_LINEUP 0
#define SB_LINELEFT 0
#define SB_LINEDOWN 1
#define SB_LINERIGHT 1
#define SB_PAGEUP 2
#define SB_PAGELEFT 2
#define SB_PAGEDOWN 3
#define SB_PAGERIGHT 3
#define SB_THUMBPOSITION 4
#define SB_THUMBTRACK 5
#define SB_TOP 6
#define SB_LEFT 6
#define SB_BOTTOM 7
#define SB_RIGHT 7
#define SB_ENDSCROLL 8

#define SIF_RANGE 0x0001u
#define SIF_PAGE 0x0002u
#define SIF_POS 0x0004u
#define SIF_DISABLENOSCROLL 0x0008u
#define SIF_TRACKPOS 0x0010u
#define SIF_ALL (SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS)

#define ESB_ENABLE_BOTH 0x0000u
#define ESB_DISABLE_BOTH 0x0003u
#define ESB_DISABLE_LEFT 0x0001u
#define ESB_DISABLE_RIGHT 0x0002u
#define ESB_DISABLE_UP 0x0001u
#define ESB_DISABLE_DOWN 0x0002u

// ---- Virtual keys -------------------------------------------------------------
#define VK_LBUTTON 0x01
#define VK_RBUTTON 0x02
#define VK_CANCEL 0x03
#define VK_MBUTTON 0x04
#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_CLEAR 0x0C
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_MENU 0x12
#define VK_PAUSE 0x13
#define VK_CAPITAL 0x14
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
#define VK_PRIOR 0x21
#define VK_NEXT 0x22
#define VK_END 0x23
#define VK_HOME 0x24
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_SELECT 0x29
#define VK_PRINT 0x2A
#define VK_SNAPSHOT 0x2C
#define VK_INSERT 0x2D
#define VK_DELETE 0x2E
#define VK_HELP 0x2F
// '0'..'9' are 0x30..0x39, 'A'..'Z' are 0x41..0x5A.
#define VK_LWIN 0x5B
#define VK_RWIN 0x5C
#define VK_APPS 0x5D
#define VK_NUMPAD0 0x60
#define VK_NUMPAD1 0x61
#define VK_NUMPAD2 0x62
#define VK_NUMPAD3 0x63
#define VK_NUMPAD4 0x64
#define VK_NUMPAD5 0x65
#define VK_NUMPAD6 0x66
#define VK_NUMPAD7 0x67
#define VK_NUMPAD8 0x68
#define VK_NUMPAD9 0x69
#define VK_MULTIPLY 0x6A
#define VK_ADD 0x6B
#define VK_SEPARATOR 0x6C
#define VK_SUBTRACT 0x6D
#define VK_DECIMAL 0x6E
#define VK_DIVIDE 0x6F
#define VK_F1 0x70
#define VK_F2 0x71
#define VK_F3 0x72
#define VK_F4 0x73
#define VK_F5 0x74
#define VK_F6 0x75
#define VK_F7 0x76
#define VK_F8 0x77
#define VK_F9 0x78
#define VK_F10 0x79
#define VK_F11 0x7A
#define VK_F12 0x7B
#define VK_NUMLOCK 0x90
#define VK_SCROLL 0x91
#define VK_LSHIFT 0xA0
#define VK_RSHIFT 0xA1
#define VK_LCONTROL 0xA2
#define VK_RCONTROL 0xA3
#define VK_LMENU 0xA4
#define VK_RMENU 0xA5
#define VK_OEM_1 0xBA
#define VK_OEM_PLUS 0xBB
#define VK_OEM_COMMA 0xBC
#define VK_OEM_MINUS 0xBD
#define VK_OEM_PERIOD 0xBE
#define VK_OEM_2 0xBF
#define VK_OEM_3 0xC0
#define VK_OEM_4 0xDB
#define VK_OEM_5 0xDC
#define VK_OEM_6 0xDD
#define VK_OEM_7 0xDE

// ---- Cursors and icons ----------------------------------------------------
#define IDC_ARROW MAKEINTRESOURCEA(32512)
#define IDC_IBEAM MAKEINTRESOURCEA(32513)
#define IDC_WAIT MAKEINTRESOURCEA(32514)
#define IDC_CROSS MAKEINTRESOURCEA(32515)
#define IDC_UPARROW MAKEINTRESOURCEA(32516)
#define IDC_SIZENWSE MAKEINTRESOURCEA(32642)
#define IDC_SIZENESW MAKEINTRESOURCEA(32643)
#define IDC_SIZEWE MAKEINTRESOURCEA(32644)
#define IDC_SIZENS MAKEINTRESOURCEA(32645)
#define IDC_SIZEALL MAKEINTRESOURCEA(32646)
#define IDC_NO MAKEINTRESOURCEA(32648)
#define IDC_HAND MAKEINTRESOURCEA(32649)
#define IDC_APPSTARTING MAKEINTRESOURCEA(32650)
#define IDC_HELP MAKEINTRESOURCEA(32651)
#define IDI_APPLICATION MAKEINTRESOURCEA(32512)
#define IDI_HAND MAKEINTRESOURCEA(32513)
#define IDI_QUESTION MAKEINTRESOURCEA(32514)
#define IDI_EXCLAMATION MAKEINTRESOURCEA(32515)
#define IDI_ASTERISK MAKEINTRESOURCEA(32516)

// ---- Structures -----------------------------------------------------------
struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};
typedef MSG* LPMSG;

struct WNDCLASSA {
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
};
struct WNDCLASSEXA {
    UINT cbSize;
    UINT style;
    WNDPROC lpfnWndProc;
    int cbClsExtra;
    int cbWndExtra;
    HINSTANCE hInstance;
    HICON hIcon;
    HCURSOR hCursor;
    HBRUSH hbrBackground;
    LPCSTR lpszMenuName;
    LPCSTR lpszClassName;
    HICON hIconSm;
};
typedef WNDCLASSA* LPWNDCLASSA;
typedef WNDCLASSEXA* LPWNDCLASSEXA;

struct CREATESTRUCTA {
    LPVOID lpCreateParams;
    HINSTANCE hInstance;
    HMENU hMenu;
    HWND hwndParent;
    int cy;
    int cx;
    int y;
    int x;
    LONG style;
    LPCSTR lpszName;
    LPCSTR lpszClass;
    DWORD dwExStyle;
};
typedef CREATESTRUCTA* LPCREATESTRUCTA;

struct MDICREATESTRUCTA {
    LPCSTR szClass;
    LPCSTR szTitle;
    HANDLE hOwner;
    int x;
    int y;
    int cx;
    int cy;
    DWORD style;
    LPARAM lParam;
};
typedef MDICREATESTRUCTA* LPMDICREATESTRUCTA;

struct CLIENTCREATESTRUCT {
    HANDLE hWindowMenu;
    UINT idFirstChild;
};

struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    RECT rcPaint;
    BOOL fRestore;
    BOOL fIncUpdate;
    BYTE rgbReserved[32];
};
typedef PAINTSTRUCT* LPPAINTSTRUCT;

struct SCROLLINFO {
    UINT cbSize;
    UINT fMask;
    int nMin;
    int nMax;
    UINT nPage;
    int nPos;
    int nTrackPos;
};
typedef SCROLLINFO* LPSCROLLINFO;
typedef const SCROLLINFO* LPCSCROLLINFO;

struct MINMAXINFO {
    POINT ptReserved;
    POINT ptMaxSize;
    POINT ptMaxPosition;
    POINT ptMinTrackSize;
    POINT ptMaxTrackSize;
};

// TrackMouseEvent: the window hears WM_MOUSELEAVE once the pointer leaves
// its client area (hover tracking is not served).
#define TME_HOVER 0x00000001u
#define TME_LEAVE 0x00000002u
#define TME_NONCLIENT 0x00000010u
#define TME_QUERY 0x40000000u
#define TME_CANCEL 0x80000000u
#define HOVER_DEFAULT 0xFFFFFFFFu
struct TRACKMOUSEEVENT {
    DWORD cbSize;
    DWORD dwFlags;
    HWND hwndTrack;
    DWORD dwHoverTime;
};
typedef TRACKMOUSEEVENT* LPTRACKMOUSEEVENT;

struct WINDOWPOS {
    HWND hwnd;
    HWND hwndInsertAfter;
    int x;
    int y;
    int cx;
    int cy;
    UINT flags;
};

struct NCCALCSIZE_PARAMS {
    RECT rgrc[3];
    WINDOWPOS* lppos;
};

#define WPF_SETMINPOSITION 0x0001u
#define WPF_RESTORETOMAXIMIZED 0x0002u
struct WINDOWPLACEMENT {
    UINT length;
    UINT flags;
    UINT showCmd;
    POINT ptMinPosition;
    POINT ptMaxPosition;
    RECT rcNormalPosition;
};

struct COPYDATASTRUCT {
    ULONG_PTR dwData;
    DWORD cbData;
    LPVOID lpData;
};
typedef COPYDATASTRUCT* PCOPYDATASTRUCT;

// The header of every WM_NOTIFY.
struct NMHDR {
    HWND hwndFrom;
    UINT_PTR idFrom;
    UINT code;
};
typedef NMHDR* LPNMHDR;

extern "C" {

// ---- Classes and windows --------------------------------------------------
QLAPI ATOM RegisterClassA(const WNDCLASSA* wc);
QLAPI ATOM RegisterClassExA(const WNDCLASSEXA* wc);
QLAPI BOOL UnregisterClassA(LPCSTR name, HINSTANCE instance);
QLAPI BOOL GetClassInfoA(HINSTANCE instance, LPCSTR name, WNDCLASSA* out);
QLAPI BOOL GetClassInfoExA(HINSTANCE instance, LPCSTR name, WNDCLASSEXA* out);
QLAPI int GetClassNameA(HWND window, LPSTR buffer, int size);
QLAPI DWORD GetClassLongA(HWND window, int index);
QLAPI DWORD SetClassLongA(HWND window, int index, LONG value);
QLAPI ULONG_PTR GetClassLongPtrA(HWND window, int index);
QLAPI ULONG_PTR SetClassLongPtrA(HWND window, int index, LONG_PTR value);

QLAPI HWND CreateWindowExA(DWORD ex_style, LPCSTR class_name, LPCSTR title, DWORD style, int x, int y, int width,
                           int height, HWND parent, HMENU menu_or_id, HINSTANCE instance, LPVOID param);
QLAPI BOOL DestroyWindow(HWND window);
QLAPI BOOL IsWindow(HWND window);
QLAPI BOOL IsChild(HWND parent, HWND window);
QLAPI BOOL IsWindowVisible(HWND window);
QLAPI BOOL IsWindowEnabled(HWND window);
QLAPI BOOL IsIconic(HWND window);
QLAPI BOOL IsZoomed(HWND window);
QLAPI HWND GetParent(HWND window);
QLAPI HWND SetParent(HWND window, HWND new_parent);
QLAPI HWND GetAncestor(HWND window, UINT flags);
QLAPI HWND GetWindow(HWND window, UINT relation);
QLAPI HWND GetTopWindow(HWND window);
QLAPI HWND GetDesktopWindow(void);
QLAPI HWND GetDlgItem(HWND dialog, int id);
QLAPI int GetDlgCtrlID(HWND window);
QLAPI LONG GetWindowLongA(HWND window, int index);
QLAPI LONG SetWindowLongA(HWND window, int index, LONG value);
QLAPI LONG_PTR GetWindowLongPtrA(HWND window, int index);
QLAPI LONG_PTR SetWindowLongPtrA(HWND window, int index, LONG_PTR value);
QLAPI WORD GetWindowWord(HWND window, int index);
QLAPI WORD SetWindowWord(HWND window, int index, WORD value);
QLAPI BOOL SetPropA(HWND window, LPCSTR name, HANDLE value);
QLAPI HANDLE GetPropA(HWND window, LPCSTR name);
QLAPI HANDLE RemovePropA(HWND window, LPCSTR name);
QLAPI BOOL SetWindowTextA(HWND window, LPCSTR text);
QLAPI int GetWindowTextA(HWND window, LPSTR buffer, int size);
QLAPI int GetWindowTextLengthA(HWND window);
QLAPI HWND FindWindowA(LPCSTR class_name, LPCSTR title);
QLAPI HWND FindWindowExA(HWND parent, HWND after, LPCSTR class_name, LPCSTR title);
QLAPI BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM param);
QLAPI BOOL EnumWindows(WNDENUMPROC proc, LPARAM param);
QLAPI BOOL EnumThreadWindows(DWORD thread_id, WNDENUMPROC proc, LPARAM param);
QLAPI DWORD GetWindowThreadProcessId(HWND window, LPDWORD process_id);

// ---- Geometry -------------------------------------------------------------
QLAPI BOOL GetClientRect(HWND window, LPRECT rect);
QLAPI BOOL GetWindowRect(HWND window, LPRECT rect);
QLAPI BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL repaint);
QLAPI BOOL SetWindowPos(HWND window, HWND insert_after, int x, int y, int width, int height, UINT flags);
QLAPI BOOL BringWindowToTop(HWND window);
QLAPI BOOL ScreenToClient(HWND window, LPPOINT point);
QLAPI BOOL ClientToScreen(HWND window, LPPOINT point);
QLAPI int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count);
QLAPI BOOL AdjustWindowRect(LPRECT rect, DWORD style, BOOL menu);
QLAPI BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD ex_style);
QLAPI BOOL GetWindowPlacement(HWND window, WINDOWPLACEMENT* placement);
QLAPI BOOL SetWindowPlacement(HWND window, const WINDOWPLACEMENT* placement);
QLAPI HWND WindowFromPoint(POINT point);
QLAPI HWND ChildWindowFromPoint(HWND parent, POINT point);
QLAPI int GetSystemMetrics(int index);
QLAPI DWORD GetSysColor(int index);
QLAPI HBRUSH GetSysColorBrush(int index);

// Rectangle helpers.
QLAPI BOOL SetRect(LPRECT rect, int left, int top, int right, int bottom);
QLAPI BOOL SetRectEmpty(LPRECT rect);
QLAPI BOOL CopyRect(LPRECT to, const RECT* from);
QLAPI BOOL IsRectEmpty(const RECT* rect);
QLAPI BOOL EqualRect(const RECT* a, const RECT* b);
QLAPI BOOL PtInRect(const RECT* rect, POINT point);
QLAPI BOOL OffsetRect(LPRECT rect, int dx, int dy);
QLAPI BOOL InflateRect(LPRECT rect, int dx, int dy);
QLAPI BOOL IntersectRect(LPRECT out, const RECT* a, const RECT* b);
QLAPI BOOL UnionRect(LPRECT out, const RECT* a, const RECT* b);
QLAPI BOOL SubtractRect(LPRECT out, const RECT* a, const RECT* b);

// ---- Visibility, activation, focus ---------------------------------------
QLAPI BOOL ShowWindow(HWND window, int command);
QLAPI BOOL EnableWindow(HWND window, BOOL enable);
QLAPI HWND SetFocus(HWND window);
QLAPI HWND GetFocus(void);
QLAPI HWND SetActiveWindow(HWND window);
QLAPI HWND GetActiveWindow(void);
QLAPI BOOL SetForegroundWindow(HWND window);
QLAPI HWND GetForegroundWindow(void);
QLAPI BOOL FlashWindow(HWND window, BOOL invert);

// ---- Messages and the queue -----------------------------------------------
QLAPI LRESULT SendMessageA(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
QLAPI BOOL PostMessageA(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
QLAPI BOOL PostThreadMessageA(DWORD thread_id, UINT message, WPARAM wparam, LPARAM lparam);
QLAPI BOOL SendNotifyMessageA(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
QLAPI BOOL GetMessageA(LPMSG msg, HWND window, UINT first, UINT last);
QLAPI BOOL PeekMessageA(LPMSG msg, HWND window, UINT first, UINT last, UINT remove);
QLAPI BOOL TranslateMessage(const MSG* msg);
QLAPI LRESULT DispatchMessageA(const MSG* msg);
QLAPI void PostQuitMessage(int exit_code);
QLAPI BOOL WaitMessage(void);
QLAPI DWORD GetQueueStatus(UINT flags);
QLAPI DWORD GetMessagePos(void);
QLAPI LONG GetMessageTime(void);
QLAPI BOOL InSendMessage(void);
QLAPI UINT RegisterWindowMessageA(LPCSTR name);
QLAPI LRESULT CallWindowProcA(WNDPROC proc, HWND window, UINT message, WPARAM wparam, LPARAM lparam);
QLAPI LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

// ---- MDI ------------------------------------------------------------------
QLAPI LRESULT DefFrameProcA(HWND frame, HWND client, UINT message, WPARAM wparam, LPARAM lparam);
QLAPI LRESULT DefMDIChildProcA(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
QLAPI BOOL TranslateMDISysAccel(HWND client, LPMSG msg);
QLAPI HWND CreateMDIWindowA(LPCSTR class_name, LPCSTR title, DWORD style, int x, int y, int width, int height,
                            HWND client, HINSTANCE instance, LPARAM param);

// ---- Timers ---------------------------------------------------------------
QLAPI UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC proc);
QLAPI BOOL KillTimer(HWND window, UINT_PTR id);

// ---- Painting (the DCs are the raster engine's) ---------------------------
QLAPI HDC BeginPaint(HWND window, LPPAINTSTRUCT paint);
QLAPI BOOL EndPaint(HWND window, const PAINTSTRUCT* paint);
QLAPI HDC GetDC(HWND window);
QLAPI HDC GetWindowDC(HWND window);
QLAPI int ReleaseDC(HWND window, HDC dc);
QLAPI BOOL InvalidateRect(HWND window, const RECT* rect, BOOL erase);
QLAPI BOOL ValidateRect(HWND window, const RECT* rect);
QLAPI BOOL GetUpdateRect(HWND window, LPRECT rect, BOOL erase);
QLAPI BOOL UpdateWindow(HWND window);
QLAPI BOOL RedrawWindow(HWND window, const RECT* rect, HRGN region, UINT flags);
QLAPI BOOL ScrollWindow(HWND window, int dx, int dy, const RECT* scroll, const RECT* clip);
QLAPI int ScrollWindowEx(HWND window, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN update,
                         LPRECT update_rect, UINT flags);
QLAPI BOOL LockWindowUpdate(HWND window);

// ---- Input ----------------------------------------------------------------
QLAPI HWND SetCapture(HWND window);
QLAPI BOOL TrackMouseEvent(LPTRACKMOUSEEVENT track);
QLAPI BOOL ReleaseCapture(void);
QLAPI HWND GetCapture(void);
QLAPI SHORT GetKeyState(int virtual_key);
QLAPI SHORT GetAsyncKeyState(int virtual_key);
QLAPI BOOL GetKeyboardState(BYTE* states);
QLAPI BOOL GetCursorPos(LPPOINT point);
QLAPI BOOL SetCursorPos(int x, int y);
QLAPI HCURSOR SetCursor(HCURSOR cursor);
QLAPI HCURSOR GetCursor(void);
QLAPI int ShowCursor(BOOL show);
QLAPI HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name);
QLAPI HICON LoadIconA(HINSTANCE instance, LPCSTR name);
QLAPI BOOL DestroyCursor(HCURSOR cursor);
QLAPI BOOL DestroyIcon(HICON icon);
QLAPI BOOL ClipCursor(const RECT* rect);
QLAPI UINT GetDoubleClickTime(void);
QLAPI BOOL MessageBeep(UINT type);
QLAPI void DragAcceptFiles(HWND window, BOOL accept);

// ---- Carets ---------------------------------------------------------------
QLAPI BOOL CreateCaret(HWND window, HBITMAP bitmap, int width, int height);
QLAPI BOOL DestroyCaret(void);
QLAPI BOOL ShowCaret(HWND window);
QLAPI BOOL HideCaret(HWND window);
QLAPI BOOL SetCaretPos(int x, int y);
QLAPI BOOL GetCaretPos(LPPOINT point);
QLAPI UINT GetCaretBlinkTime(void);

// ---- Scroll bars of windows -----------------------------------------------
QLAPI int SetScrollInfo(HWND window, int bar, LPCSCROLLINFO info, BOOL redraw);
QLAPI BOOL GetScrollInfo(HWND window, int bar, LPSCROLLINFO info);
QLAPI int SetScrollPos(HWND window, int bar, int pos, BOOL redraw);
QLAPI int GetScrollPos(HWND window, int bar);
QLAPI BOOL SetScrollRange(HWND window, int bar, int min, int max, BOOL redraw);
QLAPI BOOL GetScrollRange(HWND window, int bar, LPINT min, LPINT max);
QLAPI BOOL ShowScrollBar(HWND window, int bar, BOOL show);
QLAPI BOOL EnableScrollBar(HWND window, UINT bar, UINT arrows);

// ---- The application (Qt backend) -----------------------------------------
// Starts the windowing backend before the first window: on a desktop it asks
// for X11 (xcb) unless QT_QPA_PLATFORM is set. Returns FALSE without a
// display; the core then runs without one (messages, timers, painting into
// backing images all work).
QLAPI BOOL QlInitApplication(int* argc, char** argv);
QLAPI void QlExitApplication(void);
QLAPI BOOL QlHaveDisplay(void);
// Copies what a top-level window shows (its client area with its children
// composed, 0x00RRGGBB, top-down rows of `width` pixels) into `pixels`.
// Returns FALSE for a stale handle or a buffer of the wrong size.
QLAPI BOOL QlCaptureWindow(HWND window, uint32_t* pixels, int width, int height);
// The size of a window's backing image (its visible part): 0 x 0 when hidden.
QLAPI BOOL QlGetBackingSize(HWND window, int* width, int* height);
// Presents every changed window now (what the idle loop would do).
QLAPI void QlFlushWindows(void);
// The thickness of what the desktop draws around a top-level window (a
// window manager's title bar and borders) on each side; for a window not
// shown yet, what it draws around the program's other windows. Zero for
// child windows, borderless popups and a desktop that draws nothing.
QLAPI BOOL QlGetDesktopFrameMargins(HWND window, RECT* margins);
// Called after each present of a top-level window with the rectangles it
// showed (window coordinates). With a hook set, windows are composed and
// presented even without a display (tests watch the presents through it).
typedef void (*QlPresentHook)(HWND window, const RECT* rects, int count);
QLAPI void QlSetPresentHook(QlPresentHook hook);
// The picture of a top-level window as last composed for the display, laid
// out as QlCaptureWindow lays it; FALSE when it has none or the size differs.
QLAPI BOOL QlGetPresentedPicture(HWND window, uint32_t* pixels, int width, int height);
// What the display shows of a top-level window, as QlCaptureWindow lays it
// out: the presenting widget's own rendering, or with `from_screen` the
// screen's pixels where the window stands. FALSE without a display.
QLAPI BOOL QlGrabPresented(HWND window, BOOL from_screen, uint32_t* pixels, int width, int height);
// Input as the backend delivers it (tests call these directly). Mouse
// points are screen points; `message` is WM_MOUSEMOVE, a button message,
// WM_MOUSEWHEEL (with `wheel_delta`) or WM_MOUSELEAVE (the pointer left
// every window of the program). Keys: Win32 virtual-key codes, `text`
// the UTF-8 characters the key typed (or null).
QLAPI void QlInjectMouse(UINT message, int screen_x, int screen_y, int wheel_delta);
QLAPI void QlInjectKey(int virtual_key, BOOL down, BOOL repeat, const char* text);
// Text typed without a key message (a key with no virtual-key code, an input
// method's commit string): one WM_CHAR per code point to the focus window.
QLAPI void QlInjectText(const char* text);
// Marks a window as taking typed text, so that input methods (composed and
// accented characters, Japanese) serve it while it has the focus. Edit and
// rich edit controls (the edit field of a combo box too) take text from the
// start; a program marks its own windows that type text from WM_CHAR.
QLAPI BOOL QlSetWindowTakesText(HWND window, BOOL takes);
QLAPI BOOL QlWindowTakesText(HWND window);
// The display toolkit's own input, delivered to the widget that presents
// top-level window `top` as the toolkit delivers it (tests reach the key path
// through these): a key event (`key` a Qt key code, `modifiers` Qt keyboard
// modifier bits, `text` the UTF-8 the toolkit says it typed), or an
// input-method event with a commit string and a preedit string (either may be
// null). FALSE without a display, or for an input-method event while the
// focus window takes no text (the toolkit would not send one).
QLAPI BOOL QlToolkitKey(HWND top, int key, unsigned modifiers, const char* text, BOOL press, BOOL repeat);
QLAPI BOOL QlToolkitInputMethod(HWND top, const char* commit, const char* preedit);
// The application lost the keyboard: every key counts as released.
QLAPI void QlClearKeyState(void);
// Lets another copy of the program find this one's top-level windows with
// FindWindowA, bring them to the front (SetForegroundWindow) and send them
// WM_COPYDATA, through a per-user local socket ($QL_INSTANCE_SOCKET, else
// in $XDG_RUNTIME_DIR). The program calls it once it knows it is the only
// copy; FALSE when another live copy already serves.
QLAPI BOOL QlServeWindowLookups(void);
// Takes the per-user lock that makes this process the running copy, at once
// and atomically (beside the lookup socket); TRUE when taken (or already
// held, or when no lock can be had here), FALSE while another live copy
// holds it. Held until the application
// ends; a copy that dies drops it with its process.
QLAPI BOOL QlTakeInstanceLock(void);
}

#define CreateWindowA(cls, title, style, x, y, w, h, parent, menu, inst, param) \
    CreateWindowExA(0, cls, title, style, x, y, w, h, parent, menu, inst, param)
#define GetWindowLongPtr GetWindowLongPtrA
#define SetWindowLongPtr SetWindowLongPtrA
#define GetWindowLong GetWindowLongA
#define SetWindowLong SetWindowLongA
#define GetClassLongPtr GetClassLongPtrA
#define SetClassLongPtr SetClassLongPtrA
#define SendMessage SendMessageA
#define PostMessage PostMessageA
#define GetMessage GetMessageA
#define PeekMessage PeekMessageA
#define DispatchMessage DispatchMessageA
#define DefWindowProc DefWindowProcA
#define DefFrameProc DefFrameProcA
#define DefMDIChildProc DefMDIChildProcA
#define CallWindowProc CallWindowProcA
#define RegisterClass RegisterClassA
#define RegisterClassEx RegisterClassExA
#define CreateWindowEx CreateWindowExA
#define CreateWindow CreateWindowA
#define SetWindowText SetWindowTextA
#define GetWindowText GetWindowTextA
#define FindWindow FindWindowA
#define SetProp SetPropA
#define GetProp GetPropA
#define RemoveProp RemovePropA
#define LoadCursor LoadCursorA
#define LoadIcon LoadIconA
#define RegisterWindowMessage RegisterWindowMessageA
#define GetClassName GetClassNameA
#define WNDCLASS WNDCLASSA
#define WNDCLASSEX WNDCLASSEXA
#define CREATESTRUCT CREATESTRUCTA
#define LPCREATESTRUCT LPCREATESTRUCTA
#define MDICREATESTRUCT MDICREATESTRUCTA
#define LPMDICREATESTRUCT LPMDICREATESTRUCTA
