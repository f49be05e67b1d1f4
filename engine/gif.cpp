// Not built yet: every function fails cleanly.
#include "lumo32.h"

// None of these functions reads its arguments, so no file or handle is touched and a GifAnimation
// passed in stays as the caller left it; the result is 0, or null where an image is expected.
LUMO_API int32_t _LumoSaveGIF(LPCSTR, LumoInfo, LumoBits, int32_t, int32_t, int32_t, LPCSTR) { return 0; }
LUMO_API int32_t _LumoSaveGIFHandle(HANDLE, LumoInfo, LumoBits, int32_t, int32_t, int32_t, LPCSTR) { return 0; }
LUMO_API int32_t _LumoSaveGIFEx(LPCSTR, GifAnimation*) { return 0; }
LUMO_API int32_t _LumoSaveGIFHandleEx(HANDLE, GifAnimation*) { return 0; }
LUMO_API LumoInfo _LumoOpenGIF(LPCSTR) { return nullptr; }
LUMO_API LumoInfo _LumoOpenGIFHandle(HANDLE) { return nullptr; }
LUMO_API int32_t _LumoOpenGIFEx(LPCSTR, GifAnimation*) { return 0; }
LUMO_API int32_t _LumoOpenGIFHandleEx(HANDLE, GifAnimation*) { return 0; }
