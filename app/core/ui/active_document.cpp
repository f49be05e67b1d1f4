// The document of an image window, and of the active one.
#include "core/ui/active_document.h"

// The frame's MDI client; the frame sets it when it makes the client.
HWND mdi_client = nullptr;

ImageDocument* GetImageDocument(HWND window) {
    if (!window) {
        if (!mdi_client) return nullptr;
        window = reinterpret_cast<HWND>(SendMessageA(mdi_client, WM_MDIGETACTIVE, 0, 0));
        if (!window) return nullptr;
    }
    return static_cast<ImageDocument*>(GetPropA(window, "QL DIB prop"));
}

LayerRecord* GetCurrentLayer(HWND window) {
    ImageDocument* d = GetImageDocument(window);
    return d ? DocumentGetCurrentLayer(d) : nullptr;
}

CoreSettings& GetCoreSettings() {
    static CoreSettings settings;
    return settings;
}

ImageDocument* DocumentCreateForWindow() {
    ImageDocument* d = DocumentCreate();
    if (d) d->settings = &GetCoreSettings();
    return d;
}
