// File handles over POSIX descriptors, searches, and replacement files.
#include "qlwin/file.h"

#include "kernel_object.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Carries out Win32-style file, search and path calls with POSIX descriptors and directory
// streams. An open call wraps its descriptor or stream in a kernel object and registers it for a
// handle; later calls look that object up, and closing unregisters and deletes it, so the
// destructors do the releasing. A replacement file is written under a temporary name beside its
// target, and CommitReplacementFile renames it over the target; closed in another way, the
// temporary is removed.
struct FileObject : ql::KernelObject {
    int fd = -1;
    // Set by WriteFile and not cleared again, so one failed write makes CommitReplacementFile
    // refuse the rename even if later writes succeed.
    bool failed = false;        // a write through this handle failed
    std::string temp_path;      // set for a replacement file
    std::string target_path;
    ~FileObject() override {
        if (fd >= 0) ::close(fd);
        if (!temp_path.empty()) ::unlink(temp_path.c_str());
    }
};

struct FindObject : ql::KernelObject {
    std::string folder;
    std::string pattern;
    DIR* dir = nullptr;
    ~FindObject() override {
        if (dir) ::closedir(dir);
    }
};

DWORD error_from_errno(int e) {
    switch (e) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES: case EPERM: case EROFS: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_FILE_EXISTS;
    case ENOSPC: return ERROR_DISK_FULL;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    default: return ERROR_INVALID_PARAMETER;
    }
}

// Call it straight after the failing call, since a later library call may overwrite errno.
void set_errno_error() { SetLastError(error_from_errno(errno)); }

// write may take only part of the data, so the loop goes on with the rest: if 60 of 100 bytes are
// accepted, the next call gets the last 40.
bool write_all(int fd, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Zeroed first, so an entry that stat cannot follow, such as a dangling link, is still listed by
// name, with no attributes and size 0.
void fill_find_data(const std::string& folder, const char* name, LPWIN32_FIND_DATAA data) {
    std::memset(data, 0, sizeof(*data));
    std::snprintf(data->cFileName, sizeof(data->cFileName), "%s", name);
    struct stat st;
    std::string full = folder.empty() ? name : folder + "/" + name;
    if (::stat(full.c_str(), &st) == 0) {
        data->dwFileAttributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
        data->nFileSizeLow = static_cast<DWORD>(static_cast<uint64_t>(st.st_size));
        data->nFileSizeHigh = static_cast<DWORD>(static_cast<uint64_t>(st.st_size) >> 32);
    }
}

bool next_match(FindObject* find, LPWIN32_FIND_DATAA data) {
    while (dirent* entry = ::readdir(find->dir)) {
        // Case is ignored, and without FNM_PERIOD a * also matches names that begin with a dot,
        // `.` and `..` among them.
        if (::fnmatch(find->pattern.c_str(), entry->d_name, FNM_CASEFOLD) == 0) {
            fill_find_data(find->folder, entry->d_name, data);
            return true;
        }
    }
    return false;
}

}  // namespace

extern "C" {

HANDLE CreateFileA(LPCSTR path, DWORD access, DWORD, LPSECURITY_ATTRIBUTES, DWORD disposition, DWORD, HANDLE) {
    if (!path || !*path) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    int flags = O_CLOEXEC;
    bool reading = access & GENERIC_READ, writing = access & GENERIC_WRITE;
    flags |= (reading && writing) ? O_RDWR : writing ? O_WRONLY : O_RDONLY;
    switch (disposition) {
    case CREATE_NEW: flags |= O_CREAT | O_EXCL; break;
    case CREATE_ALWAYS: flags |= O_CREAT | O_TRUNC; break;
    case OPEN_EXISTING: break;
    case OPEN_ALWAYS: flags |= O_CREAT; break;
    case TRUNCATE_EXISTING: flags |= O_TRUNC; break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return INVALID_HANDLE_VALUE;
    }
    int fd = ::open(path, flags, 0644);
    if (fd < 0) {
        set_errno_error();
        return INVALID_HANDLE_VALUE;
    }
    struct stat st;
    // POSIX lets a directory be opened for reading, so it has to be turned away after the open.
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        SetLastError(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    auto* file = new (std::nothrow) FileObject;
    if (!file) {
        ::close(fd);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return INVALID_HANDLE_VALUE;
    }
    file->fd = fd;
    return ql::register_object(file);
}

BOOL ReadFile(HANDLE handle, LPVOID buffer, DWORD to_read, LPDWORD read_count, LPOVERLAPPED) {
    if (read_count) *read_count = 0;
    auto* file = ql::lookup<FileObject>(handle);
    if (!file) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    char* p = static_cast<char*>(buffer);
    DWORD total = 0;
    // A read may return less than asked, so it is repeated until the request is met or the file
    // ends. The end is success with a smaller count.
    while (total < to_read) {
        ssize_t n = ::read(file->fd, p + total, to_read - total);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            set_errno_error();
            if (read_count) *read_count = total;
            return FALSE;
        }
        if (n == 0) break;
        total += static_cast<DWORD>(n);
    }
    if (read_count) *read_count = total;
    return TRUE;
}

BOOL WriteFile(HANDLE handle, LPCVOID buffer, DWORD to_write, LPDWORD written, LPOVERLAPPED) {
    // On failure the count stays 0, even when some bytes reached the file.
    if (written) *written = 0;
    auto* file = ql::lookup<FileObject>(handle);
    if (!file) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!write_all(file->fd, buffer, to_write)) {
        set_errno_error();
        file->failed = true;
        return FALSE;
    }
    if (written) *written = to_write;
    return TRUE;
}

DWORD SetFilePointer(HANDLE handle, LONG distance, LPLONG distance_high, DWORD method) {
    auto* file = ql::lookup<FileObject>(handle);
    if (!file) {
        SetLastError(ERROR_INVALID_HANDLE);
        return INVALID_SET_FILE_POINTER;
    }
    // The low half goes through uint32_t, or its top bit would be sign-extended over the high
    // half: high 1 and low 0x80000000 give 0x180000000. Without a high half the distance is
    // signed.
    int64_t offset = distance_high ? ((int64_t(*distance_high) << 32) | uint32_t(distance)) : int64_t(distance);
    int whence = method == FILE_CURRENT ? SEEK_CUR : method == FILE_END ? SEEK_END : SEEK_SET;
    off_t pos = ::lseek(file->fd, offset, whence);
    if (pos < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    if (distance_high) *distance_high = static_cast<LONG>(static_cast<uint64_t>(pos) >> 32);
    // 0xFFFFFFFF can be the low half of a valid position as well as INVALID_SET_FILE_POINTER;
    // clearing the error lets the caller tell them apart.
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(pos);
}

DWORD GetFileSize(HANDLE handle, LPDWORD size_high) {
    auto* file = ql::lookup<FileObject>(handle);
    struct stat st;
    if (!file || ::fstat(file->fd, &st) != 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return INVALID_FILE_SIZE;
    }
    if (size_high) *size_high = static_cast<DWORD>(static_cast<uint64_t>(st.st_size) >> 32);
    return static_cast<DWORD>(st.st_size);
}

BOOL SetEndOfFile(HANDLE handle) {
    auto* file = ql::lookup<FileObject>(handle);
    if (!file) return FALSE;
    off_t pos = ::lseek(file->fd, 0, SEEK_CUR);
    return pos >= 0 && ::ftruncate(file->fd, pos) == 0;
}

BOOL FlushFileBuffers(HANDLE handle) {
    auto* file = ql::lookup<FileObject>(handle);
    return file && ::fsync(file->fd) == 0;
}

BOOL CloseHandle(HANDLE handle) {
    // For a replacement file not yet committed, this drops the temporary and leaves the target as
    // it was.
    ql::KernelObject* object = ql::unregister_object(handle);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    delete object;
    return TRUE;
}

BOOL DeleteFileA(LPCSTR path) {
    if (path && ::unlink(path) == 0) return TRUE;
    set_errno_error();
    return FALSE;
}

BOOL MoveFileExA(LPCSTR from, LPCSTR to, DWORD flags) {
    if (!from || !to) return FALSE;
    // rename replaces an existing target by itself, so the missing flag has to be enforced by this
    // check first.
    if (!(flags & MOVEFILE_REPLACE_EXISTING) && ::access(to, F_OK) == 0) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return FALSE;
    }
    if (::rename(from, to) == 0) return TRUE;
    set_errno_error();
    return FALSE;
}

DWORD GetFileAttributesA(LPCSTR path) {
    struct stat st;
    if (!path || ::stat(path, &st) != 0) {
        set_errno_error();
        return INVALID_FILE_ATTRIBUTES;
    }
    DWORD attributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
    if (::access(path, W_OK) != 0) attributes |= FILE_ATTRIBUTE_READONLY;
    return attributes;
}

HANDLE FindFirstFileA(LPCSTR pattern, LPWIN32_FIND_DATAA data) {
    if (!pattern || !data) return INVALID_HANDLE_VALUE;
    std::string full(pattern);
    auto slash = full.rfind('/');
    auto* find = new (std::nothrow) FindObject;
    if (!find) return INVALID_HANDLE_VALUE;
    find->folder = slash == std::string::npos ? std::string() : full.substr(0, slash);
    find->pattern = slash == std::string::npos ? full : full.substr(slash + 1);
    // For fnmatch `*.*` needs a dot in the name, so names such as `README` would be missed.
    if (find->pattern == "*.*") find->pattern = "*";
    find->dir = ::opendir(find->folder.empty() ? "." : find->folder.c_str());
    // The first match is fetched before a handle exists, so an empty search fails at once and
    // leaves no handle to close.
    if (!find->dir || !next_match(find, data)) {
        delete find;
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    return ql::register_object(find);
}

BOOL FindNextFileA(HANDLE handle, LPWIN32_FIND_DATAA data) {
    auto* find = ql::lookup<FindObject>(handle);
    if (!find || !data) return FALSE;
    if (next_match(find, data)) return TRUE;
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
}

// Checks the type first, so that a file handle is refused rather than closed.
BOOL FindClose(HANDLE handle) { return ql::lookup<FindObject>(handle) ? CloseHandle(handle) : FALSE; }

DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer) {
    char path[4096];
    if (!::getcwd(path, sizeof(path))) return 0;
    DWORD length = static_cast<DWORD>(std::strlen(path));
    // If the buffer is missing or too small, the result is the size needed with the terminator,
    // otherwise the length without it: `/tmp` gives 5 for size 4, and 4 for size 5.
    if (!buffer || size <= length) return length + 1;
    std::memcpy(buffer, path, length + 1);
    return length;
}

DWORD GetTempPathA(DWORD size, LPSTR buffer) {
    const char* dir = std::getenv("TMPDIR");
    std::string path = (dir && *dir) ? dir : "/tmp";
    if (path.back() != '/') path += '/';
    DWORD length = static_cast<DWORD>(path.size());
    if (!buffer || size <= length) return length + 1;
    std::memcpy(buffer, path.c_str(), length + 1);
    return length;
}

HANDLE CreateReplacementFileA(LPCSTR path) {
    if (!path || !*path) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    std::string target(path);
    // Placed beside the target, because rename works only within one file system. mkostemp fills
    // in the six X in place, so the name needs a writable array.
    std::string temp = target + ".XXXXXX";
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        set_errno_error();
        return INVALID_HANDLE_VALUE;
    }
    struct stat st;
    mode_t mode = 0644;
    // mkostemp creates the file for its owner alone, so it takes over the mode of an existing
    // target, or 0644 for a new one.
    if (::stat(path, &st) == 0) mode = st.st_mode & 07777;
    ::fchmod(fd, mode);
    auto* file = new (std::nothrow) FileObject;
    if (!file) {
        ::close(fd);
        ::unlink(name.data());
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return INVALID_HANDLE_VALUE;
    }
    file->fd = fd;
    file->temp_path = name.data();
    file->target_path = target;
    return ql::register_object(file);
}

BOOL CommitReplacementFile(HANDLE handle, BOOL keep) {
    // The handle is gone whatever the result; an object that is not a replacement file is deleted
    // too before the call fails.
    auto* object = ql::unregister_object(handle);
    auto* file = dynamic_cast<FileObject*>(object);
    if (!file || file->temp_path.empty()) {
        delete object;
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // fsync comes before the rename, so that after a crash the target's name does not lead to
    // unwritten data. With `keep` FALSE the result is FALSE and the temporary goes.
    bool ok = keep && !file->failed && ::fsync(file->fd) == 0;
    int fd = file->fd;
    // Taken from the object so that its destructor does not close the descriptor a second time.
    // Closing before the rename also brings out late write errors.
    file->fd = -1;
    if (::close(fd) != 0) ok = false;
    if (ok && ::rename(file->temp_path.c_str(), file->target_path.c_str()) == 0) {
        file->temp_path.clear();   // renamed: nothing to remove
    } else {
        if (keep) set_errno_error();
        ok = false;
    }
    delete file;
    return ok ? TRUE : FALSE;
}

}  // extern "C"
