// Shared pieces of the control window procedures: per-control state kept
// in the window's extra bytes, notifications to the parent, and the few
// drawing helpers every control uses (no Qt here).
#pragma once
#include "qlwin.h"

#include <string>
#include <vector>

namespace ql {

// Lets the display toolkit drop what it keeps for a control (see
// control_face.h).
void forget_face(HWND control);

// The state of one control; the window's first extra bytes point at it.
struct ControlState {
    virtual ~ControlState() = default;
    HFONT font = nullptr;
};

constexpr int kControlExtra = sizeof(void*);

template <class T>
T* control_state(HWND window) {
    return static_cast<T*>(reinterpret_cast<ControlState*>(GetWindowLongPtrA(window, 0)));
}

// WM_NCCREATE / WM_NCDESTROY handling: makes or frees the state. Returns
// the state of this window (null when it cannot be made).
template <class T>
T* control_attach(HWND window, UINT message) {
    if (message == WM_NCCREATE) {
        T* s = new (std::nothrow) T();
        if (!s) return nullptr;
        SetWindowLongPtrA(window, 0, reinterpret_cast<LONG_PTR>(static_cast<ControlState*>(s)));
        return s;
    }
    T* s = control_state<T>(window);
    if (message == WM_NCDESTROY && s) {
        SetWindowLongPtrA(window, 0, 0);
        delete s;
        forget_face(window);
        return nullptr;
    }
    return s;
}

// WM_COMMAND (id, code, control) to the parent.
void notify_command(HWND control, int code);
// WM_NOTIFY to the parent with a filled header; returns its answer.
LRESULT notify_parent(HWND control, NMHDR* header, UINT code);
HWND notify_target(HWND control);

// Drawing.
void draw_3d_frame(HDC dc, RECT r, bool sunken);
void fill_sys(HDC dc, const RECT& r, int colour);
HFONT control_font(const ControlState* s);
// The thumb position of a WM_VSCROLL / WM_HSCROLL SB_THUMBTRACK or
// SB_THUMBPOSITION for the window's own bar `bar`: the message carries 16
// bits of it; the bar's track position has them all when it agrees.
int thumb_request_pos(HWND window, int bar, WPARAM wp);
std::string window_text(HWND window);
// Clamps an integer from outside (messages) into [lo, hi].
inline int clamp_int(long long v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : static_cast<int>(v)); }

// Window procedures of the control classes.
LRESULT CALLBACK button_proc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK static_proc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK edit_proc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK listbox_proc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK combobox_proc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK scrollbar_proc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK trackbar_proc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK updown_proc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK statusbar_proc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK toolbar_proc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK listview_proc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK richedit_proc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK dialog_class_proc(HWND, UINT, WPARAM, LPARAM);
void register_control_classes();

// Tooltips: the presenter (the Qt layer, or a test) shows `text` near a
// screen point, or hides the tip when `text` is null.
using TooltipPresenter = void (*)(HWND control, const char* text, int x, int y);
void set_tooltip_presenter(TooltipPresenter presenter);
void show_tooltip(HWND control, const char* text, int x, int y);

// The text of a string-table resource; false when there is none.
bool load_string(HINSTANCE instance, UINT id, std::string& out);

}  // namespace ql
