// Recent files: the list lives in the registry only; the menu items are
// appended from it at start-up and relabelled from it after each addition.
#include "shell/recent_files.h"

#include <cstdio>
#include <cstring>

#include "state/globals.h"
#include "state/settings.h"

namespace {

class SettingsKey {
public:
    SettingsKey() {
        if (RegCreateKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, const_cast<char*>("Software"), REG_OPTION_NON_VOLATILE,
                            KEY_ALL_ACCESS, nullptr, &key_, nullptr) != ERROR_SUCCESS)
            key_ = nullptr;
    }
    ~SettingsKey() {
        if (key_) RegCloseKey(key_);
    }
    SettingsKey(const SettingsKey&) = delete;
    SettingsKey& operator=(const SettingsKey&) = delete;
    HKEY get() const { return key_; }

private:
    HKEY key_ = nullptr;
};

void ValueName(int n, char (&name)[16]) { std::snprintf(name, sizeof name, "latest_%d", n); }

// Value n as a text that fits the buffer with its zero byte; false when the
// value is missing, is not a text or does not fit.
bool ReadEntry(HKEY key, int n, char (&text)[kRecentFileBufferSize]) {
    text[0] = 0;
    if (!key) return false;
    char name[16];
    ValueName(n, name);
    DWORD type = 0;
    DWORD size = sizeof text;
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(text), &size) != ERROR_SUCCESS ||
        type != REG_SZ) {
        text[0] = 0;
        return false;
    }
    // A stored text without its zero byte still ends inside the buffer.
    size_t length = strnlen(text, size < sizeof text ? size : sizeof text);
    if (length >= sizeof text) {
        text[0] = 0;
        return false;
    }
    text[length] = 0;
    return true;
}

void WriteEntry(HKEY key, int n, const char* text) {
    char name[16];
    ValueName(n, name);
    RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), static_cast<DWORD>(std::strlen(text) + 1));
}

}  // namespace

std::string RecentFileLabel(int n, const char* path) {
    char number[16];
    std::snprintf(number, sizeof number, "&%d ", n + 1);
    std::string label = number;
    for (const char* p = path; p && *p; ++p) {
        if (*p == '&') label += '&';
        label += *p;
    }
    return label;
}

HMENU RecentFileMenu(HWND frame) {
    HMENU bar = frame ? GetMenu(frame) : nullptr;
    if (!bar) return nullptr;
    BOOL maximised = FALSE;
    if (mdi_client) SendMessageA(mdi_client, WM_MDIGETACTIVE, 0, reinterpret_cast<LPARAM>(&maximised));
    return GetSubMenu(bar, maximised ? 1 : 0);
}

void LoadRecentMenu(HWND frame) {
    SettingsKey key;
    if (!key.get()) return;
    HMENU menu = RecentFileMenu(frame);
    if (!menu) return;
    bool first = true;
    for (int n = 0; n < kRecentFileCount; ++n) {
        char text[kRecentFileBufferSize];
        if (!ReadEntry(key.get(), n, text)) continue;
        if (first) AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
        first = false;
        AppendMenuA(menu, MF_STRING, kRecentFileFirstId + n, RecentFileLabel(n, text).c_str());
    }
    DrawMenuBar(frame);
}

void AddRecentFile(const char* path) {
    if (!path || !*path || std::strlen(path) >= kRecentFileBufferSize) return;
    SettingsKey key;
    if (!key.get()) return;
    int found = kRecentFileCount - 1, count = 0;
    char text[kRecentFileBufferSize];
    for (int k = kRecentFileCount - 1; k >= 0; --k) {
        if (!ReadEntry(key.get(), k, text)) continue;
        if (count == 0) count = k + 1;
        if (std::strcmp(text, path) == 0) {
            found = k;
            break;
        }
    }
    // The entries above the found one (or all, for a new path) move down by one.
    if (count > 0)
        for (int k = found; k >= 1; --k)
            if (ReadEntry(key.get(), k - 1, text)) WriteEntry(key.get(), k, text);
    WriteEntry(key.get(), 0, path);

    HMENU menu = RecentFileMenu(frame_window);
    if (menu) {
        if (count < kRecentFileCount && found == kRecentFileCount - 1) {
            if (count == 0) AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
            AppendMenuA(menu, MF_STRING, kRecentFileFirstId + count, RecentFileLabel(count, path).c_str());
            ++count;
        }
        for (int n = 0; n < count; ++n)
            if (ReadEntry(key.get(), n, text))
                ModifyMenuA(menu, kRecentFileFirstId + n, MF_BYCOMMAND | MF_STRING, kRecentFileFirstId + n,
                            RecentFileLabel(n, text).c_str());
        DrawMenuBar(frame_window);
    }
}

void GetRecentFile(char* buffer, int n) {
    if (!buffer) return;
    buffer[0] = 0;
    if (n < 0 || n >= kRecentFileCount) return;
    SettingsKey key;
    char text[kRecentFileBufferSize];
    if (ReadEntry(key.get(), n, text)) std::memcpy(buffer, text, std::strlen(text) + 1);
}
