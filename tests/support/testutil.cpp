/*
 * Gives tests disposable folders, whole-file I/O, shell commands, a file-size cap and control of
 * the windowing backend. Process-wide state is touched in three places: the size limit and signal
 * action are swapped around a callback, the backend is started once, and the message-box handler
 * is held for a recorder's lifetime. The search for a usable Python is built on the command runner
 * and cached.
 */
#include "testutil.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

namespace qltest {

ScratchDir::ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qltest.XXXXXX").string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // mkdtemp overwrites the X's in place, hence the writable, NUL-terminated copy. On failure
    // path_ stays empty and the destructor removes nothing.
    if (::mkdtemp(name.data())) path_ = name.data();
}

ScratchDir::~ScratchDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

bool with_file_size_limit(uint64_t bytes, const std::function<void()>& fn) {
    rlimit saved{};
    if (getrlimit(RLIMIT_FSIZE, &saved) != 0) return false;
    rlimit small = saved;
    // Only the soft limit drops; the untouched hard limit lets an unprivileged process raise it
    // again afterwards.
    small.rlim_cur = static_cast<rlim_t>(bytes);
    struct sigaction ignore {}, previous {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &previous);
    if (setrlimit(RLIMIT_FSIZE, &small) != 0) {
        sigaction(SIGXFSZ, &previous, nullptr);
        return false;
    }
    fn();
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &previous, nullptr);
    return true;
}

std::vector<uint8_t> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened yields an empty vector, just like an empty file.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

bool file_exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

int run_command(const std::string& command, std::string* output) {
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return -1;
    std::array<char, 4096> buffer;
    size_t n;
    // Output is drained even when the caller doesn't want it, so the child can't block on a full
    // pipe.
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        if (output) output->append(buffer.data(), n);
    int status = ::pclose(pipe);
    // A command killed by a signal gives -1, as does a failed popen; exit 3 gives 3.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string python_with_pillow() {
    static const std::string found = [] {
        const char* candidates[] = {"/usr/bin/python3", "python3"};
        for (const char* python : candidates) {
            if (run_command(std::string(python) + " -c 'import PIL' >/dev/null 2>&1") == 0) return std::string(python);
        }
        return std::string();
    }();
    return found;
}

std::string source_dir() {
    const char* env = std::getenv("QL_SOURCE_DIR");
    return env ? env : QL_SOURCE_DIR;
}

std::string bin_dir() {
    const char* env = std::getenv("QL_BIN_DIR");
    return env ? env : QL_BIN_DIR;
}

namespace {

class ApplicationEnd : public ::testing::Environment {
public:
    void TearDown() override { QlExitApplication(); }
};

}  // namespace

bool start_application(const char* program_name) {
    // Later calls return the first result, even a failure, and ignore their program_name.
    static bool started = [program_name] {
        static int argc = 1;
        static std::string name = program_name;
        static char* argv[] = {name.data(), nullptr};
        // Teardown is registered only after a successful start; GoogleTest then owns the
        // environment object.
        if (!QlInitApplication(&argc, argv)) return false;
        ::testing::AddGlobalTestEnvironment(new ApplicationEnd);
        return true;
    }();
    return started;
}

MessageBoxRecorder::MessageBoxRecorder(int answer) : answer_(answer) { QlSetMessageBoxHandler(&handle, this); }

MessageBoxRecorder::~MessageBoxRecorder() { QlSetMessageBoxHandler(nullptr, nullptr); }

int MessageBoxRecorder::handle(HWND owner, const char* text, const char* caption, UINT type, void* context) {
    auto* self = static_cast<MessageBoxRecorder*>(context);
    // The strings are copied into the record, so it doesn't depend on the caller's buffers.
    self->boxes_.push_back({text, caption, type, owner});
    return self->answer_;
}

}  // namespace qltest
