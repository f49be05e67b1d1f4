// Installs the whole Qt backend into the layer: one explicit step at
// application start instead of an initialiser in every file.
#include "qt_backend.h"

#include "window_internal.h"

void ql::install_qt_backend() {
    qt::install_text();
    qt::install_control_faces();
    qt::install_bar_faces();
    qt::install_edit_faces();
    qt::install_list_faces();
    qt::install_toolbar_faces();
    qt::install_menus();
    qt::install_printing();
    qt::install_message_boxes();
    qt::install_clipboard();
    // Last: with the window backend in place the application can start.
    qt::install_windows();
}
