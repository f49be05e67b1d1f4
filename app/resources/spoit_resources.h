// The eyedropper cursor that the colour chooser and the GIF options show
// while they pick a colour from the image (spoit_cursor.cpp, made by
// make_spoit_cursor.py). The row is spliced into the program's resource table.
#pragma once

#include "qlwin.h"

extern const unsigned char kSpoitCursor[];
extern const unsigned kSpoitCursorSize;

#define QL_SPOIT_RESOURCES {RT_CURSOR, "SPOIT_CURSOR", kSpoitCursor, kSpoitCursorSize},
