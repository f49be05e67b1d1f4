// What the pressure pens share around their strokes: their option dialog
// templates and the dispatch of _QLPen's messages to a pen's steps. Two
// kinds of pen fill the steps in: the ink pens (the engine's kernels, its
// dialog and its tablet) and the shape pens (the document's pen shape and
// a dialog of trackbars). User-interface thread only.
#pragma once

#include <array>
#include <cstddef>

#include "nib_engine.h"
#include "pen_values.h"
#include "qlwin.h"
#include "quillet_plugin.h"
#include "shape_engine.h"

namespace nib {

// A pressure pen's option window: a popup with a caption, shown when made,
// in the pen's font size.
template <typename Items>
constexpr QlDialogTemplate PenDialog(short cx, short cy, const char* title, short font_points, const Items& items) {
    return plugkit::Dialog(WS_POPUP | WS_VISIBLE | WS_CAPTION, 6, 15, cx, cy, title, "ＭＳ Ｐゴシック", font_points,
                           items);
}

// The labels of an ink pen's three trackbars (ink flow, the pen's own
// second setting, pen pressure), in the pen's words.
struct InkDialogTexts {
    const char* flow;
    const char* flow_low;
    const char* flow_high;
    const char* second;
    short second_width;  // of the second setting's label
    const char* second_low;
    const char* second_high;
    const char* pressure;
};

constexpr std::array<QlDialogItem, 10> InkDialogItems(const InkDialogTexts& t) {
    constexpr DWORD kLabel = WS_CHILD | WS_VISIBLE | SS_LEFT;
    constexpr DWORD kBar = WS_CHILD | WS_VISIBLE | WS_TABSTOP | TBS_HORZ;
    return {{
        {"Static", t.flow, -1, kLabel, 0, 7, 5, 60, 8},
        {"Static", t.flow_low, -1, kLabel, 0, 7, 18, 28, 8},
        {TRACKBAR_CLASSA, "", kFlowTrackbar, kBar, 0, 36, 15, 90, 14},
        {"Static", t.flow_high, -1, kLabel, 0, 128, 18, 30, 8},
        {"Static", t.second, -1, kLabel, 0, 7, 34, t.second_width, 8},
        {"Static", t.second_low, -1, kLabel, 0, 7, 47, 28, 8},
        {TRACKBAR_CLASSA, "", kTiltTrackbar, kBar, 0, 36, 44, 90, 14},
        {"Static", t.second_high, -1, kLabel, 0, 128, 47, 30, 8},
        {"Static", t.pressure, -1, kLabel, 0, 7, 63, 60, 8},
        {TRACKBAR_CLASSA, "", kPressureTrackbar, kBar, 0, 36, 73, 90, 14},
    }};
}

// _QLPen: the message to the pen's steps. `Pen` has ready() (false: the
// message is dropped), mask_key(document), press, drag and hover(document),
// enter(view), leave(document) and tablet() (the engine whose tablet context
// follows the document's activation and whose packets it reads, or null).
template <typename Pen>
LRESULT PenMessage(Pen& pen, HWND view, UINT message, WPARAM wparam, LPARAM lparam, PenBlock* block)
{
    if (!pen.ready()) return 0;
    ImageDocument* d = block ? block->document : nullptr;
    const bool m_held = pen.mask_key(d);
    Engine* tablet = pen.tablet();
    switch (message) {
    case WM_LBUTTONDOWN:
        if (d) pen.press(d, m_held);
        break;
    case WM_MOUSEMOVE:
        if (!d) break;
        if (wparam & MK_LBUTTON)
            pen.drag(d, m_held);
        else
            pen.hover(d);
        break;
    case WM_KILLFOCUS:
        if (d) PenRepaintAround(d);
        break;
    case UM_TOOL_ENTER: pen.enter(view); break;
    case UM_TOOL_LEAVE: pen.leave(d); break;
    case UM_DOCUMENT_CHANGED:
        if (!tablet) break;
        if (reinterpret_cast<HWND>(lparam) == GetParent(view))
            OpenTabletContext(tablet, view, false);
        else
            CloseTabletContext(tablet);
        break;
    case WT_PACKET:
        if (tablet) ReadPacket(tablet, wparam);
        break;
    default: break;
    }
    return 0;
}

// An ink pen: kernels of side `nib`, the dialog `dialog_name` of the
// library `module_name`, settings under `registry_key`; the engine loads
// at the first message and unloads with the library.
struct InkPen {
    const char* registry_key;
    const char* module_name;
    const char* dialog_name;
    int nib = kNib;
    // In all-layers mode a press first clears the composite around the last
    // point, which the stroke then reads.
    bool clear_before_press = false;
    // The M key read from the keyboard rather than from the document.
    bool mask_from_keyboard = false;
    Engine engine{};
    bool loaded = false;

    bool ready()
    {
        if (!loaded) loaded = EngineLoad(&engine, registry_key, nib) != 0;
        return loaded;
    }
    void unload()
    {
        if (loaded) EngineUnload(&engine);
        loaded = false;
    }
    bool mask_key(const ImageDocument* d) const
    {
        return mask_from_keyboard ? (GetKeyState('M') & 0x8000) != 0 : d && d->mask_key_held;
    }
    void press(ImageDocument* d, bool m_held)
    {
        if (clear_before_press && (d->flags & DOC_ALL_LAYERS) && !(d->flags & DOC_MASK_VIEW)) PenRepaintAround(d);
        PenPress(&engine, d, m_held);
    }
    void drag(ImageDocument* d, bool m_held) { PenDrag(&engine, d, m_held); }
    void hover(ImageDocument*) {}
    void enter(HWND view) { PenEnter(&engine, view, GetModuleHandleA(module_name), dialog_name); }
    void leave(ImageDocument* d) { PenLeave(&engine, d); }
    Engine* tablet() { return &engine; }
};

// A shape pen: the document's pen shape as the nib, mixed as `mix` says,
// the trackbars of `dialog` in the dialog `dialog_name` of `module_name`.
// A tablet pen loads the engine (for the tablet interface) at the first
// message; one without a tablet needs nothing loaded.
struct ShapePen {
    const char* module_name;
    const char* dialog_name;
    bool uses_tablet;
    ShapeMix (*mix)(const ShapePen& pen);
    Engine engine{};   // the stroke's source and ink, and the tablet
    ValueDialog dialog{};
    bool loaded = false;

    bool ready()
    {
        if (uses_tablet && !loaded) loaded = EngineLoad(&engine, dialog.registry_key) != 0;
        return !uses_tablet || loaded;
    }
    void unload()
    {
        if (loaded || !uses_tablet) EngineUnload(&engine);
        loaded = false;
    }
    bool mask_key(const ImageDocument* d) const { return d && d->mask_key_held; }
    void press(ImageDocument* d, bool masked) { ShapePress(&engine, d, mix(*this), masked); }
    void drag(ImageDocument* d, bool masked) { ShapeDrag(&engine, d, mix(*this), masked); }
    void hover(ImageDocument* d) { ShapeHover(d); }
    void enter(HWND view)
    {
        ReadValues(&dialog);
        if (uses_tablet) dialog.tablet = TabletPresent(&engine);
        OpenValueDialog(&dialog, view, GetModuleHandleA(module_name), dialog_name);
        if (uses_tablet) OpenTabletContext(&engine, view, true);
    }
    void leave(ImageDocument* d)
    {
        CloseValueDialog(&dialog);
        if (uses_tablet) CloseTabletContext(&engine);
        if (d) PenRepaintAround(d);
    }
    Engine* tablet() { return uses_tablet ? &engine : nullptr; }
};

}  // namespace nib

// The resource table and exports of a pressure pen library: the pictures of
// its <pen>_images.h (QL_PEN_PICTURES) and its option dialog template
// `dialog` named `dialog_name`, _QLGetInfo with its plugkit::PenInfo `info`,
// and _QLPen handing every message to `pen`, which unloads with the library.
#define NIB_PEN_LIBRARY(info, dialog_name, dialog, pen)                                       \
    __attribute__((destructor)) static void nib_unload_pen() { (pen).unload(); }              \
    PLUGKIT_RESOURCES_AND_INFO(info, QL_PEN_PICTURES PLUGKIT_DIALOG_ROW(dialog_name, dialog)) \
    LRESULT _QLPen(HWND view, UINT message, WPARAM wparam, LPARAM lparam, PenBlock* block) {  \
        return nib::PenMessage(pen, view, message, wparam, lparam, block);                    \
    }
