// What other Qt parts of the layer need of the window presentation.
#pragma once
#include "qlwin/types.h"

class QWidget;

namespace ql {

// The widget that presents a top-level window, or null (no display, child
// window, or not yet shown).
QWidget* top_level_widget(HWND window);

}  // namespace ql
