// What other Qt parts of the layer need of the window presentation.
#pragma once
#include "qlwin/types.h"

class QTabletEvent;
class QWidget;

namespace ql {

// The widget that presents a top-level window, or null (no display, child
// window, or not yet shown).
QWidget* top_level_widget(HWND window);

// Whether the caller runs on the GUI thread of a Qt application.
bool on_gui_thread();

// Hands a tablet event at the screen point to the tablet stand-in, which
// makes its packet and mouse message; false for events it does not take.
bool tablet_event(QTabletEvent* event, int screen_x, int screen_y);

}  // namespace ql
