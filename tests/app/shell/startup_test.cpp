// Start-up pieces: the command line rebuilt from the arguments, the
// hand-over to a running copy, and the initialisation with and without the
// splash (the start-up thread is joined before the tables are used).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "registry_scratch.h"
#include "shell/globals.h"
#include "shell/plugin_host.h"
#include "shell/startup.h"
#include "shell_fixture.h"

namespace {

TEST(CommandLine, NamesAreMadeAbsoluteAndQuotedWhenTheyHoldABlank) {
    struct Case {
        const char* name;
        std::vector<const char*> args;
        const char* cwd;
        std::string expected;
    };
    const Case cases[] = {
        {"no argument", {}, "/home/u", ""},
        {"a relative name", {"a.bmp"}, "/home/u", "/home/u/a.bmp"},
        {"an absolute name stays", {"/tmp/a.bmp"}, "/home/u", "/tmp/a.bmp"},
        {"a blank in the name", {"my pic.bmp", "b.png"}, "/home/u", "\"/home/u/my pic.bmp\" /home/u/b.png"},
        {"a blank in the folder", {"a.bmp"}, "/my home", "\"/my home/a.bmp\""},
        {"a folder with its final slash", {"sub/a.bmp"}, "/", "/sub/a.bmp"},
        {"empty arguments are skipped", {"", "a.bmp", ""}, "/h", "/h/a.bmp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<const char*> argv = {"quillet"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(BuildCommandLine(static_cast<int>(argv.size()), argv.data(), c.cwd), c.expected);
    }
}

struct Received {
    ULONG_PTR data_word = 99;
    DWORD bytes = 0;
    std::string text;
    int count = 0;
};
Received received;

LRESULT CALLBACK RunningCopyProc(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_COPYDATA) {
        auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lp);
        received.data_word = cds->dwData;
        received.bytes = cds->cbData;
        received.text.assign(static_cast<const char*>(cds->lpData), cds->cbData);
        ++received.count;
        return TRUE;
    }
    return DefWindowProcA(w, m, wp, lp);
}

TEST(HandOver, SendsTheCommandLineWithItsZeroAndNothingWithoutOne) {
    ASSERT_TRUE(shelltest::AppReady());
    WNDCLASSA wc{};
    wc.lpfnWndProc = RunningCopyProc;
    wc.lpszClassName = "Startup test running copy";
    RegisterClassA(&wc);
    HWND running = CreateWindowExA(0, "Startup test running copy", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                   nullptr, nullptr);
    ASSERT_NE(running, nullptr);
    received = {};
    HandOverToRunningCopy(running, "\"/my pics/a.bmp\" /b.qlx");
    EXPECT_EQ(received.count, 1);
    EXPECT_EQ(received.data_word, 0u);
    EXPECT_EQ(received.bytes, sizeof("\"/my pics/a.bmp\" /b.qlx"));
    EXPECT_EQ(received.text, std::string("\"/my pics/a.bmp\" /b.qlx", sizeof("\"/my pics/a.bmp\" /b.qlx")));
    received = {};
    HandOverToRunningCopy(running, "");
    EXPECT_EQ(received.count, 0);
    DestroyWindow(running);
}

class Initialisation : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(shelltest::AppReady());
        shelltest::RegisterClassesOnce();
        startup_done.store(0);
        splash_window = nullptr;
    }
    void TearDown() override {
        ShutdownTables();
        startup_done.store(0);
    }
    qltest::ScratchRegistry registry;
};

TEST_F(Initialisation, WithoutTheSplashTheTablesAreBuiltInThisThread) {
    RunInitialisation(false);
    EXPECT_EQ(startup_done.load(), 1);
    EXPECT_FALSE(startup_thread.joinable());
    EXPECT_EQ(splash_window, nullptr);
    EXPECT_GE(tool_count, 15);
}

TEST_F(Initialisation, BehindTheSplashTheStartUpThreadIsDoneAndJoinedBeforeItReturns) {
    RunInitialisation(true);
    EXPECT_EQ(startup_done.load(), 1);
    EXPECT_FALSE(startup_thread.joinable());
    EXPECT_EQ(splash_window, nullptr);
    EXPECT_EQ(FindWindowA("Quillet Version Info", nullptr), nullptr);
    EXPECT_GE(tool_count, 15);
}

}  // namespace
