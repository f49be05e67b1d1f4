// Reading a BMP file of any depth into a surface as 8 bits.
#include <cstring>
#include <new>

#include "core/image/dib_image.h"
#include "core/image/surface.h"

BITMAPINFOHEADER* SurfaceLoadBmp(DibSurface* surface, const char* path) {
    DibImage* image = new (std::nothrow) DibImage(8);
    if (!image) return nullptr;
    StreamFilter stream;
    FileStream* file = NewFileStream();
    bool ok = file && stream.AttachAndOpen(file, path, STREAM_READ);
    if (ok) ok = image->ReadBmp(stream) && image->Depth() == 8 && image->info && image->pixels;
    stream.Close();
    if (!ok) {
        delete image;
        return nullptr;
    }
    DibSurface fresh;
    SurfaceInit(&fresh);
    fresh.saved_bitmap = nullptr;
    if (!SurfaceCreate8(&fresh, image->Width(), image->Height())) {
        delete image;
        return nullptr;
    }
    // The surface is replaced only once the new one is whole.
    SurfaceRelease(surface);
    *surface = fresh;
    const int32_t width = image->Width(), height = image->Height();
    std::memcpy(surface->header, image->info, 40);
    // The surface's own geometry stands: 8 bits, bottom-up, BI_RGB.
    surface->header->biSize = 40;
    surface->header->biWidth = width;
    surface->header->biHeight = height;
    surface->header->biPlanes = 1;
    surface->header->biBitCount = 8;
    surface->header->biCompression = BI_RGB;
    std::memcpy(SurfaceColours(surface), image->colours, kSurfaceTableBytes);
    std::memcpy(surface->bits, image->pixels, static_cast<size_t>(image->Stride()) * image->Height());
    delete image;
    SurfaceSyncPalette(surface);
    return surface->header;
}
