/*
 * Keeps a device context together with the GDI objects selected into it. SelectBitmap remembers
 * what a bitmap replaced; Release puts the replaced objects back, deletes its own and then gives
 * up the DC. CreateMemoryDC releases first, so a holder can be used again.
 */
#include "core/image/dib_image.h"

namespace {
constexpr int kBitmapSlot = 0;
}

DcHolder::DcHolder() {
    uint8_t* p = buffer.Allocate(1);
    if (p) *p = 0;
}

DcHolder::~DcHolder() { Release(); }

int DcHolder::CreateMemoryDC() {
    Release();
    dc = CreateCompatibleDC(nullptr);
    return dc ? 1 : 0;
}

int DcHolder::SelectBitmap(HBITMAP bitmap) {
    if (!dc) return 0;
    if (objects[kBitmapSlot]) {
        // Put back what the previous bitmap replaced, then delete it.
        SelectObject(dc, old_objects[kBitmapSlot]);
        DeleteObject(objects[kBitmapSlot]);
        objects[kBitmapSlot] = old_objects[kBitmapSlot] = nullptr;
    }
    if (!bitmap) return 1;
    HGDIOBJ replaced = SelectObject(dc, bitmap);
    // The bitmap was not taken over, so the caller still has to delete it.
    if (!replaced) return 0;
    objects[kBitmapSlot] = bitmap;
    old_objects[kBitmapSlot] = replaced;
    return 1;
}

void DcHolder::Release() {
    if (dc) {
        if (palette) {
            SelectPalette(dc, old_palette, FALSE);
            DeleteObject(palette);
        }
        for (int i = 0; i < 4; ++i) {
            if (!objects[i]) continue;
            SelectObject(dc, old_objects[i]);
            DeleteObject(objects[i]);
        }
        // A window's DC is handed back, while a created one is deleted.
        if (window)
            ReleaseDC(window, dc);
        else
            DeleteDC(dc);
    }
    dc = nullptr;
    window = nullptr;
    palette = old_palette = nullptr;
    for (int i = 0; i < 4; ++i) objects[i] = old_objects[i] = nullptr;
}
