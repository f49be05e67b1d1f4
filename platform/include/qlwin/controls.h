// Standard and common controls behind window handles: button, edit,
// static, list box, combo box, scroll bar, trackbar, up-down, list view,
// toolbar, status bar and rich edit. Their messages and notifications
// follow Win32, including which programmatic changes notify: programmatic
// setters stay quiet except WM_SETTEXT on a single-line edit, EM_REPLACESEL,
// list-view state changes and what a rich edit's event mask asks for (the
// whole table is tests/platform/ctl_notify_test.cpp). Controls paint with
// the layer's raster engine into their window's backing image.
#pragma once
#include "qlwin/types.h"
#include "qlwin/window.h"
#include "qlwin/gdi.h"

// ---- Class names ----------------------------------------------------------
#define WC_BUTTONA "Button"
#define WC_EDITA "Edit"
#define WC_STATICA "Static"
#define WC_LISTBOXA "ListBox"
#define WC_COMBOBOXA "ComboBox"
#define WC_SCROLLBARA "ScrollBar"
#define TRACKBAR_CLASSA "msctls_trackbar32"
#define UPDOWN_CLASSA "msctls_updown32"
#define WC_LISTVIEWA "SysListView32"
#define TOOLBARCLASSNAMEA "ToolbarWindow32"
#define STATUSCLASSNAMEA "msctls_statusbar32"
#define TOOLTIPS_CLASSA "tooltips_class32"
#define RICHEDIT_CLASSA "RichEdit20A"
#define RICHEDIT_CLASS10A "RICHEDIT"

// ---- Common notification header codes -------------------------------------
#define NM_FIRST 0u
// NM_FIRST is an unsigned zero, so these subtractions wrap: NM_CLICK is 0xFFFFFFFE, the bit
// pattern of -2. Compare them as UINT.
#define NM_CLICK (NM_FIRST - 2)
#define NM_DBLCLK (NM_FIRST - 3)
#define NM_RETURN (NM_FIRST - 4)
#define NM_RCLICK (NM_FIRST - 5)
#define NM_SETFOCUS (NM_FIRST - 7)
#define NM_KILLFOCUS (NM_FIRST - 8)
#define NM_CUSTOMDRAW (NM_FIRST - 12)

// ---- Buttons --------------------------------------------------------------
#define BS_PUSHBUTTON 0x0000
#define BS_DEFPUSHBUTTON 0x0001
#define BS_CHECKBOX 0x0002
#define BS_AUTOCHECKBOX 0x0003
#define BS_RADIOBUTTON 0x0004
#define BS_3STATE 0x0005
#define BS_AUTO3STATE 0x0006
#define BS_GROUPBOX 0x0007
#define BS_USERBUTTON 0x0008
#define BS_AUTORADIOBUTTON 0x0009
#define BS_OWNERDRAW 0x000B
// The button kinds above are numbers in the low four bits, not flags: BS_AUTOCHECKBOX (3) contains
// the bits of both BS_DEFPUSHBUTTON and BS_CHECKBOX. Mask with this and compare for equality.
#define BS_TYPEMASK 0x000F
#define BS_LEFTTEXT 0x0020
#define BS_TEXT 0x0000
#define BS_ICON 0x0040
#define BS_BITMAP 0x0080
#define BS_LEFT 0x0100
#define BS_RIGHT 0x0200
// Both alignment bits together, 0x0100 | 0x0200, so testing BS_LEFT alone also matches a centred
// button.
#define BS_CENTER 0x0300
#define BS_PUSHLIKE 0x1000
#define BS_MULTILINE 0x2000
#define BS_NOTIFY 0x4000
#define BS_FLAT 0x8000

#define BM_GETCHECK 0x00F0
#define BM_SETCHECK 0x00F1
#define BM_GETSTATE 0x00F2
#define BM_SETSTATE 0x00F3
#define BM_SETSTYLE 0x00F4
#define BM_CLICK 0x00F5
#define BM_GETIMAGE 0x00F6
#define BM_SETIMAGE 0x00F7
// The check state fills the low two bits; BM_GETSTATE adds the pushed and focus bits to it, so a
// checked button with the focus reads 0x0009 and must be masked with 3 before it is compared.
#define BST_UNCHECKED 0x0000
#define BST_CHECKED 0x0001
#define BST_INDETERMINATE 0x0002
#define BST_PUSHED 0x0004
#define BST_FOCUS 0x0008

// Zero, so the WM_COMMAND wParam of a click is just the control's id: id 5 gives 5.
#define BN_CLICKED 0
#define BN_PAINT 1
#define BN_DISABLE 4
#define BN_DOUBLECLICKED 5
#define BN_DBLCLK BN_DOUBLECLICKED
#define BN_SETFOCUS 6
#define BN_KILLFOCUS 7

// WM_DRAWITEM / WM_MEASUREITEM
#define ODT_MENU 1
#define ODT_LISTBOX 2
#define ODT_COMBOBOX 3
#define ODT_BUTTON 4
#define ODT_STATIC 5
#define ODT_LISTVIEW 102
#define ODA_DRAWENTIRE 0x0001
#define ODA_SELECT 0x0002
#define ODA_FOCUS 0x0004
// These combine: a selected item with the focus has itemState 0x0011, so test single bits.
#define ODS_SELECTED 0x0001
#define ODS_GRAYED 0x0002
#define ODS_DISABLED 0x0004
#define ODS_CHECKED 0x0008
#define ODS_FOCUS 0x0010
#define ODS_DEFAULT 0x0020

// Reaches the owner through the lParam of WM_DRAWITEM. CtlType (ODT_*) decides which other fields
// mean something: itemID is an index for a list or combo box and a command id for a menu. For an
// empty list it can be -1, which reads as 0xFFFFFFFF in this unsigned field, so check it before
// fetching an item's text.
struct DRAWITEMSTRUCT {
    UINT CtlType;
    UINT CtlID;
    UINT itemID;
    UINT itemAction;
    UINT itemState;
    HWND hwndItem;
    HDC hDC;
    RECT rcItem;
    ULONG_PTR itemData;
};
typedef DRAWITEMSTRUCT* LPDRAWITEMSTRUCT;

// Goes both ways with WM_MEASUREITEM: the control fills in the identifying fields and the owner
// answers in itemWidth and itemHeight. It carries no window handle, so the owner has to recognise
// the control by CtlID.
struct MEASUREITEMSTRUCT {
    UINT CtlType;
    UINT CtlID;
    UINT itemID;
    UINT itemWidth;
    UINT itemHeight;
    ULONG_PTR itemData;
};
typedef MEASUREITEMSTRUCT* LPMEASUREITEMSTRUCT;

// ---- Edit -----------------------------------------------------------------
#define ES_LEFT 0x0000
#define ES_CENTER 0x0001
#define ES_RIGHT 0x0002
#define ES_MULTILINE 0x0004
#define ES_UPPERCASE 0x0008
#define ES_LOWERCASE 0x0010
#define ES_PASSWORD 0x0020
#define ES_AUTOVSCROLL 0x0040
#define ES_AUTOHSCROLL 0x0080
#define ES_NOHIDESEL 0x0100
#define ES_OEMCONVERT 0x0400
#define ES_READONLY 0x0800
#define ES_WANTRETURN 0x1000
#define ES_NUMBER 0x2000

// The return value packs start and end into 16 bits each; for text longer than 65535 characters
// pass pointers in wParam and lParam instead.
#define EM_GETSEL 0x00B0
// Start 0 with end -1 selects the whole text; start -1 drops the selection.
#define EM_SETSEL 0x00B1
#define EM_GETRECT 0x00B2
#define EM_LINESCROLL 0x00B6
#define EM_SCROLLCARET 0x00B7
#define EM_GETMODIFY 0x00B8
#define EM_SETMODIFY 0x00B9
#define EM_GETLINECOUNT 0x00BA
#define EM_LINEINDEX 0x00BB
// Takes a character position, not a line number. For the length of line n, ask EM_LINEINDEX for
// its first character and pass that on.
#define EM_LINELENGTH 0x00C1
#define EM_REPLACESEL 0x00C2
// The first WORD of the buffer must hold the buffer's size before the call, and the copied line
// gets no terminating null; the caller adds it from the returned count.
#define EM_GETLINE 0x00C4
#define EM_LIMITTEXT 0x00C5
#define EM_SETLIMITTEXT EM_LIMITTEXT
#define EM_CANUNDO 0x00C6
#define EM_UNDO 0x00C7
#define EM_LINEFROMCHAR 0x00C9
#define EM_GETFIRSTVISIBLELINE 0x00CE
#define EM_SETREADONLY 0x00CF
#define EM_GETLIMITTEXT 0x00D5

#define EN_SETFOCUS 0x0100
#define EN_KILLFOCUS 0x0200
// Despite the higher number, EN_UPDATE comes first, before the changed text is drawn; EN_CHANGE
// follows after the drawing.
#define EN_CHANGE 0x0300
#define EN_UPDATE 0x0400
#define EN_ERRSPACE 0x0500
#define EN_MAXTEXT 0x0501
#define EN_HSCROLL 0x0601
#define EN_VSCROLL 0x0602

// ---- Static ---------------------------------------------------------------
#define SS_LEFT 0x0000
#define SS_CENTER 0x0001
#define SS_RIGHT 0x0002
#define SS_ICON 0x0003
#define SS_BLACKRECT 0x0004
#define SS_GRAYRECT 0x0005
#define SS_WHITERECT 0x0006
#define SS_BLACKFRAME 0x0007
#define SS_GRAYFRAME 0x0008
#define SS_WHITEFRAME 0x0009
#define SS_SIMPLE 0x000B
#define SS_LEFTNOWORDWRAP 0x000C
#define SS_OWNERDRAW 0x000D
#define SS_BITMAP 0x000E
#define SS_ETCHEDHORZ 0x0010
#define SS_ETCHEDVERT 0x0011
#define SS_ETCHEDFRAME 0x0012
// The static kinds are numbers in the low five bits, so SS_ICON (3) is not SS_CENTER with
// SS_RIGHT. The flags from SS_NOPREFIX up lie outside this mask.
#define SS_TYPEMASK 0x001F
#define SS_NOPREFIX 0x0080
#define SS_NOTIFY 0x0100
#define SS_CENTERIMAGE 0x0200
#define SS_SUNKEN 0x1000

#define STM_SETICON 0x0170
#define STM_GETICON 0x0171
#define STM_SETIMAGE 0x0172
#define STM_GETIMAGE 0x0173
// Sent only by a static control that has SS_NOTIFY.
#define STN_CLICKED 0
#define STN_DBLCLK 1
#define IMAGE_BITMAP 0
#define IMAGE_ICON 1
#define IMAGE_CURSOR 2

// ---- List box -------------------------------------------------------------
#define LBS_NOTIFY 0x0001
#define LBS_SORT 0x0002
#define LBS_NOREDRAW 0x0004
#define LBS_MULTIPLESEL 0x0008
#define LBS_OWNERDRAWFIXED 0x0010
#define LBS_HASSTRINGS 0x0040
#define LBS_USETABSTOPS 0x0080
#define LBS_NOINTEGRALHEIGHT 0x0100
#define LBS_EXTENDEDSEL 0x0800
#define LBS_DISABLENOSCROLL 0x1000
// Mixes list-box bits from the low word with general window styles from the high word. It includes
// LBS_SORT, so a string added to such a list need not land at the end.
#define LBS_STANDARD (LBS_NOTIFY | LBS_SORT | WS_VSCROLL | WS_BORDER)

// Returns the index the string got. In a sorted list that can be anywhere, so use the returned
// index for LB_SETITEMDATA, not the count minus one; LB_INSERTSTRING puts the string where it is
// told and does not sort.
#define LB_ADDSTRING 0x0180
#define LB_INSERTSTRING 0x0181
#define LB_DELETESTRING 0x0182
#define LB_RESETCONTENT 0x0184
#define LB_SETSEL 0x0185
#define LB_SETCURSEL 0x0186
#define LB_GETSEL 0x0187
#define LB_GETCURSEL 0x0188
#define LB_GETTEXT 0x0189
#define LB_GETTEXTLEN 0x018A
#define LB_GETCOUNT 0x018B
#define LB_SELECTSTRING 0x018C
#define LB_GETTOPINDEX 0x018E
// Matches any item that begins with the text, while LB_FINDSTRINGEXACT needs the whole item to
// match. The search starts after the index in wParam; -1 searches from the top.
#define LB_FINDSTRING 0x018F
#define LB_GETSELCOUNT 0x0190
#define LB_SETTOPINDEX 0x0197
#define LB_GETITEMRECT 0x0198
#define LB_GETITEMDATA 0x0199
#define LB_SETITEMDATA 0x019A
#define LB_GETITEMHEIGHT 0x01A1
#define LB_SETITEMHEIGHT 0x01A0
#define LB_FINDSTRINGEXACT 0x01A2
#define LB_GETHORIZONTALEXTENT 0x0193
#define LB_SETHORIZONTALEXTENT 0x0194
#define LB_OKAY 0
// Also the answer of LB_GETCURSEL when nothing is selected. Index 0 is a real item and equals
// LB_OKAY, so test against LB_ERR and not against zero.
#define LB_ERR (-1)
#define LB_ERRSPACE (-2)

// Arrives in the high word of wParam as 0xFFFE; cast that WORD to short before comparing it with
// this negative value.
#define LBN_ERRSPACE (-2)
#define LBN_SELCHANGE 1
#define LBN_DBLCLK 2
#define LBN_SELCANCEL 3
#define LBN_SETFOCUS 4
#define LBN_KILLFOCUS 5

// ---- Combo box ------------------------------------------------------------
#define CBS_SIMPLE 0x0001
#define CBS_DROPDOWN 0x0002
// A kind of its own with the value 3, not CBS_SIMPLE and CBS_DROPDOWN combined; compare the low
// two bits as a whole.
#define CBS_DROPDOWNLIST 0x0003
#define CBS_OWNERDRAWFIXED 0x0010
#define CBS_AUTOHSCROLL 0x0040
#define CBS_SORT 0x0100
#define CBS_HASSTRINGS 0x0200
#define CBS_NOINTEGRALHEIGHT 0x0400
#define CBS_DISABLENOSCROLL 0x0800

#define CB_GETEDITSEL 0x0140
#define CB_LIMITTEXT 0x0141
#define CB_SETEDITSEL 0x0142
#define CB_ADDSTRING 0x0143
#define CB_DELETESTRING 0x0144
#define CB_GETCOUNT 0x0146
#define CB_GETCURSEL 0x0147
#define CB_GETLBTEXT 0x0148
#define CB_GETLBTEXTLEN 0x0149
#define CB_INSERTSTRING 0x014A
#define CB_RESETCONTENT 0x014B
#define CB_FINDSTRING 0x014C
#define CB_SELECTSTRING 0x014D
#define CB_SETCURSEL 0x014E
#define CB_SHOWDROPDOWN 0x014F
#define CB_GETITEMDATA 0x0150
#define CB_SETITEMDATA 0x0151
#define CB_GETDROPPEDSTATE 0x0157
#define CB_FINDSTRINGEXACT 0x0158
#define CB_OKAY 0
#define CB_ERR (-1)
#define CB_ERRSPACE (-2)

#define CBN_ERRSPACE (-1)
#define CBN_SELCHANGE 1
#define CBN_DBLCLK 2
// The focus codes are one lower than the list box's: 4 is CBN_KILLFOCUS here but LBN_SETFOCUS
// there, so look at which control sent the command before decoding it.
#define CBN_SETFOCUS 3
#define CBN_KILLFOCUS 4
#define CBN_EDITCHANGE 5
#define CBN_EDITUPDATE 6
#define CBN_DROPDOWN 7
#define CBN_CLOSEUP 8
// The user's choice is to be kept; CBN_SELENDCANCEL says that it is to be dropped, for instance
// when another control was picked while the list was open.
#define CBN_SELENDOK 9
#define CBN_SELENDCANCEL 10

// ---- Scroll bar control ---------------------------------------------------
#define SBS_HORZ 0x0000
#define SBS_VERT 0x0001
#define SBM_SETPOS 0x00E0
#define SBM_GETPOS 0x00E1
#define SBM_SETRANGE 0x00E2
#define SBM_GETRANGE 0x00E3
#define SBM_ENABLE_ARROWS 0x00E4
// Same arguments as SBM_SETRANGE, but it also repaints the bar.
#define SBM_SETRANGEREDRAW 0x00E6
// Sets range, page and position in one step, as chosen by the mask in SCROLLINFO. With a page
// size, the highest position is nMax - nPage + 1: range 0 to 99 with page 10 stops at 90.
#define SBM_SETSCROLLINFO 0x00E9
#define SBM_GETSCROLLINFO 0x00EA

// ---- Trackbar -------------------------------------------------------------
#define TBS_AUTOTICKS 0x0001
#define TBS_VERT 0x0002
// The zero names here are defaults and cannot be tested with &. TBS_TOP and TBS_LEFT share 0x0004;
// TBS_VERT decides which of the two it means.
#define TBS_HORZ 0x0000
#define TBS_TOP 0x0004
#define TBS_BOTTOM 0x0000
#define TBS_LEFT 0x0004
#define TBS_RIGHT 0x0000
#define TBS_BOTH 0x0008
#define TBS_NOTICKS 0x0010
#define TBS_ENABLESELRANGE 0x0020
#define TBS_FIXEDLENGTH 0x0040
#define TBS_NOTHUMB 0x0080
#define TBS_TOOLTIPS 0x0100

// Messages from WM_USER up belong to one window class and their numbers repeat between classes:
// WM_USER + 1 is TBM_GETRANGEMIN for a trackbar, TB_ENABLEBUTTON for a toolbar and SB_SETTEXTA for
// a status bar. Sent to the wrong kind of window, a message does something else instead of
// failing.
#define TBM_GETPOS (WM_USER)
#define TBM_GETRANGEMIN (WM_USER + 1)
#define TBM_GETRANGEMAX (WM_USER + 2)
#define TBM_SETTIC (WM_USER + 4)
#define TBM_SETPOS (WM_USER + 5)
// Packs the minimum in the low word and the maximum in the high word of lParam, 16 bits each.
// Larger limits need TBM_SETRANGEMIN and TBM_SETRANGEMAX.
#define TBM_SETRANGE (WM_USER + 6)
#define TBM_SETRANGEMIN (WM_USER + 7)
#define TBM_SETRANGEMAX (WM_USER + 8)
#define TBM_CLEARTICS (WM_USER + 9)
#define TBM_SETTICFREQ (WM_USER + 20)
#define TBM_SETPAGESIZE (WM_USER + 21)
#define TBM_GETPAGESIZE (WM_USER + 22)
#define TBM_SETLINESIZE (WM_USER + 23)
#define TBM_GETLINESIZE (WM_USER + 24)
#define TBM_GETTHUMBRECT (WM_USER + 25)
#define TBM_GETCHANNELRECT (WM_USER + 26)
// Not messages, in spite of the prefix shared with the toolbar: these codes come in the low word
// of wParam with WM_HSCROLL or WM_VSCROLL. The high word holds a position only for the two
// TB_THUMB codes; for the others ask with TBM_GETPOS.
#define TB_LINEUP 0
#define TB_LINEDOWN 1
#define TB_PAGEUP 2
#define TB_PAGEDOWN 3
#define TB_THUMBPOSITION 4
#define TB_THUMBTRACK 5
#define TB_TOP 6
#define TB_BOTTOM 7
#define TB_ENDTRACK 8

// ---- Up-down --------------------------------------------------------------
#define UDS_WRAP 0x0001
#define UDS_SETBUDDYINT 0x0002
#define UDS_ALIGNRIGHT 0x0004
#define UDS_ALIGNLEFT 0x0008
// Takes the window before it in Z order as its buddy, so the order in which the controls are
// created matters.
#define UDS_AUTOBUDDY 0x0010
#define UDS_ARROWKEYS 0x0020
#define UDS_HORZ 0x0040
// Without it UDS_SETBUDDYINT writes a separator every three digits, and code that reads the
// buddy's text back has to cope with that.
#define UDS_NOTHOUSANDS 0x0080

// The upper limit goes in the low word and the lower in the high word, the reverse of
// TBM_SETRANGE: 0 to 100 is MAKELONG(100, 0).
#define UDM_SETRANGE (WM_USER + 101)
#define UDM_GETRANGE (WM_USER + 102)
#define UDM_SETPOS (WM_USER + 103)
#define UDM_GETPOS (WM_USER + 104)
#define UDM_SETBUDDY (WM_USER + 105)
#define UDM_GETBUDDY (WM_USER + 106)
#define UDM_SETRANGE32 (WM_USER + 111)
#define UDM_GETRANGE32 (WM_USER + 112)
#define UDM_SETPOS32 (WM_USER + 113)
#define UDM_GETPOS32 (WM_USER + 114)
// The limits of the 16-bit range messages, 32767 and -32767; the messages ending in 32 take full
// integers.
#define UD_MAXVAL 0x7fff
#define UD_MINVAL (-UD_MAXVAL)

#define UDN_FIRST (0u - 721u)
#define UDN_DELTAPOS (UDN_FIRST - 1)
// Sent with UDN_DELTAPOS before the position moves: iPos is still the old one and iDelta the
// proposed step. The handler may change iDelta (at 10, a step of 1 rewritten to 5 leads to 15) or
// return nonzero to refuse the move.
struct NMUPDOWN {
    NMHDR hdr;
    int iPos;
    int iDelta;
};
typedef NMUPDOWN* LPNMUPDOWN;

// ---- List view (report view) ----------------------------------------------
#define LVS_ICON 0x0000
#define LVS_REPORT 0x0001
#define LVS_SMALLICON 0x0002
#define LVS_LIST 0x0003
#define LVS_TYPEMASK 0x0003
#define LVS_SINGLESEL 0x0004
#define LVS_SHOWSELALWAYS 0x0008
#define LVS_OWNERDRAWFIXED 0x0400
#define LVS_NOCOLUMNHEADER 0x4000
#define LVS_NOSORTHEADER 0x8000

// Lies well above the WM_USER messages in this header, so the list view's numbers do not overlap
// with theirs.
#define LVM_FIRST 0x1000
#define LVM_SETIMAGELIST (LVM_FIRST + 3)
#define LVM_GETITEMCOUNT (LVM_FIRST + 4)
#define LVM_GETITEMA (LVM_FIRST + 5)
#define LVM_SETITEMA (LVM_FIRST + 6)
#define LVM_INSERTITEMA (LVM_FIRST + 7)
#define LVM_DELETEITEM (LVM_FIRST + 8)
#define LVM_DELETEALLITEMS (LVM_FIRST + 9)
// The search starts after the item in wParam, so begin with -1 and pass each result back in until
// -1 returns. With LVNI_SELECTED this walks the selection.
#define LVM_GETNEXTITEM (LVM_FIRST + 12)
#define LVM_GETITEMRECT (LVM_FIRST + 14)
#define LVM_HITTEST (LVM_FIRST + 18)
#define LVM_ENSUREVISIBLE (LVM_FIRST + 19)
#define LVM_SCROLL (LVM_FIRST + 20)
#define LVM_GETCOLUMNA (LVM_FIRST + 25)
#define LVM_SETCOLUMNA (LVM_FIRST + 26)
#define LVM_INSERTCOLUMNA (LVM_FIRST + 27)
#define LVM_SETCOLUMNWIDTH (LVM_FIRST + 30)
#define LVM_GETTOPINDEX (LVM_FIRST + 39)
#define LVM_GETCOUNTPERPAGE (LVM_FIRST + 40)
// Only the bits in stateMask change: state 0 with stateMask LVIS_SELECTED deselects and leaves the
// focus alone. Item index -1 applies the change to every item.
#define LVM_SETITEMSTATE (LVM_FIRST + 43)
#define LVM_GETITEMSTATE (LVM_FIRST + 44)
#define LVM_GETITEMTEXTA (LVM_FIRST + 45)
#define LVM_SETITEMTEXTA (LVM_FIRST + 46)
#define LVM_GETSELECTEDCOUNT (LVM_FIRST + 50)
#define LVM_SETEXTENDEDLISTVIEWSTYLE (LVM_FIRST + 54)

#define LVIF_TEXT 0x0001
#define LVIF_IMAGE 0x0002
#define LVIF_PARAM 0x0004
#define LVIF_STATE 0x0008
#define LVIS_FOCUSED 0x0001
#define LVIS_SELECTED 0x0002
#define LVNI_ALL 0x0000
#define LVNI_FOCUSED 0x0001
#define LVNI_SELECTED 0x0002
// The caller writes one of these codes into the left field of the RECT before sending
// LVM_GETITEMRECT, which then overwrites it with the answer.
#define LVIR_BOUNDS 0
#define LVIR_ICON 1
#define LVIR_LABEL 2
#define LVIR_SELECTBOUNDS 3
#define LVCF_FMT 0x0001
#define LVCF_WIDTH 0x0002
#define LVCF_TEXT 0x0004
#define LVCF_SUBITEM 0x0008
#define LVCFMT_LEFT 0x0000
#define LVCFMT_RIGHT 0x0001
#define LVCFMT_CENTER 0x0002
#define LVSIL_NORMAL 0
#define LVSIL_SMALL 1
#define LVSCW_AUTOSIZE_USEHEADER (-2)
#define LVS_EX_GRIDLINES 0x0001
#define LVS_EX_FULLROWSELECT 0x0020
#define LVHT_NOWHERE 0x0001
#define LVHT_ONITEMICON 0x0002
#define LVHT_ONITEMLABEL 0x0004
#define LVHT_ONITEMSTATEICON 0x0008
#define LVHT_ONITEM (LVHT_ONITEMICON | LVHT_ONITEMLABEL | LVHT_ONITEMSTATEICON)
// The same value as LVHT_ONITEMSTATEICON, so a point above the items also matches LVHT_ONITEM
// (0x000E). Check iItem, which is -1 when no item was hit.
#define LVHT_ABOVE 0x0008
#define LVHT_BELOW 0x0010
#define LVHT_TORIGHT 0x0020
#define LVHT_TOLEFT 0x0040

#define LVN_FIRST (0u - 100u)
// Asks before the change, and a TRUE answer prevents it; LVN_ITEMCHANGED only reports it
// afterwards.
#define LVN_ITEMCHANGING (LVN_FIRST - 0)
#define LVN_ITEMCHANGED (LVN_FIRST - 1)
#define LVN_INSERTITEM (LVN_FIRST - 2)
#define LVN_DELETEITEM (LVN_FIRST - 3)
#define LVN_DELETEALLITEMS (LVN_FIRST - 4)
#define LVN_COLUMNCLICK (LVN_FIRST - 8)
#define LVN_KEYDOWN (LVN_FIRST - 55)

// The mask (LVIF_*) says which fields count, in both directions. iSubItem 0 is the item itself and
// higher numbers are the further columns. cchTextMax matters only when text is read: it is then
// the size of the caller's buffer at pszText.
struct LVITEMA {
    UINT mask;
    int iItem;
    int iSubItem;
    UINT state;
    UINT stateMask;
    LPSTR pszText;
    int cchTextMax;
    int iImage;
    LPARAM lParam;
    int iIndent;
};
typedef LVITEMA* LPLVITEMA;
struct LVCOLUMNA {
    UINT mask;
    int fmt;
    int cx;
    LPSTR pszText;
    int cchTextMax;
    int iSubItem;
};
typedef LVCOLUMNA* LPLVCOLUMNA;
// One change can be about focus or selection, so compare both states: an item has just been
// selected when LVIS_SELECTED is set in uNewState and clear in uOldState. For LVN_COLUMNCLICK the
// column is in iSubItem and iItem is -1.
struct NMLISTVIEW {
    NMHDR hdr;
    int iItem;
    int iSubItem;
    UINT uNewState;
    UINT uOldState;
    UINT uChanged;
    POINT ptAction;
    LPARAM lParam;
};
typedef NMLISTVIEW* LPNMLISTVIEW;
struct LVHITTESTINFO {
    POINT pt;
    UINT flags;
    int iItem;
    int iSubItem;
};
typedef LVHITTESTINFO* LPLVHITTESTINFO;
#define LVITEM LVITEMA
#define LVCOLUMN LVCOLUMNA
#define LVM_INSERTITEM LVM_INSERTITEMA
#define LVM_SETITEM LVM_SETITEMA
#define LVM_GETITEM LVM_GETITEMA
#define LVM_INSERTCOLUMN LVM_INSERTCOLUMNA
#define LVM_SETITEMTEXT LVM_SETITEMTEXTA
#define LVM_GETITEMTEXT LVM_GETITEMTEXTA

// Image lists (for list views and toolbars): images of one size in a row.
QL_DECLARE_HANDLE(HIMAGELIST);
#define ILC_COLOR 0x0000
#define ILC_MASK 0x0001
// The colour values are the bit depths themselves (0x08 is 8, 0x18 is 24, 0x20 is 32), and
// ILC_MASK is a separate bit added to them.
#define ILC_COLOR8 0x0008
#define ILC_COLOR24 0x0018
#define ILC_COLOR32 0x0020
#define ILD_NORMAL 0x0000
#define ILD_TRANSPARENT 0x0001

// ---- Toolbar --------------------------------------------------------------
#define TBSTYLE_BUTTON 0x0000
#define TBSTYLE_SEP 0x0001
#define TBSTYLE_CHECK 0x0002
#define TBSTYLE_GROUP 0x0004
#define TBSTYLE_CHECKGROUP (TBSTYLE_GROUP | TBSTYLE_CHECK)
// From here on the styles are for the toolbar window. They do not fit in the BYTE fsStyle of a
// button, which takes only the small values above.
#define TBSTYLE_TOOLTIPS 0x0100
#define TBSTYLE_WRAPABLE 0x0200
#define TBSTYLE_FLAT 0x0800
#define TBSTATE_CHECKED 0x01
#define TBSTATE_PRESSED 0x02
// A button without this bit is disabled, so a state of 0 gives one that cannot be pressed; enabled
// and checked is 0x05.
#define TBSTATE_ENABLED 0x04
#define TBSTATE_HIDDEN 0x08
#define TBSTATE_INDETERMINATE 0x10
#define TBSTATE_WRAP 0x20
#define BTNS_BUTTON TBSTYLE_BUTTON
#define BTNS_SEP TBSTYLE_SEP
#define BTNS_CHECK TBSTYLE_CHECK
#define BTNS_GROUP TBSTYLE_GROUP
#define BTNS_CHECKGROUP TBSTYLE_CHECKGROUP

// This and the other state messages name a button by its command id, while TB_GETBUTTON,
// TB_DELETEBUTTON and TB_GETITEMRECT want its index. TB_COMMANDTOINDEX converts the first into the
// second.
#define TB_ENABLEBUTTON (WM_USER + 1)
#define TB_CHECKBUTTON (WM_USER + 2)
#define TB_PRESSBUTTON (WM_USER + 3)
#define TB_HIDEBUTTON (WM_USER + 4)
#define TB_ISBUTTONENABLED (WM_USER + 9)
#define TB_ISBUTTONCHECKED (WM_USER + 10)
#define TB_ISBUTTONPRESSED (WM_USER + 11)
#define TB_SETSTATE (WM_USER + 17)
#define TB_GETSTATE (WM_USER + 18)
#define TB_ADDBITMAP (WM_USER + 19)
#define TB_ADDBUTTONSA (WM_USER + 20)
#define TB_INSERTBUTTONA (WM_USER + 21)
#define TB_DELETEBUTTON (WM_USER + 22)
#define TB_GETBUTTON (WM_USER + 23)
#define TB_BUTTONCOUNT (WM_USER + 24)
#define TB_COMMANDTOINDEX (WM_USER + 25)
// Tells the toolbar the size of the caller's TBBUTTON, and has to come before any button is added
// to a toolbar made with plain window creation. CreateToolbarEx takes the size as struct_size.
#define TB_BUTTONSTRUCTSIZE (WM_USER + 30)
#define TB_SETBUTTONSIZE (WM_USER + 31)
#define TB_SETBITMAPSIZE (WM_USER + 32)
#define TB_AUTOSIZE (WM_USER + 33)
#define TB_GETTOOLTIPS (WM_USER + 35)
#define TB_GETITEMRECT (WM_USER + 29)
#define TB_ADDBUTTONS TB_ADDBUTTONSA
#define TB_INSERTBUTTON TB_INSERTBUTTONA

// The six reserved bytes fill the first part up to 16 bytes (4 + 4 + 1 + 1 + 6), which keeps
// dwData aligned with 64-bit pointers. For a TBSTYLE_SEP entry iBitmap is the width of the gap,
// not an image index.
struct TBBUTTON {
    int iBitmap;
    int idCommand;
    BYTE fsState;
    BYTE fsStyle;
    BYTE bReserved[6];
    DWORD_PTR dwData;
    INT_PTR iString;
};
typedef TBBUTTON* LPTBBUTTON;
typedef const TBBUTTON* LPCTBBUTTON;
// With a null hInst, nID is a bitmap handle; otherwise it is a resource id in that module.
struct TBADDBITMAP {
    HINSTANCE hInst;
    UINT_PTR nID;
};

// Tooltips ask their text with TTN_NEEDTEXTA (WM_NOTIFY to the owner of the
// tool; for a toolbar button idFrom is the button's command).
#define TTN_FIRST (0u - 520u)
#define TTN_NEEDTEXTA (TTN_FIRST - 0)
#define TTN_GETDISPINFOA TTN_NEEDTEXTA
#define TTN_NEEDTEXT TTN_NEEDTEXTA
// The handler either copies a text of at most 79 characters and its null into szText, or points
// lpszText at a string of its own. Such a string must outlive the handler, so it cannot be a local
// buffer.
struct TOOLTIPTEXTA {
    NMHDR hdr;
    LPSTR lpszText;
    char szText[80];
    HINSTANCE hinst;
    UINT uFlags;
    LPARAM lParam;
};
typedef TOOLTIPTEXTA* LPTOOLTIPTEXTA;
typedef TOOLTIPTEXTA NMTTDISPINFOA;
#define TOOLTIPTEXT TOOLTIPTEXTA
#define LPTOOLTIPTEXT LPTOOLTIPTEXTA

// ---- Status bar -----------------------------------------------------------
#define SBARS_SIZEGRIP 0x0100
// wParam holds the part number in its low byte and the SBT_* drawing flags above it: part 2
// without borders is 0x0102.
#define SB_SETTEXTA (WM_USER + 1)
#define SB_GETTEXTA (WM_USER + 2)
#define SB_GETTEXTLENGTHA (WM_USER + 3)
// Takes the right edge of each part, not its width, and -1 runs to the end of the bar: 100, 250,
// -1 gives parts of 100 and 150 pixels and the rest.
#define SB_SETPARTS (WM_USER + 4)
#define SB_GETPARTS (WM_USER + 6)
#define SB_GETRECT (WM_USER + 10)
#define SB_SIMPLE (WM_USER + 9)
#define SB_SETTEXT SB_SETTEXTA
#define SB_GETTEXT SB_GETTEXTA
#define SBT_NOBORDERS 0x0100
#define SBT_POPOUT 0x0200
#define SB_SIMPLEID 0x00FF

// ---- Rich edit ------------------------------------------------------------
#define EM_CANPASTE (WM_USER + 50)
#define EM_EXGETSEL (WM_USER + 52)
#define EM_EXLIMITTEXT (WM_USER + 53)
#define EM_EXSETSEL (WM_USER + 55)
#define EM_GETCHARFORMAT (WM_USER + 58)
#define EM_GETEVENTMASK (WM_USER + 59)
#define EM_GETPARAFORMAT (WM_USER + 61)
#define EM_GETSELTEXT (WM_USER + 62)
#define EM_HIDESELECTION (WM_USER + 63)
#define EM_SETBKGNDCOLOR (WM_USER + 67)
#define EM_SETCHARFORMAT (WM_USER + 68)
#define EM_SETEVENTMASK (WM_USER + 69)
#define EM_SETPARAFORMAT (WM_USER + 71)
#define EM_STREAMIN (WM_USER + 73)
#define EM_STREAMOUT (WM_USER + 74)
#define EM_GETTEXTRANGE (WM_USER + 75)

// A rich edit starts with this mask, so EN_CHANGE and EN_SELCHANGE stay away until EM_SETEVENTMASK
// asks for them.
#define ENM_NONE 0x00000000u
#define ENM_CHANGE 0x00000001u
#define ENM_UPDATE 0x00000002u
#define ENM_SCROLL 0x00000004u
#define ENM_SELCHANGE 0x00080000u
#define EN_MSGFILTER 0x0700
#define EN_SELCHANGE 0x0702

#define SCF_DEFAULT 0x0000
#define SCF_SELECTION 0x0001
// Used together with SCF_SELECTION, not alone.
#define SCF_WORD 0x0002
#define SCF_ALL 0x0004

#define CFM_BOLD 0x00000001u
#define CFM_ITALIC 0x00000002u
#define CFM_UNDERLINE 0x00000004u
#define CFM_STRIKEOUT 0x00000008u
#define CFM_PROTECTED 0x00000010u
#define CFM_SIZE 0x80000000u
#define CFM_COLOR 0x40000000u
#define CFM_FACE 0x20000000u
#define CFM_OFFSET 0x10000000u
#define CFM_CHARSET 0x08000000u
// The CFE bits give values and the CFM bits say which values count. To turn bold off, set CFM_BOLD
// in dwMask and leave CFE_BOLD out of dwEffects; with the mask bit missing, nothing changes.
#define CFE_BOLD 0x0001u
#define CFE_ITALIC 0x0002u
#define CFE_UNDERLINE 0x0004u
#define CFE_STRIKEOUT 0x0008u
// The same bit as CFM_COLOR, but in dwEffects: it selects the system text colour, and crTextColor
// is then ignored.
#define CFE_AUTOCOLOR 0x40000000u
#define LF_FACESIZE_RICH 32

// Character format: yHeight in twips (1/20 point).
struct CHARFORMATA {
    UINT cbSize;
    DWORD dwMask;
    DWORD dwEffects;
    LONG yHeight;
    LONG yOffset;
    COLORREF crTextColor;
    BYTE bCharSet;
    BYTE bPitchAndFamily;
    char szFaceName[LF_FACESIZE_RICH];
};
typedef CHARFORMATA CHARFORMAT;

#define PFM_ALIGNMENT 0x00000008u
// Counts from 1 and puts right before centre, unlike the ES_ and SS_ alignments (centre 1, right
// 2), so the values cannot be passed across.
#define PFA_LEFT 1
#define PFA_RIGHT 2
#define PFA_CENTER 3
struct PARAFORMAT {
    UINT cbSize;
    DWORD dwMask;
    WORD wNumbering;
    WORD wReserved;
    LONG dxStartIndent;
    LONG dxRightIndent;
    LONG dxOffset;
    WORD wAlignment;
    SHORT cTabCount;
    LONG rgxTabs[32];
};

// cpMax is one past the last character: 3 to 7 covers four characters, and equal ends are a bare
// caret. 0 with -1 stands for the whole text.
struct CHARRANGE {
    LONG cpMin;
    LONG cpMax;
};
struct SELCHANGE {
    NMHDR nmhdr;
    CHARRANGE chrg;
    WORD seltyp;
};
// The caller provides the buffer, with room for the range and a terminating null.
struct TEXTRANGEA {
    CHARRANGE chrg;
    LPSTR lpstrText;
};

// Stream in and out: SF_TEXT (plain UTF-8) or SF_RTF (the control's own
// formatted text); the callback moves up to `cb` bytes and reports them in
// *pcb, returning 0 to go on.
#define SF_TEXT 0x0001
#define SF_RTF 0x0002
#define SFF_SELECTION 0x8000
typedef DWORD(CALLBACK* EDITSTREAMCALLBACK)(DWORD_PTR cookie, LPBYTE buffer, LONG cb, LONG* pcb);
// dwCookie is handed unchanged to each callback call. A nonzero callback result stops the transfer
// and is left in dwError, so look there afterwards; when streaming in, a *pcb of 0 marks the end
// of the data.
struct EDITSTREAM {
    DWORD_PTR dwCookie;
    DWORD dwError;
    EDITSTREAMCALLBACK pfnCallback;
};

// ---- Common controls initialisation ---------------------------------------
#define ICC_LISTVIEW_CLASSES 0x00000001
#define ICC_TREEVIEW_CLASSES 0x00000002
#define ICC_BAR_CLASSES 0x00000004
#define ICC_UPDOWN_CLASS 0x00000010
// Its eight bits include the list view, tree view, bar and up-down bits above.
#define ICC_WIN95_CLASSES 0x000000FF
struct INITCOMMONCONTROLSEX {
    DWORD dwSize;
    DWORD dwICC;
};

extern "C" {
// Registers every control class (the layer also does it when it loads).
QLAPI void InitCommonControls(void);
QLAPI BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init);

// The upper limit comes before the lower one in the argument list, and both are full integers, not
// the packed words of UDM_SETRANGE.
QLAPI HWND CreateUpDownControl(DWORD style, int x, int y, int cx, int cy, HWND parent, int id, HINSTANCE instance,
                               HWND buddy, int upper, int lower, int pos);
// A toolbar with `bitmaps` images of dx x dy from bitmap resource `bitmap_id`.
QLAPI HWND CreateToolbarEx(HWND parent, DWORD style, UINT id, int bitmaps, HINSTANCE bitmap_instance,
                           UINT_PTR bitmap_id, LPCTBBUTTON buttons, int count, int dx_button, int dy_button,
                           int dx_bitmap, int dy_bitmap, UINT struct_size);
QLAPI HWND CreateStatusWindowA(LONG style, LPCSTR text, HWND parent, UINT id);
// Menu help: on WM_MENUSELECT, the string resource (command id + ids[0])
// goes into the first part of the status bar; an empty text when none.
QLAPI void MenuHelp(UINT message, WPARAM wparam, LPARAM lparam, HMENU main_menu, HINSTANCE instance,
                    HWND status, UINT* ids);

// Who shows tooltips (the Qt layer; tests install their own): `text` near
// the screen point, or null to hide the tip.
typedef void (*QlTooltipPresenter)(HWND control, const char* text, int x, int y);
QLAPI void QlSetTooltipPresenter(QlTooltipPresenter presenter);

// The Qt widget class that draws a control's face ("QPushButton"...), copied
// into `name`; returns its length, 0 when the control draws itself (no Qt
// application, or it has not been painted yet).
QLAPI int QlControlFaceClass(HWND control, char* name, int size);

QLAPI HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int initial, int grow);
QLAPI BOOL ImageList_Destroy(HIMAGELIST list);
// Returns the index of the first new image, or -1 on failure. The bitmap's width decides how many
// are added: 64 pixels wide in a list of 16-pixel images gives four.
QLAPI int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask);
QLAPI int ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF mask);
QLAPI int ImageList_GetImageCount(HIMAGELIST list);
QLAPI BOOL ImageList_Draw(HIMAGELIST list, int index, HDC dc, int x, int y, UINT style);
}

#define CreateStatusWindow CreateStatusWindowA
