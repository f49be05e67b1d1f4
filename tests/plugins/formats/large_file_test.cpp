// Large files with a bad header, opened by the icon and animated-cursor
// loaders in a child process under the damaged files' limits (2 GB, 10 s;
// limited_child.h): each is refused with its loader's message, having read no more
// than its header (the child's peak memory grows by far less than the body).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "format_fixture.h"
#include "limited_child.h"

using namespace formattest;

namespace {

// 1.5 GB of body after the header; sparse, so the disk holds only the header.
constexpr off_t kBody = off_t(1536) << 20;
// What the child's peak memory may grow by while the loader runs.
constexpr long kMostGrowthKb = 128 * 1024;

bool make_large(const std::string& path, const std::vector<uint8_t>& head) {
    const int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
    if (fd < 0) return false;
    const bool ok = ::write(fd, head.data(), head.size()) == ssize_t(head.size()) &&
                    ::ftruncate(fd, off_t(head.size()) + kBody) == 0;
    return ::close(fd) == 0 && ok;
}

struct Fixture {
    const char* name;
    const char* plugin;
    const char* file;
    std::vector<uint8_t> head;
    const char* message;
};

const Fixture kFixtures[] = {
    // An icon header naming type 2 (a cursor), then the body.
    {"icon", "Pictoread", "large.ico", {0, 0, 2, 0, 1, 0}, "ICON ﾌｧｲﾙ ではありません。"},
    // "RIFX" where "RIFF" belongs.
    {"animated cursor",
     "Spinframe",
     "large.ani",
     {'R', 'I', 'F', 'X', 0xF0, 0xFF, 0, 0, 'A', 'C', 'O', 'N'},
     "読み込めるフレームがありません"},
};

TEST(LargeFiles, BadHeadersAreRefusedWithoutReadingTheBody) {
    ASSERT_FALSE(qltest::self_path().empty());
    qltest::ScratchDir dir;
    for (const Fixture& f : kFixtures) {
        SCOPED_TRACE(f.name);
        const std::string path = dir.file(f.file);
        ASSERT_TRUE(make_large(path, f.head));
        std::string output;
        const int status = qltest::run_limited_child("LargeFilesChild.DISABLED_OpensTheGivenFile",
                                                     std::string("QL_LARGE_PLUGIN=") + f.plugin +
                                                         " QL_LARGE_FILE='" + path + "'",
                                                     &output);
        EXPECT_EQ(status, 0) << output;
        EXPECT_NE(output.find("[  PASSED  ] 1 test."), std::string::npos) << output;
        EXPECT_NE(output.find(std::string("box: ") + f.message), std::string::npos) << output;
        ::unlink(path.c_str());
    }
}

long peak_kb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Run only by the test above, in a child process under the limits.
TEST(LargeFilesChild, DISABLED_OpensTheGivenFile) {
    const char* plugin = std::getenv("QL_LARGE_PLUGIN");
    const char* path = std::getenv("QL_LARGE_FILE");
    ASSERT_TRUE(plugin && path);
    FormatPlugin p = load_format(plugin);
    ASSERT_TRUE(p.decode);
    qltest::MessageBoxRecorder boxes;
    PluginImageSet set{};
    set.size = sizeof set;
    const long before = peak_kb();
    EXPECT_EQ(p.decode(path, &set), 0);
    const long grown = peak_kb() - before;
    EXPECT_LT(grown, kMostGrowthKb);
    std::printf("peak memory grew by %ld kB\n", grown);
    for (const auto& box : boxes.boxes()) std::printf("box: %s\n", box.text.c_str());
    EXPECT_EQ(boxes.boxes().size(), 1u);
    free_set(set);
}

}  // namespace
