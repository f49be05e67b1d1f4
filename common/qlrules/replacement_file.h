// Saving through a replacement file: the data goes to a temporary file in
// the target's folder, which takes the target's name only when every write
// succeeded, so a failed save never destroys the previous file.
#pragma once

#include "qlwin.h"

namespace qlrules {

// Calls write(handle) on the replacement file of `path`; 1 when it returned
// non-zero and the file was renamed over the target, else 0 (the target
// left as it was).
template <typename Write>
int WriteReplacing(const char* path, Write write) {
    if (!path) return 0;
    HANDLE file = CreateReplacementFileA(path);
    if (file == INVALID_HANDLE_VALUE || !file) return 0;
    const bool written = write(file) != 0;
    const BOOL committed = CommitReplacementFile(file, written ? TRUE : FALSE);
    return written && committed ? 1 : 0;
}

// Writes `size` bytes as the whole new file, in pieces a single write can
// take; 1 when every byte was written and the file replaced the target.
inline int WriteBytesReplacing(const char* path, const void* data, size_t size) {
    return WriteReplacing(path, [data, size](HANDLE file) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        size_t done = 0;
        while (done < size) {
            const size_t left = size - done;
            const DWORD chunk = static_cast<DWORD>(left < (size_t(1) << 30) ? left : size_t(1) << 30);
            DWORD written = 0;
            if (!WriteFile(file, bytes + done, chunk, &written, nullptr) || written != chunk) return 0;
            done += chunk;
        }
        return 1;
    });
}

}  // namespace qlrules
