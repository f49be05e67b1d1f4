// Points the registry at a scratch file for the life of the object, and puts
// the previous setting back afterwards.
#pragma once

#include <cstdlib>
#include <string>

#include "testutil.h"

namespace qltest {

class ScratchRegistry {
public:
    ScratchRegistry() : path_(dir_.file("registry")) {
        if (const char* old = std::getenv("QL_REGISTRY_FILE")) {
            had_old_ = true;
            old_ = old;
        }
        point_at(path_);
    }
    ~ScratchRegistry() {
        if (had_old_) ::setenv("QL_REGISTRY_FILE", old_.c_str(), 1);
        else ::unsetenv("QL_REGISTRY_FILE");
    }
    ScratchRegistry(const ScratchRegistry&) = delete;
    ScratchRegistry& operator=(const ScratchRegistry&) = delete;

    const std::string& path() const { return path_; }
    const ScratchDir& dir() const { return dir_; }
    // The file's text ("" when there is none).
    std::string text() const {
        auto bytes = read_file(path_);
        return std::string(bytes.begin(), bytes.end());
    }
    bool write(const std::string& text) const { return write_file(path_, {text.begin(), text.end()}); }
    static void point_at(const std::string& path) { ::setenv("QL_REGISTRY_FILE", path.c_str(), 1); }

private:
    ScratchDir dir_;
    std::string path_;
    bool had_old_ = false;
    std::string old_;
};

}  // namespace qltest
