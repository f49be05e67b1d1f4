// SearchPathA over the program's folder and the current folder; the system
// folder.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "qlwin/module.h"
#include "qlwin/search_path.h"

namespace {

// stat follows symbolic links, so a link to a regular file passes, while a directory or a path
// that stat fails on does not.
bool is_regular_file(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string program_folder() {
    char buffer[4096];
    DWORD n = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
    // A result that reaches the end of the buffer may be cut short, so it counts as a failure. The
    // empty folder returned then makes joined() give an empty candidate, which SearchPathA skips.
    if (n == 0 || n >= sizeof buffer - 1) return std::string();
    std::string path(buffer, n);
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string current_folder() {
    std::vector<char> buffer(4096);
    return ::getcwd(buffer.data(), buffer.size()) ? std::string(buffer.data()) : std::string();
}

std::string joined(const std::string& folder, const std::string& name) {
    // Without this test an empty folder would turn "tool" into "/tool" and search the root.
    if (folder.empty()) return std::string();
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

}  // namespace

extern "C" DWORD SearchPathA(LPCSTR path, LPCSTR file, LPCSTR extension, DWORD size, LPSTR buffer,
                             LPSTR* file_part) {
    if (!file || !*file) return 0;
    std::string name(file);
    const size_t slash = name.rfind('/');
    const size_t dot = name.rfind('.');
    // Only a dot in the last component counts as an extension: "a.b/tool" has its dot before the
    // slash and still gets one appended, while "tool.txt" stays as it is.
    if (extension && *extension && (dot == std::string::npos || (slash != std::string::npos && dot < slash)))
        name += extension;

    std::string found;
    // A name with a slash is tested as it stands, and neither the caller's list nor the default
    // folders are consulted.
    if (name.find('/') != std::string::npos) {
        if (is_regular_file(name)) found = name;
    } else {
        std::vector<std::string> folders;
        if (path) {
            std::string list(path);
            size_t start = 0;
            // Empty entries are dropped: "a;;b" yields "a" and "b". The last entry sets start to
            // one past the length, which ends the loop.
            while (start <= list.size()) {
                size_t end = list.find(';', start);
                if (end == std::string::npos) end = list.size();
                if (end > start) folders.push_back(list.substr(start, end - start));
                start = end + 1;
            }
        } else {
            folders.push_back(program_folder());
            folders.push_back(current_folder());
        }
        for (const std::string& folder : folders) {
            std::string candidate = joined(folder, name);
            if (!candidate.empty() && is_regular_file(candidate)) {
                found = candidate;
                break;
            }
        }
    }
    if (found.empty()) return 0;
    // Too small a buffer is left untouched and the size needed is returned, terminator included. A
    // 10-character path needs size 11: size 10 returns 11, while success returns 10.
    if (!buffer || size <= found.size()) return static_cast<DWORD>(found.size() + 1);
    std::memcpy(buffer, found.c_str(), found.size() + 1);
    // The path found has a slash, either from the name itself or from joined(), so rfind cannot
    // miss here.
    if (file_part) *file_part = buffer + (found.rfind('/') + 1);
    return static_cast<DWORD>(found.size());
}

extern "C" UINT GetWindowsDirectoryA(LPSTR buffer, UINT size) {
    const char* named = std::getenv("QL_WINDOWS_DIR");
    // A variable that is set but empty counts as unset, and the program's folder is used instead.
    std::string folder = named && *named ? std::string(named) : program_folder();
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    if (folder.empty()) return 0;
    if (!buffer || size <= folder.size()) return static_cast<UINT>(folder.size() + 1);
    std::memcpy(buffer, folder.c_str(), folder.size() + 1);
    return static_cast<UINT>(folder.size());
}
