/*
 * Gathers small reads and writes into transfers of up to 1,024 bytes, and passes single bits in
 * and out over such a byte stream. Both directions share one buffer and one cursor, so what the
 * cursor and the valid count mean depends on the mode given at opening. A full buffer or a full
 * bit byte stays in memory until the next item arrives or something flushes it, so a writer must
 * end with FlushBits on the bit layer, then Close on the byte layer.
 */
#include "core/io/buffered_stream.h"

#include <cstdlib>
#include <cstring>
#include <new>

BufferedStream::BufferedStream(RawStream* stream) : StreamFilter(stream) {
    buffer = new (std::nothrow) uint8_t[kCapacity];
}

BufferedStream::~BufferedStream() { delete[] buffer; }

int BufferedStream::Open(const char* name, int open_mode) {
    if (!inner || !buffer) return 0;
    bytes_valid = 0;
    cursor = 0;
    mode = open_mode;
    at_end = false;
    write_failed = false;
    return inner->Open(name, open_mode);
}

int BufferedStream::AttachAndOpen(RawStream* stream, const char* name, int open_mode) {
    if (stream) Attach(stream);
    return Open(name, open_mode);
}

// Bytes still waiting are dropped, not flushed: the base class may already have deleted the stream
// they were meant for.
int BufferedStream::Attach(RawStream* stream) {
    int result = StreamFilter::Attach(stream);
    bytes_valid = 0;
    cursor = 0;
    at_end = false;
    return result;
}

int BufferedStream::Close() {
    if (!inner) return 0;
    int result = 1;
    if (mode == STREAM_WRITE) {
        // The result can be ignored here, because write_failed also holds failures of earlier
        // flushes, which must abandon the write just the same.
        Flush();
        if (write_failed) {
            inner->Abandon();
            result = 0;
        } else {
            result = inner->Close();
        }
    } else {
        result = inner->Close();
    }
    mode = 0;
    bytes_valid = 0;
    cursor = 0;
    return result;
}

int BufferedStream::Abandon() {
    cursor = 0;
    bytes_valid = 0;
    mode = 0;
    return inner ? inner->Abandon() : 0;
}

void BufferedStream::Fill() {
    uint32_t got = inner && buffer ? inner->Read(buffer, kCapacity) : 0;
    // A count above the capacity cannot be a true byte count, so it is treated as no data.
    bytes_valid = got > static_cast<uint32_t>(kCapacity) ? 0 : static_cast<int32_t>(got);
    cursor = 0;
    if (bytes_valid == 0) at_end = true;
}

bool BufferedStream::Flush() {
    if (cursor <= 0 || !inner) return true;
    uint32_t written = inner->Write(buffer, static_cast<uint32_t>(cursor));
    bool whole = written == static_cast<uint32_t>(cursor);
    if (written > static_cast<uint32_t>(cursor)) written = 0;
    // Write works out from bytes_valid how much was lost, so it is set even though the buffer is
    // now empty.
    bytes_valid = static_cast<int32_t>(written);
    cursor = 0;
    if (!whole) write_failed = true;
    return whole;
}

uint32_t BufferedStream::Read(void* out, uint32_t count) {
    if (!inner || !buffer || !out) return 0;
    uint8_t* dst = static_cast<uint8_t*>(out);
    uint32_t done = 0;
    while (done < count) {
        // A request may span several fills: with 10 bytes left and count 1500, the rounds copy 10,
        // 1024 and 466 bytes.
        if (cursor >= bytes_valid) {
            Fill();
            if (bytes_valid == 0) break;
        }
        uint32_t k = static_cast<uint32_t>(bytes_valid - cursor);
        if (k > count - done) k = count - done;
        std::memcpy(dst + done, buffer + cursor, k);
        cursor += static_cast<int32_t>(k);
        done += k;
    }
    OnRead(out, done);
    return done;
}

uint8_t BufferedStream::ReadByte() {
    if (!inner || !buffer) {
        at_end = true;
        return 0;
    }
    if (cursor >= bytes_valid) {
        Fill();
        if (bytes_valid == 0) return 0;
    }
    uint8_t b = buffer[cursor++];
    OnRead(&b, 1);
    return b;
}

uint32_t BufferedStream::Write(const void* data, uint32_t count) {
    if (!inner || !buffer || !data) return 0;
    const uint8_t* src = static_cast<const uint8_t*>(data);
    uint32_t taken = 0;
    while (taken < count) {
        if (cursor == kCapacity) {
            // Part of the lost bytes may come from earlier calls. With 24 bytes waiting, 1000 new
            // ones fill the buffer; if the flush writes 1000 of 1024, the result is 1000 - 24 =
            // 976.
            int32_t held = cursor;
            if (!Flush()) {
                // The bytes the flush did not write are lost: the result
                // leaves them out.
                int64_t result = static_cast<int64_t>(taken) - (held - bytes_valid);
                return result > 0 ? static_cast<uint32_t>(result) : 0;
            }
        }
        uint32_t k = static_cast<uint32_t>(kCapacity - cursor);
        if (k > count - taken) k = count - taken;
        std::memcpy(buffer + cursor, src + taken, k);
        cursor += static_cast<int32_t>(k);
        taken += k;
    }
    OnWritten(data, count);
    return count;
}

uint32_t BufferedStream::WriteByte(uint8_t byte) {
    if (!inner || !buffer) return 0;
    if (cursor == kCapacity && !Flush()) return 0;
    buffer[cursor++] = byte;
    OnWritten(&byte, 1);
    return 1;
}

int BufferedStream::Seek(int32_t offset, int origin) {
    if (!inner) return 0;
    at_end = false;
    if (mode == STREAM_WRITE) {
        // The waiting bytes belong at the old position, so they must go out before the inner
        // stream moves.
        if (!Flush()) return 0;
        return inner->Seek(offset, origin) ? 1 : 0;
    }
    if (mode != STREAM_READ) return 0;
    if (origin == STREAM_SEEK_CURRENT) {
        int64_t target = static_cast<int64_t>(cursor) + offset;
        if (target >= 0 && target < bytes_valid) {
            cursor = static_cast<int32_t>(target);
            return 1;
        }
        // The inner stream stands at the end of the buffered bytes, not at the cursor. With 1024
        // valid, cursor 100 and offset 2000, it has to move 2000 + 100 - 1024 = 1076.
        int64_t move = static_cast<int64_t>(offset) + cursor - bytes_valid;
        if (move < INT32_MIN || move > INT32_MAX) return 0;
        int ok = inner->Seek(static_cast<int32_t>(move), STREAM_SEEK_CURRENT);
        bytes_valid = 0;
        cursor = 0;
        if (!ok) return 0;
        Fill();
        // Fill may have found nothing, but the end is reported only once a read runs into it.
        at_end = false;
        return 1;
    }
    if (origin == STREAM_SEEK_BEGIN || origin == STREAM_SEEK_END) {
        int ok = inner->Seek(offset, origin);
        bytes_valid = 0;
        cursor = 0;
        if (!ok) return 0;
        Fill();
        at_end = false;
        return 1;
    }
    return 1;
}

uint32_t BufferedStream::Tell() {
    if (!inner) return 0;
    if (mode == STREAM_WRITE) return inner->position + static_cast<uint32_t>(cursor);
    // The inner position is already past the whole buffer: at 2048 with 1024 valid and cursor 100,
    // the logical position is 1124.
    return inner->position - static_cast<uint32_t>(bytes_valid) + static_cast<uint32_t>(cursor);
}

// ---------------------------------------------------------------------------

uint32_t BitStream::ReadBits(int n) {
    uint32_t value = 0;
    for (int i = 0; i < n && i < 32; ++i) value |= static_cast<uint32_t>(ReadBit()) << i;
    return value;
}

int BitStream::ReadBit() {
    if (bit_index >= 8) {
        uint8_t b = 0;
        // Read is used instead of ReadByte because its count tells a zero byte from the end. Once
        // ended is set, no more bytes are requested until Seek clears it.
        if (ended || !stream || stream->Read(&b, 1) != 1) {
            ended = true;
            return 0;
        }
        current = b;
        bit_index = 0;
    }
    return (current >> bit_index++) & 1;
}

int BitStream::WriteBits(uint32_t value, int n) {
    for (int i = 0; i < n && i < 32; ++i)
        if (!WriteBit((value >> i) & 1)) return 0;
    return n;
}

int BitStream::WriteBit(int bit) {
    int ok = 1;
    // bit_index starts at 8, which means "empty" to a reader but "full" to a writer; without this
    // reset the first bit would push out a byte nobody wrote.
    if (!write_started) {
        write_started = true;
        current = 0;
        bit_index = 0;
    }
    if (bit_index >= 8) {
        if (!stream || stream->WriteByte(current) != 1) {
            failed = true;
            ok = 0;
        }
        current = 0;
        bit_index = 0;
    }
    current = static_cast<uint8_t>(current | ((bit & 1) << bit_index));
    ++bit_index;
    return ok;
}

int BitStream::FlushBits() {
    // Eight pending bits count too, since WriteBit leaves a full byte in current until the next
    // bit comes.
    if (!write_started || bit_index == 0 || bit_index > 8) return 0;
    if (!stream || stream->WriteByte(current) != 1) failed = true;
    current = 0;
    bit_index = 0;
    return failed ? 0 : 1;
}

int BitStream::AlignToByte() {
    if (bit_index == 0) return 0;
    bit_index = 8;
    return 1;
}

int BitStream::Seek(int32_t offset, int origin) {
    // Bits not yet written are dropped, so a writer calls FlushBits first. The failed flag
    // survives the seek.
    bit_index = 8;
    current = 0;
    write_started = false;
    ended = false;
    return stream ? stream->Seek(offset, origin) : 0;
}

// ---------------------------------------------------------------------------

bool ByteBuffer::Allocate(size_t wanted) {
    Release();
    // A request for 0 bytes still allocates one, so that a null pointer means failure and nothing
    // else.
    data = static_cast<uint8_t*>(std::calloc(wanted ? wanted : 1, 1));
    if (!data) return false;
    size = wanted;
    return true;
}

void ByteBuffer::Release() {
    std::free(data);
    data = nullptr;
    size = 0;
}
