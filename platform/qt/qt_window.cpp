// The Qt presentation of windows: one QWidget per top-level window shows the
// composed backing images; Qt input becomes window messages; the message
// loop waits inside Qt's event processing. Also the Qt message-box and
// clipboard backends. All of it is installed by a static initialiser.
#include "window_internal.h"
#include "qt_window.h"
#include "qt_faces.h"
#include "qlwin/clipboard.h"
#include "qlwin/memory.h"
#include "qlwin/msgbox.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QTabletEvent>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>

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

bool on_gui_thread() {
    QCoreApplication* app = QCoreApplication::instance();
    return app && qobject_cast<QGuiApplication*>(app) && QThread::currentThread() == app->thread();
}

int virtual_key(const QKeyEvent* e) {
    int k = e->key();
    bool keypad = e->modifiers() & Qt::KeypadModifier;
    if (k >= Qt::Key_A && k <= Qt::Key_Z) return 'A' + (k - Qt::Key_A);
    if (k >= Qt::Key_0 && k <= Qt::Key_9) return keypad ? VK_NUMPAD0 + (k - Qt::Key_0) : '0' + (k - Qt::Key_0);
    if (k >= Qt::Key_F1 && k <= Qt::Key_F12) return VK_F1 + (k - Qt::Key_F1);
    static const std::map<int, int> table = {
        {Qt::Key_Escape, VK_ESCAPE},       {Qt::Key_Tab, VK_TAB},           {Qt::Key_Backtab, VK_TAB},
        {Qt::Key_Backspace, VK_BACK},      {Qt::Key_Return, VK_RETURN},     {Qt::Key_Enter, VK_RETURN},
        {Qt::Key_Insert, VK_INSERT},       {Qt::Key_Delete, VK_DELETE},     {Qt::Key_Pause, VK_PAUSE},
        {Qt::Key_Print, VK_SNAPSHOT},      {Qt::Key_Home, VK_HOME},         {Qt::Key_End, VK_END},
        {Qt::Key_Left, VK_LEFT},           {Qt::Key_Up, VK_UP},             {Qt::Key_Right, VK_RIGHT},
        {Qt::Key_Down, VK_DOWN},           {Qt::Key_PageUp, VK_PRIOR},      {Qt::Key_PageDown, VK_NEXT},
        {Qt::Key_Shift, VK_SHIFT},         {Qt::Key_Control, VK_CONTROL},   {Qt::Key_Alt, VK_MENU},
        {Qt::Key_AltGr, VK_MENU},          {Qt::Key_Meta, VK_LWIN},         {Qt::Key_CapsLock, VK_CAPITAL},
        {Qt::Key_NumLock, VK_NUMLOCK},     {Qt::Key_ScrollLock, VK_SCROLL}, {Qt::Key_Menu, VK_APPS},
        {Qt::Key_Space, VK_SPACE},         {Qt::Key_Comma, VK_OEM_COMMA},   {Qt::Key_Less, VK_OEM_COMMA},
        {Qt::Key_Period, VK_OEM_PERIOD},   {Qt::Key_Greater, VK_OEM_PERIOD}, {Qt::Key_Semicolon, VK_OEM_1},
        {Qt::Key_Colon, VK_OEM_1},         {Qt::Key_Slash, VK_OEM_2},       {Qt::Key_Question, VK_OEM_2},
        {Qt::Key_QuoteLeft, VK_OEM_3},     {Qt::Key_AsciiTilde, VK_OEM_3},  {Qt::Key_BracketLeft, VK_OEM_4},
        {Qt::Key_BraceLeft, VK_OEM_4},     {Qt::Key_Backslash, VK_OEM_5},   {Qt::Key_Bar, VK_OEM_5},
        {Qt::Key_BracketRight, VK_OEM_6},  {Qt::Key_BraceRight, VK_OEM_6},  {Qt::Key_Apostrophe, VK_OEM_7},
        {Qt::Key_QuoteDbl, VK_OEM_7},      {Qt::Key_Equal, VK_OEM_PLUS},    {Qt::Key_Underscore, VK_OEM_MINUS},
        {Qt::Key_Exclam, '1'},             {Qt::Key_At, '2'},               {Qt::Key_NumberSign, '3'},
        {Qt::Key_Dollar, '4'},             {Qt::Key_Percent, '5'},          {Qt::Key_AsciiCircum, '6'},
        {Qt::Key_Ampersand, '7'},          {Qt::Key_ParenLeft, '9'},        {Qt::Key_ParenRight, '0'},
    };
    if (k == Qt::Key_Plus) return keypad ? VK_ADD : VK_OEM_PLUS;
    if (k == Qt::Key_Minus) return keypad ? VK_SUBTRACT : VK_OEM_MINUS;
    if (k == Qt::Key_Asterisk) return keypad ? VK_MULTIPLY : '8';
    if (k == Qt::Key_Slash && keypad) return VK_DIVIDE;
    if (k == Qt::Key_Period && keypad) return VK_DECIMAL;
    auto it = table.find(k);
    return it == table.end() ? 0 : it->second;
}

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
        setAttribute(Qt::WA_InputMethodEnabled, false);
    }
    HWND window() const { return window_; }

    // The picture the window table composes, the size of the window.
    QImage picture() const {
        RECT r{};
        if (!GetWindowRect(window_, &r)) return QImage();
        int w = r.right - r.left, h = r.bottom - r.top;
        if (w <= 0 || h <= 0) return QImage();
        QImage img(w, h, QImage::Format_RGB32);
        if (img.isNull()) return img;
        if (!QlCaptureWindow(window_, reinterpret_cast<uint32_t*>(img.bits()), w, h)) return QImage();
        for (int y = 0; y < h; ++y) {
            auto* row = reinterpret_cast<uint32_t*>(img.scanLine(y));
            for (int x = 0; x < w; ++x) row[x] |= 0xFF000000u;
        }
        return img;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QImage img = picture();
        p.fillRect(rect(), QColor(212, 208, 200));
        if (!img.isNull()) p.drawImage(0, 0, img);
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
        if (!vk) return;
        QByteArray text = e->text().toUtf8();
        // Control characters come from TranslateMessage's own rules.
        QlInjectKey(vk, TRUE, e->isAutoRepeat(), text.isEmpty() ? nullptr : text.constData());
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

void sync_widget(HWND window, TopWidget* w) {
    RECT r{};
    if (!GetWindowRect(window, &r)) return;
    char title[512];
    GetWindowTextA(window, title, sizeof title);
    g_syncing = true;
    w->setWindowTitle(QString::fromUtf8(title));
    QRect want(r.left, r.top, r.right - r.left, r.bottom - r.top);
    if (w->geometry() != want) w->setGeometry(want);
    bool visible = IsWindowVisible(window);
    bool maximized = IsZoomed(window), minimized = IsIconic(window);
    if (visible && !w->isVisible()) {
        if (maximized) w->showMaximized();
        else if (minimized) w->showMinimized();
        else w->show();
    } else if (!visible && w->isVisible()) {
        w->hide();
    }
    g_syncing = false;
    w->update();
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
}

void top_level_destroyed(HWND window) {
    TopWidget* w = widget_of(window);
    if (!w) return;
    widgets().erase(window);
    w->hide();
    w->deleteLater();
}

void top_level_changed(HWND window) {
    if (TopWidget* w = widget_of(window)) sync_widget(window, w);
}

void present(HWND window) {
    if (TopWidget* w = widget_of(window)) w->update();
}

void activate(HWND window) {
    if (TopWidget* w = widget_of(window)) {
        if (!w->isVisible()) return;
        w->raise();
        w->activateWindow();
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
    // Qt's pooled threads (image conversions and the like) end before the
    // process does, so nothing that checks the process at exit finds them
    // going away under it.
    static bool pool_end_registered = false;
    if (!pool_end_registered) {
        pool_end_registered = true;
        std::atexit([] {
            if (QThreadPool* pool = QThreadPool::globalInstance()) pool->waitForDone();
        });
    }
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
    qtface::clear();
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

const WindowBackend g_window_backend = {
    serves_thread, wait_events, wake, top_level_created, top_level_destroyed, top_level_changed, present, activate,
    set_cursor, set_capture, get_cursor_pos, set_cursor_pos, screen_size, init_application, exit_application, grab,
};

// ---- Message boxes --------------------------------------------------------------

int qt_message_box(HWND owner, const char* text, const char* caption, UINT type) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!qobject_cast<QApplication*>(app)) return -1;
    if (!on_gui_thread()) {
        // From another thread the box is shown by the UI thread, which
        // runs it when it next takes in events; this thread waits.
        int answer = -1;
        std::string t = text, c = caption;
        QMetaObject::invokeMethod(app, [&] { answer = qt_message_box(owner, t.c_str(), c.c_str(), type); },
                                  Qt::BlockingQueuedConnection);
        return answer;
    }
    QMessageBox box;
    box.setWindowTitle(QString::fromUtf8(caption));
    box.setText(QString::fromUtf8(text));
    switch (type & MB_ICONMASK) {
    case MB_ICONHAND: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONEXCLAMATION: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONASTERISK: box.setIcon(QMessageBox::Information); break;
    default: break;
    }
    struct Button {
        int id;
        QMessageBox::StandardButton qt;
    };
    static const std::vector<Button> kinds[] = {
        {{IDOK, QMessageBox::Ok}},
        {{IDOK, QMessageBox::Ok}, {IDCANCEL, QMessageBox::Cancel}},
        {{IDABORT, QMessageBox::Abort}, {IDRETRY, QMessageBox::Retry}, {IDIGNORE, QMessageBox::Ignore}},
        {{IDYES, QMessageBox::Yes}, {IDNO, QMessageBox::No}, {IDCANCEL, QMessageBox::Cancel}},
        {{IDYES, QMessageBox::Yes}, {IDNO, QMessageBox::No}},
        {{IDRETRY, QMessageBox::Retry}, {IDCANCEL, QMessageBox::Cancel}},
    };
    UINT kind = type & MB_TYPEMASK;
    if (kind > 5) kind = 0;
    const std::vector<Button>& buttons = kinds[kind];
    QMessageBox::StandardButtons all;
    for (const Button& b : buttons) all |= b.qt;
    box.setStandardButtons(all);
    size_t def = (type & MB_DEFMASK) >> 8;
    if (def >= buttons.size()) def = 0;
    box.setDefaultButton(buttons[def].qt);
    // The owner is disabled while the box is up, as on Windows.
    HWND top = owner ? GetAncestor(owner, GA_ROOT) : nullptr;
    bool was_enabled = top && IsWindowEnabled(top);
    if (was_enabled) EnableWindow(top, FALSE);
    if (TopWidget* w = widget_of(top)) box.setParent(w, box.windowFlags());
    int result = box.exec();
    if (was_enabled) EnableWindow(top, TRUE);
    for (const Button& b : buttons)
        if (result == b.qt) return b.id;
    // Closed without a button: Cancel when there is one, else the default.
    for (const Button& b : buttons)
        if (b.id == IDCANCEL) return IDCANCEL;
    return buttons[def].id;
}

// ---- Clipboard ------------------------------------------------------------------

BOOL clip_active() { return on_gui_thread(); }

BOOL clip_available(UINT format) {
    const QMimeData* d = QGuiApplication::clipboard()->mimeData();
    if (!d) return FALSE;
    if (format == CF_DIB) return d->hasImage() || d->hasFormat("image/bmp") || d->hasFormat("image/png");
    if (format == CF_TEXT) return d->hasText();
    return FALSE;
}

// A packed DIB (header, colours, pixels) as a BMP file.
QByteArray dib_to_bmp(const void* data, SIZE_T size) {
    if (size < sizeof(BITMAPINFOHEADER) || size > 0x7FFFFFFF) return QByteArray();
    BITMAPINFOHEADER h;
    std::memcpy(&h, data, sizeof h);
    if (h.biSize < sizeof h || h.biSize > size) return QByteArray();
    uint64_t colours = h.biClrUsed ? h.biClrUsed : (h.biBitCount <= 8 ? (1u << h.biBitCount) : 0);
    if (h.biCompression == BI_BITFIELDS && h.biSize == sizeof h) colours = 3;
    uint64_t offset = 14 + static_cast<uint64_t>(h.biSize) + colours * 4;
    if (offset - 14 > size) return QByteArray();
    QByteArray out(14, 0);
    auto put16 = [&](int at, uint16_t v) {
        out[at] = static_cast<char>(v & 0xFF);
        out[at + 1] = static_cast<char>(v >> 8);
    };
    auto put32 = [&](int at, uint32_t v) {
        for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    put16(0, 0x4D42);
    put32(2, static_cast<uint32_t>(14 + size));
    put32(10, static_cast<uint32_t>(offset));
    out.append(static_cast<const char*>(data), static_cast<qsizetype>(size));
    return out;
}

BOOL clip_put(UINT format, const void* data, SIZE_T size) {
    QClipboard* cb = QGuiApplication::clipboard();
    if (format == CF_TEXT) {
        const char* text = static_cast<const char*>(data);
        SIZE_T n = 0;
        while (n < size && text[n]) ++n;
        cb->setText(QString::fromUtf8(text, static_cast<qsizetype>(n)));
        return TRUE;
    }
    if (format != CF_DIB) return FALSE;
    QByteArray bmp = dib_to_bmp(data, size);
    if (bmp.isEmpty()) return FALSE;
    QImage img;
    if (!img.loadFromData(bmp, "BMP")) return FALSE;
    auto* mime = new QMimeData;
    mime->setImageData(img);
    mime->setData("image/bmp", bmp);
    // Offered as PNG too, which most programs ask for first.
    QByteArray png;
    QBuffer buffer(&png);
    if (buffer.open(QIODevice::WriteOnly) && img.save(&buffer, "PNG")) mime->setData("image/png", png);
    cb->setMimeData(mime);
    return TRUE;
}

HGLOBAL make_block(const QByteArray& bytes) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, static_cast<SIZE_T>(bytes.size()));
    if (!block) return nullptr;
    void* p = GlobalLock(block);
    if (!p) {
        GlobalFree(block);
        return nullptr;
    }
    std::memcpy(p, bytes.constData(), static_cast<size_t>(bytes.size()));
    GlobalUnlock(block);
    return block;
}

// An image from another program as a packed DIB: 8 bits with its colours
// when it has a palette, 24 bits otherwise; bottom-up rows.
HGLOBAL image_to_dib(const QImage& src) {
    if (src.isNull() || src.width() < 1 || src.height() < 1 || src.width() > 32767 || src.height() > 32767) return nullptr;
    bool indexed = src.format() == QImage::Format_Indexed8 && src.colorCount() > 0 && src.colorCount() <= 256;
    QImage img = indexed ? src : src.convertToFormat(QImage::Format_RGB888);
    if (img.isNull()) return nullptr;
    int bits = indexed ? 8 : 24;
    uint64_t stride = ((static_cast<uint64_t>(img.width()) * bits + 31) / 32) * 4;
    uint64_t colours = indexed ? static_cast<uint64_t>(img.colorCount()) : 0;
    uint64_t total = sizeof(BITMAPINFOHEADER) + colours * 4 + stride * img.height();
    if (total >= (1ull << 31)) return nullptr;
    QByteArray out(static_cast<qsizetype>(total), 0);
    BITMAPINFOHEADER h{};
    h.biSize = sizeof h;
    h.biWidth = img.width();
    h.biHeight = img.height();
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(bits);
    h.biCompression = BI_RGB;
    h.biSizeImage = static_cast<DWORD>(stride * img.height());
    h.biClrUsed = static_cast<DWORD>(colours);
    std::memcpy(out.data(), &h, sizeof h);
    uint8_t* table = reinterpret_cast<uint8_t*>(out.data()) + sizeof h;
    for (uint64_t i = 0; i < colours; ++i) {
        QRgb c = img.color(static_cast<int>(i));
        table[i * 4 + 0] = static_cast<uint8_t>(qBlue(c));
        table[i * 4 + 1] = static_cast<uint8_t>(qGreen(c));
        table[i * 4 + 2] = static_cast<uint8_t>(qRed(c));
    }
    uint8_t* pixels = table + colours * 4;
    for (int y = 0; y < img.height(); ++y) {
        const uchar* from = img.constScanLine(y);
        uint8_t* to = pixels + stride * (img.height() - 1 - y);
        if (indexed) {
            std::memcpy(to, from, static_cast<size_t>(img.width()));
        } else {
            for (int x = 0; x < img.width(); ++x) {
                to[x * 3 + 0] = from[x * 3 + 2];
                to[x * 3 + 1] = from[x * 3 + 1];
                to[x * 3 + 2] = from[x * 3 + 0];
            }
        }
    }
    return make_block(out);
}

HGLOBAL clip_get(UINT format) {
    const QMimeData* d = QGuiApplication::clipboard()->mimeData();
    if (!d) return nullptr;
    if (format == CF_TEXT) {
        if (!d->hasText()) return nullptr;
        QByteArray t = d->text().toUtf8();
        t.append('\0');
        return make_block(t);
    }
    if (format != CF_DIB) return nullptr;
    QImage img;
    if (d->hasFormat("image/bmp")) img.loadFromData(d->data("image/bmp"), "BMP");
    if (img.isNull() && d->hasFormat("image/png")) img.loadFromData(d->data("image/png"), "PNG");
    if (img.isNull() && d->hasImage()) img = qvariant_cast<QImage>(d->imageData());
    return image_to_dib(img);
}

void clip_clear() { QGuiApplication::clipboard()->clear(); }

const QlClipboardBackend g_clipboard_backend = {clip_active, clip_available, clip_put, clip_get, clip_clear};

struct Install {
    Install() {
        set_window_backend(&g_window_backend);
        QlSetMessageBoxBackend(qt_message_box);
        QlSetClipboardBackend(&g_clipboard_backend);
    }
} g_install;

}  // namespace

namespace ql {

QWidget* top_level_widget(HWND window) { return widget_of(window); }

}  // namespace ql
