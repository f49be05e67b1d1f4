// The tables' storage (filled by the plug-in host) and the extension lookup
// the file commands and the frame share.
#include "state/tables.h"

#include <cstring>

// Stores the shared tables, zeroed until they are filled, and finds the format row for a path. The
// lookup compares from the path's end and stops at the first match, so row order decides between
// rows with the same extension.
int tool_count;
int current_tool;
ToolProcedure* tool_procs;
HBITMAP* tool_buttons;
HCURSOR* tool_cursors;
char (*tool_help_texts)[kToolTextSize];
char (*tool_names)[kToolTextSize];
uint32_t* tool_flags;
int* tool_uses_pen_shape;
HBITMAP tool_default_button;

FormatTable open_formats;
FormatTable save_formats;
FilterTable filter_table;
PluginLibraries plugin_libraries;

AlbumEntry album_entries;
AlbumEntry* album_selected;
int album_counter;

int FindFormatByExtension(const char* path, int* row, int* dot, int table_index) {
    const FormatTable& table = table_index == 0 ? open_formats : save_formats;
    const size_t length = path ? std::strlen(path) : 0;
    for (int r = 0; path && r < table.count; ++r) {
        const char* extension = table.extensions[r];
        // An extension may fill all eight bytes without a final zero, so the count is bounded.
        const size_t n = strnlen(extension, kFormatExtensionSize);
        // Something must stand before the dot: for "bmp", "a.bmp" has length 5, above 4, and
        // passes with its dot at 1; ".bmp" has length 4 and does not.
        if (n == 0 || length <= n + 1 || path[length - n - 1] != '.') continue;
        bool same = true;
        for (size_t i = 0; i < n && same; ++i) {
            unsigned char a = static_cast<unsigned char>(path[length - n + i]);
            unsigned char b = static_cast<unsigned char>(extension[i]);
            same = (a >= 'a' && a <= 'z' ? a - 32 : a) == (b >= 'a' && b <= 'z' ? b - 32 : b);
        }
        if (!same) continue;
        if (row) *row = r;
        if (dot) *dot = static_cast<int>(length - n - 1);
        return 1;
    }
    if (row) *row = -1;
    if (dot) {
        const char* last = path ? std::strrchr(path, '.') : nullptr;
        *dot = last ? static_cast<int>(last - path) : static_cast<int>(length);
    }
    return 0;
}
