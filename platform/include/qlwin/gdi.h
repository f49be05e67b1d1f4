// Painting: device contexts, GDI objects (bitmaps and DIB sections, pens,
// brushes, fonts, palettes, regions, paths) and the raster engine behind them.
// Every object is plain memory and may be used from any thread; one object
// must not be changed by two threads at once.
#pragma once
#include "qlwin/types.h"

// ---------------------------------------------------------------- colours
#define PALETTEINDEX(i) ((COLORREF)(0x01000000u | (DWORD)(WORD)(i)))
// The top byte tells the colour forms apart: 0 is a plain RGB value, 1 a palette index and 2 this
// form. PALETTERGB(1, 2, 3) is 0x02030201, since red sits in the lowest byte, so mask off the top
// byte before reading components.
#define PALETTERGB(r, g, b) ((COLORREF)(0x02000000u | RGB(r, g, b)))
// Its top byte is 0xFF, so it cannot collide with a plain, PALETTEINDEX or PALETTERGB colour.
#define CLR_INVALID 0xFFFFFFFFu

// ---------------------------------------------------------------- objects
#define OBJ_PEN 1
#define OBJ_BRUSH 2
#define OBJ_DC 3
#define OBJ_PAL 5
#define OBJ_FONT 6
#define OBJ_BITMAP 7
#define OBJ_REGION 8
// A memory DC has a number of its own, so a test for OBJ_DC alone misses it.
#define OBJ_MEMDC 10
#define OBJ_EXTPEN 11

// Stock objects.
#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define HOLLOW_BRUSH NULL_BRUSH
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
// The stock numbers skip 9, so code that walks the range has to cope with a hole between the pens
// and the fonts.
#define OEM_FIXED_FONT 10
#define ANSI_FIXED_FONT 11
#define ANSI_VAR_FONT 12
#define SYSTEM_FONT 13
#define DEVICE_DEFAULT_FONT 14
#define DEFAULT_PALETTE 15
#define SYSTEM_FIXED_FONT 16
#define DEFAULT_GUI_FONT 17
// Unlike the fixed brushes, this one takes its colour from the DC it is selected into; see
// SetDCBrushColor.
#define DC_BRUSH 18
#define DC_PEN 19

// Region results (CombineRgn, SelectClipRgn, GetClipBox, ...).
#define ERROR 0
// ERROR is 0, so a region result can be tested for failure as a boolean. Being a plain macro, the
// name also replaces an identifier ERROR, such as an enumerator, in code that includes this
// header.
#define NULLREGION 1
#define SIMPLEREGION 2
#define COMPLEXREGION 3
#define RGN_ERROR ERROR
// Combine modes reuse the numbers of the region kinds above (RGN_AND and NULLREGION are both 1),
// so a mode and a result must not be mixed up.
#define RGN_AND 1
#define RGN_OR 2
#define RGN_XOR 3
#define RGN_DIFF 4
// Copies the first source region; the second plays no part.
#define RGN_COPY 5

// The cast through intptr_t widens -1 to the full pointer size, setting every bit. The value is
// not null, so a plain null test does not catch it.
#define HGDI_ERROR ((HGDIOBJ)(intptr_t)-1)
// A 32-bit value: with 64-bit pointers it is not equal to HGDI_ERROR, whose upper half is set too.
#define GDI_ERROR 0xFFFFFFFFu

// ---------------------------------------------------------------- modes
// Mix modes of pens and brushes (SetROP2).
#define R2_BLACK 1
// Each R2 code less one is a four-bit truth table, indexed by 2 * pen bit + destination bit.
// R2_COPYPEN is 13, and 12 is binary 1100: the result is 1 just where the pen bit is 1. R2_XORPEN
// is 7, and 6 is 0110: 1 where the two bits differ.
#define R2_NOTMERGEPEN 2
#define R2_MASKNOTPEN 3
#define R2_NOTCOPYPEN 4
#define R2_MASKPENNOT 5
#define R2_NOT 6
#define R2_XORPEN 7
#define R2_NOTMASKPEN 8
#define R2_MASKPEN 9
#define R2_NOTXORPEN 10
#define R2_NOP 11
#define R2_MERGENOTPEN 12
#define R2_COPYPEN 13
#define R2_MERGEPENNOT 14
#define R2_MERGEPEN 15
#define R2_WHITE 16

// Ternary raster operations (BitBlt, StretchBlt, PatBlt, StretchDIBits).
#define SRCCOPY 0x00CC0020u
// Bits 16 to 23 of each code are a truth table indexed by 4 * pattern + 2 * source + destination.
// SRCPAINT has 0xEE, binary 11101110, which is 0 only at indexes 0 and 4, where source and
// destination are both 0: an OR that ignores the pattern.
#define SRCPAINT 0x00EE0086u
#define SRCAND 0x008800C6u
#define SRCINVERT 0x00660046u
#define SRCERASE 0x00440328u
#define NOTSRCCOPY 0x00330008u
#define NOTSRCERASE 0x001100A6u
#define MERGECOPY 0x00C000CAu
#define MERGEPAINT 0x00BB0226u
// An operation needs no source when its table is the same for source 0 and 1, that is when ((rop
// >> 2) ^ rop) & 0x00330000 is zero. PATCOPY's 0xF0 gives 0x3C ^ 0xF0 = 0xCC, and masking with
// 0x33 leaves 0. SRCCOPY's 0xCC gives 0xFF, which leaves 0x33. PatBlt has no source DC, so it
// suits only operations of the first sort.
#define PATCOPY 0x00F00021u
#define PATPAINT 0x00FB0A09u
#define PATINVERT 0x005A0049u
#define DSTINVERT 0x00550009u
#define BLACKNESS 0x00000042u
#define WHITENESS 0x00FF0062u

#define TRANSPARENT 1
#define OPAQUE 2

// The two rules differ where outlines overlap. With one square inside another, both drawn in the
// same direction, the inner area is crossed into twice: ALTERNATE leaves it empty because two is
// even, WINDING fills it because the count is not zero.
#define ALTERNATE 1
#define WINDING 2

// The modes decide what becomes of rows and columns lost in shrinking. Merging 0xF0 with 0x3C
// gives 0x30 here (AND) and 0xFC with WHITEONBLACK (OR), while COLORONCOLOR simply drops one of
// them.
#define BLACKONWHITE 1
#define WHITEONBLACK 2
#define COLORONCOLOR 3
#define HALFTONE 4
#define STRETCH_ANDSCANS BLACKONWHITE
#define STRETCH_ORSCANS WHITEONBLACK
#define STRETCH_DELETESCANS COLORONCOLOR
#define STRETCH_HALFTONE HALFTONE

#define MM_TEXT 1

#define GM_COMPATIBLE 1

// ---------------------------------------------------------------- pens
#define PS_SOLID 0
#define PS_DASH 1
#define PS_DOT 2
#define PS_DASHDOT 3
#define PS_DASHDOTDOT 4
#define PS_NULL 5
#define PS_INSIDEFRAME 6
// The dash lengths come from the styles array passed to ExtCreatePen.
#define PS_USERSTYLE 7
#define PS_ALTERNATE 8
// A pen style packs four fields, each with its own mask. 0x00011201 is a geometric pen (0x10000)
// with bevel joins (0x1000), flat caps (0x200) and dashes (1).
#define PS_STYLE_MASK 0x0000000F
// Zero is a real choice in each field, so it cannot be tested with a bitwise AND. Mask the field
// and compare, as in (style & PS_ENDCAP_MASK) == PS_ENDCAP_ROUND.
#define PS_ENDCAP_ROUND 0x00000000
#define PS_ENDCAP_SQUARE 0x00000100
#define PS_ENDCAP_FLAT 0x00000200
#define PS_ENDCAP_MASK 0x00000F00
#define PS_JOIN_ROUND 0x00000000
#define PS_JOIN_BEVEL 0x00001000
#define PS_JOIN_MITER 0x00002000
#define PS_JOIN_MASK 0x0000F000
#define PS_COSMETIC 0x00000000
#define PS_GEOMETRIC 0x00010000
#define PS_TYPE_MASK 0x000F0000

// ---------------------------------------------------------------- brushes
#define BS_SOLID 0
#define BS_NULL 1
#define BS_HOLLOW BS_NULL
#define BS_HATCHED 2
#define BS_PATTERN 3
#define BS_DIBPATTERN 5
#define BS_DIBPATTERNPT 6

#define HS_HORIZONTAL 0
#define HS_VERTICAL 1
#define HS_FDIAGONAL 2
#define HS_BDIAGONAL 3
#define HS_CROSS 4
#define HS_DIAGCROSS 5

// ---------------------------------------------------------------- bitmaps
#define DIB_RGB_COLORS 0
// The colour table then holds 16-bit indexes into the DC's palette instead of RGBQUADs: 256
// entries take 512 bytes, not 1024. Passing the wrong usage misreads the table.
#define DIB_PAL_COLORS 1
// Without this flag CreateDIBitmap leaves the pixels uninitialised and does not use its bits and
// info.
#define CBM_INIT 0x04

// ---------------------------------------------------------------- palettes
#define PC_RESERVED 0x01
#define PC_EXPLICIT 0x02
#define PC_NOCOLLAPSE 0x04
#define SYSPAL_ERROR 0
#define SYSPAL_STATIC 1
#define SYSPAL_NOSTATIC 2
#define SYSPAL_NOSTATIC256 3

// ---------------------------------------------------------------- device caps
#define DRIVERVERSION 0
#define TECHNOLOGY 2
#define HORZSIZE 4
#define VERTSIZE 6
#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define PLANES 14
#define NUMBRUSHES 16
#define NUMPENS 18
#define NUMFONTS 22
#define NUMCOLORS 24
#define RASTERCAPS 38
// Relative width and height of a pixel (equal: pixels are square).
#define ASPECTX 40
#define ASPECTY 42
// Used to turn points into pixels: a 10 point font at 96 per inch is 10 * 96 / 72, about 13, and
// goes into lfHeight as -13.
#define LOGPIXELSX 88
#define LOGPIXELSY 90
// This and the next two indexes mean something only on a device whose RASTERCAPS include
// RC_PALETTE.
#define SIZEPALETTE 104
#define NUMRESERVED 106
#define COLORRES 108
#define DT_RASDISPLAY 1
#define RC_BITBLT 0x0001
#define RC_PALETTE 0x0100
#define RC_DIBTODEV 0x0200
#define RC_STRETCHBLT 0x0800
#define RC_STRETCHDIB 0x2000

// ---------------------------------------------------------------- text
#define TA_NOUPDATECP 0
// The text call then starts from the DC's current position instead of its x and y, and moves that
// position past the text.
#define TA_UPDATECP 1
#define TA_LEFT 0
#define TA_RIGHT 2
// Contains the TA_RIGHT bit, so align & TA_RIGHT is also true for centred text. Compare align &
// TA_CENTER with the wanted value instead.
#define TA_CENTER 6
#define TA_TOP 0
#define TA_BOTTOM 8
// Contains the TA_BOTTOM bit (24 is 16 + 8), so the vertical field too must be masked with 24 and
// compared.
#define TA_BASELINE 24

#define ETO_OPAQUE 0x0002
#define ETO_CLIPPED 0x0004

#define DT_TOP 0x00000000
#define DT_LEFT 0x00000000
#define DT_CENTER 0x00000001
#define DT_RIGHT 0x00000002
// This and DT_BOTTOM take effect only together with DT_SINGLELINE.
#define DT_VCENTER 0x00000004
#define DT_BOTTOM 0x00000008
#define DT_WORDBREAK 0x00000010
#define DT_SINGLELINE 0x00000020
#define DT_EXPANDTABS 0x00000040
#define DT_NOCLIP 0x00000100
// Measures instead of drawing: the result is written back into the caller's rectangle.
#define DT_CALCRECT 0x00000400
// Without it an ampersand is taken as a prefix that underlines the next character, so text from
// users or file names needs this flag.
#define DT_NOPREFIX 0x00000800
#define DT_END_ELLIPSIS 0x00008000

// Counts the terminating zero, leaving 31 bytes for the name.
#define LF_FACESIZE 32
#define FW_DONTCARE 0
#define FW_THIN 100
#define FW_LIGHT 300
#define FW_NORMAL 400
#define FW_REGULAR 400
#define FW_MEDIUM 500
#define FW_SEMIBOLD 600
#define FW_BOLD 700
#define FW_HEAVY 900
#define ANSI_CHARSET 0
// Not zero: a LOGFONTA cleared to zeros asks for ANSI_CHARSET, so the default must be set
// explicitly.
#define DEFAULT_CHARSET 1
#define SYMBOL_CHARSET 2
#define SHIFTJIS_CHARSET 128
#define OUT_DEFAULT_PRECIS 0
#define OUT_TT_PRECIS 4
#define CLIP_DEFAULT_PRECIS 0
#define DEFAULT_QUALITY 0
#define NONANTIALIASED_QUALITY 3
#define DEFAULT_PITCH 0
// The pitch takes the low two bits and the FF_ family the high four, so the two are ORed: 0x31 is
// a fixed-pitch FF_MODERN font.
#define FIXED_PITCH 1
#define VARIABLE_PITCH 2
#define FF_DONTCARE 0x00
#define FF_ROMAN 0x10
#define FF_SWISS 0x20
#define FF_MODERN 0x30
// The sense is the reverse of the name: in tmPitchAndFamily a set bit means variable pitch.
// FIXED_PITCH has the same value with the opposite meaning, so the two must not be swapped.
#define TMPF_FIXED_PITCH 0x01
#define TMPF_TRUETYPE 0x04
#define RASTER_FONTTYPE 0x0001
#define DEVICE_FONTTYPE 0x0002
#define TRUETYPE_FONTTYPE 0x0004

// ---------------------------------------------------------------- paths
#define PT_CLOSEFIGURE 0x01
#define PT_LINETO 0x02
#define PT_BEZIERTO 0x04
// Equal to PT_LINETO | PT_BEZIERTO, so types must be compared, not tested bit by bit. Remove
// PT_CLOSEFIGURE first, as it may be ORed into the last point of a figure: 0x03 is a line that
// also closes. Bezier points come in threes, two controls and an end.
#define PT_MOVETO 0x06

// ---------------------------------------------------------------- structures
struct BITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    // Bytes from one row to the next, padding included. DIB rows are padded to four bytes: 5
    // pixels of 24 bits need 15 bytes and take 16. Step by this value rather than by the width.
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    LPVOID bmBits;
};
struct DIBSECTION {
    // Coming first, it lets the start of a DIBSECTION be read as a BITMAP; the byte count given to
    // GetObjectA says which of the two is wanted.
    BITMAP dsBm;
    BITMAPINFOHEADER dsBmih;
    DWORD dsBitfields[3];
    HANDLE dshSection;
    DWORD dsOffset;
};
struct LOGPEN {
    UINT lopnStyle;
    // Only x is used as the width.
    POINT lopnWidth;
    COLORREF lopnColor;
};
struct LOGBRUSH {
    UINT lbStyle;
    COLORREF lbColor;
    // Its meaning follows lbStyle: an HS_ value for BS_HATCHED, a bitmap handle for BS_PATTERN,
    // unused for BS_SOLID. It is pointer-sized so that a handle fits.
    ULONG_PTR lbHatch;
};
struct EXTLOGPEN {
    DWORD elpPenStyle;
    DWORD elpWidth;
    UINT elpBrushStyle;
    COLORREF elpColor;
    ULONG_PTR elpHatch;
    DWORD elpNumEntries;
    // The first of elpNumEntries dash lengths; the rest follow in memory. A buffer of
    // sizeof(EXTLOGPEN) holds only one, so ask GetObjectA for the size first.
    DWORD elpStyleEntry[1];
};
struct LOGFONTA {
    // Negative asks for a character height, positive for a cell height that includes internal
    // leading, and zero for a default size.
    LONG lfHeight;
    LONG lfWidth;
    // In tenths of a degree, anticlockwise from the x axis: 900 runs text upwards.
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    CHAR lfFaceName[LF_FACESIZE];
};
struct TEXTMETRICA {
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    // Already part of tmHeight, which is ascent plus descent. A height of 16 with 3 here means a
    // character height of 13.
    LONG tmInternalLeading;
    // Not part of tmHeight; add the two for the distance between lines.
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    BYTE tmFirstChar;
    BYTE tmLastChar;
    BYTE tmDefaultChar;
    BYTE tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
};
// Repeats the fields of TEXTMETRICA in the same order and appends its own, so the common part can
// be read through either type. A field added to one must not break that match.
struct NEWTEXTMETRICA {
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    BYTE tmFirstChar;
    BYTE tmLastChar;
    BYTE tmDefaultChar;
    BYTE tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
    DWORD ntmFlags;
    UINT ntmSizeEM;
    UINT ntmCellHeight;
    UINT ntmAvgWidth;
};
struct ENUMLOGFONTA {
    LOGFONTA elfLogFont;
    BYTE elfFullName[64];
    BYTE elfStyle[32];
};
struct RGNDATAHEADER {
    DWORD dwSize;
    DWORD iType;
    DWORD nCount;
    DWORD nRgnSize;
    RECT rcBound;
};
struct RGNDATA {
    RGNDATAHEADER rdh;
    // Start of nCount RECTs laid end to end after the header. Three rectangles need a 32-byte
    // header and 48 bytes of data, so allocate the size that GetRegionData reports, not
    // sizeof(RGNDATA).
    char Buffer[1];
};
#define RDH_RECTANGLES 1

typedef LOGFONTA* LPLOGFONTA;
typedef TEXTMETRICA* LPTEXTMETRICA;
typedef LOGPALETTE* PLOGPALETTE;
typedef BITMAP* LPBITMAP;
typedef LOGFONTA LOGFONT;
typedef TEXTMETRICA TEXTMETRIC;
// Font enumeration: the callback returns non-zero to go on.
typedef int(CALLBACK* FONTENUMPROCA)(const LOGFONTA* font, const TEXTMETRICA* metrics, DWORD font_type,
                                     LPARAM data);

extern "C" {
// ---------------------------------------------------------------- objects
QLAPI HGDIOBJ GetStockObject(int object);
// Returns the object replaced; for a region, the region kind (as a pointer-sized
// value) or HGDI_ERROR. A bitmap already selected into another DC is refused.
QLAPI HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
// An object still selected into a DC is freed once it is deselected.
QLAPI BOOL DeleteObject(HGDIOBJ object);
// With a null out it returns the size needed, which matters for pens of variable length.
QLAPI int GetObjectA(HGDIOBJ object, int bytes, LPVOID out);
QLAPI DWORD GetObjectType(HGDIOBJ object);
QLAPI HGDIOBJ GetCurrentObject(HDC dc, UINT type);
QLAPI BOOL UnrealizeObject(HGDIOBJ object);

// ---------------------------------------------------------------- device contexts
// A memory DC; its first bitmap is a 1 x 1 monochrome one.
QLAPI HDC CreateCompatibleDC(HDC dc);
QLAPI BOOL DeleteDC(HDC dc);
QLAPI int SaveDC(HDC dc);
// A positive value is one returned by SaveDC; a negative one counts back from the present, -1
// being the latest save. Restoring an older state also discards those saved after it.
QLAPI BOOL RestoreDC(HDC dc, int saved);
QLAPI int GetDeviceCaps(HDC dc, int index);
QLAPI HWND WindowFromDC(HDC dc);
QLAPI BOOL GdiFlush(void);

QLAPI int SetROP2(HDC dc, int mode);
QLAPI int GetROP2(HDC dc);
QLAPI int SetBkMode(HDC dc, int mode);
QLAPI int GetBkMode(HDC dc);
QLAPI COLORREF SetBkColor(HDC dc, COLORREF colour);
QLAPI COLORREF GetBkColor(HDC dc);
QLAPI COLORREF SetTextColor(HDC dc, COLORREF colour);
QLAPI COLORREF GetTextColor(HDC dc);
QLAPI UINT SetTextAlign(HDC dc, UINT align);
QLAPI UINT GetTextAlign(HDC dc);
QLAPI int SetTextCharacterExtra(HDC dc, int extra);
QLAPI int GetTextCharacterExtra(HDC dc);
QLAPI int SetStretchBltMode(HDC dc, int mode);
QLAPI int GetStretchBltMode(HDC dc);
QLAPI int SetPolyFillMode(HDC dc, int mode);
QLAPI int GetPolyFillMode(HDC dc);
// Only MM_TEXT exists: one logical unit is one pixel.
QLAPI int SetMapMode(HDC dc, int mode);
QLAPI int GetMapMode(HDC dc);
QLAPI int SetGraphicsMode(HDC dc, int mode);
QLAPI BOOL SetViewportOrgEx(HDC dc, int x, int y, LPPOINT old);
QLAPI BOOL GetViewportOrgEx(HDC dc, LPPOINT out);
QLAPI BOOL OffsetViewportOrgEx(HDC dc, int dx, int dy, LPPOINT old);
// The window origin is subtracted and the viewport origin added: with window x 10 and viewport x
// 100, logical 15 becomes device 105.
QLAPI BOOL SetWindowOrgEx(HDC dc, int x, int y, LPPOINT old);
QLAPI BOOL GetWindowOrgEx(HDC dc, LPPOINT out);
QLAPI BOOL LPtoDP(HDC dc, LPPOINT points, int count);
QLAPI BOOL DPtoLP(HDC dc, LPPOINT points, int count);
QLAPI BOOL SetBrushOrgEx(HDC dc, int x, int y, LPPOINT old);
QLAPI BOOL GetBrushOrgEx(HDC dc, LPPOINT out);
QLAPI COLORREF SetDCBrushColor(HDC dc, COLORREF colour);
QLAPI COLORREF SetDCPenColor(HDC dc, COLORREF colour);

// ---------------------------------------------------------------- bitmaps
// Sections of 1, 4, 8, 16, 24 and 32 bits; the pixels start zeroed.
QLAPI HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                               DWORD offset);
// The same with the pixels left undefined (no zero-fill), for a caller that writes every byte.
QLAPI HBITMAP QlCreateDIBSectionUnfilled(HDC dc, const BITMAPINFO* info, UINT usage, void** bits);
// The format follows the bitmap selected in the DC. A fresh memory DC holds the monochrome one, so
// pass the DC that will be drawn to if colour is wanted.
QLAPI HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
QLAPI HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bits_per_pixel, const void* bits);
QLAPI HBITMAP CreateDIBitmap(HDC dc, const BITMAPINFOHEADER* header, DWORD init, const void* bits,
                             const BITMAPINFO* info, UINT usage);
// Colour table of the DIB section selected into a memory DC.
QLAPI UINT SetDIBColorTable(HDC dc, UINT start, UINT count, const RGBQUAD* colours);
QLAPI UINT GetDIBColorTable(HDC dc, UINT start, UINT count, RGBQUAD* colours);
// Null bits ask for the format only, which is written into info.
QLAPI int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, LPVOID bits, LPBITMAPINFO info, UINT usage);
QLAPI int SetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, const void* bits, const BITMAPINFO* info,
                    UINT usage);
QLAPI int SetDIBitsToDevice(HDC dc, int x, int y, DWORD width, DWORD height, int src_x, int src_y, UINT start,
                            UINT lines, const void* bits, const BITMAPINFO* info, UINT usage);
QLAPI int StretchDIBits(HDC dc, int x, int y, int width, int height, int src_x, int src_y, int src_width,
                        int src_height, const void* bits, const BITMAPINFO* info, UINT usage, DWORD rop);
QLAPI BOOL BitBlt(HDC dc, int x, int y, int width, int height, HDC src, int src_x, int src_y, DWORD rop);
QLAPI BOOL StretchBlt(HDC dc, int x, int y, int width, int height, HDC src, int src_x, int src_y, int src_width,
                      int src_height, DWORD rop);
QLAPI BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop);

// ---------------------------------------------------------------- pixels, pens, brushes
QLAPI COLORREF SetPixel(HDC dc, int x, int y, COLORREF colour);
QLAPI BOOL SetPixelV(HDC dc, int x, int y, COLORREF colour);
QLAPI COLORREF GetPixel(HDC dc, int x, int y);

QLAPI HPEN CreatePen(int style, int width, COLORREF colour);
QLAPI HPEN CreatePenIndirect(const LOGPEN* pen);
QLAPI HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH* brush, DWORD style_count, const DWORD* styles);
QLAPI HBRUSH CreateSolidBrush(COLORREF colour);
QLAPI HBRUSH CreateHatchBrush(int hatch, COLORREF colour);
QLAPI HBRUSH CreatePatternBrush(HBITMAP bitmap);
QLAPI HBRUSH CreateBrushIndirect(const LOGBRUSH* brush);

// ---------------------------------------------------------------- lines and shapes
QLAPI BOOL MoveToEx(HDC dc, int x, int y, LPPOINT old);
// Draws up to but not including the end point, then makes that point the current position.
QLAPI BOOL LineTo(HDC dc, int x, int y);
QLAPI BOOL GetCurrentPositionEx(HDC dc, LPPOINT out);
QLAPI BOOL Polyline(HDC dc, const POINT* points, int count);
QLAPI BOOL PolylineTo(HDC dc, const POINT* points, int count);
// Takes one start point and three more for each curve, so 7 points make two curves. PolyBezierTo
// starts at the current position instead and needs 6 for the same two.
QLAPI BOOL PolyBezier(HDC dc, const POINT* points, DWORD count);
QLAPI BOOL PolyBezierTo(HDC dc, const POINT* points, DWORD count);
QLAPI BOOL Polygon(HDC dc, const POINT* points, int count);
QLAPI BOOL PolyPolygon(HDC dc, const POINT* points, const INT* counts, int polygons);
QLAPI BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);
QLAPI BOOL RoundRect(HDC dc, int left, int top, int right, int bottom, int width, int height);
QLAPI BOOL Ellipse(HDC dc, int left, int top, int right, int bottom);

// A brush handle of 1 to 31 stands for the system colour (handle - 1), as in a
// window class (GetSysColor, declared with the windows).
QLAPI int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
QLAPI int FrameRect(HDC dc, const RECT* rect, HBRUSH brush);
QLAPI BOOL InvertRect(HDC dc, const RECT* rect);
// Drawn by XOR, so a second call with the same rectangle removes it.
QLAPI BOOL DrawFocusRect(HDC dc, const RECT* rect);

// ---------------------------------------------------------------- regions and clipping
QLAPI HRGN CreateRectRgn(int left, int top, int right, int bottom);
QLAPI HRGN CreateRectRgnIndirect(const RECT* rect);
QLAPI HRGN CreateEllipticRgn(int left, int top, int right, int bottom);
QLAPI HRGN CreateEllipticRgnIndirect(const RECT* rect);
QLAPI HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int width, int height);
QLAPI HRGN CreatePolygonRgn(const POINT* points, int count, int mode);
QLAPI HRGN CreatePolyPolygonRgn(const POINT* points, const INT* counts, int polygons, int mode);
// The part of the shape's region inside `within` (null: no region), made at
// a cost in proportion to that rectangle's rows rather than the shape's, so
// that a shape millions of pixels tall costs what its visible part does.
QLAPI HRGN QlCreateEllipticRgnWithin(int left, int top, int right, int bottom, const RECT* within);
QLAPI HRGN QlCreateRoundRectRgnWithin(int left, int top, int right, int bottom, int width, int height,
                                      const RECT* within);
QLAPI HRGN QlCreatePolygonRgnWithin(const POINT* points, int count, int mode, const RECT* within);
// dest must be an existing region; its old contents are replaced, and it may be one of the
// sources.
QLAPI int CombineRgn(HRGN dest, HRGN a, HRGN b, int mode);
QLAPI int OffsetRgn(HRGN region, int dx, int dy);
QLAPI int GetRgnBox(HRGN region, LPRECT box);
QLAPI BOOL PtInRegion(HRGN region, int x, int y);
QLAPI BOOL RectInRegion(HRGN region, const RECT* rect);
QLAPI BOOL EqualRgn(HRGN a, HRGN b);
QLAPI BOOL SetRectRgn(HRGN region, int left, int top, int right, int bottom);
QLAPI DWORD GetRegionData(HRGN region, DWORD bytes, RGNDATA* out);
QLAPI BOOL FillRgn(HDC dc, HRGN region, HBRUSH brush);
QLAPI BOOL FrameRgn(HDC dc, HRGN region, HBRUSH brush, int width, int height);
QLAPI BOOL PaintRgn(HDC dc, HRGN region);
QLAPI BOOL InvertRgn(HDC dc, HRGN region);
// The clip region is kept in device coordinates; null removes it.
QLAPI int SelectClipRgn(HDC dc, HRGN region);
QLAPI int ExtSelectClipRgn(HDC dc, HRGN region, int mode);
QLAPI int GetClipBox(HDC dc, LPRECT box);
// The result is not a region kind: 1 means the clip was copied into region, 0 that the DC has none
// and -1 an error.
QLAPI int GetClipRgn(HDC dc, HRGN region);
QLAPI int IntersectClipRect(HDC dc, int left, int top, int right, int bottom);
QLAPI int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom);
QLAPI int OffsetClipRgn(HDC dc, int dx, int dy);
QLAPI BOOL PtVisible(HDC dc, int x, int y);

// ---------------------------------------------------------------- paths
QLAPI BOOL BeginPath(HDC dc);
QLAPI BOOL EndPath(HDC dc);
QLAPI BOOL AbortPath(HDC dc);
QLAPI BOOL CloseFigure(HDC dc);
QLAPI BOOL FlattenPath(HDC dc);
// Null points and types ask for the count.
QLAPI int GetPath(HDC dc, LPPOINT points, LPBYTE types, int count);
QLAPI HRGN PathToRegion(HDC dc);
// PathToRegion's result inside `within` only (rows outside it never made).
QLAPI HRGN QlPathToRegionWithin(HDC dc, const RECT* within);
// Uses up the path, as stroking does; StrokeAndFillPath exists because calling one after the other
// would find no path left.
QLAPI BOOL FillPath(HDC dc);
QLAPI BOOL StrokePath(HDC dc);
QLAPI BOOL StrokeAndFillPath(HDC dc);
QLAPI BOOL SelectClipPath(HDC dc, int mode);

// ---------------------------------------------------------------- palettes
QLAPI HPALETTE CreatePalette(const LOGPALETTE* palette);
QLAPI HPALETTE CreateHalftonePalette(HDC dc);
QLAPI HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL background);
QLAPI UINT RealizePalette(HDC dc);
QLAPI UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, LPPALETTEENTRY out);
QLAPI UINT SetPaletteEntries(HPALETTE palette, UINT start, UINT count, const PALETTEENTRY* entries);
// Changes only entries marked PC_RESERVED.
QLAPI BOOL AnimatePalette(HPALETTE palette, UINT start, UINT count, const PALETTEENTRY* entries);
QLAPI BOOL ResizePalette(HPALETTE palette, UINT count);
QLAPI UINT GetNearestPaletteIndex(HPALETTE palette, COLORREF colour);
QLAPI COLORREF GetNearestColor(HDC dc, COLORREF colour);
// The screen is true-colour: these succeed and change nothing.
QLAPI UINT GetSystemPaletteEntries(HDC dc, UINT start, UINT count, LPPALETTEENTRY out);
QLAPI UINT SetSystemPaletteUse(HDC dc, UINT use);
QLAPI UINT GetSystemPaletteUse(HDC dc);

// ---------------------------------------------------------------- text
// Text is UTF-8; bytes that are not UTF-8 are taken one character each.
QLAPI HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                        DWORD underline, DWORD strike_out, DWORD charset, DWORD out_precision,
                        DWORD clip_precision, DWORD quality, DWORD pitch_and_family, LPCSTR face);
QLAPI HFONT CreateFontIndirectA(const LOGFONTA* font);
QLAPI BOOL TextOutA(HDC dc, int x, int y, LPCSTR text, int length);
QLAPI BOOL ExtTextOutA(HDC dc, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT length,
                       const INT* dx);
QLAPI int DrawTextA(HDC dc, LPCSTR text, int length, LPRECT rect, UINT format);
QLAPI BOOL GetTextExtentPoint32A(HDC dc, LPCSTR text, int length, LPSIZE size);
QLAPI BOOL GetTextExtentPointA(HDC dc, LPCSTR text, int length, LPSIZE size);
QLAPI BOOL GetTextMetricsA(HDC dc, LPTEXTMETRICA out);
QLAPI int GetTextFaceA(HDC dc, int bytes, LPSTR face);
QLAPI int EnumFontFamiliesA(HDC dc, LPCSTR family, FONTENUMPROCA callback, LPARAM data);
QLAPI int EnumFontsA(HDC dc, LPCSTR face, FONTENUMPROCA callback, LPARAM data);
}

// These are plain text replacements, so a method elsewhere called GetObject or DrawText is renamed
// too. Code that declares it and code that calls it must both see this header, or neither.
#define GetObject GetObjectA
#define CreateFont CreateFontA
#define CreateFontIndirect CreateFontIndirectA
#define TextOut TextOutA
#define ExtTextOut ExtTextOutA
#define DrawText DrawTextA
#define GetTextExtentPoint32 GetTextExtentPoint32A
#define GetTextExtentPoint GetTextExtentPointA
#define GetTextMetrics GetTextMetricsA
#define GetTextFace GetTextFaceA
#define EnumFontFamilies EnumFontFamiliesA
#define EnumFonts EnumFontsA
