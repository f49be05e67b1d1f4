// The per-thread last-error value, time and thread ids.
#include "qlwin/types.h"
#include "qlwin/time.h"

#include <chrono>
#include <thread>
#include <unistd.h>
#include <sys/syscall.h>

namespace {
// Keeps one last-error value per thread, and serves time, sleep and thread-id requests from the
// standard library and the kernel.
thread_local DWORD t_last_error = 0;
}

extern "C" {
DWORD GetLastError(void) { return t_last_error; }
void SetLastError(DWORD error) { t_last_error = error; }

// Milliseconds of the monotonic clock cut to 32 bits: the value wraps after about 49.7 days, and
// unsigned differences stay right.
DWORD GetTickCount(void) {
    auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}
DWORD timeGetTime(void) { return GetTickCount(); }
void Sleep(DWORD milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }
DWORD GetCurrentThreadId(void) { return static_cast<DWORD>(::syscall(SYS_gettid)); }
}
