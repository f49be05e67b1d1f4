// Qt faces of toolbars (a QToolBar with tool buttons placed by hand at the
// control's own button rectangles) and list views in report view (a
// QTreeWidget set to the control's row height, header and columns).
#include "control_face_toolbar.h"
#include "qt_faces.h"
#include "qt_backend.h"

#include <QtGui/QIcon>
#include <QtGui/QPainter>
#include <QtGui/QPixmap>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QStyle>
#include <QtWidgets/QStyleOption>
#include <QtWidgets/QToolBar>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QTreeWidget>

#include <map>
#include <vector>

namespace ql::qtface {

namespace {

// ---- Toolbar -------------------------------------------------------------------

const char kButtonName[] = "ql_tool_button";
// Both names tag the children made here, so that children_named finds them again and leaves the
// tool bar's own inner widgets, such as its extension button, alone.
const char kSeparatorName[] = "ql_tool_separator";

// A toolbar separator drawn by the style in the control's separator gap.
class Separator : public QWidget {
public:
    // The class declares no meta-object of its own, so a search by type matches plain widgets too:
    // the object name is what tells separators apart.
    explicit Separator(QWidget* parent) : QWidget(parent) { setObjectName(kSeparatorName); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QStyleOption opt;
        opt.initFrom(this);
        // The style takes the flag as the direction of the bar, not of the line: a horizontal bar
        // gets an upright separator. initFrom does not set it.
        opt.state |= QStyle::State_Horizontal;
        style()->drawPrimitive(QStyle::PE_IndicatorToolBarSeparator, &opt, &p, this);
    }
};

// The direct children of `bar` named `name`, made or dropped to `count`.
template <class W>
std::vector<W*> children_named(QToolBar* bar, const char* name, size_t count) {
    // Children are reused from picture to picture. With five kept and a count of 3, the first
    // three stay and two are deleted; with a count of 7, two are added, owned by the bar.
    std::vector<W*> out;
    // The search returns a list of its own, so deleting a child, which takes it out of the bar,
    // does not upset the loop.
    for (W* c : bar->findChildren<W*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly)) {
        if (out.size() < count) out.push_back(c);
        else delete c;
    }
    while (out.size() < count) {
        W* c = new W(bar);
        c->setObjectName(QString::fromLatin1(name));
        out.push_back(c);
    }
    return out;
}

bool paint_toolbar(HDC dc, const FaceLook& look, const void* data) {
    if (!usable()) return false;
    const auto& f = *static_cast<const ToolBarFace*>(data);
    auto* bar = widget_for<QToolBar>(look.control);
    bar->setMovable(false);
    bar->setFloatable(false);
    bar->setOrientation(Qt::Horizontal);
    size_t n_buttons = 0, n_separators = 0;
    // Both counts must agree with the loop below, which takes widgets by running index without a
    // bounds check. Button, separator, button gives 2 and 1.
    for (const auto& b : f.buttons) (b.separator ? n_separators : n_buttons) += 1;
    std::vector<QToolButton*> buttons = children_named<QToolButton>(bar, kButtonName, n_buttons);
    std::vector<Separator*> separators = children_named<Separator>(bar, kSeparatorName, n_separators);
    // Each strip is read once per picture.
    std::map<HBITMAP, QImage> strips;
    size_t next_button = 0, next_separator = 0;
    for (const auto& b : f.buttons) {
        if (b.separator) {
            Separator* s = separators[next_separator++];
            // The child is never added to the bar as an action, so the bar's layout does not move
            // it from the control's rectangle.
            s->setGeometry(qrect(b.rect));
            s->show();
            continue;
        }
        QToolButton* t = buttons[next_button++];
        t->setFocusPolicy(Qt::NoFocus);
        t->setToolButtonStyle(Qt::ToolButtonIconOnly);
        t->setAutoRaise(f.flat);
        t->setIconSize(QSize(f.bitmap_cx, f.bitmap_cy));
        QIcon icon;
        if (b.strip) {
            auto it = strips.find(b.strip);
            // A null image is kept in the map as well, so a strip that gives none is not asked for
            // again by the next button.
            if (it == strips.end()) it = strips.emplace(b.strip, bitmap_image(b.strip)).first;
            // Cuts one button's picture out of the strip: with an image_x of 32 and a bitmap_cx of
            // 16, columns 32 to 47. A null strip gives a null copy, and the button then has an
            // empty icon.
            QImage img = it->second.copy(b.image_x, 0, f.bitmap_cx, f.bitmap_cy);
            if (!img.isNull()) icon = QIcon(QPixmap::fromImage(img));
        }
        t->setIcon(icon);
        // Must come before setChecked, which a button that is not checkable ignores. Turning it
        // off also clears a check left from the last picture.
        t->setCheckable(b.checked);
        t->setChecked(b.checked);
        t->setDown(b.pressed);
        // An indeterminate button is shown as a disabled one, even when the control has it
        // enabled.
        t->setEnabled(b.enabled && !b.indeterminate);
        // The style reads its mouse-over state from this attribute. It is set by hand because the
        // pointer is over the control, not over this widget.
        t->setAttribute(Qt::WA_UnderMouse, b.hot);
        t->setGeometry(qrect(b.rect));
        t->show();
    }
    apply_look(bar, look);
    return draw(bar, dc, look);
}

// ---- List view -----------------------------------------------------------------

Qt::Alignment column_alignment(int fmt) {
    // The low two bits hold the alignment; masking drops other flags, so LVCFMT_RIGHT combined
    // with LVCFMT_IMAGE still aligns right.
    switch (fmt & 3) {
    case LVCFMT_RIGHT: return Qt::AlignRight | Qt::AlignVCenter;
    case LVCFMT_CENTER: return Qt::AlignHCenter | Qt::AlignVCenter;
    default: return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

bool paint_listview(HDC dc, const FaceLook& look, const void* data) {
    if (!usable()) return false;
    const auto& f = *static_cast<const ListViewFace*>(data);
    auto* tree = widget_for<QTreeWidget>(look.control);
    // The control's geometry: no frame (the layer draws the border), no
    // scroll bars of its own, no indentation, rows of the control's height.
    tree->setFrameShape(QFrame::NoFrame);
    tree->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tree->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    tree->setRootIsDecorated(false);
    tree->setIndentation(0);
    tree->setUniformRowHeights(true);
    tree->setFocusPolicy(Qt::NoFocus);
    tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tree->setSelectionBehavior(f.full_row ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
    tree->setAllColumnsShowFocus(f.full_row);
    tree->setIconSize(QSize(f.image_cx, f.image_cy));

    // Header: the control's columns, or one column across the client area.
    QHeaderView* header = tree->header();
    // Never below 1, so column 0 exists for the icon and the selection even when the control has
    // no columns.
    int columns = f.columns.empty() ? 1 : static_cast<int>(f.columns.size());
    tree->setColumnCount(columns);
    // Sections must keep exactly the control's widths: the grid lines and focus rectangle below
    // are computed from those, not from the header.
    header->setStretchLastSection(false);
    header->setSectionsMovable(false);
    header->setMinimumSectionSize(0);
    header->setSectionResizeMode(QHeaderView::Fixed);
    tree->setHeaderHidden(f.header_height <= 0);
    if (f.header_height > 0) header->setFixedHeight(f.header_height);
    QTreeWidgetItem* head = tree->headerItem();
    for (int c = 0; c < columns; ++c) {
        bool real = c < static_cast<int>(f.columns.size());
        head->setText(c, real ? QString::fromUtf8(f.columns[c].text.c_str()) : QString());
        head->setTextAlignment(c, column_alignment(real ? f.columns[c].fmt : LVCFMT_LEFT));
        header->resizeSection(c, real ? f.columns[c].width : look.width);
    }

    // Rows from the control's first visible one.
    int rows = static_cast<int>(f.rows.size());
    while (tree->topLevelItemCount() > rows) delete tree->takeTopLevelItem(tree->topLevelItemCount() - 1);
    while (tree->topLevelItemCount() < rows) tree->addTopLevelItem(new QTreeWidgetItem);
    QItemSelection selection;
    QAbstractItemModel* model = tree->model();
    for (int i = 0; i < rows; ++i) {
        const ListViewFace::Row& r = f.rows[static_cast<size_t>(i)];
        QTreeWidgetItem* item = tree->topLevelItem(i);
        for (int c = 0; c < columns; ++c) {
            size_t k = static_cast<size_t>(c);
            // Items are reused, so a cell without a text is set to an empty one to remove what an
            // earlier picture left there.
            item->setText(c, k < r.texts.size() ? QString::fromUtf8(r.texts[k].c_str()) : QString());
            // The first column is always left-aligned, as the control measures it.
            item->setTextAlignment(c, column_alignment(c > 0 && k < f.columns.size() ? f.columns[k].fmt : LVCFMT_LEFT));
            // The width of 1 has no effect on the columns, whose sections are fixed; only the
            // height counts.
            item->setSizeHint(c, QSize(1, f.row_height));  // (a width of -1 would drop the hint)
        }
        QImage img = r.image ? bitmap_image(r.image) : QImage();
        item->setIcon(0, img.isNull() ? QIcon() : QIcon(QPixmap::fromImage(img)));
        if (r.selected) {
            QModelIndex at = model->index(i, 0);
            // With three columns a full-row selection covers cells 0 to 2, otherwise cell 0 alone.
            QModelIndex end = model->index(i, f.full_row ? columns - 1 : 0);
            selection.select(at, end);
        }
    }
    // Without the focus the selection shows only with LVS_SHOWSELALWAYS,
    // in the button face colour.
    bool show = look.focused || f.show_selection_always;
    // Selecting an empty range with ClearAndSelect still clears, so no selection survives from the
    // picture before.
    tree->selectionModel()->select(show ? selection : QItemSelection(), QItemSelectionModel::ClearAndSelect);

    apply_look(tree, look, QPalette::Base);
    // Read after apply_look, so that only the two highlight roles differ from the palette it
    // leaves.
    QPalette pal = tree->palette();
    COLORREF hl = look.focused ? GetSysColor(COLOR_HIGHLIGHT) : GetSysColor(COLOR_BTNFACE);
    COLORREF hl_text = look.focused ? GetSysColor(COLOR_HIGHLIGHTTEXT) : GetSysColor(COLOR_WINDOWTEXT);
    for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive}) {
        pal.setColor(g, QPalette::Highlight, colour_of(hl));
        pal.setColor(g, QPalette::HighlightedText, colour_of(hl_text));
    }
    if (tree->palette() != pal) tree->setPalette(pal);
    // A view puts its layout off until events are handled; this forces it now, with the rows and
    // sizes just set.
    tree->doItemsLayout();
    if (!draw(tree, dc, look)) return false;

    // Grid lines and the focus rectangle, at the control's own cells.
    int y = f.header_height;
    // Drawn straight into the device context, so it must follow draw, whose picture would cover
    // it. With a header of 20 and rows of 17, the rows start at 20, 37 and 54.
    for (const ListViewFace::Row& r : f.rows) {
        int x = 0;
        for (int c = 0; c < columns; ++c) {
            int width = c < static_cast<int>(f.columns.size()) ? f.columns[static_cast<size_t>(c)].width : look.width;
            if (f.grid_lines) {
                RECT cell{x, y, x + width, y + f.row_height};
                FrameRect(dc, &cell, GetSysColorBrush(COLOR_BTNFACE));
            }
            x += width;
        }
        if (r.focused && look.focused) {
            // x is now the sum of the column widths. Columns of 100 and 60 give a right edge of
            // 160 for a full row and 100 otherwise.
            int right = f.full_row ? x : (f.columns.empty() ? look.width : f.columns[0].width);
            draw_focus(dc, RECT{0, y, right, y + f.row_height});
        }
        y += f.row_height;
    }
    return true;
}

}  // namespace

}  // namespace ql::qtface

void ql::qt::install_toolbar_faces() {
    using namespace qtface;
    // Each painter casts its untyped data without a check, so a kind must be paired with the
    // painter that expects its face structure.
    set_face_painter(FaceKind::ToolBar, paint_toolbar);
    set_face_painter(FaceKind::ListView, paint_listview);
}
