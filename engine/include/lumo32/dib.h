// The image block, BMP files, the clipboard and the virtual VRAM pair.
#pragma once
#include "lumo32/base.h"

// Creating, opening or pasting yields a LumoInfo that the caller tests for null and finally hands
// to _LumoDestroyDIB, while saving and copying read the pixels through a separate LumoBits
// pointer.
LUMO_API LumoInfo _LumoCreateDIB(int32_t width, int32_t height);
LUMO_API HGLOBAL _LumoDestroyDIB(LumoInfo info);
LUMO_API LumoInfo _LumoCreateDIBPart(LumoInfo info, LumoBits bits, int32_t x, int32_t y, int32_t width, int32_t height);
LUMO_API LumoInfo _LumoOpenDIB(HMODULE module, LPCSTR name);
// The file handle stays the caller's, to be closed after the call whether or not an image came
// back.
LUMO_API LumoInfo _LumoOpenDIBfromHandle(HANDLE file);
LUMO_API int32_t _LumoSaveDIB(LPCSTR path, LumoInfo info, LumoBits bits);
LUMO_API int32_t _LumoSaveDIBHandle(HANDLE file, LumoInfo info, LumoBits bits);
LUMO_API int32_t _LumoSaveDIB4bit(LPCSTR path, LumoInfo info, LumoBits bits);
LUMO_API int32_t _LumoSaveDIBHandle4bit(HANDLE file, LumoInfo info, LumoBits bits);
LUMO_API int32_t _LumoCopyDIB(HWND owner, LumoInfo info, LumoBits bits, int32_t x, int32_t y, int32_t width, int32_t height);
LUMO_API LumoInfo _LumoPasteDIB(HWND owner);
LUMO_API LumoInfo _LumoCreateVirtualVRAM(int32_t width, int32_t height);
LUMO_API int32_t _LumoCopyVRAMtoDisplay(HDC dc, int32_t x, int32_t y, int32_t width, int32_t height, LumoInfo info,
                                        int32_t src_x, int32_t src_y);
