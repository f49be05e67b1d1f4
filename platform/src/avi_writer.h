// A RIFF AVI writer for one video stream of uncompressed frames:
//   RIFF 'AVI ' { LIST 'hdrl' { avih, LIST 'strl' { strh, strf, strn } },
//                 LIST 'movi' { '00db' frames }, idx1 }
// Frames go to a replacement file as they come; the headers (which hold the
// frame count) are written again at the end and the file takes its path only
// when every write succeeded. All or nothing: a failure spoils the file, and
// finish() then removes it, leaving whatever was at the path.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qlwin.h"
#include "qlwin/vfw.h"

namespace ql {

// The stream header's values as the caller gave them.
struct AviVideoStream {
    uint32_t handler = 0;  // fccHandler
    uint32_t flags = 0;
    uint16_t priority = 0, language = 0;
    uint32_t scale = 1, rate = 0, start = 0, initial_frames = 0;
    uint32_t quality = 0xFFFFFFFFu, sample_size = 0;
    int16_t frame[4] = {0, 0, 0, 0};  // left, top, right, bottom
    std::string name;                 // bytes up to the first zero
};

class AviWriter {
public:
    // RIFF sizes are 32-bit: no file may pass 4 GB.
    static constexpr uint64_t kLargestFile = 0xFFFFFFFFu;

    // `largest_file` bounds the whole file in bytes (tests lower it).
    explicit AviWriter(uint64_t largest_file = kLargestFile) : largest_file_(largest_file) {}
    ~AviWriter();
    AviWriter(const AviWriter&) = delete;
    AviWriter& operator=(const AviWriter&) = delete;

    // Starts the replacement file of `path`: AVIERR_OK or AVIERR_FILEOPEN.
    HRESULT open(const char* path);
    void set_stream(const AviVideoStream& stream) { stream_ = stream; }
    // A BITMAPINFOHEADER (40 bytes or more) with what follows it; only before
    // the first frame.
    HRESULT set_format(const void* format, size_t size);
    // Appends one frame. A frame that would take the file past its largest
    // size is refused before anything is written, and spoils the file.
    HRESULT write_frame(const void* data, uint32_t size, uint32_t flags);
    // Writes the index and the final headers and renames the file over its
    // path; false (the file removed) when anything failed.
    bool finish();

    uint32_t frames() const { return static_cast<uint32_t>(index_.size()); }

private:
    struct IndexEntry {
        uint32_t flags, offset, size;
    };
    std::vector<uint8_t> headers() const;
    bool write(const void* data, size_t size);
    HRESULT spoil(HRESULT error);

    uint64_t largest_file_;
    HANDLE file_ = INVALID_HANDLE_VALUE;
    bool failed_ = false;
    AviVideoStream stream_;
    std::vector<uint8_t> format_;
    size_t header_bytes_ = 0;  // 0 until the headers are first written
    uint64_t end_ = 0;         // bytes in the file so far
    uint32_t largest_frame_ = 0;
    std::vector<IndexEntry> index_;
};

}  // namespace ql
