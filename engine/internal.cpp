// Engine-wide state: the current tone-pattern table and the static colours.
#include "engine_internal.h"

namespace lumo {

namespace {
// Holds the tone patterns and static colours the engine shares, starting the patterns from a
// constant table.
constexpr const uint16_t (&P)[17] = qlrules::kTonePatterns;
}  // namespace

// Each entry is atomic by itself; the table as a whole is not.
std::atomic<uint16_t> g_patterns[17] = {P[0], P[1],  P[2],  P[3],  P[4],  P[5],  P[6],  P[7], P[8],
                                        P[9], P[10], P[11], P[12], P[13], P[14], P[15], P[16]};

// Stored as red, green, blue, the order _LumoCheckDIBSystemPalette compares in.
const BYTE kStaticColours[20][3] = {
    {0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
    {128, 0, 128},   {0, 128, 128},   {192, 192, 192}, {192, 220, 192}, {166, 202, 240},
    {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0},
    {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255},
};

}  // namespace lumo
