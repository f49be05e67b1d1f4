// What other Qt parts of the layer need of the window presentation.
#pragma once
#include "qlwin/types.h"

class QWidget;

namespace ql {

// The widget that presents a top-level window, or null (no display, child
// window, or not yet shown).
QWidget* top_level_widget(HWND window);

// Whether the caller runs on the GUI thread of a Qt application.
bool on_gui_thread();

}  // namespace ql
