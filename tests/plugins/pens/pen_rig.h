// A pen library found by the program's plug-in scan and put in tool slot 15
// of an offscreen frame (window_rig.h), with an image window over a small
// document whose palette has known nearest colours and whose pen shape the
// test draws. The pen is driven through the canvas's own messages.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "../../app/canvas/window_rig.h"
#include "qlwin/wintab.h"
#include "registry_scratch.h"

#pragma weak QlInitApplication

namespace pentest {

// Palette entries of the known greys; every other entry is far green.
enum Grey { kBlack = 0, kWhite = 1, kMid = 2, kDark = 3, kLight = 4 };

// Entries 0-4: black, white, 128, 64 and 192 grey; 5-255 pure green, far
// from every grey, so a grey mix always lands on one of the five.
inline void five_greys(ImageDocument* d)
{
    const int grey[5] = {0, 255, 128, 64, 192};
    for (LayerNode* n = d->layers->next; n != d->layers; n = n->next) {
        RGBQUAD* c = SurfaceColours(n->layer->image);
        for (int i = 0; i < 256; ++i) c[i] = i < 5 ? RGBQUAD{BYTE(grey[i]), BYTE(grey[i]), BYTE(grey[i]), 0}
                                                   : RGBQUAD{0, 255, 0, 0};
        SurfaceSyncPalette(n->layer->image);
    }
    d->colour_task.SetPalette(SurfaceColours(d->layers->next->layer->image));
    d->colour_task.table.Build();
}

// Entry i is (i, i, i).
inline void grey_ramp(ImageDocument* d)
{
    for (LayerNode* n = d->layers->next; n != d->layers; n = n->next) {
        RGBQUAD* c = SurfaceColours(n->layer->image);
        for (int i = 0; i < 256; ++i) c[i] = {BYTE(i), BYTE(i), BYTE(i), 0};
        SurfaceSyncPalette(n->layer->image);
    }
    d->colour_task.SetPalette(SurfaceColours(d->layers->next->layer->image));
    d->colour_task.table.Build();
}

// Qt's application, for input that goes through Qt (tablet events).
inline bool app_ready()
{
    static bool ready = [] {
        if (!QlInitApplication) return false;
        static int argc = 1;
        static char name[] = "test_plugins_pens";
        static char* argv[] = {name, nullptr};
        return QlInitApplication(&argc, argv) != 0;
    }();
    return ready;
}

// Stores REG_DWORD values under HKEY_CURRENT_USER\<key>, as another run would have.
inline void store(const char* key_name, const std::vector<std::pair<const char*, int64_t>>& values)
{
    HKEY key = nullptr;
    DWORD disposition = 0;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, key_name, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, &disposition),
              ERROR_SUCCESS);
    for (const auto& [name, value] : values) {
        const DWORD data = static_cast<DWORD>(value);
        RegSetValueExA(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof data);
    }
    RegCloseKey(key);
}

// A stored value, or -1 when there is none.
inline int64_t stored(const char* key_name, const char* name)
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, key_name, 0, KEY_READ, &key) != ERROR_SUCCESS) return -1;
    DWORD type = 0, data = 0, size = sizeof data;
    const LONG status = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(&data), &size);
    RegCloseKey(key);
    return status == ERROR_SUCCESS ? int64_t(data) : -1;
}

inline void pump()
{
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
}

// The pen library at `path`, scanned from a folder of its own as `file`.
class PenRig {
public:
    PenRig(const char* path, const char* file) : scanned_file_(folder_.file(file))
    {
        std::filesystem::copy_file(path, scanned_file_);
        scanned_ = ScanPluginsIn(folder_.path().c_str());
        if (scanned_ != 1) return;
        pen = tool_procs[kBuiltinToolCount];
        pen_flags = tool_flags[kBuiltinToolCount];
        name = tool_names[kBuiltinToolCount];
        button = tool_buttons[kBuiltinToolCount];
        cursor = tool_cursors[kBuiltinToolCount];
        // The rig puts tables of its own in place; the scanned ones are freed at the end.
        std::swap(procs_, tool_procs);
        std::swap(flags_, tool_flags);
        std::swap(buttons_, tool_buttons);
        std::swap(cursors_, tool_cursors);
        std::swap(help_, tool_help_texts);
        std::swap(names_, tool_names);
        std::swap(shapes_, tool_uses_pen_shape);
        std::swap(count_, tool_count);
        rig = std::make_unique<rig::Rig>(kBuiltinToolCount, pen_flags);
        tool_procs[kBuiltinToolCount] = pen;
        pen_shape = SurfaceNewSized(32, 32);
    }
    ~PenRig()
    {
        rig.reset();
        if (scanned_ == 1) {
            tool_procs = procs_;
            tool_flags = flags_;
            tool_buttons = buttons_;
            tool_cursors = cursors_;
            tool_help_texts = help_;
            tool_names = names_;
            tool_uses_pen_shape = shapes_;
            tool_count = count_;
        }
        FreeTables();
        SurfaceDelete(pen_shape, 1);
    }
    PenRig(const PenRig&) = delete;
    PenRig& operator=(const PenRig&) = delete;

    // What the library says of itself; its texts live while the scan keeps it loaded.
    PluginInfo info() const
    {
        PluginInfo out{};
        HMODULE library = LoadLibraryA(scanned_file_.c_str());
        auto get = reinterpret_cast<QLGetInfoProc>(
            reinterpret_cast<void (*)()>(library ? GetProcAddress(library, "_QLGetInfo") : nullptr));
        if (get) get(&out);
        if (library) FreeLibrary(library);
        return out;
    }
    bool ready() const { return scanned_ == 1 && pen && rig && pen_shape; }

    // An image window of `layers` layers, every image white (entry 1) over
    // five greys, masks open, the pen shape one pixel at the point, black ink.
    bool open(int width, int height, int layers = 1)
    {
        image = rig->open(width, height, layers);
        if (!image) return false;
        view = rig::Rig::canvas(image);
        d = rig::Rig::doc(image);
        five_greys(d);
        for (int i = 1; i <= layers; ++i) {
            LayerRecord* layer = LayerListAt(d->layers, i)->layer;
            doctest::fill(layer->image, kWhite);
            doctest::fill(layer->mask, 255);
            SurfaceCopy(layer->backup, layer->image);
        }
        shape({{15, 15}});
        d->brush = pen_shape;
        d->primary = kBlack;
        d->secondary = kWhite;
        d->flags &= ~(DOC_MASK_ON | DOC_ALL_LAYERS | DOC_TRANSPARENCY);
        DocumentSetDirtyRect(d, nullptr);
        ComposeDirtyRect(d);
        return true;
    }
    // The pen shape: 0 at the given cells (column, row from the top), else 255.
    void shape(const std::vector<std::pair<int, int>>& cells)
    {
        doctest::fill(pen_shape, 255);
        for (const auto& [x, y] : cells) SurfaceRow(pen_shape, y)[x] = 0;
    }
    LayerRecord* layer() const { return DocumentCurrentLayerReady(d); }
    int pixel(int x, int y) const { return SurfaceRow(layer()->image, y)[x]; }
    int shown(int x, int y) const { return SurfaceRow(d->composite, y)[x]; }

    LRESULT enter() { return SendMessageA(image, UM_TOOL_ENTER, kBuiltinToolCount, 0); }
    LRESULT leave() { return SendMessageA(image, UM_TOOL_LEAVE, 3, 0); }
    LRESULT press(int x, int y, WPARAM keys = 0)
    {
        return SendMessageA(view, WM_LBUTTONDOWN, MK_LBUTTON | keys, rig::at(x, y));
    }
    LRESULT drag(int x, int y, WPARAM keys = 0)
    {
        return SendMessageA(view, WM_MOUSEMOVE, MK_LBUTTON | keys, rig::at(x, y));
    }
    LRESULT hover(int x, int y) { return SendMessageA(view, WM_MOUSEMOVE, 0, rig::at(x, y)); }
    LRESULT release(int x, int y, WPARAM keys = 0) { return SendMessageA(view, WM_LBUTTONUP, keys, rig::at(x, y)); }
    // A whole stroke: press at the first point, drags through the others, release at the last.
    void stroke(const std::vector<std::pair<int, int>>& points)
    {
        press(points[0].first, points[0].second);
        for (size_t i = 1; i < points.size(); ++i) drag(points[i].first, points[i].second);
        release(points.back().first, points.back().second);
    }
    // The pen's open dialog: a top-level window owned by the frame.
    HWND dialog() const
    {
        owner_and_found_ = {rig->frame, nullptr};
        EnumWindows(
            [](HWND w, LPARAM out) -> BOOL {
                auto* result = reinterpret_cast<std::pair<HWND, HWND>*>(out);
                if (GetWindow(w, GW_OWNER) == result->first && IsWindowVisible(w)) {
                    result->second = w;
                    return FALSE;
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&owner_and_found_));
        return owner_and_found_.second;
    }
    // How many windows the frame owns (the pen's dialogs).
    int owned() const
    {
        owner_and_count_ = {rig->frame, 0};
        EnumWindows(
            [](HWND w, LPARAM out) -> BOOL {
                auto* counted = reinterpret_cast<std::pair<HWND, int>*>(out);
                if (GetWindow(w, GW_OWNER) == counted->first) ++counted->second;
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&owner_and_count_));
        return owner_and_count_.second;
    }
    // Moves trackbar `id` of the dialog to `position` as a drag of its thumb would.
    void slide(int id, int position, UINT scroll = WM_HSCROLL) const
    {
        HWND bar = GetDlgItem(dialog(), id);
        ASSERT_TRUE(bar) << id;
        SendMessageA(bar, TBM_SETPOS, TRUE, position);
        SendMessageA(dialog(), scroll, MAKEWPARAM(TB_THUMBTRACK, position), reinterpret_cast<LPARAM>(bar));
    }
    // A press (and release) of the tablet's pen at image point (x, y) with
    // `pressure` 0 to 1, through Qt's tablet events over the shown frame.
    void tablet_click(int x, int y, double pressure)
    {
        POINT at{x, y};
        ClientToScreen(view, &at);
        EXPECT_TRUE(QlSendQtTabletEvent(rig->frame, WM_LBUTTONDOWN, at.x, at.y, pressure));
        pump();
        QlSendQtTabletEvent(rig->frame, WM_LBUTTONUP, at.x, at.y, pressure);
        pump();
    }
    int bar(int id) const { return static_cast<int>(SendDlgItemMessageA(dialog(), id, TBM_GETPOS, 0, 0)); }

    qltest::ScratchRegistry registry;
    std::unique_ptr<rig::Rig> rig;
    ToolProcedure pen = nullptr;
    uint32_t pen_flags = 0;
    std::string name;
    HBITMAP button = nullptr;
    HCURSOR cursor = nullptr;
    DibSurface* pen_shape = nullptr;
    HWND image = nullptr, view = nullptr;
    ImageDocument* d = nullptr;

private:
    qltest::ScratchDir folder_;
    std::string scanned_file_;
    int scanned_ = 0;
    ToolProcedure* procs_ = nullptr;
    uint32_t* flags_ = nullptr;
    HBITMAP* buttons_ = nullptr;
    HCURSOR* cursors_ = nullptr;
    char (*help_)[kToolTextSize] = nullptr;
    char (*names_)[kToolTextSize] = nullptr;
    int* shapes_ = nullptr;
    int count_ = 0;
    mutable std::pair<HWND, HWND> owner_and_found_{};
    mutable std::pair<HWND, int> owner_and_count_{};
};

// Rows of an image as text, '.' for 255 (doc_fixture.h's digits and letters).
inline std::vector<std::string> rows(const DibSurface* s) { return doctest::rows_of(s); }

}  // namespace pentest
