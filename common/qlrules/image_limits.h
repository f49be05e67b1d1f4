// The size every image of the program, the engine and the plug-ins keeps to.
#pragma once

#include <cstdint>

namespace qlrules {

// The largest width or height of an image.
inline constexpr int32_t kMaxImageSide = 32767;

// A width or height of 1 to kMaxImageSide.
constexpr bool ImageSideOk(int64_t side) { return side >= 1 && side <= kMaxImageSide; }

}  // namespace qlrules
