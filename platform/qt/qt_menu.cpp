// Popup menus shown as Qt menus (built from the layer's HMENU trees, with
// WM_INITMENUPOPUP before a popup opens and WM_MENUSELECT as the pointer
// moves over items), and files dropped on a window from other programs.
#include "../src/control_internal.h"
#include "../src/window_internal.h"
#include "qt_faces.h"
#include "qt_window.h"
#include "qlwin/menu.h"
#include "qt_backend.h"

#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QStyleOptionMenuItem>
#include <QMimeData>
#include <QThread>
#include <QToolTip>
#include <QUrl>

#include <string>
#include <vector>

namespace {

// The cast of a null instance gives null, so the second half runs only when an application exists.
bool on_gui_thread() {
    return qobject_cast<QApplication*>(QCoreApplication::instance()) &&
           QThread::currentThread() == QCoreApplication::instance()->thread();
}

// Win32 labels: '&' marks the access key ("&&" is one '&'), '\t' the shortcut.
QString label_of(const std::string& text) {
    // Qt also shows what follows a tab as the shortcut, so the parts are only converted and joined
    // again: "Open\tCtrl+O" keeps both, while "Open\t" loses its empty shortcut.
    std::string label = text, shortcut;
    size_t tab = label.find('\t');
    if (tab != std::string::npos) {
        shortcut = label.substr(tab + 1);
        label.resize(tab);
    }
    QString q = QString::fromUtf8(label.c_str());
    if (!shortcut.empty()) q += "\t" + QString::fromUtf8(shortcut.c_str());
    return q;
}

// Builds one level only. A submenu is added empty and filled when it is about to open, so the tree
// is read as it is at that moment. The depth limit ends the nesting of a menu that contains
// itself: at 16 no items are added.
void fill(QMenu* qm, HMENU menu, HWND owner, int depth) {
    // A submenu is filled each time it opens; without this its items would pile up.
    qm->clear();
    int n = GetMenuItemCount(menu);
    for (int i = 0; i < n && depth < 16; ++i) {
        UINT state = GetMenuState(menu, static_cast<UINT>(i), MF_BYPOSITION);
        char text[512] = {};
        GetMenuStringA(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
        if (state & MF_SEPARATOR) {
            qm->addSeparator();
            continue;
        }
        bool grey = state & (MF_GRAYED | MF_DISABLED);
        if (HMENU sub = GetSubMenu(menu, i)) {
            QMenu* child = qm->addMenu(label_of(text));
            child->setEnabled(!grey);
            QObject::connect(child, &QMenu::aboutToShow, child, [child, sub, owner, i, depth] {
                // The message goes out before the fill because the owner's handler may change the
                // submenu's items or their states.
                if (owner) SendMessageA(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(sub), i);
                fill(child, sub, owner, depth + 1);
            });
            QObject::connect(child->menuAction(), &QAction::hovered, child, [owner, menu, i] {
                // A popup is reported by its position in the menu, a plain item further down by
                // its id.
                if (owner) SendMessageA(owner, WM_MENUSELECT, MAKEWPARAM(i, MF_POPUP), reinterpret_cast<LPARAM>(menu));
            });
            continue;
        }
        UINT id = GetMenuItemID(menu, i);
        QAction* a = qm->addAction(label_of(text));
        a->setEnabled(!grey);
        // Only checked items are checkable, and Qt ignores setChecked on the others.
        a->setCheckable(state & MF_CHECKED);
        a->setChecked(state & MF_CHECKED);
        // show_popup reads the chosen id back from here.
        a->setData(static_cast<uint>(id));
        QObject::connect(a, &QAction::hovered, qm, [owner, menu, id, state] {
            if (owner) SendMessageA(owner, WM_MENUSELECT, MAKEWPARAM(id, state & 0xFFFF), reinterpret_cast<LPARAM>(menu));
        });
    }
}

UINT show_popup(HMENU menu, HWND owner, int x, int y) {
    if (!on_gui_thread()) return 0;
    QMenu qm(owner ? ql::top_level_widget(GetAncestor(owner, GA_ROOT)) : nullptr);
    fill(&qm, menu, owner, 0);
    // exec runs its own event loop until the menu closes, so messages reach the owner meanwhile.
    // The chosen id is only returned, no command is sent here, and 0 means that nothing was
    // chosen.
    QAction* chosen = qm.exec(QPoint(x, y));
    return chosen ? chosen->data().toUInt() : 0;
}

// ---- Files dropped from other programs ------------------------------------------

HWND top_level_for(QObject* o) {
    // Compares widget pointers, so child widgets and other objects give null, and the drop filter
    // then leaves their events alone.
    for (HWND h : ql::all_top_levels())
        if (ql::top_level_widget(h) == o) return h;
    return nullptr;
}

// The window under a screen point that takes files, or its nearest ancestor that does.
HWND drop_target(POINT screen) {
    for (HWND w = WindowFromPoint(screen); w; w = GetParent(w))
        if (GetWindowLongA(w, GWL_EXSTYLE) & WS_EX_ACCEPTFILES) return w;
    return nullptr;
}

// Sits on the application object and so sees the events of its widgets before they do. Returning
// false passes an event on; true ends it here, which happens only to drag and drop events of
// top-level windows.
class DropFilter : public QObject {
protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        switch (e->type()) {
        case QEvent::Show:
            // Qt sends drag events only to widgets that accept drops, so each top-level window is
            // switched on as it is shown.
            if (o->isWidgetType() && top_level_for(o)) static_cast<QWidget*>(o)->setAcceptDrops(true);
            return false;
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // Enter and move events both derive from QDropEvent, so one cast serves them.
            auto* d = static_cast<QDropEvent*>(e);
            HWND top = top_level_for(o);
            if (!top) return false;
            // Asked again at each move, since the pointer may pass from a child window that takes
            // files to one that does not.
            if (!d->mimeData()->hasUrls() || !drop_target(screen_point(top, d->position()))) {
                d->ignore();
                return true;
            }
            d->acceptProposedAction();
            return true;
        }
        case QEvent::Drop: {
            auto* d = static_cast<QDropEvent*>(e);
            HWND top = top_level_for(o);
            if (!top) return false;
            POINT p = screen_point(top, d->position());
            HWND target = drop_target(p);
            std::vector<std::string> paths;
            // Links that are not local files are skipped; if none is left, the drop is consumed
            // but not accepted.
            for (const QUrl& u : d->mimeData()->urls())
                if (u.isLocalFile()) paths.push_back(u.toLocalFile().toUtf8().toStdString());
            std::vector<const char*> list;
            // The list points into the strings of `paths`, so it is built only once `paths` is
            // complete: growing that vector could move them.
            for (const std::string& s : paths) list.push_back(s.c_str());
            if (target && !list.empty()) {
                // The target was looked up with screen coordinates, but the drop is reported in
                // the target's client coordinates.
                ScreenToClient(target, &p);
                QlDropFiles(target, list.data(), static_cast<int>(list.size()), p);
                d->acceptProposedAction();
            }
            return true;
        }
        default: return false;
        }
    }

private:
    static POINT screen_point(HWND top, QPointF local) {
        RECT r{};
        GetWindowRect(top, &r);
        // With the window's left edge at 100, a local x of 12.7 gives 112; the fraction is cut
        // off.
        return POINT{r.left + static_cast<LONG>(local.x()), r.top + static_cast<LONG>(local.y())};
    }
};

void present_tooltip(HWND, const char* text, int x, int y) {
    if (!on_gui_thread()) return;
    // A null text hides the tooltip.
    if (text) QToolTip::showText(QPoint(x, y), QString::fromUtf8(text));
    else QToolTip::hideText();
}

// The menu bar drawn in Qt's menu-bar style at the layer's item places.
bool paint_menu_bar(uint32_t* pixels, int width, int height, const RECT& clip, const RECT& bar,
                    const std::vector<ql::MenuBarItemFace>& items) {
    if (!ql::qtface::usable() || width <= 0 || height <= 0) return false;
    auto* source = ql::qtface::shared_widget_of<QMenuBar>();
    QFont font = ql::qtface::font_of(nullptr);
    if (source->font() != font) source->setFont(font);
    // The image wraps the caller's buffer without copying, so painting goes straight into
    // `pixels`, which must hold width * height values and outlive the painter.
    QImage img(reinterpret_cast<uchar*>(pixels), width, height, width * 4, QImage::Format_RGB32);
    QPainter p(&img);
    p.setClipRect(ql::qtface::qrect(clip));
    p.setFont(font);
    QStyle* style = source->style();
    QStyleOptionMenuItem empty;
    empty.initFrom(source);
    empty.rect = ql::qtface::qrect(bar);
    empty.menuRect = empty.rect;
    empty.state = QStyle::State_Enabled;
    // Window colour first, then the style's empty bar, then the items on top.
    p.fillRect(empty.rect, source->palette().color(QPalette::Window));
    style->drawControl(QStyle::CE_MenuBarEmptyArea, &empty, &p, source);
    for (const ql::MenuBarItemFace& item : items) {
        QStyleOptionMenuItem o;
        o.initFrom(source);
        o.rect = ql::qtface::qrect(item.rect);
        o.menuRect = empty.rect;
        o.text = QString::fromUtf8(item.label.c_str());
        o.menuItemType = QStyleOptionMenuItem::Normal;
        o.fontMetrics = QFontMetrics(font);
        // initFrom took over the state of the hidden source widget, so it is cleared and built
        // from the item alone. A grey item also needs the palette's disabled group for its text
        // colour.
        o.state = QStyle::State_None;
        if (!item.grey) o.state |= QStyle::State_Enabled;
        else o.palette.setCurrentColorGroup(QPalette::Disabled);
        if (item.open) o.state |= QStyle::State_Selected | QStyle::State_Sunken;
        style->drawControl(QStyle::CE_MenuBarItem, &o, &p, source);
    }
    return true;
}

}  // namespace

void ql::qt::install_menus() {
    set_menu_bar_painter(paint_menu_bar);
    QlSetPopupMenuBackend(show_popup);
    set_tooltip_presenter(present_tooltip);
}

// Installed as soon as the application object exists.
static void install_drop_filter() {
    static DropFilter* filter = nullptr;
    // A second call changes nothing: the filter is made once and stays for the life of the
    // process.
    if (filter || !QCoreApplication::instance()) return;
    filter = new DropFilter;
    QCoreApplication::instance()->installEventFilter(filter);
}
// Qt runs the function while it constructs the application object, before windows exist to be
// shown, so the filter does not miss their Show events.
Q_COREAPP_STARTUP_FUNCTION(install_drop_filter)
