// Another running copy: FindWindowA finds its frame through the per-user
// socket, SetForegroundWindow reaches it, and WM_COPYDATA carries the
// command line across, read before SendMessage returns. Ending its
// application ends its serving, and it exits without hanging.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "testutil.h"
#include "window_test_util.h"

namespace {

int g_pipe = -1;

LRESULT CALLBACK running_copy_proc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_COPYDATA) {
        auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lp);
        if (cds->dwData == 99) {
            PostQuitMessage(0);  // the test is over
            return TRUE;
        }
        std::string got(static_cast<const char*>(cds->lpData), cds->cbData);
        got = std::to_string(cds->dwData) + "|" + got;
        (void)!write(g_pipe, got.data(), got.size());
        return TRUE;
    }
    if (m == WM_ACTIVATE && LOWORD(wp) != WA_INACTIVE) (void)!write(g_pipe, "A", 1);
    return DefWindowProcA(w, m, wp, lp);
}

}  // namespace

// The running copy of the next test: a process of its own, started afresh
// from this program (a fork would share this process's display connection),
// that never makes an application object.
TEST(WindowInstance, ServingCopy) {
    const char* pipe_fd = std::getenv("QL_TEST_COPY_PIPE");
    if (!pipe_fd) GTEST_SKIP() << "the copy that the next test starts";
    alarm(60);  // never outlive a failed test
    g_pipe = std::atoi(pipe_fd);
    WNDCLASSA wc{};
    wc.lpfnWndProc = running_copy_proc;
    wc.lpszClassName = "WinInstanceFrame";
    RegisterClassA(&wc);
    HWND frame = CreateWindowExA(0, "WinInstanceFrame", "Quillet", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                                 nullptr, nullptr, nullptr);
    ASSERT_TRUE(frame);
    ASSERT_TRUE(QlServeWindowLookups());
    (void)!write(g_pipe, "R", 1);
    MSG m;
    while (GetMessageA(&m, nullptr, 0, 0)) DispatchMessageA(&m);
    QlExitApplication();
    // Nothing serves any more, and the socket is gone with the server.
    (void)!write(g_pipe, access(std::getenv("QL_INSTANCE_SOCKET"), F_OK) == 0 ? "S" : "E", 1);
}

TEST(WindowInstance, AnotherCopyIsFoundBroughtForwardAndHandedTheCommandLine) {
    qltest::ScratchDir dir;
    setenv("QL_INSTANCE_SOCKET", dir.file("windows.sock").c_str(), 1);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(fds[0]);
        setenv("QL_TEST_COPY_PIPE", std::to_string(fds[1]).c_str(), 1);
        int null = open("/dev/null", O_WRONLY);
        if (null >= 0) dup2(null, 1);
        execl("/proc/self/exe", "serving-copy", "--gtest_filter=WindowInstance.ServingCopy", nullptr);
        _exit(127);
    }
    close(fds[1]);
    char c = 0;
    ASSERT_EQ(read(fds[0], &c, 1), 1);
    ASSERT_EQ(c, 'R');
    // Not a class of this process: the other copy answers.
    HWND remote = FindWindowA("winINSTANCEframe", nullptr);
    ASSERT_TRUE(remote);
    EXPECT_EQ(FindWindowA("WinInstanceFrame", "Quillet"), remote);
    EXPECT_EQ(FindWindowA("WinInstanceFrame", "other"), nullptr);
    EXPECT_EQ(FindWindowA("NoSuchClassAnywhere", nullptr), nullptr);
    EXPECT_TRUE(SetForegroundWindow(remote));
    ASSERT_EQ(read(fds[0], &c, 1), 1);
    EXPECT_EQ(c, 'A');
    const char line[] = "\"/tmp/a b.png\" c.gif";
    COPYDATASTRUCT cds{0, sizeof line, const_cast<char*>(line)};
    EXPECT_EQ(SendMessageA(remote, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)), TRUE);
    // Read before the send returned: the text is already in the pipe.
    char buffer[128] = {};
    ssize_t n = read(fds[0], buffer, sizeof buffer);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(buffer, static_cast<size_t>(n)), std::string("0|") + std::string(line, sizeof line));
    // The copy ends its application: it answers this last message, stops serving and exits normally.
    COPYDATASTRUCT bye{99, 0, nullptr};
    EXPECT_EQ(SendMessageA(remote, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&bye)), TRUE);
    ASSERT_EQ(read(fds[0], &c, 1), 1);
    EXPECT_EQ(c, 'E');
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    close(fds[0]);
    // With the copy gone, nothing is found and nothing hangs.
    EXPECT_EQ(FindWindowA("WinInstanceFrame", nullptr), nullptr);
    unsetenv("QL_INSTANCE_SOCKET");
}

// The instance lock: held by another open file, it is refused; freed, it is
// taken. A lock file that cannot be made (its folder is missing) must not
// stop the program, which would otherwise wait for a frame that never comes.
TEST(WindowInstance, TheLockIsRefusedOnlyWhileAnotherHoldsIt) {
    qltest::ScratchDir dir;
    setenv("QL_INSTANCE_SOCKET", dir.file("missing/windows.sock").c_str(), 1);
    EXPECT_TRUE(QlTakeInstanceLock());

    setenv("QL_INSTANCE_SOCKET", dir.file("windows.sock").c_str(), 1);
    const int other = open(dir.file("windows.sock.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(other, 0);
    ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
    EXPECT_FALSE(QlTakeInstanceLock());
    close(other);
    EXPECT_TRUE(QlTakeInstanceLock());
    unsetenv("QL_INSTANCE_SOCKET");
}
