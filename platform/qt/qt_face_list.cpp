// Qt faces of list boxes (a list widget showing the control's rows) and of
// closed combo boxes (a combo box's style parts at the control's field and
// arrow button).
#include "control_face_list.h"
#include "qt_faces.h"
#include "qt_backend.h"

#include <QtGui/QPainter>
#include <QtGui/QTextOption>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOption>
#include <QtWidgets/QStyledItemDelegate>

#include <algorithm>

namespace ql::qtface {

namespace {

// Selection colours are the system's, active or not: the hidden widget is
// never the active window.
void set_highlight(QWidget* w) {
    QPalette pal = w->palette();
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
        pal.setColor(g, QPalette::Highlight, colour_of(GetSysColor(COLOR_HIGHLIGHT)));
        pal.setColor(g, QPalette::HighlightedText, colour_of(GetSysColor(COLOR_HIGHLIGHTTEXT)));
    }
    if (w->palette() != pal) w->setPalette(pal);
}

// ---- List boxes ----------------------------------------------------------------

// Every row is the control's item height high and the list's full width;
// with tab stops the text is laid out with the control's stop distance.
class RowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize row{0, 16};
    bool tabs = false;
    int tab_width = 64;

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return row; }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        if (!tabs) {
            QStyledItemDelegate::paint(p, option, index);
            return;
        }
        QStyleOptionViewItem o = option;
        initStyleOption(&o, index);
        QString text = o.text;
        o.text.clear();
        const QWidget* w = o.widget;
        QStyle* st = w ? w->style() : QApplication::style();
        st->drawControl(QStyle::CE_ItemViewItem, &o, p, w);  // background and selection
        int margin = st->pixelMetric(QStyle::PM_FocusFrameHMargin, &o, w) + 1;
        QRect tr = o.rect.adjusted(margin, 0, -margin, 0);
        QTextOption to(Qt::AlignLeft | Qt::AlignVCenter);
        to.setWrapMode(QTextOption::NoWrap);
        to.setTabStopDistance(tab_width);
        QPalette::ColorGroup g = (o.state & QStyle::State_Enabled) ? QPalette::Active : QPalette::Disabled;
        p->save();
        p->setFont(o.font);
        p->setPen(o.palette.color(g, (o.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text));
        p->drawText(QRectF(tr), text, to);
        p->restore();
    }
};

QListWidget* list_widget(HWND control) {
    auto* lw = widget_for<QListWidget>(control);
    if (!dynamic_cast<RowDelegate*>(lw->itemDelegate())) {
        // The control's geometry, not the widget's: no frame, no scroll bars
        // of its own (the window's WS_VSCROLL is the layer's), rows one
        // under the other from the client area's top.
        lw->setItemDelegate(new RowDelegate(lw));
        lw->setFrameShape(QFrame::NoFrame);
        lw->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        lw->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        lw->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
        lw->setUniformItemSizes(true);
        lw->setSpacing(0);
        lw->setFocusPolicy(Qt::NoFocus);
        lw->setTextElideMode(Qt::ElideNone);
    }
    return lw;
}

bool paint_listbox(HDC dc, const FaceLook& look, const void* data) {
    if (!usable()) return false;
    const auto& f = *static_cast<const ListBoxFace*>(data);
    QListWidget* lw = list_widget(look.control);
    auto* d = static_cast<RowDelegate*>(lw->itemDelegate());
    // Rows as wide as the horizontal extent when that is wider than the box;
    // the widget is that wide too and shows from the scrolled offset.
    const int row_width = std::max({1, look.width, f.extent});
    d->row = QSize(row_width, std::max(1, f.item_height));
    d->tabs = f.tab_stops;
    d->tab_width = std::max(1, f.tab_width);
    lw->setSelectionMode(f.extended   ? QAbstractItemView::ExtendedSelection
                         : f.multiple ? QAbstractItemView::MultiSelection
                                      : QAbstractItemView::SingleSelection);
    // The widget holds the rows from the control's top index: its first row
    // is the control's first visible item.
    int n = static_cast<int>(f.rows.size());
    while (lw->count() > n) delete lw->takeItem(lw->count() - 1);
    while (lw->count() < n) lw->addItem(QString());
    for (int i = 0; i < n; ++i) {
        QListWidgetItem* it = lw->item(i);
        QString text = QString::fromUtf8(f.rows[static_cast<size_t>(i)].text.c_str());
        if (!f.tab_stops) text.replace(QLatin1Char('\t'), QLatin1Char(' '));
        if (it->text() != text) it->setText(text);
        it->setSelected(f.rows[static_cast<size_t>(i)].selected);
    }
    apply_look(lw, look, QPalette::Base);
    if (row_width > look.width) lw->resize(row_width, std::max(1, look.height));
    set_highlight(lw);
    lw->doItemsLayout();
    lw->scrollToTop();
    if (!draw(lw, dc, look, QPoint(-f.x_offset, 0))) return false;
    if (look.focused && f.caret >= 0) {
        int y = f.caret * f.item_height;
        draw_focus(dc, RECT{0, y, look.width, y + f.item_height});
    }
    return true;
}

// ---- Combo boxes ---------------------------------------------------------------

// A combo box drawn from its style's parts at the control's rectangles: the
// sunken field over the client area and the arrow button where the control
// takes presses for its list. With an edit child the field is the edit's.
class FaceCombo : public QComboBox {
public:
    ComboBoxFace face;
    bool focused = false;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QStyle* st = style();
        QStyleOptionFrame fo;
        fo.initFrom(this);
        fo.rect = rect();
        fo.lineWidth = st->pixelMetric(QStyle::PM_DefaultFrameWidth, &fo, this);
        fo.midLineWidth = 0;
        fo.state |= QStyle::State_Sunken;
        fo.state &= ~QStyle::State_HasFocus;
        st->drawPrimitive(QStyle::PE_PanelLineEdit, &fo, &p, this);

        QStyleOptionButton bo;
        bo.initFrom(this);
        bo.rect = qrect(face.button);
        bo.state &= ~(QStyle::State_HasFocus | QStyle::State_MouseOver);
        bo.state |= face.dropped ? (QStyle::State_Sunken | QStyle::State_On) : QStyle::State_Raised;
        st->drawPrimitive(QStyle::PE_PanelButtonCommand, &bo, &p, this);
        QStyleOption ao;
        ao.initFrom(this);
        ao.state &= ~(QStyle::State_HasFocus | QStyle::State_MouseOver);
        ao.rect = bo.rect.adjusted(3, 3, -3, -3);
        if (face.dropped) ao.rect.translate(1, 1);
        st->drawPrimitive(QStyle::PE_IndicatorArrowDown, &ao, &p, this);

        if (!face.drop_down_list) return;
        QRect field = qrect(face.field);
        bool enabled = isEnabled();
        QPalette::ColorGroup g = enabled ? QPalette::Active : QPalette::Disabled;
        if (focused && enabled) p.fillRect(field, palette().color(g, QPalette::Highlight));
        p.setPen(palette().color(g, focused && enabled ? QPalette::HighlightedText : QPalette::Text));
        p.setFont(font());
        p.drawText(field.adjusted(1, 0, -1, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   currentText());
    }
};

bool paint_combobox(HDC dc, const FaceLook& look, const void* data) {
    if (!usable()) return false;
    const auto& f = *static_cast<const ComboBoxFace*>(data);
    // The kept widget's class is the combo box's own (FaceCombo adds no
    // meta-object of its own).
    auto* c = static_cast<FaceCombo*>(
        kept_widget(look.control, QComboBox::staticMetaObject.className(), [] () -> QWidget* { return new FaceCombo; }));
    c->face = f;
    c->focused = look.focused && f.drop_down_list;
    c->setEditable(false);
    c->setFocusPolicy(Qt::NoFocus);
    QString text = QString::fromUtf8(f.text.c_str());
    if (c->count() != 1) {
        c->clear();
        c->addItem(text);
    } else if (c->itemText(0) != text) {
        c->setItemText(0, text);
    }
    apply_look(c, look, QPalette::Base);
    set_highlight(c);
    if (!draw(c, dc, look)) return false;
    if (c->focused) draw_focus(dc, f.field);
    return true;
}

}  // namespace

}  // namespace ql::qtface

void ql::qt::install_list_faces() {
    using namespace qtface;
    set_face_painter(FaceKind::ListBox, paint_listbox);
    set_face_painter(FaceKind::ComboBox, paint_combobox);
}
