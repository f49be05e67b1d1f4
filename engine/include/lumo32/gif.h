// GIF files, single and animated. The records GifAnimation and GifFrame
// carry an animation between the program and the engine.
#pragma once
#include "lumo32/base.h"

struct GifAnimation;   // defined with the GIF code
struct GifFrame;

LUMO_API int32_t _LumoSaveGIF(LPCSTR path, LumoInfo info, LumoBits bits, int32_t bits_per_pixel, int32_t interlace,
                              int32_t transparent_index, LPCSTR comment);
LUMO_API int32_t _LumoSaveGIFHandle(HANDLE file, LumoInfo info, LumoBits bits, int32_t bits_per_pixel,
                                    int32_t interlace, int32_t transparent_index, LPCSTR comment);
LUMO_API int32_t _LumoSaveGIFEx(LPCSTR path, GifAnimation* animation);
LUMO_API int32_t _LumoSaveGIFHandleEx(HANDLE file, GifAnimation* animation);
LUMO_API LumoInfo _LumoOpenGIF(LPCSTR path);
LUMO_API LumoInfo _LumoOpenGIFHandle(HANDLE file);
LUMO_API int32_t _LumoOpenGIFEx(LPCSTR path, GifAnimation* animation);
LUMO_API int32_t _LumoOpenGIFHandleEx(HANDLE file, GifAnimation* animation);
