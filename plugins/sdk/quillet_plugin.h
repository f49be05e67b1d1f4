/* The plug-in interface shared by Quillet and every plug-in library: the
 * records, the flag bits, the exported functions and the private window
 * messages.
 *
 * Plain C and C++ both compile against this header. Records use the native
 * 64-bit layout (pointers and handles are 8 bytes); every offset is pinned
 * below. Records handed to a plug-in live for one call only: never keep a
 * pointer to one after the call returns. Texts a plug-in returns in
 * PluginInfo are static strings of the plug-in.
 *
 * Only the exports below are visible in a plug-in library; build plug-ins
 * with ql_add_plugin() of QuilletPlugin.cmake, which hides everything else.
 */
#ifndef QUILLET_PLUGIN_H
#define QUILLET_PLUGIN_H

#ifdef __cplusplus
#include <cstddef>
#include <cstdint>
#include "qlwin/types.h"
#define QL_SDK_EXTERN_C extern "C"
#define QL_SDK_ASSERT(cond) static_assert(cond, #cond)
#else
/* A C plug-in gets the few platform types the interface names, with the
 * same layout and handle types as the platform layer's own. */
#include <stddef.h>
#include <stdint.h>
typedef uint8_t BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef uint32_t UINT;
typedef uintptr_t WPARAM;
typedef intptr_t LPARAM;
typedef intptr_t LRESULT;
struct HWND__ { int unused; };
typedef struct HWND__* HWND;
#pragma pack(push, 1)
typedef struct RGBQUAD { BYTE rgbBlue; BYTE rgbGreen; BYTE rgbRed; BYTE rgbReserved; } RGBQUAD;
typedef struct BITMAPINFOHEADER {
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
} BITMAPINFOHEADER;
typedef struct BITMAPINFO { BITMAPINFOHEADER bmiHeader; RGBQUAD bmiColors[1]; } BITMAPINFO;
#pragma pack(pop)
#define QL_SDK_EXTERN_C
#define QL_SDK_ASSERT(cond) _Static_assert(cond, #cond)
#endif

/* ---- Private window messages: always sent, never posted. Their numbers
 * belong to the pen interface and never change. ---- */
#ifndef WM_USER
#define WM_USER 0x0400
#endif
#define UM_DOCUMENT_CHANGED (WM_USER + 1)   /* lParam: the active document, or 0 */
#define UM_PALETTE_CHANGED (WM_USER + 2)    /* lParam: the document, or 0 */
#define UM_PIXELS_CHANGED (WM_USER + 3)
#define UM_COLOURS_CHANGED (WM_USER + 4)
#define UM_LAYER_SELECTED (WM_USER + 5)
#define UM_LAYERS_CHANGED (WM_USER + 6)     /* lParam: dirty rectangle, or 0 for all */
#define UM_PEN_CHANGED (WM_USER + 7)
#define UM_REGION_CARET (WM_USER + 8)
#define UM_TOOL_LEAVE (WM_USER + 9)         /* wParam: the next tool's index */
#define UM_TOOL_ENTER (WM_USER + 10)        /* wParam: the tool's index */
#define UM_TOOL_RESET (WM_USER + 11)        /* drop unfinished work without applying it */
#define UM_SET_STATUS (WM_USER + 12)        /* wParam: status part 0-3, lParam: text */
#define UM_OPEN_FILES (WM_USER + 13)        /* lParam: command-line text */
#define UM_LAYER_CHANGING (WM_USER + 14)    /* the current layer is about to change */
#define UM_CURSOR_MOVED (WM_USER + 15)
#define UM_DRAW_MODE_CHANGED (WM_USER + 16)
/* Services an image view answers for pens. */
#define UM_IMAGE_TO_VIEW (WM_USER + 30)     /* wParam: int* x, lParam: int* y */
#define UM_VIEW_TO_IMAGE (WM_USER + 31)     /* wParam: int* x, lParam: int* y */
#define UM_COMPOSE_RECT (WM_USER + 32)      /* lParam: RECT* or 0 */
#define UM_REPAINT_RECT (WM_USER + 33)      /* lParam: RECT* or 0 */
#define UM_GET_PEN_BLOCK (WM_USER + 34)     /* lParam: PenBlock** */
#define UM_SHARE_PALETTE (WM_USER + 35)

/* ---- PluginInfo.flags ---- */
/* Bits 0-3: the kind, exactly one of these; any other value is refused. */
#define PLUGIN_KIND_MASK 0x0Fu
#define PLUGIN_KIND_ENCODER 0x01u           /* saver: exports _QLEncode */
#define PLUGIN_KIND_DECODER 0x02u           /* loader: exports _QLDecode */
#define PLUGIN_KIND_FILTER 0x04u            /* filter: exports _QLFilter (and maybe _QLFilterSetup) */
#define PLUGIN_KIND_PEN 0x08u               /* pen: exports _QLPen */
/* Bits 4-15: interface version. Every version up to the current one loads,
 * version 0 (the oldest plug-ins) included. */
#define PLUGIN_VERSION_MASK 0xFFF0u
#define PLUGIN_VERSION_SHIFT 4
#define PLUGIN_INTERFACE_VERSION 0x200u
#define PLUGIN_VERSION_OF(flags) (((flags) & PLUGIN_VERSION_MASK) >> PLUGIN_VERSION_SHIFT)
/* Bits 16 and up: tool bits of pens; they never affect acceptance. */
#define TOOL_HOST_SHAPES 0x10000u           /* the view applies the drawing modes for this pen */
#define TOOL_OWN_FREEHAND 0x20000u          /* with TOOL_HOST_SHAPES: free-hand drags go to the pen alone */
#define TOOL_PEN_SHAPE_CURSOR 0x1000000u    /* the view shows the current pen shape under the pointer */

/* A plug-in describes itself here. The host zeroes the record before
 * _QLGetInfo. Texts are static strings of the plug-in; a null text counts as
 * absent. */
typedef struct PluginInfo {
    uint32_t reserved;          /* written by no plug-in, read by no host code */
    uint32_t flags;             /* kind, interface version and tool bits */
    const char* name;           /* filter: menu text; pen: "Outils" menu text; first item of the plug-in list */
    const char* file_type;      /* loader/saver: file-dialog description; pen: status-bar help */
    const char* extension;      /* loader/saver: the extension without the dot */
    const char* credit_line;    /* author's credit, shown in the plug-in list */
    const char* version;        /* version text, shown in the plug-in list */
    const char* description;    /* one-line description, shown in the plug-in list */
} PluginInfo;
QL_SDK_ASSERT(offsetof(PluginInfo, reserved) == 0);
QL_SDK_ASSERT(offsetof(PluginInfo, flags) == 4);
QL_SDK_ASSERT(offsetof(PluginInfo, name) == 8);
QL_SDK_ASSERT(offsetof(PluginInfo, file_type) == 16);
QL_SDK_ASSERT(offsetof(PluginInfo, extension) == 24);
QL_SDK_ASSERT(offsetof(PluginInfo, credit_line) == 32);
QL_SDK_ASSERT(offsetof(PluginInfo, version) == 40);
QL_SDK_ASSERT(offsetof(PluginInfo, description) == 48);
QL_SDK_ASSERT(sizeof(PluginInfo) == 56);

/* ---- FilterRequest.flags ---- */
#define FILTER_TARGET_IS_MASK 0x01u     /* the target is the layer mask; mask_bits is null */
#define FILTER_MASK_ON 0x02u            /* change only pixels whose mask byte is non-zero (unless the target is the mask) */
#define FILTER_TRANSPARENCY_ON 0x04u    /* the document's transparency mode is on */
#define FILTER_HAS_RECT 0x10u           /* work only inside rect_x, rect_y, rect_width, rect_height */
#define FILTER_TARGET_IS_LAYER 0x20u    /* the target is a layer image */
#define FILTER_CURRENT_LAYER 0x100u     /* the target layer is the current layer */
#define FILTER_PALETTE_CHANGED 0x10000u /* out: the filter rewrote the target's colour table */

/* Built by the host for every filter call; zeroed first, size = sizeof.
 * Pixel rows never follow their headers: always use the bits pointers. */
typedef struct FilterRequest {
    uint32_t size;                  /* sizeof(FilterRequest) */
    BITMAPINFO* target_info;        /* header and 256 colours of the image filtered in place */
    BYTE* target_bits;              /* its rows, bottom-up, padded to 4 bytes; the filter writes here */
    BYTE* mask_bits;                /* the layer mask's rows (0 = protected); null in mask view */
    BITMAPINFO* source_info;        /* read-only image of the same size */
    BYTE* source_bits;              /* its rows */
    uint32_t flags;                 /* FILTER_* in; FILTER_PALETTE_CHANGED out */
    HWND view;                      /* the active image window's view */
    int32_t primary_colour;         /* left drawing colour (palette index) */
    int32_t secondary_colour;       /* right drawing colour */
    int32_t transparent_index;      /* the target layer's transparent index */
    int32_t background_index;       /* the target layer's background index */
    int32_t pattern_index;          /* tone-pattern level 0-16 */
    int32_t rect_x;                 /* the selection, valid with FILTER_HAS_RECT, else 0 */
    int32_t rect_y;
    int32_t rect_width;             /* right - left + 1 */
    int32_t rect_height;            /* bottom - top + 1 */
} FilterRequest;
QL_SDK_ASSERT(offsetof(FilterRequest, size) == 0);
QL_SDK_ASSERT(offsetof(FilterRequest, target_info) == 8);
QL_SDK_ASSERT(offsetof(FilterRequest, target_bits) == 16);
QL_SDK_ASSERT(offsetof(FilterRequest, mask_bits) == 24);
QL_SDK_ASSERT(offsetof(FilterRequest, source_info) == 32);
QL_SDK_ASSERT(offsetof(FilterRequest, source_bits) == 40);
QL_SDK_ASSERT(offsetof(FilterRequest, flags) == 48);
QL_SDK_ASSERT(offsetof(FilterRequest, view) == 56);
QL_SDK_ASSERT(offsetof(FilterRequest, primary_colour) == 64);
QL_SDK_ASSERT(offsetof(FilterRequest, secondary_colour) == 68);
QL_SDK_ASSERT(offsetof(FilterRequest, transparent_index) == 72);
QL_SDK_ASSERT(offsetof(FilterRequest, background_index) == 76);
QL_SDK_ASSERT(offsetof(FilterRequest, pattern_index) == 80);
QL_SDK_ASSERT(offsetof(FilterRequest, rect_x) == 84);
QL_SDK_ASSERT(offsetof(FilterRequest, rect_y) == 88);
QL_SDK_ASSERT(offsetof(FilterRequest, rect_width) == 92);
QL_SDK_ASSERT(offsetof(FilterRequest, rect_height) == 96);
QL_SDK_ASSERT(sizeof(FilterRequest) == 104);

/* The pen record and the loader/saver image set are declared with their
 * host sides. */
typedef struct PenBlock PenBlock;
typedef struct PluginImageSet PluginImageSet;

/* ---- Exports, under exactly these names. A library exports _QLGetInfo and
 * the function of its kind; one that lacks either is not used. ---- */
#define QL_PLUGIN_EXPORT QL_SDK_EXTERN_C __attribute__((visibility("default")))
#define QL_EXPORT_GET_INFO "_QLGetInfo"
#define QL_EXPORT_ENCODE "_QLEncode"
#define QL_EXPORT_DECODE "_QLDecode"
#define QL_EXPORT_FILTER_SETUP "_QLFilterSetup"
#define QL_EXPORT_FILTER "_QLFilter"
#define QL_EXPORT_PEN "_QLPen"

/* Every kind: fills the record; returns 1, which the host ignores. */
QL_PLUGIN_EXPORT int _QLGetInfo(PluginInfo* info);
/* Saver: 1 when the file was written, 0 on failure or cancel. */
QL_PLUGIN_EXPORT int _QLEncode(const char* path, PluginImageSet* set);
/* Loader: non-zero when the set was filled. */
QL_PLUGIN_EXPORT int _QLDecode(const char* path, PluginImageSet* set);
/* Filter, optional: called before every run with the frame; 0 cancels it. */
QL_PLUGIN_EXPORT int _QLFilterSetup(HWND frame);
/* Filter: filters the target in place, once per processed layer. */
QL_PLUGIN_EXPORT int _QLFilter(FilterRequest* request);
/* Pen: every message the view forwards to the current tool. */
QL_PLUGIN_EXPORT LRESULT _QLPen(HWND view, UINT message, WPARAM wParam, LPARAM lParam, PenBlock* block);

typedef int (*QLGetInfoProc)(PluginInfo* info);
typedef int (*QLEncodeProc)(const char* path, PluginImageSet* set);
typedef int (*QLDecodeProc)(const char* path, PluginImageSet* set);
typedef int (*QLFilterSetupProc)(HWND frame);
typedef int (*QLFilterProc)(FilterRequest* request);
typedef LRESULT (*QLPenProc)(HWND view, UINT message, WPARAM wParam, LPARAM lParam, PenBlock* block);

/* Resources a pen may carry, looked up by name in its library. */
#define PEN_BUTTON "PEN_BUTTON"     /* bitmap of its tool button (20 x 20 drawn in 24 x 24) */
#define PEN_CURSOR "PEN_CURSOR"     /* cursor of the view while the pen is the current tool */

/* ---- Pens: the record the host fills before every call ---- */
#ifndef __cplusplus
struct HDC__ { int unused; };
typedef struct HDC__* HDC;
#endif
/* The host's document; its layout is pinned with its definition in the
 * program's core (app/core/document.h), which pens that work on it include. */
struct ImageDocument;

/* Request bits a pen ORs into the top byte of PenBlock.flags (they are the
 * document's own request bits, defined here once). REQ_REPAINT and
 * REQ_NOTIFY_ZOOM make the host take the block's dirty rectangle. */
#define REQ_REPAINT 0x01000000u         /* recompose (unless REQ_NO_RECOMPOSE) and repaint the dirty rectangle */
#define REQ_NOTIFY_ZOOM 0x02000000u     /* tell the zoom window that pixels changed */
#define REQ_SET_COLOURS 0x04000000u     /* take primary_colour and secondary_colour back (8 bits each) */
#define REQ_SET_PATTERN 0x08000000u     /* take pattern_index back (0 to 16) */
#define REQ_NOTIFY_COLOURS 0x40000000u  /* tell the colour windows that the drawing colours changed */
#define REQ_NO_RECOMPOSE 0x80000000u    /* the pen composed itself: repaint without recomposing */
#define REQ_MASK 0xFF000000u

/* The tablet packet message a pen's tablet context posts to the view. */
#define WT_PACKET 0x7FF0

/* Filled by the host before every pen call (and for UM_GET_PEN_BLOCK); size
 * is sizeof(PenBlock). Rows are 8-bit, bottom-up, (width + 3) & ~3 bytes. */
struct PenBlock {
    uint32_t size;                  /* sizeof(PenBlock) */
    BITMAPINFO* target_info;        /* the current layer's image header (its mask's in mask view) */
    BYTE* target_bits;              /* that target's pixels, changed in place */
    BYTE* mask_bits;                /* the current layer's mask (255 editable, 0 protected), also in mask view */
    BYTE* composite_bits;           /* the document's composite, same size and rows as the layer */
    BITMAPINFO* pen_info;           /* the current 32 x 32 pen shape */
    BYTE* pen_bits;                 /* its pixels: 0 inside the pen, 255 outside */
    uint32_t flags;                 /* in: document flags, top byte clear; out: REQ_* bits ORed in */
    int32_t primary_colour;         /* in, out with REQ_SET_COLOURS */
    int32_t secondary_colour;       /* in, out with REQ_SET_COLOURS */
    int32_t transparent_index;      /* the current layer's transparent index */
    int32_t background_index;       /* the current layer's background index */
    int32_t pattern_index;          /* tone-pattern level 0 to 16; out with REQ_SET_PATTERN */
    int32_t x;                      /* the current point in image pixels */
    int32_t y;
    int32_t dirty_left;             /* out: what the pen changed, right and bottom excluded; 0 on entry */
    int32_t dirty_top;
    int32_t dirty_right;
    int32_t dirty_bottom;
    HDC view_dc;                    /* the canvas's device context */
    struct ImageDocument* document; /* the active document */
    BYTE* work_bits;                /* the shape the canvas stamped for the pen: 0 covered, 255 not */
    int32_t sel_left;               /* the inclusive selection; after a stamped shape (DOC_SELECTION clear) */
    int32_t sel_top;                /* the shape's box as x, y, width, height */
    int32_t sel_right;
    int32_t sel_bottom;
    int32_t drag_left;              /* the box of the current drag, widened by the pen's reach */
    int32_t drag_top;
    int32_t drag_right;
    int32_t drag_bottom;
};
QL_SDK_ASSERT(offsetof(PenBlock, size) == 0);
QL_SDK_ASSERT(offsetof(PenBlock, target_info) == 8);
QL_SDK_ASSERT(offsetof(PenBlock, target_bits) == 16);
QL_SDK_ASSERT(offsetof(PenBlock, mask_bits) == 24);
QL_SDK_ASSERT(offsetof(PenBlock, composite_bits) == 32);
QL_SDK_ASSERT(offsetof(PenBlock, pen_info) == 40);
QL_SDK_ASSERT(offsetof(PenBlock, pen_bits) == 48);
QL_SDK_ASSERT(offsetof(PenBlock, flags) == 56);
QL_SDK_ASSERT(offsetof(PenBlock, primary_colour) == 60);
QL_SDK_ASSERT(offsetof(PenBlock, secondary_colour) == 64);
QL_SDK_ASSERT(offsetof(PenBlock, transparent_index) == 68);
QL_SDK_ASSERT(offsetof(PenBlock, background_index) == 72);
QL_SDK_ASSERT(offsetof(PenBlock, pattern_index) == 76);
QL_SDK_ASSERT(offsetof(PenBlock, x) == 80);
QL_SDK_ASSERT(offsetof(PenBlock, y) == 84);
QL_SDK_ASSERT(offsetof(PenBlock, dirty_left) == 88);
QL_SDK_ASSERT(offsetof(PenBlock, dirty_bottom) == 100);
QL_SDK_ASSERT(offsetof(PenBlock, view_dc) == 104);
QL_SDK_ASSERT(offsetof(PenBlock, document) == 112);
QL_SDK_ASSERT(offsetof(PenBlock, work_bits) == 120);
QL_SDK_ASSERT(offsetof(PenBlock, sel_left) == 128);
QL_SDK_ASSERT(offsetof(PenBlock, sel_bottom) == 140);
QL_SDK_ASSERT(offsetof(PenBlock, drag_left) == 144);
QL_SDK_ASSERT(offsetof(PenBlock, drag_bottom) == 156);
QL_SDK_ASSERT(sizeof(PenBlock) == 160);

/* ---- Loaders and savers: the image set of _QLDecode and _QLEncode ----
 * The host zeroes the record and sets size before every call; it lives on
 * the host's stack for that call only.
 * Decoder: fills flags, the indexes, count (at least 1 when it returns
 * non-zero) and the two arrays. Unless it sets IMAGESET_PLUGIN_OWNS, every
 * block is global memory (GlobalAlloc) that the host frees with GlobalFree:
 * each header, each bits entry with IMAGESET_SEPARATE_BITS, then the two
 * arrays. Image 0 may be 1, 4, 8, 24 or 32 bits; images 1 and up are 8-bit.
 * Headers are followed by their colour table (8 bits: 1,024 bytes); rows are
 * bottom-up, padded to 4 bytes.
 * Encoder: the host owns the arrays and the images (never free or keep
 * them); image 0 is the flattened picture, images 1 and up the layers,
 * bottom first. Pixels lie apart from their headers: use the bits entries. */
#define IMAGESET_SEPARATE_BITS 0x02u    /* each image's pixels are a block of their own */
#define IMAGESET_PLUGIN_OWNS 0x04u      /* decoder output: the host frees nothing */
#define IMAGESET_HAS_TRANSPARENT 0x10u  /* transparent_index is valid */
#define IMAGESET_HAS_BACKGROUND 0x20u   /* background_index is valid */
/* decoder output: image 0 is 32 bits and a fourth byte of 0 marks a
 * see-through pixel; the host gives those index 255 and reduces the other
 * pixels' colours to the remaining 255 entries (entry 255 stays black). */
#define IMAGESET_ALPHA_KEYED 0x40u

struct PluginImageSet {
    uint32_t size;                  /* sizeof(PluginImageSet), set by the host */
    uint32_t flags;                 /* IMAGESET_* */
    int32_t transparent_index;
    int32_t background_index;
    uint32_t count;                 /* number of images */
    BITMAPINFOHEADER** headers;     /* count headers, each followed by its colour table */
    BYTE** bits;                    /* count pixel blocks */
};
QL_SDK_ASSERT(offsetof(PluginImageSet, size) == 0);
QL_SDK_ASSERT(offsetof(PluginImageSet, flags) == 4);
QL_SDK_ASSERT(offsetof(PluginImageSet, transparent_index) == 8);
QL_SDK_ASSERT(offsetof(PluginImageSet, background_index) == 12);
QL_SDK_ASSERT(offsetof(PluginImageSet, count) == 16);
QL_SDK_ASSERT(offsetof(PluginImageSet, headers) == 24);
QL_SDK_ASSERT(offsetof(PluginImageSet, bits) == 32);
QL_SDK_ASSERT(sizeof(PluginImageSet) == 40);

#endif /* QUILLET_PLUGIN_H */
