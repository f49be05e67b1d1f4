// The rampfill pen's pictures (rampfill_images.cpp, made by ../make_pen_images.py).
// The rows are spliced into the pen's resource table.
#pragma once

#include "qlwin.h"
#include "quillet_plugin.h"

extern const unsigned char kRampfillButton[];
extern const unsigned kRampfillButtonSize;

#define QL_PEN_PICTURES {RT_BITMAP, PEN_BUTTON, kRampfillButton, kRampfillButtonSize},
