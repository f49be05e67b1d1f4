// A RawStream over bytes in memory, for tests of the stream layers and the
// codecs that read and write through them. Writes can be made to fall short
// after a given number of bytes, and reads can be served in small pieces.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/io/file_stream.h"

class MemoryStream : public RawStream {
public:
    MemoryStream() = default;
    explicit MemoryStream(std::vector<uint8_t> bytes) : data(std::move(bytes)) { size = static_cast<uint32_t>(data.size()); }

    int Open(const char*, int mode) override {
        if (fail_open) return 0;
        if (mode == STREAM_WRITE) data.clear();
        cursor = 0;
        position = 0;
        size = static_cast<uint32_t>(data.size());
        ++opens;
        return 1;
    }
    int Close() override {
        ++closes;
        return 1;
    }
    int Abandon() override {
        abandoned = true;
        return 1;
    }
    uint32_t Read(void* buffer, uint32_t count) override {
        ++reads;
        size_t k = std::min<size_t>(count, data.size() - std::min(cursor, data.size()));
        if (read_piece > 0) k = std::min<size_t>(k, read_piece);
        if (k) std::memcpy(buffer, data.data() + cursor, k);
        cursor += k;
        position += static_cast<uint32_t>(k);
        return static_cast<uint32_t>(k);
    }
    uint8_t ReadByte() override {
        uint8_t b = 0;
        Read(&b, 1);
        return b;
    }
    uint32_t Write(const void* buffer, uint32_t count) override {
        ++writes;
        size_t k = count;
        if (write_limit >= 0) k = std::min<size_t>(k, static_cast<size_t>(write_limit) - std::min<size_t>(written, write_limit));
        if (cursor + k > data.size()) data.resize(cursor + k);
        if (k) std::memcpy(data.data() + cursor, buffer, k);
        cursor += k;
        written += k;
        position += static_cast<uint32_t>(k);
        return static_cast<uint32_t>(k);
    }
    uint32_t WriteByte(uint8_t byte) override { return Write(&byte, 1); }
    int Seek(int32_t offset, int origin) override {
        int64_t base = origin == STREAM_SEEK_BEGIN ? 0 : origin == STREAM_SEEK_END ? static_cast<int64_t>(data.size())
                                                                                   : static_cast<int64_t>(cursor);
        int64_t target = base + offset;
        if (target < 0) return 0;
        cursor = static_cast<size_t>(target);
        position = static_cast<uint32_t>(target);
        return 1;
    }

    std::vector<uint8_t> data;
    size_t cursor = 0;
    int64_t write_limit = -1;   // bytes accepted in all before writes fall short; -1 no limit
    size_t written = 0;
    uint32_t read_piece = 0;    // largest piece one Read returns; 0 no limit
    bool fail_open = false;
    bool abandoned = false;
    int opens = 0, closes = 0, reads = 0, writes = 0;
};
