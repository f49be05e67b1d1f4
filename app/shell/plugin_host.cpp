// Plug-in discovery: a counting pass over the folder's libraries sizes the
// tables, a loading pass fills them. The folder may change between the two
// passes, so the loading pass fills at most what was counted and the counts
// it leaves are the rows it filled.
#include "shell/plugin_host.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "canvas/canvas_hooks.h"
#include "canvas/builtin_tools.h"
#include "state/settings.h"
#include "windows/pen_shapes.h"

namespace {

struct BuiltinFormat {
    const char* extension;
    const char* description;
};
const BuiltinFormat kOpenFormats[kBuiltinFormatCount] = {
    {"qlx", "Quillet image(*.QLX)"},        {"bmp", "Bitmap(*.BMP)"}, {"png", "PNG(*.PNG)"},
    {"qgr", "Quillet Grid(*.QGR)"},         {"pac", "PostPet snack or room(*.PAC)"}, {"gif", "GIF(*.GIF)"},
};
const BuiltinFormat kSaveFormats[kBuiltinFormatCount] = {
    {"qlx", "Quillet image(*.QLX)"},        {"bmp", "Bitmap(*.BMP)"}, {"png", "PNG(*.PNG)"},
    {"pac", "PostPet Room Data(*.PAC)"},    {"pac", "PostPet Snack(*.PAC)"}, {"gif", "GIF(*.GIF)"},
};

const char kPenHelpDefault[] = "Pen Add-In";
const char kPenNameFormat[] = "PenAdd-In(%d)";

// Copies a plug-in's text into a fixed row: null is empty, a long text is cut
// at a character boundary so the row keeps its zero and whole UTF-8 characters.
void copy_text(char* out, size_t size, const char* text) {
    size_t n = text ? strnlen(text, size) : 0;
    if (n >= size) {
        n = size - 1;
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    }
    if (n) std::memcpy(out, text, n);
    out[n] = '\0';
}

template <typename T>
T* alloc_zeroed(size_t count) {
    return static_cast<T*>(GlobalAlloc(GPTR, count ? count * sizeof(T) : 1));
}

template <typename T>
void free_block(T*& block) {
    if (block) GlobalFree(block);
    block = nullptr;
}

// The program's libraries, never plug-ins; matched byte by byte from the end.
bool is_engine_library(const std::string& name) {
    for (const char* pattern : {"lumo32ql.so", "lumo32.so"}) {
        size_t n = std::strlen(pattern);
        if (name.size() >= n && name.compare(name.size() - n, n, pattern) == 0) return true;
    }
    return false;
}

bool has_library_suffix(const std::string& name) {
    if (name.size() <= 3) return false;
    const char* tail = name.c_str() + name.size() - 3;
    return tail[0] == '.' && (tail[1] | 0x20) == 's' && (tail[2] | 0x20) == 'o';
}

// The candidate files of a folder, in byte order of their names.
std::vector<std::string> list_candidates(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return names;
    while (dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (!has_library_suffix(name) || is_engine_library(name)) continue;
        struct stat st;
        if (::stat((folder + "/" + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        names.push_back(std::move(name));
    }
    ::closedir(dir);
    std::sort(names.begin(), names.end());
    return names;
}

// A library that passed every loading step, still loaded.
struct Candidate {
    HMODULE module = nullptr;
    PluginInfo info{};
    uint32_t kind = 0;
    FARPROC main_export = nullptr;
};

// Loads one library and keeps it when it is a plug-in of one known kind
// with its exports; otherwise unloads it. Every refusal is silent.
bool load_candidate(const std::string& path, Candidate& out) {
    HMODULE module = LoadLibraryA(path.c_str());
    if (!module) return false;
    auto get_info = ProcCast<QLGetInfoProc>(GetProcAddress(module, QL_EXPORT_GET_INFO));
    if (!get_info) {
        FreeLibrary(module);
        return false;
    }
    PluginInfo info;
    std::memset(&info, 0, sizeof info);
    get_info(&info);
    const char* kind_export = nullptr;
    switch (info.flags & PLUGIN_KIND_MASK) {
    case PLUGIN_KIND_ENCODER: kind_export = QL_EXPORT_ENCODE; break;
    case PLUGIN_KIND_DECODER: kind_export = QL_EXPORT_DECODE; break;
    case PLUGIN_KIND_FILTER: kind_export = QL_EXPORT_FILTER; break;
    case PLUGIN_KIND_PEN: kind_export = QL_EXPORT_PEN; break;
    default: break;
    }
    FARPROC main_export = kind_export ? GetProcAddress(module, kind_export) : nullptr;
    if (!AcceptPlugin(&info) || !main_export) {
        FreeLibrary(module);
        return false;
    }
    out.module = module;
    out.info = info;
    out.kind = info.flags & PLUGIN_KIND_MASK;
    out.main_export = main_export;
    return true;
}

struct Counts {
    int savers = 0, loaders = 0, filters = 0, pens = 0, libraries = 0;
};

Counts count_pass(const std::string& folder, const std::vector<std::string>& names) {
    Counts c;
    for (const std::string& name : names) {
        Candidate candidate;
        if (!load_candidate(folder + "/" + name, candidate)) continue;
        switch (candidate.kind) {
        case PLUGIN_KIND_ENCODER: ++c.savers; break;
        case PLUGIN_KIND_DECODER: ++c.loaders; break;
        case PLUGIN_KIND_FILTER: ++c.filters; break;
        case PLUGIN_KIND_PEN: ++c.pens; break;
        }
        ++c.libraries;
        FreeLibrary(candidate.module);
    }
    return c;
}

bool make_format_table(FormatTable& table, const BuiltinFormat (&builtin)[kBuiltinFormatCount], int plugins) {
    const size_t rows = static_cast<size_t>(kBuiltinFormatCount + plugins);
    table.functions = alloc_zeroed<FormatProc>(rows);
    table.extensions = alloc_zeroed<char[kFormatExtensionSize]>(rows);
    table.descriptions = alloc_zeroed<char[kFormatDescriptionSize]>(rows);
    table.count = 0;
    if (!table.functions || !table.extensions || !table.descriptions) return false;
    for (int i = 0; i < kBuiltinFormatCount; ++i) {
        copy_text(table.extensions[i], kFormatExtensionSize, builtin[i].extension);
        copy_text(table.descriptions[i], kFormatDescriptionSize, builtin[i].description);
    }
    table.count = kBuiltinFormatCount;
    return true;
}

bool make_filter_table(int filters) {
    filter_table.count = 0;
    if (filters == 0) return true;
    filter_table.names = alloc_zeroed<char[kFilterNameSize]>(static_cast<size_t>(filters));
    filter_table.filters = alloc_zeroed<QLFilterProc>(static_cast<size_t>(filters));
    filter_table.setups = alloc_zeroed<QLFilterSetupProc>(static_cast<size_t>(filters));
    return filter_table.names && filter_table.filters && filter_table.setups;
}

bool make_tool_tables(int pens) {
    const size_t slots = static_cast<size_t>(kBuiltinToolCount + pens);
    tool_procs = alloc_zeroed<ToolProcedure>(slots);
    tool_buttons = alloc_zeroed<HBITMAP>(slots);
    tool_cursors = alloc_zeroed<HCURSOR>(slots);
    tool_help_texts = alloc_zeroed<char[kToolTextSize]>(slots);
    tool_names = alloc_zeroed<char[kToolTextSize]>(slots);
    tool_flags = alloc_zeroed<uint32_t>(slots);
    tool_uses_pen_shape = alloc_zeroed<int>(slots);
    tool_count = 0;
    if (!tool_procs || !tool_buttons || !tool_cursors || !tool_help_texts || !tool_names || !tool_flags ||
        !tool_uses_pen_shape)
        return false;
    for (size_t s = 0; s < slots; ++s) tool_procs[s] = ToolNoop;
    HINSTANCE program = GetModuleHandleA(nullptr);
    tool_default_button = LoadBitmapA(program, "QL_TOOL_DEFBUTTON");
    for (int s = 0; s < kBuiltinToolCount; ++s) {
        const BuiltinTool& tool = builtin_tools[s];
        if (tool.procedure) tool_procs[s] = tool.procedure;
        copy_text(tool_help_texts[s], kToolTextSize, tool.help_text);
        HBITMAP own = tool.button ? LoadBitmapA(program, tool.button) : nullptr;
        tool_buttons[s] = own ? own : tool_default_button;
        tool_cursors[s] = tool.cursor ? LoadCursorA(program, tool.cursor) : nullptr;
        tool_flags[s] = tool.flags;
        tool_uses_pen_shape[s] = tool.uses_pen_shape;
    }
    tool_count = kBuiltinToolCount;
    return true;
}

// The loading pass: fills rows in the order found, never more of a kind than
// the counting pass made room for.
void load_pass(const std::string& folder, const std::vector<std::string>& names, const Counts& room) {
    int savers = 0, loaders = 0, filters = 0, pens = 0;
    for (const std::string& name : names) {
        Candidate c;
        if (!load_candidate(folder + "/" + name, c)) continue;
        bool kept = plugin_libraries.count < room.libraries;
        if (kept) {
            switch (c.kind) {
            case PLUGIN_KIND_ENCODER:
            case PLUGIN_KIND_DECODER: {
                bool saver = c.kind == PLUGIN_KIND_ENCODER;
                int& used = saver ? savers : loaders;
                FormatTable& table = saver ? save_formats : open_formats;
                if (used >= (saver ? room.savers : room.loaders)) {
                    kept = false;
                    break;
                }
                const int row = table.count;
                copy_text(table.extensions[row], kFormatExtensionSize, c.info.extension);
                copy_text(table.descriptions[row], kFormatDescriptionSize, c.info.file_type);
                table.functions[row] = ProcCast<FormatProc>(c.main_export);
                ++table.count;
                ++used;
                break;
            }
            case PLUGIN_KIND_FILTER: {
                if (filters >= room.filters) {
                    kept = false;
                    break;
                }
                const int row = filter_table.count;
                copy_text(filter_table.names[row], kFilterNameSize, c.info.name);
                filter_table.filters[row] = ProcCast<QLFilterProc>(c.main_export);
                filter_table.setups[row] =
                    ProcCast<QLFilterSetupProc>(GetProcAddress(c.module, QL_EXPORT_FILTER_SETUP));
                ++filter_table.count;
                ++filters;
                break;
            }
            case PLUGIN_KIND_PEN: {
                if (pens >= room.pens) {
                    kept = false;
                    break;
                }
                const int s = tool_count;
                copy_text(tool_help_texts[s], kToolTextSize, c.info.file_type ? c.info.file_type : kPenHelpDefault);
                if (c.info.name) {
                    copy_text(tool_names[s], kToolTextSize, c.info.name);
                } else {
                    std::snprintf(tool_names[s], kToolTextSize, kPenNameFormat, pens);
                }
                tool_procs[s] = ProcCast<ToolProcedure>(c.main_export);
                HBITMAP button = LoadBitmapA(c.module, PEN_BUTTON);
                tool_buttons[s] = button ? button : tool_default_button;
                tool_cursors[s] = LoadCursorA(c.module, PEN_CURSOR);
                tool_flags[s] = c.info.flags & ~PLUGIN_KIND_MASK;
                tool_uses_pen_shape[s] = (c.info.flags & TOOL_PEN_SHAPE_CURSOR) ? 1 : 0;
                ++tool_count;
                ++pens;
                break;
            }
            }
        }
        if (!kept) {
            FreeLibrary(c.module);
            continue;
        }
        plugin_libraries.handles[plugin_libraries.count++] = c.module;
    }
}

std::string program_folder() {
    char path[4096];
    DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    if (n == 0 || n >= sizeof path - 1) return {};
    std::string folder(path, n);
    size_t slash = folder.rfind('/');
    return slash == std::string::npos ? std::string() : folder.substr(0, slash ? slash : 1);
}

}  // namespace

int AcceptPlugin(const PluginInfo* info) {
    return info && (info->flags & PLUGIN_VERSION_MASK) <= (PLUGIN_INTERFACE_VERSION << PLUGIN_VERSION_SHIFT) ? 1 : 0;
}

int ScanPluginsIn(const char* folder_path, void (*between_passes)(void*), void* context) {
    FreeTables();
    // Without a folder nothing is scanned: never the current directory.
    const std::string folder = folder_path ? folder_path : "";
    Counts room;
    if (!folder.empty()) room = count_pass(folder, list_candidates(folder));
    if (between_passes) between_passes(context);

    bool built = make_format_table(open_formats, kOpenFormats, room.loaders) &&
                 make_format_table(save_formats, kSaveFormats, room.savers) && make_filter_table(room.filters) &&
                 make_tool_tables(room.pens);
    if (!built || room.libraries == 0) return 0;
    plugin_libraries.handles = alloc_zeroed<HMODULE>(static_cast<size_t>(room.libraries));
    if (!plugin_libraries.handles) return 0;
    load_pass(folder, list_candidates(folder), room);
    return plugin_libraries.count;
}

int ScanPlugins() { return ScanPluginsIn(program_folder().c_str()); }

void FreeTables() {
    if (tool_buttons) {
        for (int s = 0; s < tool_count; ++s)
            if (tool_buttons[s] && tool_buttons[s] != tool_default_button) DeleteObject(tool_buttons[s]);
    }
    if (tool_default_button) DeleteObject(tool_default_button);
    tool_default_button = nullptr;
    free_block(tool_procs);
    free_block(tool_buttons);
    free_block(tool_cursors);
    free_block(tool_help_texts);
    free_block(tool_names);
    free_block(tool_flags);
    free_block(tool_uses_pen_shape);
    tool_count = 0;
    for (FormatTable* table : {&open_formats, &save_formats}) {
        free_block(table->functions);
        free_block(table->extensions);
        free_block(table->descriptions);
        table->count = 0;
    }
    free_block(filter_table.names);
    free_block(filter_table.filters);
    free_block(filter_table.setups);
    filter_table.count = 0;
    // No plug-in function is called first: a plug-in has no unload notice.
    for (int i = 0; i < plugin_libraries.count; ++i) FreeLibrary(plugin_libraries.handles[i]);
    free_block(plugin_libraries.handles);
    plugin_libraries.count = 0;
}

int StartupTables() {
    HookToolSettings();
    LoadSettings();
    LoadDefaultPens();
    current_tool = 0;
    draw_mode = DRAW_FREE;
    ScanPlugins();
    album_entries.previous = album_entries.next = &album_entries;
    album_entries.image = nullptr;
    album_entries.name[0] = '\0';
    album_selected = nullptr;
    album_counter = 0;
    return 1;
}

int ShutdownTables() {
    SaveSettings();
    FreeDefaultPens();
    FreeTables();
    return 1;
}
