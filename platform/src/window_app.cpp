// Starting and ending the windowing backend.
#include "window_internal.h"

#include <mutex>

using namespace ql;

extern "C" {

BOOL QlInitApplication(int* argc, char** argv) {
#if defined(QL_HAVE_QT)
    static std::once_flag installed;
    // Repeated or concurrent calls install the backend once, and a concurrent caller waits until
    // that is done. It must precede the window_backend() read below, which would otherwise miss
    // it.
    std::call_once(installed, install_qt_backend);
#endif
    const WindowBackend* b;
    {
        std::lock_guard<std::mutex> g(window_lock());
        // Only the pointer is read under the lock. The backend is called after its release, so a
        // hook that needs window_lock() can take it; the functions below follow the same pattern.
        b = window_backend();
    }
    if (!b || !b->init_application) return FALSE;
    return b->init_application(argc, argv);
}

void QlExitApplication(void) {
    // The layer's own threads first (they may hand work to this thread's
    // windows), then the backend: Qt's pooled threads, the widgets, the
    // application.
    end_window_lookups();
    const WindowBackend* b;
    {
        std::lock_guard<std::mutex> g(window_lock());
        b = window_backend();
    }
    // With no backend, or one without this hook, there is nothing further to end.
    if (b && b->exit_application) b->exit_application();
}

BOOL QlHaveDisplay(void) {
    const WindowBackend* b;
    {
        std::lock_guard<std::mutex> g(window_lock());
        b = window_backend();
    }
    // The answer depends on the calling thread: FALSE can also mean that a backend exists but does
    // not serve this thread.
    return b && b->serves_thread && b->serves_thread() ? TRUE : FALSE;
}

BOOL QlGrabPresented(HWND window, BOOL from_screen, uint32_t* pixels, int width, int height) {
    const WindowBackend* b;
    {
        std::lock_guard<std::mutex> g(window_lock());
        b = window_backend();
    }
    // serves_thread is called without a null test, so a backend that provides grab must provide it
    // too. The same holds for the two delivery hooks below.
    if (!b || !b->grab || !b->serves_thread() || !pixels || width <= 0 || height <= 0) return FALSE;
    return b->grab(window, from_screen, pixels, width, height);
}

BOOL QlToolkitKey(HWND top, int key, unsigned modifiers, const char* text, BOOL press, BOOL repeat) {
    const WindowBackend* b;
    {
        std::lock_guard<std::mutex> g(window_lock());
        b = window_backend();
    }
    if (!b || !b->deliver_key || !b->serves_thread()) return FALSE;
    return b->deliver_key(top, key, modifiers, text, press, repeat);
}

BOOL QlToolkitInputMethod(HWND top, const char* commit, const char* preedit) {
    const WindowBackend* b;
    {
        std::lock_guard<std::mutex> g(window_lock());
        b = window_backend();
    }
    if (!b || !b->deliver_input_method || !b->serves_thread()) return FALSE;
    // Both strings are passed on unchecked, so the backend's hook has to cope with whatever the
    // caller gives, null included.
    return b->deliver_input_method(top, commit, preedit);
}

}  // extern "C"
