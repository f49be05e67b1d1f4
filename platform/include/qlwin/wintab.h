// The tablet interface that pens load at run time as "wintab32.dll": the
// layer itself provides it (LoadLibraryA gives the layer's module), serving
// Qt tablet events. A context opened on a window with CXO_MESSAGES posts
// WT_PACKET (wParam the packet's serial, lParam the context) to that window
// before the mouse message of the same event. Without a tablet device
// WTInfoA reports none (0).
#pragma once

#include "qlwin/types.h"

QL_DECLARE_HANDLE(HCTX);

// WTInfoA categories.
#define WTI_INTERFACE 1
#define WTI_STATUS 2
#define WTI_DEFCONTEXT 3
#define WTI_DEFSYSCTX 4
#define WTI_DEVICES 100

// Context options.
#define CXO_SYSTEM 0x0001
#define CXO_PEN 0x0002
#define CXO_MESSAGES 0x0004

// Packet fields.
#define PK_CONTEXT 0x0001
#define PK_STATUS 0x0002
#define PK_TIME 0x0004
#define PK_CHANGED 0x0008
#define PK_SERIAL_NUMBER 0x0010
#define PK_CURSOR 0x0020
#define PK_BUTTONS 0x0040
#define PK_X 0x0080
#define PK_Y 0x0100
#define PK_Z 0x0200
#define PK_NORMAL_PRESSURE 0x0400

#define WT_DEFBASE 0x7FF0
#define WT_PACKET 0x7FF0

// The normal pressure of a full press.
#define QL_TABLET_MAX_PRESSURE 1023

struct LOGCONTEXTA {
    char lcName[40];
    UINT lcOptions;
    UINT lcStatus;
    UINT lcLocks;
    UINT lcMsgBase;
    UINT lcDevice;
    UINT lcPktRate;
    DWORD lcPktData;
    DWORD lcPktMode;
    DWORD lcMoveMask;
    DWORD lcBtnDnMask;
    DWORD lcBtnUpMask;
    LONG lcInOrgX, lcInOrgY, lcInOrgZ;
    LONG lcInExtX, lcInExtY, lcInExtZ;
    LONG lcOutOrgX, lcOutOrgY, lcOutOrgZ;
    LONG lcOutExtX, lcOutExtY, lcOutExtZ;
    DWORD lcSensX, lcSensY, lcSensZ;
    BOOL lcSysMode;
    int lcSysOrgX, lcSysOrgY;
    int lcSysExtX, lcSysExtY;
    DWORD lcSysSensX, lcSysSensY;
};
typedef LOGCONTEXTA* LPLOGCONTEXTA;

// The entry points, as pens look them up by name.
typedef UINT (*WTInfoAProc)(UINT category, UINT index, LPVOID output);
typedef HCTX (*WTOpenAProc)(HWND window, LPLOGCONTEXTA context, BOOL enable);
typedef BOOL (*WTCloseProc)(HCTX context);
typedef BOOL (*WTPacketProc)(HCTX context, UINT serial, LPVOID packet);
typedef int (*WTPacketsGetProc)(HCTX context, int count, LPVOID packets);

extern "C" {
QLAPI UINT WTInfoA(UINT category, UINT index, LPVOID output);
QLAPI HCTX WTOpenA(HWND window, LPLOGCONTEXTA context, BOOL enable);
QLAPI BOOL WTClose(HCTX context);
// Reads the packet `serial` into `packet` (the fields of the context's
// lcPktData, each 32 bits) and drops it and every older one.
QLAPI BOOL WTPacket(HCTX context, UINT serial, LPVOID packet);
QLAPI int WTPacketsGet(HCTX context, int count, LPVOID packets);

// Input as the backend delivers it (tests call these directly): a tablet
// event with `pressure` 0 to 1 over the screen point, then its mouse message.
QLAPI void QlInjectTablet(UINT message, int screen_x, int screen_y, double pressure);
// Counts a tablet device as present whatever the display says (tests).
QLAPI void QlTabletSetPresent(BOOL present);
// A Qt tablet event of the kind of `message` delivered to the widget that
// presents `top_level`, as the display would; FALSE without one (tests).
QLAPI BOOL QlSendQtTabletEvent(HWND top_level, UINT message, int screen_x, int screen_y, double pressure);
}
