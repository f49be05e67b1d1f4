// A read-only stream over the fuzzer's bytes, for readers that take a
// stream: its size known from the start, reads served in pieces of at most
// `piece` bytes (0: as much as asked), seeks anywhere from 0 on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "core/io/file_stream.h"

class FuzzStream : public RawStream {
public:
    FuzzStream(const uint8_t* data, size_t n, uint32_t piece = 0) : data_(data), n_(n), piece_(piece) {
        size = uint32_t(n > 0xFFFFFFFFu ? 0xFFFFFFFFu : n);
    }
    int Open(const char*, int) override {
        at_ = 0;
        position = 0;
        return 1;
    }
    int Close() override { return 1; }
    uint32_t Read(void* buffer, uint32_t count) override {
        size_t k = at_ < n_ ? n_ - at_ : 0;
        if (k > count) k = count;
        if (piece_ && k > piece_) k = piece_;
        if (k) std::memcpy(buffer, data_ + at_, k);
        at_ += k;
        position = uint32_t(at_);
        return uint32_t(k);
    }
    uint8_t ReadByte() override {
        uint8_t b = 0;
        return Read(&b, 1) ? b : 0;
    }
    uint32_t Write(const void*, uint32_t) override { return 0; }
    uint32_t WriteByte(uint8_t) override { return 0; }
    int Seek(int32_t offset, int origin) override {
        const int64_t base = origin == STREAM_SEEK_BEGIN ? 0 : origin == STREAM_SEEK_END ? int64_t(n_) : int64_t(at_);
        const int64_t target = base + offset;
        if (target < 0) return 0;
        at_ = size_t(target);
        position = uint32_t(target);
        return 1;
    }

private:
    const uint8_t* data_;
    size_t n_;
    size_t at_ = 0;
    uint32_t piece_;
};
