// Start-up pieces: the command line rebuilt from the arguments, the
// hand-over to a running copy, and the initialisation with and without the
// splash (the start-up thread is joined before the tables are used).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "registry_scratch.h"
#include "shell/frame.h"
#include "state/globals.h"
#include "shell/plugin_host.h"
#include "shell/startup.h"
#include "shell_fixture.h"

namespace {

TEST(CommandLine, NamesAreMadeAbsoluteAndKeptWhole) {
    struct Case {
        const char* name;
        std::vector<const char*> args;
        const char* cwd;
        std::vector<std::string> expected;
    };
    // The expected names follow one rule: a name that starts with a slash stays, otherwise the
    // folder, one slash and the name are joined. "/home/u" and "a.bmp" give "/home/u/a.bmp"; the
    // folder "/" already ends in a slash, so "sub/a.bmp" becomes "/sub/a.bmp" and not
    // "//sub/a.bmp".
    const Case cases[] = {
        {"no argument", {}, "/home/u", {}},
        {"a relative name", {"a.bmp"}, "/home/u", {"/home/u/a.bmp"}},
        {"an absolute name stays", {"/tmp/a.bmp"}, "/home/u", {"/tmp/a.bmp"}},
        {"a blank in the name", {"my pic.bmp", "b.png"}, "/home/u", {"/home/u/my pic.bmp", "/home/u/b.png"}},
        {"a blank in the folder", {"a.bmp"}, "/my home", {"/my home/a.bmp"}},
        {"a double quote and a blank", {"q \"uote\" x.png"}, "/h", {"/h/q \"uote\" x.png"}},
        {"a tab and accents", {"t\tab \xC3\xA9t\xC3\xA9.png"}, "/h", {"/h/t\tab \xC3\xA9t\xC3\xA9.png"}},
        {"a folder with its final slash", {"sub/a.bmp"}, "/", {"/sub/a.bmp"}},
        {"empty arguments are skipped", {"", "a.bmp", ""}, "/h", {"/h/a.bmp"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // argv[0] stands for the program itself and is in no expected list, so a count of one must
        // give an empty result.
        std::vector<const char*> argv = {"quillet"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        EXPECT_EQ(BuildCommandNames(static_cast<int>(argv.size()), argv.data(), c.cwd), c.expected);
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
        // The length is passed because the data holds zero bytes between the names. The copy is
        // needed because WM_COPYDATA lends its data only until the procedure returns.
        received.text.assign(static_cast<const char*>(cds->lpData), cds->cbData);
        ++received.count;
        return TRUE;
    }
    return DefWindowProcA(w, m, wp, lp);
}

TEST(HandOver, SendsTheNamesAsAZeroSeparatedListAndNothingWithoutThem) {
    ASSERT_TRUE(shelltest::AppReady());
    WNDCLASSA wc{};
    wc.lpfnWndProc = RunningCopyProc;
    wc.lpszClassName = "Startup test running copy";
    RegisterClassA(&wc);
    HWND running = CreateWindowExA(0, "Startup test running copy", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                   nullptr, nullptr);
    ASSERT_NE(running, nullptr);
    received = {};
    HandOverToRunningCopy(running, {"/my pics/a \"q\".bmp", "/b.qlx"});
    // 18 characters and a zero, then 6 and a zero, make 26. The length is given because a string
    // built from the bare literal would end at the first zero.
    const std::string list("/my pics/a \"q\".bmp\0/b.qlx\0", 26);
    EXPECT_EQ(received.count, 1);
    EXPECT_EQ(received.data_word, kHandOverNameList);
    EXPECT_EQ(received.bytes, list.size());
    EXPECT_EQ(received.text, list);
    received = {};
    // With no names no message may go out, so the count just set back to 0 must stay 0.
    HandOverToRunningCopy(running, {});
    EXPECT_EQ(received.count, 0);
    DestroyWindow(running);
}

class Initialisation : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(shelltest::AppReady());
        shelltest::RegisterClassesOnce();
        // The flag outlives a test; a 1 left by an earlier one would let the checks pass without
        // any work done.
        startup_done.store(0);
        splash_window = nullptr;
    }
    void TearDown() override {
        ShutdownTables();
        startup_done.store(0);
    }
    // A fixture member lives from before SetUp until after TearDown, so the initialisation and
    // ShutdownTables both run with the scratch registry in place.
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
    // A null handle alone does not prove that the window is gone, so it is also looked up by its
    // class.
    EXPECT_EQ(FindWindowA("Quillet Version Info", nullptr), nullptr);
    EXPECT_GE(tool_count, 15);
}

}  // namespace
