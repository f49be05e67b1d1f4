// What the pressure pens share around their strokes: the texts of
// _QLGetInfo and the dispatch of _QLPen's messages to a pen's steps. Two
// kinds of pen fill the steps in: the ink pens (the engine's kernels, its
// dialog and its tablet) and the shape pens (the document's pen shape and
// a dialog of trackbars). User-interface thread only.
#pragma once

#include "nib_engine.h"
#include "pen_values.h"
#include "qlwin.h"
#include "quillet_plugin.h"
#include "shape_engine.h"

namespace nib {

// The texts of a pen's _QLGetInfo; the flags (pen, interface 0x200) and
// the credit line are every pressure pen's.
struct PenTexts {
    const char* name;
    const char* hint;
    const char* description;
    const char* version;
};

inline int FillPenInfo(PluginInfo* info, const PenTexts& texts)
{
    info->flags = 0x2008;
    info->name = texts.name;
    info->file_type = texts.hint;
    info->description = texts.description;
    info->version = texts.version;
    info->credit_line = "Quillet";
    return 1;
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
