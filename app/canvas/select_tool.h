// The rectangle selection and its floating copy.
#pragma once

#include "core/doc/document.h"

// Pastes the floating selection into the layers at the selection rectangle
// moved by (current - previous point), then deletes it and clears the
// selection-shown and floating-from-paste flags. Nothing without one.
void CommitFloatingSelection(ImageDocument* document);
