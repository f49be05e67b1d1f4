// MessageBoxA shown as a Qt message box on the UI thread (from another
// thread the UI thread shows it and the caller waits).
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <string>
#include <vector>

#include "qlwin/msgbox.h"
#include "qlwin/window.h"
#include "qt_backend.h"
#include "qt_window.h"

namespace {

using ql::on_gui_thread;

int qt_message_box(HWND owner, const char* text, const char* caption, UINT type) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!qobject_cast<QApplication*>(app)) return -1;
    if (!on_gui_thread()) {
        // From another thread the box is shown by the UI thread, which
        // runs it when it next takes in events; this thread waits.
        int answer = -1;
        std::string t = text, c = caption;
        QMetaObject::invokeMethod(
            app, [&] { answer = qt_message_box(owner, t.c_str(), c.c_str(), type); }, Qt::BlockingQueuedConnection);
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
    if (QWidget* w = ql::top_level_widget(top)) box.setParent(w, box.windowFlags());
    int result = box.exec();
    if (was_enabled) EnableWindow(top, TRUE);
    for (const Button& b : buttons)
        if (result == b.qt) return b.id;
    // Closed without a button: Cancel when there is one, else the default.
    for (const Button& b : buttons)
        if (b.id == IDCANCEL) return IDCANCEL;
    return buttons[def].id;
}

}  // namespace

void ql::qt::install_message_boxes() { QlSetMessageBoxBackend(qt_message_box); }
