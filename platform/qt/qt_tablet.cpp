// Qt tablet events for the tablet stand-in: a press, move or release of a
// stylus over a window becomes a tablet packet and its mouse message.
#include <QCoreApplication>
#include <QGuiApplication>
#include <QInputDevice>
#include <QPointingDevice>
#include <QTabletEvent>
#include <QWidget>

#include "qlwin.h"
#include "qlwin/wintab.h"
#include "qt_window.h"
#include "tablet_internal.h"

namespace {

// Reports to the tablet layer whether Qt lists a stylus, airbrush or puck, and injects stylus
// events with their screen position and pressure. A widget's tablet handler calls tablet_event,
// which picks the mouse message and passes it on. QlSendQtTabletEvent sends a made-up event to the
// top-level widget, so it takes that same path. The probe answers false until a QGuiApplication
// exists.
bool display_has_tablet()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return false;
    for (const QInputDevice* device : QInputDevice::devices()) {
        const auto type = device->type();
        if (type == QInputDevice::DeviceType::Stylus || type == QInputDevice::DeviceType::Airbrush ||
            type == QInputDevice::DeviceType::Puck)
            return true;
    }
    return false;
}

// Constructing this global registers the probe during static initialisation, before any
// application object is needed.
struct Install {
    Install() { ql::set_tablet_probe(display_has_tablet); }
} g_install;

// Any button other than the right one counts as the left; 0 marks an event type that yields no
// message.
UINT mouse_message(QEvent::Type type, Qt::MouseButton button)
{
    const bool right = button == Qt::RightButton;
    switch (type) {
    case QEvent::TabletPress: return right ? WM_RBUTTONDOWN : WM_LBUTTONDOWN;
    case QEvent::TabletRelease: return right ? WM_RBUTTONUP : WM_LBUTTONUP;
    case QEvent::TabletMove: return WM_MOUSEMOVE;
    default: return 0;
    }
}

const QPointingDevice* test_stylus()
{
    // Kept to the end of the process: Qt's device list must not outlive it.
    static const QPointingDevice* device =
        new QPointingDevice("Quillet test stylus", 0x7AB1E7, QInputDevice::DeviceType::Stylus,
                            QPointingDevice::PointerType::Pen,
                            QInputDevice::Capability::Position | QInputDevice::Capability::Pressure, 1, 2);
    return device;
}

}  // namespace

namespace ql {

bool tablet_event(QTabletEvent* event, int screen_x, int screen_y)
{
    const UINT message = mouse_message(event->type(), event->button());
    // False makes the calling widget ignore the event.
    if (!message) return false;
    QlInjectTablet(message, screen_x, screen_y, event->pressure());
    return true;
}

}  // namespace ql

extern "C" QLAPI BOOL QlSendQtTabletEvent(HWND top_level, UINT message, int screen_x, int screen_y, double pressure)
{
    QWidget* widget = ql::top_level_widget(top_level);
    RECT r{};
    if (!widget || !GetWindowRect(top_level, &r)) return FALSE;
    QEvent::Type type = QEvent::TabletMove;
    Qt::MouseButton button = Qt::NoButton;
    Qt::MouseButtons buttons = Qt::NoButton;
    if (message == WM_LBUTTONDOWN) {
        type = QEvent::TabletPress;
        button = Qt::LeftButton;
        buttons = Qt::LeftButton;
    } else if (message == WM_LBUTTONUP) {
        type = QEvent::TabletRelease;
        // The held buttons stay empty, since Qt reports the state after the release.
        button = Qt::LeftButton;
    } else if (message == WM_MOUSEMOVE) {
        if (GetKeyState(VK_LBUTTON) & 0x8000) buttons = Qt::LeftButton;
    } else {
        return FALSE;
    }
    // Undoes the widget's screen_point: with the window at (100, 50), screen (130, 90) becomes
    // local (30, 40), and the handler adds the corner back.
    const QPointF local(screen_x - r.left, screen_y - r.top);
    QTabletEvent event(type, test_stylus(), local, QPointF(screen_x, screen_y), pressure, 0, 0, 0, 0, 0,
                       Qt::NoModifier, button, buttons);
    // Delivery is synchronous, so the event can live on the stack; TRUE means sent, not accepted.
    QCoreApplication::sendEvent(widget, &event);
    return TRUE;
}
