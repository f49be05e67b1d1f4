// Message boxes: a test handler, a display backend, or standard error.
#include "qlwin/msgbox.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace {
// Guards the handler and its context as a pair, so that a box never sees one handler with
// another's context. The backend is a single pointer and needs only the atomic.
std::mutex g_box_lock;
QlMessageBoxHandler g_handler = nullptr;
void* g_handler_context = nullptr;
std::atomic<QlMessageBoxBackend> g_backend{nullptr};
}  // namespace

extern "C" {

// The row is the button set and the column the default button: MB_YESNO with MB_DEFBUTTON2 gives
// row 4, column 1, so IDNO. Values outside the table fall back to row 0 or column 0.
int QlMessageBoxDefaultAnswer(UINT type) {
    static const int buttons[][3] = {
        {IDOK, IDOK, IDOK},               // MB_OK
        {IDOK, IDCANCEL, IDCANCEL},       // MB_OKCANCEL
        {IDABORT, IDRETRY, IDIGNORE},     // MB_ABORTRETRYIGNORE
        {IDYES, IDNO, IDCANCEL},          // MB_YESNOCANCEL
        {IDYES, IDNO, IDNO},              // MB_YESNO
        {IDRETRY, IDCANCEL, IDCANCEL},    // MB_RETRYCANCEL
    };
    UINT kind = type & MB_TYPEMASK;
    if (kind > 5) kind = 0;
    UINT which = (type & MB_DEFMASK) >> 8;
    if (which > 2) which = 0;
    return buttons[kind][which];
}

void QlSetMessageBoxHandler(QlMessageBoxHandler handler, void* context) {
    std::lock_guard<std::mutex> guard(g_box_lock);
    g_handler = handler;
    g_handler_context = context;
}

void QlSetMessageBoxBackend(QlMessageBoxBackend backend) { g_backend.store(backend); }

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    const char* shown_text = text ? text : "";
    const char* shown_caption = caption ? caption : "Error";
    QlMessageBoxHandler handler;
    void* context;
    {
        // The pair is copied and the lock dropped before the call, so a handler may open another
        // box or replace itself without a deadlock.
        std::lock_guard<std::mutex> guard(g_box_lock);
        handler = g_handler;
        context = g_handler_context;
    }
    if (handler) return handler(owner, shown_text, shown_caption, type, context);
    if (QlMessageBoxBackend backend = g_backend.load()) {
        int answer = backend(owner, shown_text, shown_caption, type);
        // A zero or negative answer means the backend gave none, and the box falls through to
        // standard error.
        if (answer > 0) return answer;
    }
    std::fprintf(stderr, "[%s] %s\n", shown_caption, shown_text);
    return QlMessageBoxDefaultAnswer(type);
}

}  // extern "C"
