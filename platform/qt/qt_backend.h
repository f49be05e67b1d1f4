// The Qt backend's parts, each installing what it serves into the layer.
// install_qt_backend (qt_backend.cpp) calls them all, once, when the
// application starts (QlInitApplication).
#pragma once

namespace ql::qt {

void install_text();           // gdi_text_qt.cpp: text rendering and metrics
void install_control_faces();  // qt_faces.cpp: buttons, statics, the face toolkit
void install_bar_faces();      // qt_face_bars.cpp: scroll, track, up-down and status bars
void install_edit_faces();     // qt_face_edit.cpp: edit and rich edit controls
void install_list_faces();     // qt_face_list.cpp: list and combo boxes
void install_toolbar_faces();  // qt_face_toolbar.cpp: toolbars and list views
void install_menus();          // qt_menu.cpp: menu bars, popup menus, tooltips
void install_printing();       // qt_print.cpp: printing and the common dialogs
void install_windows();        // qt_window.cpp: top-level windows and the message loop
void install_message_boxes();  // qt_msgbox.cpp
void install_clipboard();      // qt_clipboard.cpp
// qt_locale.cpp: Qt's own texts in the user's language; called once the
// application exists.
void load_translations();

}  // namespace ql::qt
