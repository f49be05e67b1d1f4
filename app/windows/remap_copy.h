// Renumbering pixels through a 256-entry table while keeping a copy of them
// as they were, in one pass over the memory: the undo copy and the new
// pixels of a layer come from the same read.
#pragma once

#include <cstdint>

// The routines: the widest the processor has (the default), the plain loop,
// and the 64-lane table lookup by itself for tests that compare them.
enum class RemapRoutine { kBest, kPlain, kPermute64 };
// False for a routine the processor lacks.
bool RemapRoutineAvailable(RemapRoutine routine);

// keep[i] := pixels[i], then pixels[i] := map[pixels[i]], for `count`
// bytes; `keep` may be null (no copy). The two ranges must not overlap.
// A routine the processor lacks runs as the plain loop.
void CopyAndRemap(uint8_t* keep, uint8_t* pixels, int64_t count, const uint8_t map[256],
                  RemapRoutine routine = RemapRoutine::kBest);
