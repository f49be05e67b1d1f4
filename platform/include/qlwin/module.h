// Modules (shared libraries) and their resource tables.
#pragma once
#include "qlwin/types.h"

#define RT_CURSOR MAKEINTRESOURCEA(1)
#define RT_BITMAP MAKEINTRESOURCEA(2)
#define RT_ICON MAKEINTRESOURCEA(3)
#define RT_MENU MAKEINTRESOURCEA(4)
#define RT_DIALOG MAKEINTRESOURCEA(5)
#define RT_STRING MAKEINTRESOURCEA(6)
#define RT_ACCELERATOR MAKEINTRESOURCEA(9)
#define RT_RCDATA MAKEINTRESOURCEA(10)
#define RT_GROUP_CURSOR MAKEINTRESOURCEA(12)
#define RT_GROUP_ICON MAKEINTRESOURCEA(14)

// One row of a module's resource table. `type` and `name` are either
// strings or MAKEINTRESOURCE ids. A module exports its table (ending with a
// row whose data is null) under the symbol QL_RESOURCE_TABLE_SYMBOL.
struct QlResource {
    const char* type;
    const char* name;
    const void* data;
    DWORD size;
};
#define QL_RESOURCE_TABLE_SYMBOL "ql_resource_table"
// Defines a module's table: QL_RESOURCE_TABLE { {RT_BITMAP, "x", data, n}, ..., {} };
#define QL_RESOURCE_TABLE extern "C" __attribute__((visibility("default"), used)) const QlResource ql_resource_table[] =

extern "C" {
QLAPI HMODULE LoadLibraryA(LPCSTR name);
QLAPI BOOL FreeLibrary(HMODULE module);
QLAPI FARPROC GetProcAddress(HMODULE module, LPCSTR name);
QLAPI HMODULE GetModuleHandleA(LPCSTR name);
QLAPI DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size);

QLAPI HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type);
QLAPI HGLOBAL LoadResource(HMODULE module, HRSRC resource);
QLAPI LPVOID LockResource(HGLOBAL data);
QLAPI DWORD SizeofResource(HMODULE module, HRSRC resource);
QLAPI BOOL FreeResource(HGLOBAL data);
// A bitmap resource (a BMP file, or a PNG file when the Qt backend is
// there) as a DIB section of its own depth (24 bits for PNG).
QLAPI HBITMAP LoadBitmapA(HINSTANCE instance, LPCSTR name);
}
#define LoadBitmap LoadBitmapA
