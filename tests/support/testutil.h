// Helpers shared by the tests: scratch folders, files, commands, and a
// message-box recorder.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "qlwin.h"

namespace qltest {

// A fresh empty folder, removed with its contents when the object dies.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

std::vector<uint8_t> read_file(const std::string& path);
bool write_file(const std::string& path, const std::vector<uint8_t>& bytes);
bool file_exists(const std::string& path);

// Runs a shell command; returns its exit status and fills `output` with its
// standard output when given.
int run_command(const std::string& command, std::string* output = nullptr);

// The Python interpreter that has Pillow (Debian's), or "" when missing.
std::string python_with_pillow();

// Runs `fn` while files may not grow past `bytes` (the soft RLIMIT_FSIZE, with
// SIGXFSZ ignored so a write past it just comes up short), then puts the old
// limit and signal action back. False, without running `fn`, when the limit
// cannot be set.
bool with_file_size_limit(uint64_t bytes, const std::function<void()>& fn);

// Source and output folders of the build.
std::string source_dir();
std::string bin_dir();

// Starts the windowing backend once for the whole test program (FALSE
// without a display) and ends it after the last test, before main returns,
// so that Qt's threads and objects end in order and never in exit handlers.
bool start_application(const char* program_name);

// Records message boxes while alive and answers them with `answer`.
struct MessageBoxRecord {
    std::string text;
    std::string caption;
    UINT type;
    HWND owner = nullptr;
};
class MessageBoxRecorder {
public:
    explicit MessageBoxRecorder(int answer = IDOK);
    ~MessageBoxRecorder();
    const std::vector<MessageBoxRecord>& boxes() const { return boxes_; }
    void clear() { boxes_.clear(); }

private:
    static int handle(HWND, const char* text, const char* caption, UINT type, void* context);
    std::vector<MessageBoxRecord> boxes_;
    int answer_;
};

}  // namespace qltest
