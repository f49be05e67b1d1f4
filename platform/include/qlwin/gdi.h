// Filled by its own area of the layer.
#pragma once
#include "qlwin/types.h"
