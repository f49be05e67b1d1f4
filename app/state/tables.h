// The tables through which the program reaches tools, file formats and
// filters, built at start-up from the built-in rows and the plug-ins found
// in the program's folder (by the plug-in host, app/shell/plugin_host.h),
// and freed at shut-down.
//
// Rules for readers: the tables are built by StartupTables (maybe on the
// start-up thread) and read only by the user-interface thread after that;
// they never change until ShutdownTables. Counts are rows filled: every row
// below a count is complete (no null procedure, handle or text pointer).
#pragma once

#include <cstdint>

#include "core/image/surface.h"
#include "quillet_plugin.h"
#include "qlwin.h"

// Every tool procedure gets (view window, message, wParam, lParam, context);
// the built-in tools take the view's ImageDocument as context and return 0.
using ToolProcedure = int (*)(HWND view, UINT message, WPARAM wparam, LPARAM lparam, void* context);

constexpr int kToolTextSize = 64;
constexpr int kFormatExtensionSize = 8;
constexpr int kFormatDescriptionSize = 64;
constexpr int kFilterNameSize = 64;
constexpr int kBuiltinFormatCount = 6;
// First menu command of the filters; row i is command kFilterMenuFirst + i.
constexpr int kFilterMenuFirst = 1000;

// ---- Tools: slots 0-14 built in, pens from slot 15 (kBuiltinToolCount) ----
extern int tool_count;
extern int current_tool;
// `draw_mode` is declared with the canvas (canvas/canvas_hooks.h).
// Slots 15 and up hold the pen's _QLPen: call them through PenProcOf.
extern ToolProcedure* tool_procs;
extern HBITMAP* tool_buttons;           // QL_TOOL_DEFBUTTON (tool_default_button) when a tool has none
extern HCURSOR* tool_cursors;           // null: the standard arrow
extern char (*tool_help_texts)[kToolTextSize];
extern char (*tool_names)[kToolTextSize];  // pens' "Outils" menu texts; empty for built-in slots
extern uint32_t* tool_flags;            // TOOL_HOST_SHAPES and the other tool bits
extern int* tool_uses_pen_shape;
extern HBITMAP tool_default_button;     // shared by every slot without a button of its own

// A procedure pointer of one type seen as another (through the generic
// function type, which every function pointer converts to and from).
template <typename To, typename From>
To ProcCast(From procedure) {
    return reinterpret_cast<To>(reinterpret_cast<void (*)()>(procedure));
}
inline QLPenProc PenProcOf(int slot) { return ProcCast<QLPenProc>(tool_procs[slot]); }

// ---- File formats: rows 0-5 built in (read and written by the program),
// plug-in rows from 6 ----
// Row functions are the plug-in's _QLDecode (open) or _QLEncode (save);
// null for the built-in rows. Both exports share one signature.
typedef int (*FormatProc)(const char* path, PluginImageSet* set);
struct FormatTable {
    int count;
    FormatProc* functions;
    char (*extensions)[kFormatExtensionSize];     // without the dot; may be empty
    char (*descriptions)[kFormatDescriptionSize];
};
extern FormatTable open_formats;
extern FormatTable save_formats;

// ---- Filters: row i is menu command 1000 + i ----
struct FilterTable {
    int count;
    char (*names)[kFilterNameSize];
    QLFilterProc* filters;
    QLFilterSetupProc* setups;  // null when the plug-in has no setup export
};
extern FilterTable filter_table;

// ---- Accepted libraries, in the order they were found ----
struct PluginLibraries {
    int count;
    HMODULE* handles;
};
extern PluginLibraries plugin_libraries;

// ---- The album's list of stored images, made empty at start-up ----
struct AlbumEntry {
    AlbumEntry* previous;
    AlbumEntry* next;
    DibSurface* image;   // owned by the entry; null in the head
    char name[64];
};
extern AlbumEntry album_entries;     // the head, linked to itself while empty
extern AlbumEntry* album_selected;   // null: no entry selected
extern int album_counter;            // running entry number, never lowered

// Looks up the extension of `path` in the open (table 0) or save (table 1)
// formats: the first row whose extension ends `path` after a dot, ASCII case
// ignored; an empty extension never matches. 1 with *row and *dot (the
// position of that dot) set; 0 with *row -1 and *dot at the last dot (the
// path's length when it has none). Either pointer may be null.
int FindFormatByExtension(const char* path, int* row, int* dot, int table);
