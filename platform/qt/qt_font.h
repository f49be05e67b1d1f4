// The Qt font the GDI measures and draws a LOGFONTA with; control faces
// use it too, so that what they draw lines up with what the layer measures.
#pragma once
#include "qlwin/gdi.h"

#include <QtGui/QFont>

namespace ql::gdi {

QFont make_font(const LOGFONTA& f);

}  // namespace ql::gdi
