// Buffered byte input and output over a file handle for the GIF reader and
// writer. Every write is checked; a short read is reported, never zeros.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "lumo32.h"
#include "qlrules/le_bytes.h"

namespace lumo {

// Output through a buffer; the first failed write (or a failed buffer
// allocation) makes the sink fail for good.
class GifSink {
public:
    explicit GifSink(HANDLE file) : file_(file), buffer_(static_cast<uint8_t*>(std::malloc(kSize))) {
        failed_ = buffer_ == nullptr || file == nullptr || file == INVALID_HANDLE_VALUE;
    }
    ~GifSink() { std::free(buffer_); }
    GifSink(const GifSink&) = delete;
    GifSink& operator=(const GifSink&) = delete;

    void put(uint8_t byte) {
        if (used_ == kSize) drain();
        if (!failed_) buffer_[used_++] = byte;
    }
    void put16(uint32_t value) {
        uint8_t field[2];
        qlrules::PutLE16(field, value);
        put_bytes(field, 2);
    }
    void put_bytes(const void* data, size_t count) {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        while (count > 0 && !failed_) {
            if (used_ == kSize) drain();
            if (failed_) break;
            size_t n = kSize - used_ < count ? kSize - used_ : count;
            std::memcpy(buffer_ + used_, p, n);
            used_ += n;
            p += n;
            count -= n;
        }
    }
    void fail() { failed_ = true; }
    bool failed() const { return failed_; }
    // Writes what is buffered; true when every byte so far reached the file.
    bool finish() {
        drain();
        return !failed_;
    }

private:
    static constexpr size_t kSize = 1 << 16;
    void drain() {
        if (failed_ || used_ == 0) {
            used_ = 0;
            return;
        }
        DWORD written = 0;
        if (!WriteFile(file_, buffer_, static_cast<DWORD>(used_), &written, nullptr) || written != used_)
            failed_ = true;
        used_ = 0;
    }
    HANDLE file_;
    uint8_t* buffer_;
    size_t used_ = 0;
    bool failed_ = false;
};

// Input through a buffer. At the end the file position is set back to the
// first byte not consumed.
class GifSource {
public:
    explicit GifSource(HANDLE file) : file_(file), buffer_(static_cast<uint8_t*>(std::malloc(kSize))) {}
    ~GifSource() {
        if (buffer_ && length_ > position_)
            SetFilePointer(file_, -static_cast<LONG>(length_ - position_), nullptr, FILE_CURRENT);
        std::free(buffer_);
    }
    GifSource(const GifSource&) = delete;
    GifSource& operator=(const GifSource&) = delete;

    bool ok() const { return buffer_ != nullptr; }
    // The next byte, or -1 at the end of the file or on a read error.
    int get() {
        if (position_ == length_ && !fill()) return -1;
        return buffer_[position_++];
    }
    // Exactly `count` bytes, or false.
    bool read(void* data, size_t count) {
        uint8_t* p = static_cast<uint8_t*>(data);
        while (count > 0) {
            if (position_ == length_ && !fill()) return false;
            size_t n = length_ - position_ < count ? length_ - position_ : count;
            std::memcpy(p, buffer_ + position_, n);
            position_ += n;
            p += n;
            count -= n;
        }
        return true;
    }
    bool skip(size_t count) {
        while (count > 0) {
            if (position_ == length_ && !fill()) return false;
            size_t n = length_ - position_ < count ? length_ - position_ : count;
            position_ += n;
            count -= n;
        }
        return true;
    }
    // The bytes of the sub-blocks that start `lead` bytes from here, up to
    // the zero-length one, read ahead and given back: the reading goes on
    // from here. false when the file ends first or cannot move back.
    bool measure_sub_blocks(size_t lead, uint64_t* bytes) {
        const uint64_t start = offset();
        uint64_t total = 0;
        bool ended = false;
        for (bool led = skip(lead); led;) {
            int length = get();
            if (length < 0) break;
            if (length == 0) {
                ended = true;
                break;
            }
            total += uint64_t(length);
            if (!skip(static_cast<size_t>(length))) break;
        }
        *bytes = total;
        return move_to(start) && ended;
    }
    // Steps over sub-blocks up to and including the zero-length one.
    bool skip_sub_blocks() {
        for (;;) {
            int length = get();
            if (length < 0) return false;
            if (length == 0) return true;
            if (!skip(static_cast<size_t>(length))) return false;
        }
    }

private:
    static constexpr size_t kSize = 1 << 16;
    // The file offset of the next byte this source gives.
    uint64_t offset() {
        LONG high = 0;
        const DWORD low = SetFilePointer(file_, 0, &high, FILE_CURRENT);
        const uint64_t at = (uint64_t(uint32_t(high)) << 32) | low;
        return at - (length_ - position_);
    }
    bool move_to(uint64_t at) {
        LONG high = static_cast<LONG>(at >> 32);
        if (SetFilePointer(file_, static_cast<LONG>(at & 0xFFFFFFFFu), &high, FILE_BEGIN) == INVALID_SET_FILE_POINTER &&
            GetLastError() != ERROR_SUCCESS)
            return false;
        position_ = length_ = 0;
        end_ = false;
        return true;
    }
    bool fill() {
        if (!buffer_ || end_) return false;
        DWORD got = 0;
        BOOL ok = ReadFile(file_, buffer_, static_cast<DWORD>(kSize), &got, nullptr);
        if (!ok || got == 0) {
            end_ = true;
            position_ = length_ = 0;
            return false;
        }
        position_ = 0;
        length_ = got;
        return true;
    }
    HANDLE file_;
    uint8_t* buffer_;
    size_t position_ = 0;
    size_t length_ = 0;
    bool end_ = false;
};

}  // namespace lumo
