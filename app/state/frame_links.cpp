// The frame's handles and services, and the active image window.
#include "state/frame_links.h"

#include "core/ui/active_document.h"

// Holds the shared window handles and the service table, and forwards messages to the active image
// window.
HWND main_toolbar = nullptr;
HWND dialog_bar = nullptr;
HWND main_toolbar_dialog = nullptr;
HWND status_bar = nullptr;
HWND tool_window = nullptr, palette_window = nullptr, pen_window = nullptr, zoom_window = nullptr,
     layer_window = nullptr, album_window = nullptr, animation_window = nullptr, mini_zoom_window = nullptr;
FrameServices frame_services;

// The 1 means delivered; the window's own reply is dropped.
int SendToActiveChild(UINT message, WPARAM wparam, LPARAM lparam) {
    HWND child = GetActiveChild();
    if (!child) return 0;
    SendMessageA(child, message, wparam, lparam);
    return 1;
}

HWND GetActiveChild() {
    // Also covers a handle whose window is already destroyed.
    if (!mdi_client || !IsWindow(mdi_client)) return nullptr;
    return reinterpret_cast<HWND>(SendMessageA(mdi_client, WM_MDIGETACTIVE, 0, 0));
}

// The text pointer travels in lParam, so SendMessageA lets the bar read it before returning.
void SetStatusText(int part, const char* text) {
    if (status_bar) SendMessageA(status_bar, SB_SETTEXTA, part, reinterpret_cast<LPARAM>(text));
}
