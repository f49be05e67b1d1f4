// The DIB engine: fast operations on 8-bit palette images held as a
// PackedDib (a 40-byte header, 256 colour entries and bottom-up rows padded
// to 4 bytes). Images travel as an (info, bits) pair.
#pragma once
#include "lumo32/base.h"
#include "lumo32/dib.h"
#include "lumo32/draw.h"
#include "lumo32/copy.h"
#include "lumo32/palette.h"
#include "lumo32/gif.h"
