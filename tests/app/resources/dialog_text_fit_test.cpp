// Every dialog template of the program and of its plug-ins, made as the
// program makes it: each static, button, check box, radio button and group
// box text, measured in the dialog's font, fits its control with the room
// the control's face keeps around it (a button's frame, a check box's box).
#include <dirent.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qlwin.h"
#include "testutil.h"

extern "C" const QlResource ql_resource_table[];

namespace {

struct Template {
    std::string module;  // "quillet" or the plug-in's file name
    std::string name;
    HMODULE instance;
    const QlDialogTemplate* dialog;
};

std::string resource_name(LPCSTR name) {
    if (IS_INTRESOURCE(name)) return "#" + std::to_string(reinterpret_cast<uintptr_t>(name));
    return name;
}

void add_templates(const QlResource* table, const std::string& module, HMODULE instance, std::vector<Template>* out) {
    for (const QlResource* row = table; row && row->data; ++row)
        if (row->type == RT_DIALOG && row->size >= sizeof(QlDialogTemplate))
            out->push_back(
                {module, resource_name(row->name), instance, static_cast<const QlDialogTemplate*>(row->data)});
}

// True when the folder holds C or C++ sources (a plug-in's folder).
bool has_sources(const std::string& folder) {
    DIR* dir = opendir(folder.c_str());
    if (!dir) return false;
    bool found = false;
    while (dirent* e = readdir(dir)) {
        const std::string n = e->d_name;
        if ((n.size() > 4 && n.compare(n.size() - 4, 4, ".cpp") == 0) ||
            (n.size() > 2 && n.compare(n.size() - 2, 2, ".c") == 0))
            found = true;
    }
    closedir(dir);
    return found;
}

// The plug-ins: one library per folder of sources in plugins/<kind>/ (the
// pens' shared stroke engine is none).
std::vector<std::string> plugin_names() {
    std::vector<std::string> out;
    for (const char* kind : {"pens", "formats", "filters"}) {
        const std::string root = std::string(QL_SOURCE_DIR) + "/plugins/" + kind;
        DIR* dir = opendir(root.c_str());
        if (!dir) continue;
        while (dirent* e = readdir(dir))
            if (e->d_type == DT_DIR && e->d_name[0] != '.' && std::strcmp(e->d_name, "engine") != 0 &&
                has_sources(root + "/" + e->d_name))
                out.push_back(e->d_name);
        closedir(dir);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The program's table, then each plug-in library's beside the program.
std::vector<Template> all_templates() {
    std::vector<Template> out;
    add_templates(ql_resource_table, "quillet", GetModuleHandleA(nullptr), &out);
    for (const std::string& n : plugin_names()) {
        HMODULE m = LoadLibraryA((std::string(QL_BIN_DIR) + "/" + n + ".so").c_str());
        EXPECT_NE(m, nullptr) << n;
        if (!m) continue;
        const auto* table = reinterpret_cast<const QlResource*>(GetProcAddress(m, QL_RESOURCE_TABLE_SYMBOL));
        add_templates(table, n, m, &out);
    }
    return out;
}

INT_PTR CALLBACK quiet_proc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

std::string text_of(HWND w) {
    char buffer[512] = {};
    GetWindowTextA(w, buffer, sizeof buffer);
    // "&" marks the shortcut letter and is not drawn; "&&" draws one.
    std::string shown;
    for (size_t i = 0; buffer[i]; ++i) {
        if (buffer[i] == '&' && buffer[i + 1]) ++i;
        shown += buffer[i];
    }
    return shown;
}

std::string class_of(HWND w) {
    char name[64] = {};
    GetClassNameA(w, name, sizeof name);
    return name;
}

// Room a face keeps beside its text, in pixels: a push button's frame and
// a little air on each side; a check box's or radio button's box and the
// gap after it; a group box's title inset from its frame.
constexpr int kButtonRoom = 8, kBoxRoom = 20, kGroupRoom = 16;

// What does not fit in one control, or empty.
std::string misfit(HWND control) {
    const std::string text = text_of(control);
    if (text.empty()) return std::string();
    const std::string cls = class_of(control);
    const DWORD style = static_cast<DWORD>(GetWindowLongA(control, GWL_STYLE));
    RECT r{};
    GetClientRect(control, &r);
    HDC dc = GetDC(control);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0)));
    SIZE ext{};
    GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &ext);
    std::string problem;
    auto need = [&](int width_needed, int height_needed) {
        if (width_needed > r.right || height_needed > r.bottom)
            problem = "needs " + std::to_string(width_needed) + " x " + std::to_string(height_needed) + ", has " +
                      std::to_string(r.right) + " x " + std::to_string(r.bottom);
    };
    if (strcasecmp(cls.c_str(), "Button") == 0) {
        const DWORD type = style & 0xF;
        const bool push_like = (style & BS_PUSHLIKE) != 0;
        if (style & (BS_BITMAP | BS_ICON) || type == BS_OWNERDRAW) {
        } else if (type == BS_GROUPBOX) {
            need(ext.cx + kGroupRoom, ext.cy);
        } else if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || push_like) {
            need(ext.cx + kButtonRoom, ext.cy);
        } else {
            need(ext.cx + kBoxRoom, ext.cy);
        }
    } else if (strcasecmp(cls.c_str(), "Static") == 0) {
        const DWORD type = style & SS_TYPEMASK;
        if (type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT) {
            // Word-wrapped in its width: every word fits across, the lines fit down.
            RECT laid{0, 0, r.right, 0};
            DrawTextA(dc, text.c_str(), -1, &laid, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
            need(laid.right, laid.bottom);
        } else if (type == SS_LEFTNOWORDWRAP || type == SS_SIMPLE) {
            need(ext.cx, ext.cy);
        }
    }
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    return problem.empty() ? problem : "\"" + text + "\" (" + cls + "): " + problem;
}

TEST(DialogTexts, EveryTextFitsItsControl) {
    ASSERT_TRUE(qltest::start_application("dialog_text_fit"));
    const std::vector<Template> templates = all_templates();
    // The program's own dialogs and the plug-ins' are all there.
    ASSERT_GT(templates.size(), 40u);
    EXPECT_TRUE(
        std::any_of(templates.begin(), templates.end(), [](const Template& t) { return t.module != "quillet"; }));
    // Dialogs that live inside a window of the program (a tool bar's strip)
    // are made in one.
    HWND host =
        CreateWindowExA(0, "Static", "", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(host, nullptr);
    for (const Template& t : templates) {
        SCOPED_TRACE(t.module + " " + t.name);
        HWND parent = (t.dialog->style & WS_CHILD) ? host : nullptr;
        HWND dialog = CreateDialogIndirectParamA(t.instance, t.dialog, parent, quiet_proc, 0);
        ASSERT_NE(dialog, nullptr);
        int checked = 0;
        for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT), ++checked)
            EXPECT_EQ(misfit(c), "");
        EXPECT_EQ(checked, t.dialog->item_count);
        DestroyWindow(dialog);
    }
    DestroyWindow(host);
}

}  // namespace
