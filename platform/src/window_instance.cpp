// Windows of another running copy: a per-user local socket answers
// FindWindowA for top-level windows of this process, brings them to the
// front and carries WM_COPYDATA to them. The other side sees a stand-in
// window whose messages cross the socket.
#include "window_internal.h"

#include <atomic>
#include <functional>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace ql;

namespace {

constexpr uint32_t kMaxName = 4096;
constexpr uint32_t kMaxCopy = 64u << 20;
constexpr char kProxyClass[] = "QlRemoteWindow";

std::string socket_path() {
    if (const char* p = std::getenv("QL_INSTANCE_SOCKET")) return p;
    std::string dir;
    if (const char* r = std::getenv("XDG_RUNTIME_DIR")) dir = r;
    else {
        dir = "/tmp/quillet-" + std::to_string(getuid());
        mkdir(dir.c_str(), 0700);
    }
    return dir + "/quillet-windows.sock";
}

bool fill_address(sockaddr_un& a, const std::string& path) {
    std::memset(&a, 0, sizeof a);
    a.sun_family = AF_UNIX;
    if (path.size() >= sizeof a.sun_path) return false;
    std::memcpy(a.sun_path, path.data(), path.size());
    return true;
}

bool write_all(int fd, const void* data, size_t n) {
    const char* p = static_cast<const char*>(data);
    while (n) {
        ssize_t k = send(fd, p, n, MSG_NOSIGNAL);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) return false;
        p += k;
        n -= static_cast<size_t>(k);
    }
    return true;
}

bool read_all(int fd, void* data, size_t n) {
    char* p = static_cast<char*>(data);
    while (n) {
        ssize_t k = recv(fd, p, n, 0);
        if (k < 0 && errno == EINTR) continue;
        if (k <= 0) return false;
        p += k;
        n -= static_cast<size_t>(k);
    }
    return true;
}

bool read_string(int fd, std::string& out, bool* present) {
    uint32_t n;
    if (!read_all(fd, &n, sizeof n)) return false;
    if (present) *present = n != 0xFFFFFFFFu;
    if (n == 0xFFFFFFFFu) return true;
    if (n > kMaxName) return false;
    out.resize(n);
    return n == 0 || read_all(fd, out.data(), n);
}

bool write_string(int fd, const char* s) {
    uint32_t n = s ? static_cast<uint32_t>(strnlen(s, kMaxName)) : 0xFFFFFFFFu;
    return write_all(fd, &n, sizeof n) && (!s || write_all(fd, s, n));
}

void set_timeouts(int fd) {
    timeval tv{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

int connect_to_server() {
    sockaddr_un a;
    if (!fill_address(a, socket_path())) return -1;
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    set_timeouts(fd);
    return fd;
}

// Runs `call` on the thread that owns `window` and returns its answer.
LRESULT call_on_owner(HWND window, std::function<LRESULT()> call) {
    auto sm = std::make_shared<SentMessage>();
    sm->window = window;
    sm->call = std::move(call);
    {
        std::lock_guard<std::mutex> g(window_lock());
        Window* w = find_window(window);
        if (!w) return 0;
        ThreadQueue& q = queue_for(w->thread);
        q.incoming.push_back(sm);
        wake_queue(q);
    }
    std::unique_lock<std::mutex> lock(window_lock());
    ThreadQueue& own = queue_for(GetCurrentThreadId());
    while (!sm->done) {
        if (!find_window(window)) return 0;
        own.wake.wait_for(lock, std::chrono::milliseconds(100));
    }
    return sm->result;
}

void serve(int fd) {
    set_timeouts(fd);
    char op = 0;
    if (!read_all(fd, &op, 1)) return;
    if (op == 'F') {
        std::string cls, title;
        bool has_title = false;
        if (!read_string(fd, cls, nullptr) || !read_string(fd, title, &has_title)) return;
        HWND found = nullptr;
        if (!cls.empty()) found = FindWindowExA(nullptr, nullptr, cls.c_str(), has_title ? title.c_str() : nullptr);
        uint64_t h = reinterpret_cast<uintptr_t>(found);
        write_all(fd, &h, sizeof h);
    } else if (op == 'C') {
        uint64_t h, data_word;
        uint32_t n;
        if (!read_all(fd, &h, sizeof h) || !read_all(fd, &data_word, sizeof data_word) || !read_all(fd, &n, sizeof n))
            return;
        if (n > kMaxCopy) return;
        std::vector<char> bytes(n);
        if (n && !read_all(fd, bytes.data(), n)) return;
        HWND window = reinterpret_cast<HWND>(static_cast<uintptr_t>(h));
        int64_t result = 0;
        bool top = false;
        {
            std::lock_guard<std::mutex> g(window_lock());
            Window* w = find_window(window);
            top = w && !w->parent;
        }
        if (top) {
            COPYDATASTRUCT cds{static_cast<ULONG_PTR>(data_word), n, n ? bytes.data() : nullptr};
            result = SendMessageA(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
        }
        write_all(fd, &result, sizeof result);
    } else if (op == 'A') {
        uint64_t h;
        if (!read_all(fd, &h, sizeof h)) return;
        HWND window = reinterpret_cast<HWND>(static_cast<uintptr_t>(h));
        int64_t result = call_on_owner(window, [window]() -> LRESULT {
            if (IsIconic(window)) ShowWindow(window, SW_RESTORE);
            return SetForegroundWindow(window);
        });
        write_all(fd, &result, sizeof result);
    }
}

// The per-user instance lock: a file beside the socket that this process
// holds locked (flock) while it is the running copy. The kernel drops the
// lock with the process, so a copy that crashed leaves nothing behind.
int g_lock_fd = -1;
std::mutex& lock_mutex() {
    static std::mutex* m = new std::mutex;
    return *m;
}

void release_instance_lock() {
    std::lock_guard<std::mutex> g(lock_mutex());
    if (g_lock_fd < 0) return;
    close(g_lock_fd);  // drops the lock
    g_lock_fd = -1;
}

std::atomic<bool> g_serving{false};
std::string* g_served_path = nullptr;  // set once, before the server runs

// The serving thread, its listening socket and the connection it is on;
// under server_lock() so that ending the server never shuts a descriptor
// number that was closed and handed out again.
std::mutex& server_lock() {
    static std::mutex* m = new std::mutex;
    return *m;
}
std::thread* g_server = nullptr;
std::string* g_listen_path = new std::string;
int g_listen_fd = -1;
int g_client_fd = -1;
std::atomic<bool> g_server_ended{false};

LRESULT CALLBACK proxy_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message != WM_COPYDATA) return DefWindowProcA(window, message, wparam, lparam);
    auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
    if (!cds || cds->cbData > kMaxCopy || (cds->cbData && !cds->lpData)) return 0;
    int fd = connect_to_server();
    if (fd < 0) return 0;
    uint64_t remote = static_cast<uint64_t>(GetWindowLongPtrA(window, GWLP_USERDATA));
    uint64_t data_word = cds->dwData;
    uint32_t n = cds->cbData;
    int64_t result = 0;
    char op = 'C';
    if (write_all(fd, &op, 1) && write_all(fd, &remote, sizeof remote) && write_all(fd, &data_word, sizeof data_word) &&
        write_all(fd, &n, sizeof n) && (!n || write_all(fd, cds->lpData, n)))
        read_all(fd, &result, sizeof result);
    close(fd);
    return static_cast<LRESULT>(result);
}

// A stand-in for a window of another copy (one per remote handle).
HWND proxy_for(uint64_t remote) {
    static std::once_flag once;
    std::call_once(once, [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = proxy_proc;
        wc.lpszClassName = kProxyClass;
        RegisterClassA(&wc);
    });
    static std::map<uint64_t, HWND>* proxies = new std::map<uint64_t, HWND>;
    {
        std::lock_guard<std::mutex> g(window_lock());
        auto it = proxies->find(remote);
        if (it != proxies->end() && find_window(it->second)) return it->second;
    }
    HWND proxy = CreateWindowExA(0, kProxyClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
    if (!proxy) return nullptr;
    SetWindowLongPtrA(proxy, GWLP_USERDATA, static_cast<LONG_PTR>(remote));
    std::lock_guard<std::mutex> g(window_lock());
    (*proxies)[remote] = proxy;
    return proxy;
}

}  // namespace

namespace ql {

void end_window_lookups() {
    // Ends after the server, so that a copy starting now waits for this one
    // to be gone rather than finding half of it.
    struct Release {
        ~Release() { release_instance_lock(); }
    } release;
    std::thread* server;
    {
        std::lock_guard<std::mutex> g(server_lock());
        server = g_server;
        g_server = nullptr;
        if (!server) return;
        // Wakes the accept and any read of a request still coming; the answer to a request already read
        // is still written. The descriptors stay open until the thread is joined.
        shutdown(g_listen_fd, SHUT_RDWR);
        if (g_client_fd >= 0) shutdown(g_client_fd, SHUT_RD);
    }
    // A request being served may be waiting on this thread's windows: run it meanwhile.
    ThreadQueue* own;
    {
        std::lock_guard<std::mutex> g(window_lock());
        own = &queue_for(GetCurrentThreadId());
    }
    while (!g_server_ended) {
        process_incoming_sent(own);
        std::unique_lock<std::mutex> lock(window_lock());
        if (!own->incoming.empty() || g_server_ended) continue;
        own->wake.wait_for(lock, std::chrono::milliseconds(10));
    }
    server->join();
    delete server;
    std::lock_guard<std::mutex> g(server_lock());
    close(g_listen_fd);
    g_listen_fd = -1;
    unlink(g_listen_path->c_str());
    g_serving = false;
}

HWND find_remote_window(const char* class_name, const char* title) {
    if (!class_name || IS_INTRESOURCE(class_name)) return nullptr;
    // The copy that serves is the running one: it does not look elsewhere.
    if (g_serving && g_served_path && *g_served_path == socket_path()) return nullptr;
    int fd = connect_to_server();
    if (fd < 0) return nullptr;
    uint64_t remote = 0;
    char op = 'F';
    bool ok = write_all(fd, &op, 1) && write_string(fd, class_name) && write_string(fd, title) &&
              read_all(fd, &remote, sizeof remote);
    close(fd);
    if (!ok || !remote) return nullptr;
    return proxy_for(remote);
}

bool is_remote_proxy(HWND window) {
    std::lock_guard<std::mutex> g(window_lock());
    Window* w = find_window(window);
    return w && w->cls->name == kProxyClass;
}

BOOL activate_remote(HWND proxy) {
    int fd = connect_to_server();
    if (fd < 0) return FALSE;
    uint64_t remote = static_cast<uint64_t>(GetWindowLongPtrA(proxy, GWLP_USERDATA));
    int64_t result = 0;
    char op = 'A';
    if (write_all(fd, &op, 1) && write_all(fd, &remote, sizeof remote)) read_all(fd, &result, sizeof result);
    close(fd);
    return result ? TRUE : FALSE;
}

}  // namespace ql

extern "C" {

BOOL QlTakeInstanceLock(void) {
    std::lock_guard<std::mutex> g(lock_mutex());
    if (g_lock_fd >= 0) return TRUE;
    const std::string path = socket_path() + ".lock";
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // No lock file can be made (no runtime folder): no other copy can hold
    // one either, so this one runs rather than wait for a frame that never comes.
    if (fd < 0) return TRUE;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const bool held_elsewhere = errno == EWOULDBLOCK;
        close(fd);
        // Only a lock that another copy holds stops this one; a file system
        // without locks leaves it running alone, as without a lock file.
        return held_elsewhere ? FALSE : TRUE;
    }
    g_lock_fd = fd;
    return TRUE;
}

BOOL QlServeWindowLookups(void) {
    bool expected = false;
    if (!g_serving.compare_exchange_strong(expected, true)) return TRUE;
    std::string path = socket_path();
    sockaddr_un a;
    int fd = -1;
    if (fill_address(a, path)) fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        // A socket left by a copy that ended is taken over; a live one is not.
        int probe = connect_to_server();
        if (probe >= 0) {
            close(probe);
            close(fd);
            fd = -1;
        } else {
            unlink(path.c_str());
            if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
                close(fd);
                fd = -1;
            }
        }
    }
    if (fd < 0 || listen(fd, 8) != 0) {
        if (fd >= 0) close(fd);
        g_serving = false;
        return FALSE;
    }
    if (!g_served_path) g_served_path = new std::string(path);
    std::lock_guard<std::mutex> g(server_lock());
    g_listen_fd = fd;
    *g_listen_path = path;
    g_server_ended = false;
    try {
        g_server = new std::thread([fd] {
            for (;;) {
                int c = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
                if (c < 0) {
                    if (errno == EINTR || errno == ECONNABORTED) continue;
                    break;  // the listening socket was shut: the application ends
                }
                {
                    std::lock_guard<std::mutex> g(server_lock());
                    g_client_fd = c;
                }
                serve(c);
                std::lock_guard<std::mutex> g(server_lock());
                g_client_fd = -1;
                close(c);
            }
            g_server_ended = true;
        });
    } catch (const std::system_error&) {
        g_listen_fd = -1;
        close(fd);
        g_serving = false;
        return FALSE;
    }
    return TRUE;
}

}  // extern "C"
