// Nearest-neighbour scaling of a rectangle of one surface into the whole of
// another, pixel for pixel what the engine's stretch writes, but with each
// axis mapped once per call: destination rows that take the same source row
// are copies of the row above, and the others are gathered through the
// column map, sixteen pixels a shuffle where the processor can.
// The source rectangle must lie inside `from`; `to` must not be `from`.
#pragma once

#include <cstdint>

#include "core/image/surface.h"

// The row routines: the widest the processor has (the default), the plain
// loop, and each shuffle by itself for tests that compare them.
enum class ScaleRoutine { kBest, kPlain, kShuffle16, kShuffle64 };
// False for a shuffle the processor lacks.
bool ScaleRoutineAvailable(ScaleRoutine routine);

// Scales the rectangle at (left, top), width x height, of `from` into all of
// `to`. With `copy_to`, the scaled pixels also go into its top-left corner,
// as far as they reach (a plain copy of `to` at (0, 0), clipped), each row
// as it is made. False, nothing written, when a size is below 1, the
// routine is not available, `copy_to` is `from`, `to` or empty, or the maps
// cannot be made.
bool ScaleSurfaceRect(DibSurface* to, const DibSurface* from, int32_t left, int32_t top, int32_t width, int32_t height,
                      ScaleRoutine routine = ScaleRoutine::kBest, DibSurface* copy_to = nullptr);
