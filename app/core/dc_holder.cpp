#include "core/dib_image.h"

// The DC holder is kept thin: until the GDI part of the platform provides
// memory DCs, it never holds one (CreateMemoryDC reports 0).

DcHolder::DcHolder() {
    uint8_t* p = buffer.Allocate(1);
    if (p) *p = 0;
}

DcHolder::~DcHolder() { Release(); }

int DcHolder::CreateMemoryDC() {
    Release();
    return 0;
}

int DcHolder::SelectBitmap(HBITMAP) { return 0; }

void DcHolder::Release() {
    dc = nullptr;
    window = nullptr;
    palette = old_palette = nullptr;
    for (int i = 0; i < 4; ++i) objects[i] = old_objects[i] = nullptr;
}
