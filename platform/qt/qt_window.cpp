// The Qt presentation of windows: one QWidget per top-level window shows the
// composed backing images; Qt input becomes window messages (keys through
// qt_keys.cpp); the message loop waits inside Qt's event processing.
#include "window_internal.h"
#include "qt_window.h"
#include "qt_backend.h"
#include "qt_faces.h"
#include "qt_keys.h"
#include "qlwin/memory.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QInputMethodQueryEvent>
#include <QKeyEvent>
#include <QTabletEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <QPixmap>
#include <QScreen>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

using namespace ql;

namespace {

class TopWidget;
std::map<HWND, TopWidget*>& widgets() {
    static auto* m = new std::map<HWND, TopWidget*>;
    return *m;
}

QApplication* g_app = nullptr;
QTimer* g_wait_timer = nullptr;
bool g_syncing = false;  // geometry being set from the window table

// The window the program last asked the desktop to give the keyboard, and
// when. Focus changes the desktop reports before that request is served are
// older than the program's choice (a closing menu handing the keyboard back,
// say) and must not take the activation from the new window.
HWND g_asked_active = nullptr;
DWORD g_asked_at = 0;
constexpr DWORD kAskLimitMs = 2000;  // a request left unanswered this long is given up

UINT button_message(Qt::MouseButton b, bool down) {
    switch (b) {
    case Qt::LeftButton: return down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
    case Qt::RightButton: return down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
    case Qt::MiddleButton: return down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
    default: return 0;
    }
}

Qt::CursorShape cursor_shape(int id) {
    switch (id) {
    case 32513: return Qt::IBeamCursor;
    case 32514: return Qt::WaitCursor;
    case 32515: return Qt::CrossCursor;
    case 32516: return Qt::UpArrowCursor;
    case 32642: return Qt::SizeFDiagCursor;
    case 32643: return Qt::SizeBDiagCursor;
    case 32644: return Qt::SizeHorCursor;
    case 32645: return Qt::SizeVerCursor;
    case 32646: return Qt::SizeAllCursor;
    case 32648: return Qt::ForbiddenCursor;
    case 32649: return Qt::PointingHandCursor;
    case 32650: return Qt::BusyCursor;
    case 32651: return Qt::WhatsThisCursor;
    default: return Qt::ArrowCursor;
    }
}

QCursor make_cursor(HCURSOR cursor) {
    const CursorObject* c = nullptr;
    {
        std::lock_guard<std::mutex> g(window_lock());
        c = cursor_object(cursor);
    }
    if (!cursor) return QCursor(Qt::BlankCursor);
    if (!c || c->standard) return QCursor(cursor_shape(c ? c->standard : 0));
    QPixmap p;
    if (!p.loadFromData(c->image.data(), static_cast<uint>(c->image.size()))) return QCursor(Qt::ArrowCursor);
    return QCursor(p, p.width() / 2, p.height() / 2);
}

class TopWidget : public QWidget {
public:
    explicit TopWidget(HWND window) : window_(window) {
        setMouseTracking(true);
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_OpaquePaintEvent);
        // On while the focus window takes text (text_input_changed).
        setAttribute(Qt::WA_InputMethodEnabled, false);
    }
    HWND window() const { return window_; }

protected:
    // Copies the part being painted from the picture the window table
    // composed (composed whole first after a resize or at the first show).
    void paintEvent(QPaintEvent* e) override {
        QPainter p(this);
        const QRegion& region = e->region();
        std::vector<RECT> painted;
        for (const QRect& r : region) painted.push_back(RECT{r.left(), r.top(), r.right() + 1, r.bottom() + 1});
        std::lock_guard<std::mutex> g(window_lock());
        int w = 0, h = 0;
        const uint32_t* pixels = presented_picture(window_, painted.data(), static_cast<int>(painted.size()), &w, &h);
        QRect inside;
        if (pixels) {
            // Qt only reads the window table's pixels here, under its lock.
            const QImage picture(reinterpret_cast<const uchar*>(pixels), w, h, w * 4, QImage::Format_RGB32);
            inside = QRect(0, 0, w, h);
            for (const QRect& r : region) {
                QRect part = r & inside;
                if (!part.isEmpty()) p.drawImage(part.topLeft(), picture, part);
            }
        }
        for (const QRect& r : region - QRegion(inside)) p.fillRect(r, QColor(212, 208, 200));
    }

    // Points are screen points of the window table (the window rectangle's
    // corner plus the widget position).
    POINT screen_point(QPointF local) const {
        RECT r{};
        GetWindowRect(window_, &r);
        return POINT{r.left + static_cast<LONG>(local.x()), r.top + static_cast<LONG>(local.y())};
    }

    void mousePressEvent(QMouseEvent* e) override {
        UINT m = button_message(e->button(), true);
        POINT p = screen_point(e->position());
        if (m) QlInjectMouse(m, p.x, p.y, 0);
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override { mousePressEvent(e); }
    void mouseReleaseEvent(QMouseEvent* e) override {
        UINT m = button_message(e->button(), false);
        POINT p = screen_point(e->position());
        if (m) QlInjectMouse(m, p.x, p.y, 0);
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        POINT p = screen_point(e->position());
        QlInjectMouse(WM_MOUSEMOVE, p.x, p.y, 0);
    }
    // The pointer left this window for the desktop or another window.
    void leaveEvent(QEvent*) override { QlInjectMouse(WM_MOUSELEAVE, 0, 0, 0); }
    // The window manager maximised, minimised or restored the window.
    void changeEvent(QEvent* e) override {
        QWidget::changeEvent(e);
        if (e->type() != QEvent::WindowStateChange || g_syncing) return;
        Qt::WindowStates s = windowState();
        state_from_desktop(window_, (s & Qt::WindowMinimized) != 0, (s & Qt::WindowMaximized) != 0);
    }
    // Taken tablet events make their own mouse messages, so Qt makes none.
    void tabletEvent(QTabletEvent* e) override {
        POINT p = screen_point(e->position());
        if (ql::tablet_event(e, p.x, p.y))
            e->accept();
        else
            e->ignore();
    }
    void wheelEvent(QWheelEvent* e) override {
        POINT p = screen_point(e->position());
        int dy = e->angleDelta().y(), dx = e->angleDelta().x();
        if (dy) QlInjectMouse(WM_MOUSEWHEEL, p.x, p.y, dy);
        else if (dx) QlInjectMouse(WM_MOUSEHWHEEL, p.x, p.y, dx);
    }
    void keyPressEvent(QKeyEvent* e) override {
        int vk = virtual_key(e);
        std::string text = typed_text(e, vk);
        if (vk) QlInjectKey(vk, TRUE, e->isAutoRepeat(), text.empty() ? nullptr : text.c_str());
        else if (!text.empty()) QlInjectText(text.c_str());  // a character without a key code ("é" and the like)
    }
    // Only committed text is typed; the preedit stays with the input method.
    void inputMethodEvent(QInputMethodEvent* e) override {
        if (!e->commitString().isEmpty()) QlInjectText(e->commitString().toStdString().c_str());
        e->accept();
    }
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override {
        switch (query) {
        case Qt::ImEnabled: return testAttribute(Qt::WA_InputMethodEnabled);
        case Qt::ImCursorRectangle: return caret_rectangle();
        case Qt::ImSurroundingText:
        case Qt::ImCurrentSelection: return QString();
        case Qt::ImCursorPosition:
        case Qt::ImAnchorPosition: return 0;
        default: return QWidget::inputMethodQuery(query);
        }
    }
    void keyReleaseEvent(QKeyEvent* e) override {
        if (e->isAutoRepeat()) return;  // repeats are further key-downs
        int vk = virtual_key(e);
        if (vk) QlInjectKey(vk, FALSE, FALSE, nullptr);
    }
    bool focusNextPrevChild(bool) override { return false; }  // Tab is a key like the others
    void focusInEvent(QFocusEvent*) override {
        // A disabled window (the owner of a modal dialog) is not activated by
        // the desktop, and an activation that leads to another one is not
        // taken up again from inside it: either would hand the activation
        // back and forth with the desktop.
        static bool activating = false;
        if (g_asked_active == window_) {
            g_asked_active = nullptr;
        } else if (g_asked_active && IsWindowVisible(g_asked_active) &&
                   GetTickCount() - g_asked_at < kAskLimitMs) {
            return;  // a report from before the program's own request
        }
        if (activating || !IsWindowEnabled(window_) || GetActiveWindow() == window_) return;
        activating = true;
        SetActiveWindow(window_);
        activating = false;
    }
    void closeEvent(QCloseEvent* e) override {
        // The window manager's close is a request the program may refuse.
        e->ignore();
        SendMessageA(window_, WM_SYSCOMMAND, SC_CLOSE, 0);
    }
    void moveEvent(QMoveEvent*) override { geometry_from_desktop(); }
    void resizeEvent(QResizeEvent*) override { geometry_from_desktop(); }

private:
    // Where the input method shows its preedit and choices: the caret of
    // the focus window, or that window's client area; widget coordinates.
    QRect caret_rectangle() const {
        HWND focus = GetFocus();
        RECT top{}, r{};
        if (!focus || GetAncestor(focus, GA_ROOT) != window_ || !GetWindowRect(window_, &top)) return QRect();
        HWND owner = nullptr;
        if (!caret_place(&owner, &r) || owner != focus) GetClientRect(focus, &r);
        POINT p{r.left, r.top};
        ClientToScreen(focus, &p);
        return QRect(p.x - top.left, p.y - top.top, std::max<LONG>(1, r.right - r.left),
                     std::max<LONG>(1, r.bottom - r.top));
    }

    void geometry_from_desktop() {
        if (g_syncing || !isVisible()) return;
        QRect g = geometry();
        RECT r{};
        GetWindowRect(window_, &r);
        if (r.left == g.x() && r.top == g.y() && r.right - r.left == g.width() && r.bottom - r.top == g.height()) return;
        set_window_pos(window_, nullptr, g.x(), g.y(), g.width(), g.height(), SWP_NOZORDER | SWP_NOACTIVATE, true);
    }

    HWND window_;
};

TopWidget* widget_of(HWND window) {
    auto it = widgets().find(window);
    return it == widgets().end() ? nullptr : it->second;
}

// ---- Window backend ---------------------------------------------------------

bool serves_thread() { return on_gui_thread(); }

bool wait_events(int timeout_ms) {
    if (!on_gui_thread()) return false;
    if (!g_wait_timer) {
        g_wait_timer = new QTimer;
        g_wait_timer->setSingleShot(true);
        QObject::connect(g_wait_timer, &QTimer::timeout, [] {});
    }
    if (timeout_ms == 0) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        return true;
    }
    if (timeout_ms > 0) g_wait_timer->start(timeout_ms);
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    g_wait_timer->stop();
    return true;
}

void wake() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    if (QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance(app->thread())) d->wakeUp();
}

void ask_desktop_to_activate(HWND window, TopWidget* w) {
    g_asked_active = window;
    g_asked_at = GetTickCount();
    w->raise();
    w->activateWindow();
}

// Owned windows shown while their owner was not yet: a window manager
// does not take them as its transient windows until they map again.
std::map<HWND, std::vector<HWND>>& shown_before_owner() {
    static auto* m = new std::map<HWND, std::vector<HWND>>;
    return *m;
}

// An owned window is a transient window of its owner's for the desktop,
// which keeps it above the owner (before it is shown, as window managers
// read it when a window maps).
void link_owner(HWND window, TopWidget* w) {
    HWND owner_window = GetWindow(window, GW_OWNER);
    TopWidget* owner = widget_of(owner_window);
    if (owner && !owner->isVisible() && !w->isVisible()) shown_before_owner()[owner_window].push_back(window);
    w->winId();
    QWindow* handle = w->windowHandle();
    if (!handle) return;
    QWindow* parent = nullptr;
    if (owner) {
        owner->winId();
        parent = owner->windowHandle();
    }
    if (handle->transientParent() != parent) handle->setTransientParent(parent);
}

void sync_widget(HWND window, TopWidget* w) {
    RECT r{};
    if (!GetWindowRect(window, &r)) return;
    char title[512];
    GetWindowTextA(window, title, sizeof title);
    g_syncing = true;
    w->setWindowTitle(QString::fromUtf8(title));
    bool visible = IsWindowVisible(window);
    bool maximized = IsZoomed(window), minimized = IsIconic(window);
    // The desktop gives a maximised window its size.
    QRect want(r.left, r.top, r.right - r.left, r.bottom - r.top);
    if (!maximized && !minimized && w->geometry() != want) w->setGeometry(want);
    if (visible) link_owner(window, w);
    if (visible && !w->isVisible()) {
        if (!maximized && !minimized)
            w->setWindowState(w->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
        if (maximized) w->showMaximized();
        else if (minimized) w->showMinimized();
        else w->show();
        // The windows it owns that showed before it map again, as its own.
        auto waiting = shown_before_owner().find(window);
        if (waiting != shown_before_owner().end()) {
            std::vector<HWND> owned = waiting->second;
            shown_before_owner().erase(waiting);
            for (HWND o : owned)
                if (TopWidget* ow = widget_of(o); ow && ow->isVisible()) {
                    ow->hide();
                    ow->show();
                }
        }
        // Activated while still hidden (a dialog sets its focus before it
        // shows): the desktop gives it the keyboard now.
        if (GetActiveWindow() == window) ask_desktop_to_activate(window, w);
    } else if (!visible && w->isVisible()) {
        w->hide();
    } else if (visible) {
        Qt::WindowStates s = w->windowState();
        if (maximized && !(s & Qt::WindowMaximized))
            w->showMaximized();
        else if (minimized && !(s & Qt::WindowMinimized))
            w->showMinimized();
        else if (!maximized && !minimized && (s & (Qt::WindowMaximized | Qt::WindowMinimized))) {
            w->showNormal();
            if (w->geometry() != want) w->setGeometry(want);
        }
    }
    g_syncing = false;
    w->update();
}

// Input methods serve the widget of the focus window's top level while that
// window takes text; what was being composed belonged to the window the
// focus left, and is dropped.
void text_input_changed() {
    if (!on_gui_thread()) return;
    HWND focus = GetFocus();
    HWND top = focus && QlWindowTakesText(focus) ? GetAncestor(focus, GA_ROOT) : nullptr;
    QInputMethod* im = QGuiApplication::inputMethod();
    if (im) im->reset();
    for (auto& kv : widgets())
        if (kv.second->testAttribute(Qt::WA_InputMethodEnabled) != (kv.first == top))
            kv.second->setAttribute(Qt::WA_InputMethodEnabled, kv.first == top);
    if (im) im->update(Qt::ImQueryAll);
}

BOOL deliver_key(HWND top, int key, unsigned modifiers, const char* text, BOOL press, BOOL repeat) {
    TopWidget* w = widget_of(top);
    if (!w) return FALSE;
    QKeyEvent e(press ? QEvent::KeyPress : QEvent::KeyRelease, key, Qt::KeyboardModifiers(modifiers),
                QString::fromUtf8(text ? text : ""), repeat != 0);
    QCoreApplication::sendEvent(w, &e);
    return TRUE;
}

BOOL deliver_input_method(HWND top, const char* commit, const char* preedit) {
    TopWidget* w = widget_of(top);
    if (!w) return FALSE;
    // The toolkit hands input-method events only to a widget that takes them.
    QInputMethodQueryEvent query(Qt::ImEnabled);
    QCoreApplication::sendEvent(w, &query);
    if (!query.value(Qt::ImEnabled).toBool()) return FALSE;
    QInputMethodEvent e(QString::fromUtf8(preedit ? preedit : ""), {});
    if (commit) e.setCommitString(QString::fromUtf8(commit));
    QCoreApplication::sendEvent(w, &e);
    return TRUE;
}

void top_level_created(HWND window) {
    if (!on_gui_thread() || widget_of(window)) return;
    DWORD style = static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE));
    DWORD ex = static_cast<DWORD>(GetWindowLongA(window, GWL_EXSTYLE));
    auto* w = new TopWidget(window);
    Qt::WindowFlags flags = Qt::Window;
    if (ex & WS_EX_TOOLWINDOW) flags = Qt::Tool;
    if ((style & WS_POPUP) && (style & WS_CAPTION) != WS_CAPTION) flags |= Qt::FramelessWindowHint;
    if (ex & WS_EX_TOPMOST) flags |= Qt::WindowStaysOnTopHint;
    w->setWindowFlags(flags);
    widgets()[window] = w;
    sync_widget(window, w);
    if (HWND focus = GetFocus(); focus && GetAncestor(focus, GA_ROOT) == window) text_input_changed();
}

void top_level_destroyed(HWND window) {
    TopWidget* w = widget_of(window);
    if (!w) return;
    widgets().erase(window);
    shown_before_owner().erase(window);
    if (g_asked_active == window) g_asked_active = nullptr;
    w->hide();
    w->deleteLater();
}

void top_level_changed(HWND window) {
    if (TopWidget* w = widget_of(window)) sync_widget(window, w);
}

void present(HWND window, const RECT* rects, int count) {
    TopWidget* w = widget_of(window);
    if (!w) return;
    QRegion region;
    for (int i = 0; i < count; ++i)
        region += QRect(rects[i].left, rects[i].top, rects[i].right - rects[i].left, rects[i].bottom - rects[i].top);
    w->update(region);
}

void activate(HWND window) {
    if (TopWidget* w = widget_of(window)) {
        if (!w->isVisible()) return;
        ask_desktop_to_activate(window, w);
    }
}

void set_cursor(HCURSOR cursor) {
    QCursor c = make_cursor(cursor);
    for (auto& kv : widgets()) kv.second->setCursor(c);
}

void set_capture(HWND window) {
    if (!window) {
        if (QWidget* g = QWidget::mouseGrabber()) g->releaseMouse();
        return;
    }
    if (TopWidget* w = widget_of(GetAncestor(window, GA_ROOT)))
        if (w->isVisible()) w->grabMouse();
}

bool offscreen() { return QGuiApplication::platformName() == QLatin1String("offscreen"); }

BOOL get_cursor_pos(POINT* p) {
    if (offscreen()) return FALSE;
    QPoint q = QCursor::pos();
    *p = POINT{q.x(), q.y()};
    return TRUE;
}

BOOL set_cursor_pos(int x, int y) {
    if (offscreen()) return FALSE;
    QCursor::setPos(x, y);
    return TRUE;
}

BOOL screen_size(int* w, int* h) {
    if (!on_gui_thread()) return FALSE;
    QScreen* s = QGuiApplication::primaryScreen();
    if (!s) return FALSE;
    *w = s->geometry().width();
    *h = s->geometry().height();
    return TRUE;
}

BOOL init_application(int* argc, char** argv) {
    if (QCoreApplication::instance()) return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        // Global pointer positions, warping and window positions need X11.
        if (!qEnvironmentVariableIsSet("DISPLAY")) return FALSE;
        qputenv("QT_QPA_PLATFORM", "xcb");
    } else if (qgetenv("QT_QPA_PLATFORM") == "xcb" && !qEnvironmentVariableIsSet("DISPLAY")) {
        return FALSE;  // Qt would end the process instead of failing
    }
    static int fallback_argc = 1;
    static char name[] = "quillet";
    static char* fallback_argv[] = {name, nullptr};
    if (!argc || !argv) {
        argc = &fallback_argc;
        argv = fallback_argv;
    }
    g_app = new QApplication(*argc, argv);
    ql::qt::load_translations();
    QObject::connect(g_app, &QGuiApplication::applicationStateChanged, [](Qt::ApplicationState s) {
        if (s != Qt::ApplicationActive) QlClearKeyState();
    });
    // Windows made before the application get their widgets now.
    for (HWND h : [] {
             std::lock_guard<std::mutex> g(window_lock());
             return all_top_levels();
         }())
        top_level_created(h);
    return TRUE;
}

void exit_application() {
    // Never started, or already ended: Qt is left alone.
    if (!QCoreApplication::instance()) return;
    qtface::clear();
    // Pooled work (image conversions and the like) ends before the widgets and the application it may use.
    if (QThreadPool* pool = QThreadPool::globalInstance()) pool->waitForDone();
    for (auto& kv : widgets()) delete kv.second;
    widgets().clear();
    delete g_wait_timer;
    g_wait_timer = nullptr;
    delete g_app;
    g_app = nullptr;
}

BOOL grab(HWND window, BOOL from_screen, uint32_t* pixels, int width, int height) {
    TopWidget* w = widget_of(window);
    if (!w || !w->isVisible()) return FALSE;
    QImage img;
    if (from_screen) {
        QScreen* s = w->screen();
        if (!s) return FALSE;
        QPoint at = w->mapToGlobal(QPoint(0, 0));
        img = s->grabWindow(0, at.x(), at.y(), width, height).toImage();
    } else {
        img = w->grab(QRect(0, 0, width, height)).toImage();
    }
    img = img.convertToFormat(QImage::Format_RGB32);
    if (img.width() < width || img.height() < height) return FALSE;
    for (int y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(img.constScanLine(y));
        for (int x = 0; x < width; ++x) pixels[static_cast<size_t>(y) * width + x] = row[x] & 0x00FFFFFFu;
    }
    return TRUE;
}

BOOL work_area(HWND near_window, RECT* area) {
    if (!on_gui_thread()) return FALSE;
    QScreen* s = nullptr;
    RECT r{};
    if (near_window && GetWindowRect(near_window, &r))
        s = QGuiApplication::screenAt(QPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
    if (!s) s = QGuiApplication::primaryScreen();
    if (!s) return FALSE;
    QRect a = s->availableGeometry();
    *area = RECT{a.x(), a.y(), a.x() + a.width(), a.y() + a.height()};
    return TRUE;
}

BOOL frame_margins(HWND window, RECT* margins) {
    TopWidget* w = widget_of(window);
    if (!w || !w->isVisible()) return FALSE;
    QRect outer = w->frameGeometry(), inner = w->geometry();
    *margins = RECT{inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                    outer.bottom() - inner.bottom()};
    return TRUE;
}

BOOL start_move_size(HWND window, int edge) {
    TopWidget* w = widget_of(window);
    QWindow* handle = w && w->isVisible() ? w->windowHandle() : nullptr;
    if (!handle) return FALSE;
    if (edge == HTCAPTION) return handle->startSystemMove() ? TRUE : FALSE;
    Qt::Edges edges;
    if (edge == HTLEFT || edge == HTTOPLEFT || edge == HTBOTTOMLEFT) edges |= Qt::LeftEdge;
    if (edge == HTRIGHT || edge == HTTOPRIGHT || edge == HTBOTTOMRIGHT) edges |= Qt::RightEdge;
    if (edge == HTTOP || edge == HTTOPLEFT || edge == HTTOPRIGHT) edges |= Qt::TopEdge;
    if (edge == HTBOTTOM || edge == HTBOTTOMLEFT || edge == HTBOTTOMRIGHT) edges |= Qt::BottomEdge;
    return edges && handle->startSystemResize(edges) ? TRUE : FALSE;
}

const WindowBackend g_window_backend = {
    serves_thread,
    wait_events,
    wake,
    top_level_created,
    top_level_destroyed,
    top_level_changed,
    present,
    activate,
    set_cursor,
    set_capture,
    get_cursor_pos,
    set_cursor_pos,
    screen_size,
    init_application,
    exit_application,
    grab,
    text_input_changed,
    deliver_key,
    deliver_input_method,
    work_area,
    frame_margins,
    start_move_size,
};

}  // namespace

void ql::qt::install_windows() { set_window_backend(&g_window_backend); }

namespace ql {

QWidget* top_level_widget(HWND window) { return widget_of(window); }

bool on_gui_thread() {
    QCoreApplication* app = QCoreApplication::instance();
    return app && qobject_cast<QGuiApplication*>(app) && QThread::currentThread() == app->thread();
}

}  // namespace ql
