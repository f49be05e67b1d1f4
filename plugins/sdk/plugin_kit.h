// What plug-ins of every kind write around their work: the PluginInfo of
// _QLGetInfo, the resource table, the library's own module for its dialogs,
// a settings key under HKEY_CURRENT_USER, the place of an option window on
// the screen and the usual parts of a dialog template. C++ only, header only: each plug-in
// library compiles its own copy, so no plug-in depends on another.
#pragma once

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "qlwin.h"
#include "qlrules/window_place.h"
#include "quillet_plugin.h"

namespace plugkit {

// ---- _QLGetInfo ----

// The flags of a plug-in of `kind` (PLUGIN_KIND_*) at the current interface version.
constexpr uint32_t CurrentFlags(uint32_t kind) { return kind | (PLUGIN_INTERFACE_VERSION << PLUGIN_VERSION_SHIFT); }

// What a loader or saver tells the host, in the order of PluginInfo: its
// flags, name, file-dialog description, extension (without the dot),
// credit line, version and description.
struct FormatInfo {
    uint32_t flags;
    const char *name, *file_type, *extension, *credit_line, *version, *description;
};

// What a filter tells the host: its flags, menu text, credit line, version
// and description.
struct FilterInfo {
    uint32_t flags;
    const char *name, *credit_line, *version, *description;
};

// What a pen tells the host: its flags (with its tool bits), "Outils" menu
// text, status-bar help, description and version. Every pen of the program
// credits "Quillet".
struct PenInfo {
    uint32_t flags;
    const char *name, *hint, *description, *version;
};

namespace detail {
// Sets the flags and every text given; a null text keeps the field as the
// host zeroed it.
inline int Fill(PluginInfo* info, uint32_t flags, const char* name, const char* file_type, const char* extension,
                const char* credit_line, const char* version, const char* description) {
    info->flags = flags;
    auto put = [](const char*& field, const char* text) {
        if (text) field = text;
    };
    put(info->name, name);
    put(info->file_type, file_type);
    put(info->extension, extension);
    put(info->credit_line, credit_line);
    put(info->version, version);
    put(info->description, description);
    return 1;
}
}  // namespace detail

// _QLGetInfo: fills the record; returns 1.
inline int FillInfo(PluginInfo* info, const FormatInfo& i) {
    return detail::Fill(info, i.flags, i.name, i.file_type, i.extension, i.credit_line, i.version, i.description);
}
inline int FillInfo(PluginInfo* info, const FilterInfo& i) {
    return detail::Fill(info, i.flags, i.name, nullptr, nullptr, i.credit_line, i.version, i.description);
}
inline int FillInfo(PluginInfo* info, const PenInfo& i) {
    return detail::Fill(info, i.flags, i.name, i.hint, nullptr, "Quillet", i.version, i.description);
}

// The library's _QLGetInfo, answering with the record `info`.
#define PLUGKIT_GET_INFO(info) \
    QL_PLUGIN_EXPORT int _QLGetInfo(PluginInfo* record) { return plugkit::FillInfo(record, info); }

// ---- The resource table ----

// A row of the resource table: `size` bytes at `data`, a resource of `type`
// found under `name`.
#define PLUGKIT_ROW(type, name, data, size) {type, (name), (data), static_cast<DWORD>(size)},
// The row of the dialog template `dialog`, found under `name`.
#define PLUGKIT_DIALOG_ROW(name, dialog) PLUGKIT_ROW(RT_DIALOG, name, &(dialog), sizeof(dialog))

// The library's resource table of the rows given, each ending in its comma
// (PLUGKIT_DIALOG_ROW, an icon's or a pen's pictures), and its _QLGetInfo
// answering with `info`.
#define PLUGKIT_RESOURCES_AND_INFO(info, ...) \
    QL_RESOURCE_TABLE{__VA_ARGS__{}};         \
    PLUGKIT_GET_INFO(info)

// ---- The library's own module ----

namespace {

// An object of this library: its address tells which file the library is.
const char kModuleAnchor = 0;

// This library's module, found by the file it was loaded from (a renamed
// copy finds itself too); null when that fails.
inline HMODULE OwnModule() {
    Dl_info info{};
    if (!::dladdr(&kModuleAnchor, &info) || !info.dli_fname) return nullptr;
    return GetModuleHandleA(info.dli_fname);
}

}  // namespace

// ---- Settings under HKEY_CURRENT_USER ----

// Opens (creating it) the key `path`; null for a null path or on failure.
inline HKEY OpenKey(const char* path) {
    HKEY key = nullptr;
    DWORD disposition = 0;
    char key_class[] = "Software";
    if (!path || RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, key_class, 0, KEY_ALL_ACCESS, nullptr, &key,
                                 &disposition) != ERROR_SUCCESS)
        return nullptr;
    return key;
}

// A REG_DWORD value into *value when it is there and 4 bytes long; the
// status of the query (ERROR_SUCCESS also for a value of another length,
// which is not taken).
inline LONG ReadDword(HKEY key, const char* name, int32_t* value) {
    DWORD type = 0, data = 0, size = sizeof data;
    const LONG status = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(&data), &size);
    if (status == ERROR_SUCCESS && size == sizeof data) *value = static_cast<int32_t>(data);
    return status;
}

inline void WriteDword(HKEY key, const char* name, int32_t value) {
    const DWORD data = static_cast<DWORD>(value);
    if (key) RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof data);
}

// True when the key holds no value at all: settings never written.
inline bool KeyHasNoValues(HKEY key) {
    char name[64];
    DWORD name_size = sizeof name;
    return RegEnumValueA(key, 0, name, &name_size, nullptr, nullptr, nullptr, nullptr) == ERROR_NO_MORE_ITEMS;
}

// A settings key, opened (created) for one read or write and closed with
// the object. Reads from a key that could not be opened give the fallback.
class SettingsKey {
public:
    explicit SettingsKey(const char* path) : key_(OpenKey(path)) {}
    ~SettingsKey() {
        if (key_) RegCloseKey(key_);
    }
    SettingsKey(const SettingsKey&) = delete;
    SettingsKey& operator=(const SettingsKey&) = delete;

    explicit operator bool() const { return key_ != nullptr; }
    HKEY get() const { return key_; }
    int32_t read(const char* name, int32_t fallback) const {
        int32_t value = fallback;
        if (key_) ReadDword(key_, name, &value);
        return value;
    }
    void write(const char* name, int32_t value) const { WriteDword(key_, name, value); }

private:
    HKEY key_;
};

// ---- Option windows ----

// Moves an option window to where it opens: its stored place (`known`) when
// that can be reached, else beside the program's tool window.
inline void PlaceOptionWindow(HWND dialog, bool known, int32_t left, int32_t top) {
    qlrules::MoveToOpeningPlace(dialog, known ? left : 0, known ? top : 0, qlrules::PlaceBeside::ToolWindow);
}

// The window's top-left corner on the screen: the place an option window
// stores when it goes.
inline POINT PlaceOf(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    return {r.left, r.top};
}

// The frame that owns a pen's option window: view, image window, MDI client, frame.
inline HWND FrameOf(HWND view) { return GetParent(GetParent(GetParent(view))); }

// ---- Dialog templates ----

// The OK button that ends a template: the default push button, opening the
// last tab group.
constexpr QlDialogItem OkButton(short x, short y, short cx = 50, short cy = 14) {
    return {"Button", "OK", IDOK, WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, 0, x, y, cx, cy};
}

// The cancel button beside it, in the plug-in's own words.
constexpr QlDialogItem CancelButton(const char* text, short x, short y, short cx = 50, short cy = 14) {
    return {"Button", text, IDCANCEL, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, x, y, cx, cy};
}

namespace detail {
constexpr QlDialogTemplate DialogOf(DWORD style, short x, short y, short cx, short cy, const char* title,
                                    const char* font_face, short font_points, const QlDialogItem* items, size_t count) {
    return {style, 0, x, y, cx, cy, title, font_face, font_points, items, static_cast<int>(count), nullptr, nullptr};
}
}  // namespace detail

// A dialog template of every item of `items`: its style, place and size in
// dialog units, caption, and font (a null face: the system's dialog font).
template <size_t N>
constexpr QlDialogTemplate Dialog(DWORD style, short x, short y, short cx, short cy, const char* title,
                                  const char* font_face, short font_points, const QlDialogItem (&items)[N]) {
    return detail::DialogOf(style, x, y, cx, cy, title, font_face, font_points, items, N);
}
template <size_t N>
constexpr QlDialogTemplate Dialog(DWORD style, short x, short y, short cx, short cy, const char* title,
                                  const char* font_face, short font_points, const std::array<QlDialogItem, N>& items) {
    return detail::DialogOf(style, x, y, cx, cy, title, font_face, font_points, items.data(), N);
}

// The style of a modal dialog with a caption and a system menu.
constexpr DWORD kModalStyle = DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;

// A modal dialog placed by the dialog manager.
template <typename Items>
constexpr QlDialogTemplate ModalDialog(short cx, short cy, const char* title, const char* font_face, short font_points,
                                       const Items& items, DWORD extra_style = 0) {
    return Dialog(kModalStyle | extra_style, 0, 0, cx, cy, title, font_face, font_points, items);
}

// WM_COMMAND of a modal dialog's OK and cancel buttons: OK ends the dialog
// with `ok` when accept() agrees (false keeps it open), cancel ends it with
// `cancel`. False for every other command.
template <typename Accept>
bool OkOrCancel(HWND dialog, WPARAM wparam, INT_PTR ok, INT_PTR cancel, Accept accept) {
    switch (LOWORD(wparam)) {
    case IDOK:
        if (accept()) EndDialog(dialog, ok);
        return true;
    case IDCANCEL: EndDialog(dialog, cancel); return true;
    default: return false;
    }
}

}  // namespace plugkit
