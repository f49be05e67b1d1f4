// Base types of the Win32-shaped platform layer: fixed-width integers,
// handles, rectangles and the byte-exact bitmap structures.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(QL_BUILDING_PLATFORM)
// Marks the entry points as exported even if the library is built with hidden default visibility.
// Code that only includes the header gets an empty macro.
#define QLAPI __attribute__((visibility("default")))
#else
#define QLAPI
#endif
#define WINAPI
#define CALLBACK
#define APIENTRY

typedef int32_t BOOL;
typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
// LONG and DWORD must stay 32 bits wide: a plain long has 64 on 64-bit Linux and would shift every
// later field of the bitmap headers below.
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int32_t INT;
typedef uint32_t UINT;
typedef int16_t SHORT;
typedef uint16_t USHORT;
typedef char CHAR;
typedef unsigned char UCHAR;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
typedef intptr_t INT_PTR;
typedef uintptr_t UINT_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t ULONG_PTR;
typedef uintptr_t DWORD_PTR;
typedef size_t SIZE_T;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
typedef uint16_t ATOM;
typedef DWORD COLORREF;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef BYTE* LPBYTE;
typedef WORD* LPWORD;
typedef DWORD* LPDWORD;
typedef LONG* LPLONG;
typedef BOOL* LPBOOL;
typedef char TCHAR;
typedef LPSTR LPTSTR;
typedef LPCSTR LPCTSTR;

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif
#ifndef NULL
#define NULL nullptr
#endif
#define MAX_PATH 260

// Handles are opaque pointer-sized values; each kind is its own type.
#define QL_DECLARE_HANDLE(name) struct name##__ { int unused; }; typedef struct name##__* name
// As void*, this takes any of the typed handles below without a cast, but turning it back into one
// needs a cast. The typed handles don't convert to each other, so passing an HDC as an HWND fails
// to compile.
typedef void* HANDLE;
QL_DECLARE_HANDLE(HWND);
QL_DECLARE_HANDLE(HINSTANCE);
QL_DECLARE_HANDLE(HDC);
QL_DECLARE_HANDLE(HBITMAP);
QL_DECLARE_HANDLE(HPALETTE);
QL_DECLARE_HANDLE(HPEN);
QL_DECLARE_HANDLE(HBRUSH);
QL_DECLARE_HANDLE(HFONT);
QL_DECLARE_HANDLE(HRGN);
QL_DECLARE_HANDLE(HMENU);
QL_DECLARE_HANDLE(HACCEL);
QL_DECLARE_HANDLE(HICON);
QL_DECLARE_HANDLE(HRSRC);
QL_DECLARE_HANDLE(HKEY);
QL_DECLARE_HANDLE(HDROP);
typedef HINSTANCE HMODULE;
typedef HICON HCURSOR;
typedef HANDLE HGLOBAL;
typedef HANDLE HLOCAL;
typedef void* HGDIOBJ;
typedef int (*FARPROC)();

// All bits set, so a test against null does not catch it.
#define INVALID_HANDLE_VALUE ((HANDLE)(intptr_t)-1)

#define MAKEWORD(a, b) ((WORD)(((BYTE)((DWORD_PTR)(a) & 0xff)) | ((WORD)((BYTE)((DWORD_PTR)(b) & 0xff))) << 8))
// The high half is widened to DWORD before the shift, so its top bit never overflows a signed int.
// MAKELONG(1, 0x8000) has the bits 0x80000001, a negative LONG.
#define MAKELONG(a, b) ((LONG)(((WORD)((DWORD_PTR)(a) & 0xffff)) | ((DWORD)((WORD)((DWORD_PTR)(b) & 0xffff))) << 16))
#define LOWORD(l) ((WORD)((DWORD_PTR)(l) & 0xffff))
#define HIWORD(l) ((WORD)((DWORD_PTR)(l) >> 16))
#define LOBYTE(w) ((BYTE)((DWORD_PTR)(w) & 0xff))
#define HIBYTE(w) ((BYTE)((DWORD_PTR)(w) >> 8))
// Red sits in the low byte: RGB(0x11, 0x22, 0x33) is 0x00332211. Each argument is cut to 8 bits,
// so 256 becomes 0.
#define RGB(r, g, b) ((COLORREF)(((BYTE)(r) | ((WORD)((BYTE)(g)) << 8)) | (((DWORD)(BYTE)(b)) << 16)))
#define GetRValue(rgb) (LOBYTE(rgb))
#define GetGValue(rgb) (LOBYTE(((WORD)(rgb)) >> 8))
#define GetBValue(rgb) (LOBYTE((rgb) >> 16))
// The result is a number in pointer form and must not be dereferenced; test with IS_INTRESOURCE
// before reading a name as a string.
#define MAKEINTRESOURCEA(i) ((LPSTR)(ULONG_PTR)((WORD)(i)))
#define MAKEINTRESOURCE MAKEINTRESOURCEA
// Also true for a null pointer, which looks the same as id 0.
#define IS_INTRESOURCE(p) ((((ULONG_PTR)(p)) >> 16) == 0)

// Mouse coordinates travel as two signed 32-bit halves of the 64-bit LPARAM,
// so that points beyond 32,767 (a canvas at high zoom) stay exact.
#define QL_MAKELPARAM_POINT(x, y) ((LPARAM)(((uint64_t)(uint32_t)(int32_t)(x)) | (((uint64_t)(uint32_t)(int32_t)(y)) << 32)))
// The cast to int32_t restores the sign: x = -5 travels as 0xFFFFFFFB. Use this only on values
// packed by QL_MAKELPARAM_POINT; MAKELPARAM puts both 16-bit halves in the low 32 bits, so they
// would come back joined as x, with y 0.
#define GET_X_LPARAM(lp) ((int)(int32_t)(uint32_t)((uint64_t)(lp) & 0xffffffffu))
#define GET_Y_LPARAM(lp) ((int)(int32_t)(uint32_t)((uint64_t)(lp) >> 32))
// Going through DWORD keeps the upper 32 bits zero when the high half has its top bit set.
#define MAKELPARAM(l, h) ((LPARAM)(DWORD)MAKELONG(l, h))
#define MAKEWPARAM(l, h) ((WPARAM)(DWORD)MAKELONG(l, h))
#define MAKELRESULT(l, h) ((LRESULT)(DWORD)MAKELONG(l, h))

struct POINT { LONG x; LONG y; };
struct SIZE { LONG cx; LONG cy; };
struct RECT { LONG left; LONG top; LONG right; LONG bottom; };
struct POINTS { SHORT x; SHORT y; };
typedef POINT* LPPOINT;
typedef RECT* LPRECT;
typedef const RECT* LPCRECT;
typedef SIZE* LPSIZE;

// Structures that live in files or on the clipboard: byte-exact.
#pragma pack(push, 1)
struct RGBQUAD { BYTE rgbBlue; BYTE rgbGreen; BYTE rgbRed; BYTE rgbReserved; };
struct RGBTRIPLE { BYTE rgbtBlue; BYTE rgbtGreen; BYTE rgbtRed; };
// Red comes first here but blue comes first in RGBQUAD, so converting between them means swapping
// fields, not copying bytes.
struct PALETTEENTRY { BYTE peRed; BYTE peGreen; BYTE peBlue; BYTE peFlags; };
// Needs the 1-byte packing: bfSize starts at offset 2, and default alignment would move it to 4.
struct BITMAPFILEHEADER {
    WORD bfType;
    DWORD bfSize;
    WORD bfReserved1;
    WORD bfReserved2;
    DWORD bfOffBits;
};
struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};
// bmiColors stands for a table of variable length, so allocate by entry count: 256 colours take 40
// + 256 * 4 = 1064 bytes.
struct BITMAPINFO { BITMAPINFOHEADER bmiHeader; RGBQUAD bmiColors[1]; };
struct LOGPALETTE { WORD palVersion; WORD palNumEntries; PALETTEENTRY palPalEntry[1]; };
#pragma pack(pop)
static_assert(sizeof(RGBQUAD) == 4);
static_assert(sizeof(PALETTEENTRY) == 4);
static_assert(sizeof(BITMAPFILEHEADER) == 14);
static_assert(sizeof(BITMAPINFOHEADER) == 40);
static_assert(sizeof(BITMAPINFO) == 44);
static_assert(sizeof(LOGPALETTE) == 8);
static_assert(offsetof(BITMAPFILEHEADER, bfOffBits) == 10);
static_assert(offsetof(BITMAPINFOHEADER, biClrUsed) == 32);
typedef BITMAPINFOHEADER* LPBITMAPINFOHEADER;
typedef BITMAPINFO* LPBITMAPINFO;
typedef LOGPALETTE* LPLOGPALETTE;
typedef RGBQUAD* LPRGBQUAD;
typedef PALETTEENTRY* LPPALETTEENTRY;

#define BI_RGB 0
#define BI_RLE8 1
#define BI_RLE4 2
#define BI_BITFIELDS 3

// Errors (GetLastError values).
#define ERROR_SUCCESS 0
#define ERROR_FILE_NOT_FOUND 2
#define ERROR_PATH_NOT_FOUND 3
#define ERROR_ACCESS_DENIED 5
#define ERROR_INVALID_HANDLE 6
#define ERROR_NOT_ENOUGH_MEMORY 8
#define ERROR_HANDLE_EOF 38
#define ERROR_FILE_EXISTS 80
#define ERROR_INVALID_PARAMETER 87
#define ERROR_DISK_FULL 112
#define ERROR_MOD_NOT_FOUND 126
#define ERROR_PROC_NOT_FOUND 127
#define ERROR_ALREADY_EXISTS 183
#define ERROR_RESOURCE_DATA_NOT_FOUND 1812
#define ERROR_RESOURCE_TYPE_NOT_FOUND 1813
#define ERROR_RESOURCE_NAME_NOT_FOUND 1814
#define ERROR_CLIPBOARD_NOT_OPEN 1418

extern "C" {
QLAPI DWORD GetLastError(void);
QLAPI void SetLastError(DWORD error);
}
