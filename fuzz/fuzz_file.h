// An in-memory file reached by a path, for fuzz targets that feed the bytes
// to readers that open files by name or handle.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

struct FuzzFile {
    int fd = -1;
    std::string path;   // "/proc/self/fd/N"; empty when the file could not be made

    explicit FuzzFile(const char* name) {
        fd = memfd_create(name, 0);
        if (fd >= 0) path = "/proc/self/fd/" + std::to_string(fd);
    }
    ~FuzzFile() {
        if (fd >= 0) close(fd);
    }
    FuzzFile(const FuzzFile&) = delete;
    FuzzFile& operator=(const FuzzFile&) = delete;

    // Makes the file hold exactly `size` bytes of `data`; false on any failure.
    bool fill(const uint8_t* data, size_t size) {
        if (fd < 0 || ftruncate(fd, 0) != 0) return false;
        size_t done = 0;
        while (done < size) {
            const ssize_t n = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
            if (n <= 0) return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }
};
