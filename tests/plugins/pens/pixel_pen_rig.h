// One built pen library found by the program's scan and put in tool slot 15
// of an offscreen frame, image window and canvas (the canvas tests' rig), so
// that a test drives it with the canvas's own mouse and key messages.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../../app/canvas/canvas_fixture.h"
#include "../../app/canvas/window_rig.h"
#include "registry_scratch.h"
#include "shell/plugin_host.h"

namespace penrig {

using rig::at;

// The built library `name` (without ".so"), found by a scan of a folder of its own.
class ScannedPen {
public:
    explicit ScannedPen(const char* name) : name_(name)
    {
        std::filesystem::copy_file(std::string(QL_PIXEL_PEN_DIR) + "/" + name + ".so", dir_.file(name_ + ".so"));
        found = ScanPluginsIn(dir_.path().c_str()) == 1 && tool_count == kBuiltinToolCount + 1;
        if (!found) return;
        proc = tool_procs[kBuiltinToolCount];
        flags = tool_flags[kBuiltinToolCount];
        std::strncpy(pen_name, tool_names[kBuiltinToolCount], sizeof pen_name - 1);
        library = plugin_libraries.handles[0];
        if (auto get = reinterpret_cast<QLGetInfoProc>(
                reinterpret_cast<void (*)()>(GetProcAddress(library, "_QLGetInfo"))))
            get(&info);
        has_button = tool_buttons[kBuiltinToolCount] && tool_buttons[kBuiltinToolCount] != tool_default_button;
        has_cursor = tool_cursors[kBuiltinToolCount] != nullptr;
        saved_ = {tool_procs, tool_buttons, tool_cursors, tool_help_texts, tool_names, tool_flags, tool_uses_pen_shape,
                  tool_count};
        tool_procs = nullptr;
        tool_buttons = nullptr;
        tool_cursors = nullptr;
        tool_help_texts = nullptr;
        tool_names = nullptr;
        tool_flags = nullptr;
        tool_uses_pen_shape = nullptr;
        tool_count = 0;
    }
    ~ScannedPen()
    {
        if (!found) {
            FreeTables();
            return;
        }
        tool_procs = saved_.procs;
        tool_buttons = saved_.buttons;
        tool_cursors = saved_.cursors;
        tool_help_texts = saved_.help;
        tool_names = saved_.names;
        tool_flags = saved_.flags;
        tool_uses_pen_shape = saved_.shapes;
        tool_count = saved_.count;
        FreeTables();
    }
    ScannedPen(const ScannedPen&) = delete;
    ScannedPen& operator=(const ScannedPen&) = delete;

    bool found = false;
    ToolProcedure proc = nullptr;
    uint32_t flags = 0;
    char pen_name[kToolTextSize] = {};
    bool has_button = false, has_cursor = false;
    HMODULE library = nullptr;
    PluginInfo info{};

private:
    struct Saved {
        ToolProcedure* procs;
        HBITMAP* buttons;
        HCURSOR* cursors;
        char (*help)[kToolTextSize];
        char (*names)[kToolTextSize];
        uint32_t* flags;
        int* shapes;
        int count;
    } saved_{};
    std::string name_;
    qltest::ScratchDir dir_;
};

// REG_DWORD values under HKEY_CURRENT_USER.
inline void set_dword(const char* key_path, const char* name, DWORD value)
{
    HKEY key = nullptr;
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, key_path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, &disposition),
              ERROR_SUCCESS);
    RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(key);
}

inline int64_t get_dword(const char* key_path, const char* name)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, key_path, 0, KEY_READ, &key) != ERROR_SUCCESS) return -1;
    DWORD type = 0, data = 0, size = sizeof data;
    const LONG status = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(&data), &size);
    RegCloseKey(key);
    return status == ERROR_SUCCESS ? int64_t(data) : -1;
}

// A frame with one image window whose current tool is the scanned pen.
class PenRig {
public:
    explicit PenRig(const char* name) : registry(), pen(name), rig_(kBuiltinToolCount, pen.flags)
    {
        tool_procs[kBuiltinToolCount] = pen.proc;
    }
    // Opens an image of `layers` layers filled with 255, mask all 255, and enters the tool.
    HWND open(int width, int height, int layers = 1, bool enter = true)
    {
        HWND image = rig_.open(width, height, layers);
        if (!image) return nullptr;
        ImageDocument* d = rig::Rig::doc(image);
        for (LayerNode* n = d->layers->next; n != d->layers; n = n->next) {
            doctest::fill(n->layer->image, 255);
            if (n->layer->mask) doctest::fill(n->layer->mask, 255);
        }
        ComposeDirtyRect(d);
        if (enter) SendMessageA(image, UM_TOOL_ENTER, 0, 0);
        images.push_back(image);
        return image;
    }
    HWND view(HWND image = nullptr) const { return rig::Rig::canvas(image ? image : images.back()); }
    ImageDocument* doc(HWND image = nullptr) const { return rig::Rig::doc(image ? image : images.back()); }
    LayerRecord* layer(HWND image = nullptr) const { return DocumentCurrentLayerReady(doc(image)); }
    DibSurface* target(HWND image = nullptr) const { return layer(image)->image; }
    std::vector<std::string> rows(HWND image = nullptr) const { return doctest::rows_of(target(image)); }
    void set_rows(const std::vector<std::string>& rows, HWND image = nullptr)
    {
        doctest::set_rows(target(image), rows);
        ComposeDirtyRect(doc(image));
    }

    // Gives the document a 32 x 32 pen shape: `rows` of '#' (inside) and '.'
    // placed with their own (cx, cy) on shape cell (ox, oy); the rest outside.
    void pen_shape(const std::vector<std::string>& rows, int cx, int cy, int ox, int oy, HWND image = nullptr)
    {
        if (!shape_) shape_ = SurfaceNewSized(32, 32);
        doctest::fill(shape_, 255);
        for (size_t r = 0; r < rows.size(); ++r)
            for (size_t c = 0; c < rows[r].size(); ++c) {
                const int x = ox - cx + static_cast<int>(c), y = oy - cy + static_cast<int>(r);
                if (rows[r][c] == '#' && x >= 0 && y >= 0 && x < 32 && y < 32) SurfaceRow(shape_, y)[x] = 0;
            }
        doc(image)->brush = shape_;
    }
    ~PenRig()
    {
        for (HWND image : images)
            if (IsWindow(image) && rig::Rig::doc(image) && rig::Rig::doc(image)->brush == shape_)
                rig::Rig::doc(image)->brush = nullptr;
        if (shape_) SurfaceDelete(shape_, 1);
    }
    PenRig(const PenRig&) = delete;
    PenRig& operator=(const PenRig&) = delete;

    // Mouse input as the canvas gets it (zoom 100: image pixels are canvas pixels).
    LRESULT press(int x, int y, WPARAM keys = 0) { return send(WM_LBUTTONDOWN, MK_LBUTTON | keys, x, y); }
    LRESULT drag(int x, int y, WPARAM keys = 0) { return send(WM_MOUSEMOVE, MK_LBUTTON | keys, x, y); }
    LRESULT hover(int x, int y) { return send(WM_MOUSEMOVE, 0, x, y); }
    LRESULT release(int x, int y, WPARAM keys = 0) { return send(WM_LBUTTONUP, keys, x, y); }
    void click_at(int x, int y)
    {
        press(x, y);
        release(x, y);
    }
    void stroke(const std::vector<std::pair<int, int>>& points)
    {
        press(points.front().first, points.front().second);
        for (size_t i = 1; i < points.size(); ++i) drag(points[i].first, points[i].second);
        release(points.back().first, points.back().second);
    }
    LRESULT send(UINT message, WPARAM wparam, int x, int y) { return SendMessageA(view(), message, wparam, at(x, y)); }
    LRESULT key(int vk) { return SendMessageA(view(), WM_KEYDOWN, static_cast<WPARAM>(vk), 0); }
    void enter() { SendMessageA(images.back(), UM_TOOL_ENTER, 0, 0); }
    void leave() { SendMessageA(images.back(), UM_TOOL_LEAVE, 3, 0); }

    // Texts the pen set in the status bar.
    std::vector<std::string> status() const
    {
        std::vector<std::string> out;
        for (const rig::Seen& s : rig::seen(SB_SETTEXT, status_bar)) out.push_back(s.text);
        return out;
    }

    qltest::ScratchRegistry registry;
    ScannedPen pen;
    std::vector<HWND> images;
    canvastest::Keys keys;

private:
    DibSurface* shape_ = nullptr;
    rig::Rig rig_;
};

}  // namespace penrig
