// GIF files, single and animated. The records GifAnimation and GifFrame
// carry an animation between the program and the engine.
#pragma once
#include <cstddef>

#include "lumo32/base.h"

// One image of an animation. For writing the caller owns it; after reading
// the caller frees dib (_LumoDestroyDIB) and the record itself (GlobalFree).
struct GifFrame {
    LumoInfo dib;              // the frame's image, with its own colour table
    LumoBits bits;             // its pixel rows, bottom-up
    uint32_t left;             // position on the logical screen
    uint32_t top;
    int32_t transparent_index; // -1 = none
    uint32_t delay;            // hundredths of a second
    uint32_t disposal;         // GIF disposal method (0 to 3 in practice)
    uint32_t user_input;       // non-zero: wait for user input
};
static_assert(offsetof(GifFrame, dib) == 0);
static_assert(offsetof(GifFrame, bits) == 8);
static_assert(offsetof(GifFrame, left) == 16);
static_assert(offsetof(GifFrame, top) == 20);
static_assert(offsetof(GifFrame, transparent_index) == 24);
static_assert(offsetof(GifFrame, delay) == 28);
static_assert(offsetof(GifFrame, disposal) == 32);
static_assert(offsetof(GifFrame, user_input) == 36);
static_assert(sizeof(GifFrame) == 40);

// A whole animation. After reading the caller frees every frame, the frames
// array (GlobalFree) and palette (GlobalFree).
struct GifAnimation {
    uint32_t frame_count;
    uint32_t width;            // logical screen
    uint32_t height;
    uint32_t background_index; // low byte used
    uint32_t aspect;           // low byte used
    uint32_t bits_per_pixel;   // 1 to 8: tables of 2^bits_per_pixel entries
    uint32_t interlace;        // non-zero: frames are stored interlaced
    uint16_t loop_count;       // "NETSCAPE2.0" loop count, 0 = for ever
    RGBQUAD* palette;          // global colour table, 256 entries
    char app_id[8];            // last application extension read
    char app_auth[3];
    GifFrame** frames;         // frame_count pointers, in file order
    char comment[256];         // zero-terminated
};
static_assert(offsetof(GifAnimation, frame_count) == 0);
static_assert(offsetof(GifAnimation, width) == 4);
static_assert(offsetof(GifAnimation, height) == 8);
static_assert(offsetof(GifAnimation, background_index) == 12);
static_assert(offsetof(GifAnimation, aspect) == 16);
static_assert(offsetof(GifAnimation, bits_per_pixel) == 20);
static_assert(offsetof(GifAnimation, interlace) == 24);
static_assert(offsetof(GifAnimation, loop_count) == 28);
static_assert(offsetof(GifAnimation, palette) == 32);
static_assert(offsetof(GifAnimation, app_id) == 40);
static_assert(offsetof(GifAnimation, app_auth) == 48);
static_assert(offsetof(GifAnimation, frames) == 56);
static_assert(offsetof(GifAnimation, comment) == 64);
static_assert(sizeof(GifAnimation) == 320);

// Writers return 1 on success, 0 when anything failed; the path forms
// replace the target only after a complete write.
LUMO_API int32_t _LumoSaveGIF(LPCSTR path, LumoInfo info, LumoBits bits, int32_t bits_per_pixel, int32_t interlace,
                              int32_t transparent_index, LPCSTR comment);
LUMO_API int32_t _LumoSaveGIFHandle(HANDLE file, LumoInfo info, LumoBits bits, int32_t bits_per_pixel,
                                    int32_t interlace, int32_t transparent_index, LPCSTR comment);
LUMO_API int32_t _LumoSaveGIFEx(LPCSTR path, GifAnimation* animation);
LUMO_API int32_t _LumoSaveGIFHandleEx(HANDLE file, GifAnimation* animation);
// Readers: the first image as one block, or every image into a zeroed
// GifAnimation (1 on success, 0 for a file that is not a readable GIF).
LUMO_API LumoInfo _LumoOpenGIF(LPCSTR path);
LUMO_API LumoInfo _LumoOpenGIFHandle(HANDLE file);
LUMO_API int32_t _LumoOpenGIFEx(LPCSTR path, GifAnimation* animation);
LUMO_API int32_t _LumoOpenGIFHandleEx(HANDLE file, GifAnimation* animation);
