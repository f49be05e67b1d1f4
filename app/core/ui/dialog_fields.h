// Fields of the program's dialogs that follow typing: number fields that
// take what is typed and settle an empty or out-of-range field only when it
// is left, and font faces as the system draws them.
#pragma once

#include <string>

#include "qlwin.h"

// The number a field shows when it reads as a whole number in [lo, hi];
// false for an empty field, a partial one ("-") or one out of range, which
// stay as typed (a dialog takes their value when the field settles).
bool NumberFieldValue(HWND dialog, int id, int lo, int hi, int* value);

// Leaving a number field (EN_KILLFOCUS) or closing its dialog: an empty or
// out-of-range field is clamped into [lo, hi] (empty: `fallback`) and
// rewritten, its up-down (when not null) set to it. Returns the value the
// field now shows; the caller applies that value.
int NumberFieldSettle(HWND dialog, int id, int lo, int hi, int fallback, HWND updown = nullptr);

// The family a face is drawn with: the face itself when the system has it,
// else the face the system draws in its place.
std::string FaceInUse(const char* face);
