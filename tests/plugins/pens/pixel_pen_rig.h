// The pixel pens' rig: one built pen library found by the program's scan
// and put in tool slot 15 of an offscreen frame by pen_rig.h's rig, with
// image windows whose documents are written and read as text rows (255 for
// '.'), so that a test drives the pen with the canvas's own mouse and key
// messages.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../../app/canvas/canvas_fixture.h"
#include "../../app/canvas/window_rig.h"
#include "pen_rig.h"
#include "shell/plugin_host.h"

namespace penrig {

using rig::at;

// What the scan made of the library.
struct ScannedPen {
    bool found = false;
    ToolProcedure proc = nullptr;
    uint32_t flags = 0;
    char pen_name[kToolTextSize] = {};
    bool has_button = false, has_cursor = false;
    HMODULE library = nullptr;
    PluginInfo info{};
};

// REG_DWORD values under HKEY_CURRENT_USER.
inline void set_dword(const char* key_path, const char* name, DWORD value)
{
    pentest::store(key_path, {{name, value}});
}

inline int64_t get_dword(const char* key_path, const char* name)
{
    return pentest::stored(key_path, name);
}

// A frame with one image window whose current tool is the scanned pen.
class PenRig {
public:
    // The built library `name` (without ".so"), scanned from a folder of its own.
    explicit PenRig(const char* name)
        : base_((std::string(QL_PIXEL_PEN_DIR) + "/" + name + ".so").c_str(), (std::string(name) + ".so").c_str())
    {
        pen.found = base_.ready();
        if (!pen.found) return;
        pen.proc = base_.pen;
        pen.flags = base_.pen_flags;
        std::strncpy(pen.pen_name, base_.name.c_str(), sizeof pen.pen_name - 1);
        pen.has_button = base_.button && base_.button != tool_default_button;
        pen.has_cursor = base_.cursor != nullptr;
        pen.library = plugin_libraries.handles[0];
        pen.info = base_.info();
    }
    // Opens an image of `layers` layers filled with 255, mask all 255, and enters the tool.
    HWND open(int width, int height, int layers = 1, bool enter = true)
    {
        HWND image = base_.rig ? base_.rig->open(width, height, layers) : nullptr;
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
        DibSurface* shape_ = base_.pen_shape;
        doctest::fill(shape_, 255);
        for (size_t r = 0; r < rows.size(); ++r)
            for (size_t c = 0; c < rows[r].size(); ++c) {
                const int x = ox - cx + static_cast<int>(c), y = oy - cy + static_cast<int>(r);
                if (rows[r][c] == '#' && x >= 0 && y >= 0 && x < 32 && y < 32) SurfaceRow(shape_, y)[x] = 0;
            }
        doc(image)->brush = shape_;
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

    canvastest::Keys keys;   // outlives the frame, as keys held by a test outlive its windows

private:
    pentest::PenRig base_;   // the scratch registry, the scan, the frame and the pen shape

public:
    ScannedPen pen;
    std::vector<HWND> images;
};

}  // namespace penrig
