#pragma once
#include "qlwin.h"

#if defined(LUMO_BUILDING_ENGINE)
#define LUMO_API extern "C" __attribute__((visibility("default")))
#else
#define LUMO_API extern "C"
#endif

// A PackedDib is addressed by its header; its colour table follows at
// header + biSize, and a new block keeps its pixels at header + 1064.
typedef BITMAPINFOHEADER* LumoInfo;
typedef BYTE* LumoBits;

constexpr int32_t kLumoHeaderBytes = 40 + 256 * 4;   // 1064

// One row of the engine's ordinal table (ordinals are kept as data).
struct LumoOrdinal {
    int ordinal;
    const char* name;
    void* function;
};
LUMO_API const LumoOrdinal* LumoOrdinalTable(int* count);
