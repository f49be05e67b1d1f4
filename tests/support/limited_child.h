// Running one test of this same program again in a child process, under the
// limits a damaged or hostile file must open within: 2 GB of address space
// (AddressSanitizer builds: 2 GB resident with failed allocations returned as
// null, since its shadow memory takes terabytes of address space) and a few
// seconds. The child prints "key: value" lines that the parent reads.
#pragma once

#include <climits>
#include <string>
#include <unistd.h>

#include "file_bytes.h"
#include "testutil.h"

namespace qltest {

// This test program's own path.
inline std::string self_path() {
    char buffer[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    return n > 0 ? std::string(buffer, size_t(n)) : std::string();
}

// Runs `test`, a DISABLED_ test of this program that takes its input from
// the variables set by `env` ("NAME='value' ..."), in a child under the
// limits, killed after `seconds`; its exit status, what it printed in `output`.
inline int run_limited_child(const std::string& test, const std::string& env, std::string* output,
                             int seconds = 10) {
#ifdef QL_TEST_ASAN
    const std::string limit =
        "export ASAN_OPTIONS=\"$ASAN_OPTIONS:hard_rss_limit_mb=2048:allocator_may_return_null=1\" && ";
#else
    const std::string limit = "ulimit -v 2097152 && ";
#endif
    return run_command(limit + env + " exec timeout -s KILL " + std::to_string(seconds) + " '" + self_path() +
                           "' --gtest_also_run_disabled_tests --gtest_filter=" + test + " 2>&1",
                       output);
}

// The value of the first "key: value" line of a child's output; empty when none.
inline std::string child_field(const std::string& output, const std::string& key) {
    const std::string text = "\n" + output;
    const size_t at = text.find("\n" + key + ": ");
    if (at == std::string::npos) return "";
    const size_t start = at + key.size() + 3;
    return text.substr(start, text.find('\n', start) - start);
}

}  // namespace qltest
