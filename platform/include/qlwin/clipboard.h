// The clipboard. Data handed to SetClipboardData belongs to the clipboard.
// With a Qt application object the system clipboard is used (CF_DIB as an
// image); otherwise an in-process clipboard serves.
#pragma once
#include "qlwin/types.h"

#define CF_TEXT 1
#define CF_BITMAP 2
#define CF_DIB 8
#define CF_PALETTE 9
#define CF_UNICODETEXT 13
#define CF_HDROP 15

// A backend serves the system clipboard. `put` takes over a CF_DIB block's
// bytes; `get` returns a new GlobalAlloc'ed CF_DIB block or null.
struct QlClipboardBackend {
    BOOL (*active)(void);   // false while there is no application object
    BOOL (*available)(UINT format);
    BOOL (*put)(UINT format, const void* data, SIZE_T size);
    HGLOBAL (*get)(UINT format);
    void (*clear)(void);
};

extern "C" {
QLAPI BOOL OpenClipboard(HWND owner);
QLAPI BOOL CloseClipboard(void);
QLAPI BOOL EmptyClipboard(void);
QLAPI HANDLE SetClipboardData(UINT format, HANDLE data);
QLAPI HANDLE GetClipboardData(UINT format);
QLAPI BOOL IsClipboardFormatAvailable(UINT format);
QLAPI HWND GetClipboardOwner(void);
// The formats there are (CF_TEXT and CF_DIB for the system clipboard).
QLAPI int CountClipboardFormats(void);
QLAPI UINT EnumClipboardFormats(UINT after);
QLAPI void QlSetClipboardBackend(const QlClipboardBackend* backend);
}
