// Not built yet: every function fails cleanly.
#include "lumo32.h"

LUMO_API LumoInfo _LumoCreateDIB(int32_t, int32_t) { return nullptr; }
LUMO_API HGLOBAL _LumoDestroyDIB(LumoInfo) { return nullptr; }
LUMO_API LumoInfo _LumoCreateDIBPart(LumoInfo, LumoBits, int32_t, int32_t, int32_t, int32_t) { return nullptr; }
LUMO_API LumoInfo _LumoOpenDIB(HMODULE, LPCSTR) { return nullptr; }
LUMO_API LumoInfo _LumoOpenDIBfromHandle(HANDLE) { return nullptr; }
LUMO_API int32_t _LumoSaveDIB(LPCSTR, LumoInfo, LumoBits) { return 0; }
LUMO_API int32_t _LumoSaveDIBHandle(HANDLE, LumoInfo, LumoBits) { return 0; }
LUMO_API int32_t _LumoSaveDIB4bit(LPCSTR, LumoInfo, LumoBits) { return 0; }
LUMO_API int32_t _LumoSaveDIBHandle4bit(HANDLE, LumoInfo, LumoBits) { return 0; }
LUMO_API int32_t _LumoCopyDIB(HWND, LumoInfo, LumoBits, int32_t, int32_t, int32_t, int32_t) { return 0; }
LUMO_API LumoInfo _LumoPasteDIB(HWND) { return nullptr; }
LUMO_API LumoInfo _LumoCreateVirtualVRAM(int32_t, int32_t) { return nullptr; }
LUMO_API int32_t _LumoCopyVRAMtoDisplay(HDC, int32_t, int32_t, int32_t, int32_t, LumoInfo, int32_t, int32_t) { return 0; }
