// Shared pieces of the Qt control faces: one hidden widget per control,
// kept while the control lives, set up from the face description and
// rendered into the control's DC.
#pragma once
#include "control_face.h"

#include <QtGui/QFont>
#include <QtGui/QImage>
#include <QtWidgets/QWidget>

#include <memory>

namespace ql::qtface {

// True when widgets can be made and drawn here (an application exists and
// this is its thread).
bool usable();

// The widget kept for `control`, made (with `make`) when there is none or
// when the kept one is of another type.
QWidget* kept_widget(HWND control, const char* type, QWidget* (*make)());
template <class W>
W* widget_for(HWND control) {
    return static_cast<W*>(kept_widget(control, W::staticMetaObject.className(), [] () -> QWidget* { return new W; }));
}

// One widget of a type shared by every caller, for drawing with its style
// and palette (the menu bar's look, for one).
QWidget* shared_widget(const char* type, QWidget* (*make)());
template <class W>
W* shared_widget_of() {
    return static_cast<W*>(shared_widget(W::staticMetaObject.className(), [] () -> QWidget* { return new W; }));
}

// Drops every kept widget (the application is going).
void clear();

QFont font_of(HFONT font);
inline QRect qrect(const RECT& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }
QColor colour_of(COLORREF c);

// Size, font, enabled state and colours of the look on the widget.
// `base_role` is the palette role of the area the widget fills (Window for
// buttons and statics, Base for edits and lists).
void apply_look(QWidget* w, const FaceLook& look, QPalette::ColorRole base_role = QPalette::Window);

// A picture of the control's client size, filled with the look's
// background.
QImage face_canvas(const FaceLook& look);
// Copies a picture to the DC, its corner at the client area's.
bool blit(const QImage& img, HDC dc);

// Renders the widget into the DC over the control's client area, with the
// look's background under it. `offset` moves the widget's picture (a
// widget larger than the control shows its part from `-offset`).
bool draw(QWidget* w, HDC dc, const FaceLook& look, QPoint offset = QPoint());

// A bitmap handle's pixels (any depth the GDI reads); null image when the
// handle is not a bitmap.
QImage bitmap_image(HANDLE bitmap);

// A dotted focus rectangle, as the controls draw around a focused item.
void draw_focus(HDC dc, RECT r);

}  // namespace ql::qtface
