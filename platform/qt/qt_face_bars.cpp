// Qt faces of scroll bar controls, trackbars, up-down controls and status
// bars. Qt's own layout of these widgets (arrow sizes, minimum thumb
// length, handle size, part widths) differs from the controls' geometry,
// which decides what the mouse hits; so the parts are drawn by the style at
// the rectangles the control gives: a proxy style answers the control's
// rectangles when the style asks where a part goes.
#include "control_face_bars.h"
#include "qt_faces.h"
#include "window_internal.h"
#include "qt_backend.h"

#include <QtCore/QPointer>
#include <QtGui/QPainter>
#include <QtWidgets/QApplication>
#include <QtWidgets/QProxyStyle>
#include <QtWidgets/QScrollBar>
#include <QtWidgets/QSlider>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QStyleFactory>
#include <QtWidgets/QStyleOption>
#include <QtWidgets/QToolButton>
#include <QtWidgets/qdrawutil.h>

namespace ql::qtface {

namespace {

// The application's style, with the parts of scroll bars and sliders put
// where the control being drawn has them.
class BarStyle : public QProxyStyle {
public:
    explicit BarStyle(QStyle* base)
        : QProxyStyle(base), fusion_(baseStyle()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) == 0) {}
    const ScrollBarFace* scroll = nullptr;
    const TrackBarFace* track = nullptr;

    QRect subControlRect(ComplexControl cc, const QStyleOptionComplex* opt, SubControl sc,
                         const QWidget* widget) const override {
        if (cc == CC_ScrollBar && scroll) {
            const ScrollBarFace& f = *scroll;
            switch (sc) {
            case SC_ScrollBarSubLine: return qrect(f.line_up);
            case SC_ScrollBarAddLine: return qrect(f.line_down);
            case SC_ScrollBarSubPage: return qrect(f.page_up);
            case SC_ScrollBarAddPage: return qrect(f.page_down);
            case SC_ScrollBarSlider: {
                // Fusion outlines the thumb one pixel outside its rectangle at
                // both ends; given one pixel less there, its outline falls on
                // the thumb's own first and last pixels.
                QRect t = qrect(f.thumb);
                if (fusion_ && t.width() > 2 && t.height() > 2)
                    t = f.vertical ? t.adjusted(0, 1, 0, -1) : t.adjusted(1, 0, -1, 0);
                return t;
            }
            case SC_ScrollBarGroove:
                return f.vertical ? QRect(0, f.line_up.bottom, opt->rect.width(), f.line_down.top - f.line_up.bottom)
                                  : QRect(f.line_up.right, 0, f.line_down.left - f.line_up.right, opt->rect.height());
            default: return QRect();
            }
        }
        if (cc == CC_Slider && track) {
            switch (sc) {
            case SC_SliderGroove: return qrect(track->channel);
            case SC_SliderHandle: {
                // Fusion draws the handle a pixel inside its rectangle at the
                // top and bottom; a vertical thumb gets that pixel back.
                QRect t = qrect(track->thumb);
                if (fusion_ && track->vertical && !t.isEmpty()) t.adjust(0, -1, 0, 1);
                return t;
            }
            default: break;
            }
        }
        return QProxyStyle::subControlRect(cc, opt, sc, widget);
    }

private:
    bool fusion_;
};

BarStyle* bar_style() {
    static QPointer<BarStyle> style;
    if (!style) {
        QStyle* base = QStyleFactory::create(QApplication::style()->name());
        style = new BarStyle(base);
        // Goes with the application.
        style->setParent(QCoreApplication::instance());
    }
    return style.data();
}

// Parts for one drawing only.
template <class F>
struct Using {
    BarStyle* style;
    const F* BarStyle::*slot;
    Using(BarStyle* s, const F* BarStyle::*member, const F* face) : style(s), slot(member) { style->*slot = face; }
    ~Using() { style->*slot = nullptr; }
};

// The widgets, with their style options in reach.
struct FaceScrollBar : QScrollBar {
    using QScrollBar::initStyleOption;
};
struct FaceSlider : QSlider {
    using QSlider::initStyleOption;
};

// ---- Scroll bar control -----------------------------------------------------------

// Draws a scroll bar of `size` whose parts the face gives, with `sb` as the
// widget it is drawn for.
void draw_scroll_bar(QPainter& p, FaceScrollBar* sb, QSize size, const ScrollBarFace& f, bool enabled) {
    sb->setOrientation(f.vertical ? Qt::Vertical : Qt::Horizontal);
    long long top = f.page ? std::max<long long>(f.min, static_cast<long long>(f.max) - f.page + 1) : f.max;
    sb->setRange(f.min, static_cast<int>(top));
    sb->setPageStep(f.page);
    sb->setValue(f.pos);

    QStyleOptionSlider opt;
    sb->initStyleOption(&opt);
    opt.rect = QRect(QPoint(0, 0), size);
    opt.state &= ~(QStyle::State_Sunken | QStyle::State_MouseOver | QStyle::State_HasFocus);
    // A disabled bar shows no thumb.
    bool thumb = !IsRectEmpty(&f.thumb) && enabled;
    opt.subControls = QStyle::SC_ScrollBarGroove | QStyle::SC_ScrollBarSubLine | QStyle::SC_ScrollBarAddLine |
                      QStyle::SC_ScrollBarSubPage | QStyle::SC_ScrollBarAddPage;
    if (thumb) opt.subControls |= QStyle::SC_ScrollBarSlider;
    opt.activeSubControls = QStyle::SC_None;
    switch (f.pressed) {
    case ScrollBarFace::LineUp: opt.activeSubControls = QStyle::SC_ScrollBarSubLine; break;
    case ScrollBarFace::LineDown: opt.activeSubControls = QStyle::SC_ScrollBarAddLine; break;
    case ScrollBarFace::PageUp: opt.activeSubControls = QStyle::SC_ScrollBarSubPage; break;
    case ScrollBarFace::PageDown: opt.activeSubControls = QStyle::SC_ScrollBarAddPage; break;
    case ScrollBarFace::Thumb: opt.activeSubControls = QStyle::SC_ScrollBarSlider; break;
    case ScrollBarFace::None: break;
    }
    if (opt.activeSubControls != QStyle::SC_None) opt.state |= QStyle::State_Sunken;

    BarStyle* style = bar_style();
    Using<ScrollBarFace> use(style, &BarStyle::scroll, &f);
    style->drawComplexControl(QStyle::CC_ScrollBar, &opt, &p, sb);
    // A page held down is shaded, as the classic bar does.
    if (f.pressed == ScrollBarFace::PageUp || f.pressed == ScrollBarFace::PageDown) {
        QColor shade = opt.palette.color(QPalette::Shadow);
        shade.setAlpha(96);
        p.fillRect(qrect(f.pressed == ScrollBarFace::PageUp ? f.page_up : f.page_down), shade);
    }
    // Disabled arrows (ESB_DISABLE_*) drawn again greyed.
    QStyle::SubControls grey;
    if (f.disabled_arrows & ESB_DISABLE_UP) grey |= QStyle::SC_ScrollBarSubLine;
    if (f.disabled_arrows & ESB_DISABLE_DOWN) grey |= QStyle::SC_ScrollBarAddLine;
    if (grey && enabled) {
        QStyleOptionSlider off = opt;
        off.subControls = grey;
        off.activeSubControls = QStyle::SC_None;
        off.state &= ~(QStyle::State_Enabled | QStyle::State_Sunken);
        off.palette.setCurrentColorGroup(QPalette::Disabled);
        style->drawComplexControl(QStyle::CC_ScrollBar, &off, &p, sb);
    }
}

bool paint_scrollbar(HDC dc, const FaceLook& look, const void* data) {
    if (!usable()) return false;
    const auto& f = *static_cast<const ScrollBarFace*>(data);
    auto* sb = widget_for<FaceScrollBar>(look.control);
    apply_look(sb, look);
    QImage img = face_canvas(look);
    if (img.isNull()) return false;
    {
        QPainter p(&img);
        draw_scroll_bar(p, sb, img.size(), f, look.enabled);
    }
    return blit(img, dc);
}

// A window's own scroll bar, drawn straight into the window's picture.
bool paint_window_bar(uint32_t* pixels, int width, int height, const RECT& clip, const RECT& area,
                      const ScrollBarFace& f, bool enabled) {
    if (!usable() || width <= 0 || height <= 0) return false;
    auto* sb = shared_widget_of<FaceScrollBar>();
    sb->setEnabled(enabled);
    QImage img(reinterpret_cast<uchar*>(pixels), width, height, width * 4, QImage::Format_RGB32);
    QPainter p(&img);
    p.setClipRect(qrect(clip));
    p.translate(area.left, area.top);
    QSize size(area.right - area.left, area.bottom - area.top);
    p.fillRect(QRect(QPoint(0, 0), size), sb->palette().color(QPalette::Window));
    draw_scroll_bar(p, sb, size, f, enabled);
    return true;
}

// ---- Trackbar -----------------------------------------------------------------------

bool paint_trackbar(HDC dc, const FaceLook& look, const void* data) {
    if (!usable()) return false;
    const auto& f = *static_cast<const TrackBarFace*>(data);
    auto* sl = widget_for<FaceSlider>(look.control);
    sl->setOrientation(f.vertical ? Qt::Vertical : Qt::Horizontal);
    // The minimum is at the top of a vertical trackbar.
    sl->setInvertedAppearance(f.vertical);
    sl->setRange(f.min, f.max);
    sl->setValue(f.pos);
    bool before = !IsRectEmpty(&f.ticks_before), after = !IsRectEmpty(&f.ticks_after);
    sl->setTickPosition(before && after ? QSlider::TicksBothSides
                        : before        ? QSlider::TicksAbove
                        : after         ? QSlider::TicksBelow
                                        : QSlider::NoTicks);
    sl->setSliderDown(f.dragging);
    apply_look(sl, look);

    QStyleOptionSlider opt;
    sl->initStyleOption(&opt);
    opt.rect = QRect(0, 0, look.width, look.height);
    opt.state &= ~(QStyle::State_HasFocus | QStyle::State_MouseOver | QStyle::State_Sunken);
    // The ticks are drawn below at the control's own positions.
    opt.tickPosition = QSlider::NoTicks;
    opt.subControls = QStyle::SC_SliderGroove;
    if (!IsRectEmpty(&f.thumb)) opt.subControls |= QStyle::SC_SliderHandle;
    opt.activeSubControls = f.dragging ? QStyle::SC_SliderHandle : QStyle::SC_None;
    if (f.dragging) opt.state |= QStyle::State_Sunken;

    QImage img = face_canvas(look);
    if (img.isNull()) return false;
    {
        QPainter p(&img);
        BarStyle* style = bar_style();
        Using<TrackBarFace> use(style, &BarStyle::track, &f);
        style->drawComplexControl(QStyle::CC_Slider, &opt, &p, sl);
        p.setPen(opt.palette.color(QPalette::WindowText));
        for (const RECT* band : {&f.ticks_before, &f.ticks_after}) {
            if (IsRectEmpty(band)) continue;
            for (int t : f.ticks) {
                if (f.vertical) p.drawLine(band->left, t, band->right - 1, t);
                else p.drawLine(t, band->top, t, band->bottom - 1);
            }
        }
    }
    if (!blit(img, dc)) return false;
    if (look.focused) draw_focus(dc, RECT{0, 0, look.width, look.height});
    return true;
}

// ---- Up-down ----------------------------------------------------------------------------

// Two arrow tool buttons laid at the control's halves.
bool paint_updown(HDC dc, const FaceLook& look, const void* data) {
    if (!usable()) return false;
    const auto& f = *static_cast<const UpDownFace*>(data);
    auto* holder = widget_for<QWidget>(look.control);
    QList<QToolButton*> buttons = holder->findChildren<QToolButton*>(QString(), Qt::FindDirectChildrenOnly);
    while (buttons.size() < 2) {
        auto* b = new QToolButton(holder);
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoRaise(false);
        buttons.append(b);
    }
    apply_look(holder, look);
    QToolButton* up = buttons[0];
    QToolButton* down = buttons[1];
    up->setArrowType(f.horizontal ? Qt::RightArrow : Qt::UpArrow);
    down->setArrowType(f.horizontal ? Qt::LeftArrow : Qt::DownArrow);
    up->setGeometry(qrect(f.up));
    down->setGeometry(qrect(f.down));
    up->setDown(f.pressed == UpDownFace::Up);
    down->setDown(f.pressed == UpDownFace::Down);
    return draw(holder, dc, look);
}

// ---- Status bar -----------------------------------------------------------------------

bool paint_statusbar(HDC dc, const FaceLook& look, const void* data) {
    if (!usable()) return false;
    const auto& f = *static_cast<const StatusBarFace*>(data);
    auto* bar = widget_for<QStatusBar>(look.control);
    // The grip is drawn below at the control's corner.
    bar->setSizeGripEnabled(false);
    apply_look(bar, look);
    QImage img = face_canvas(look);
    if (img.isNull()) return false;
    {
        QPainter p(&img);
        bar->render(&p, QPoint(), QRegion(), QWidget::DrawWindowBackground);
        QStyle* style = bar->style();
        QStyleOption opt;
        opt.initFrom(bar);
        p.setFont(bar->font());
        for (const StatusBarFace::Part& part : f.parts) {
            QRect r = qrect(part.rect);
            if (!(part.kind & SBT_NOBORDERS)) qDrawShadePanel(&p, r, opt.palette, !(part.kind & SBT_POPOUT), 1);
            QRect t = qrect(part.text_rect);
            if (part.text.empty() || t.isEmpty()) continue;
            p.save();
            p.setClipRect(t);
            p.setPen(opt.palette.color(QPalette::WindowText));
            p.drawText(t, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, QString::fromUtf8(part.text.c_str()));
            p.restore();
        }
        if (!IsRectEmpty(&f.grip)) {
            QStyleOptionSizeGrip grip;
            grip.initFrom(bar);
            grip.rect = qrect(f.grip);
            grip.corner = Qt::BottomRightCorner;
            style->drawControl(QStyle::CE_SizeGrip, &grip, &p, bar);
        }
    }
    return blit(img, dc);
}

}  // namespace

}  // namespace ql::qtface

void ql::qt::install_bar_faces() {
    using namespace qtface;
    set_face_painter(FaceKind::ScrollBar, paint_scrollbar);
    set_window_bar_painter(paint_window_bar);
    set_face_painter(FaceKind::TrackBar, paint_trackbar);
    set_face_painter(FaceKind::UpDown, paint_updown);
    set_face_painter(FaceKind::StatusBar, paint_statusbar);
}
