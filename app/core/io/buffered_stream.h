// The PNG codec's stream layers: a BufferedStream that moves data between
// its inner stream and a 1,024-byte buffer, a BitStream that reads and
// writes single bits (least significant first), and the ByteBuffer that
// holds a deflate window.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/io/file_stream.h"

class BufferedStream : public StreamFilter {
public:
    enum { kCapacity = 1024 };

    // Takes `stream` (owned, may be null).
    explicit BufferedStream(RawStream* stream = nullptr);
    ~BufferedStream() override;

    // 0 without an inner stream or when the buffer could not be allocated.
    int Open(const char* name, int mode) override;
    int AttachAndOpen(RawStream* stream, const char* name, int mode) override;
    int Attach(RawStream* stream) override;
    // Writes what waits, then closes the inner stream. 0 when any write of
    // this stream fell short (the inner write is then abandoned).
    int Close() override;
    uint32_t Read(void* buffer, uint32_t count) override;
    // The next byte; 0 at the end of the data (AtEnd tells the two apart).
    uint8_t ReadByte() override;
    uint32_t Write(const void* buffer, uint32_t count) override;
    uint32_t WriteByte(uint8_t byte) override;
    // Origin 0 start, 1 current, 2 end. 0 in no mode, when the pending bytes
    // could not be written, or when the inner stream cannot move.
    int Seek(int32_t offset, int origin) override;
    // The logical position: what has been read or written through this stream.
    uint32_t Tell() override;
    int Abandon() override;

    // A read found no more data (cleared by Open and Seek).
    bool AtEnd() const { return at_end; }
    // A write fell short since Open; what was pending then was dropped.
    bool WriteFailed() const { return write_failed; }

    uint8_t* buffer = nullptr;
    int32_t capacity = kCapacity;
    int32_t bytes_valid = 0;  // read: bytes from the inner stream; after a flush: bytes it wrote
    int32_t cursor = 0;       // read position, or bytes waiting to be written
    int32_t mode = 0;         // 1 reading, 2 writing

protected:
    void Fill();
    // Writes the waiting bytes. On a short write they are dropped (a later
    // flush must not write them again at a later place) and the stream
    // remembers the failure. false on a short write.
    bool Flush();

    bool at_end = false;
    bool write_failed = false;
};

// Bits over a byte stream (not owned), least significant bit of each byte
// first.
class BitStream {
public:
    explicit BitStream(StreamFilter* stream = nullptr) : stream(stream) {}
    virtual ~BitStream() = default;

    // The next n bits (n up to 32), the i-th bit read becoming bit i.
    virtual uint32_t ReadBits(int n);
    // The next bit; 0 and Ended() once the byte stream has no byte left.
    virtual int ReadBit();
    // Bits 0 .. n-1 of value, bit 0 first; n, or 0 when a byte write failed.
    virtual int WriteBits(uint32_t value, int n);
    // 1, or 0 when the byte it had to write could not be written.
    virtual int WriteBit(int bit);
    // Writes a partly filled byte: 1 when bits were pending (0 also when the
    // write failed), else 0.
    virtual int FlushBits();
    // Drops the rest of the current byte when reading: 1 when the bit index
    // was above 0, else 0.
    virtual int AlignToByte();
    // Resets the bit state, then seeks the byte stream.
    virtual int Seek(int32_t offset, int origin);

    bool Ended() const { return ended; }
    bool Failed() const { return failed; }

    StreamFilter* stream;
    uint8_t current = 0;
    uint8_t bit_index = 8;  // 8: no bits left when reading
    bool write_started = false;
    bool ended = false;
    bool failed = false;
};

// An owned block of bytes.
class ByteBuffer {
public:
    ByteBuffer() = default;
    ~ByteBuffer() { Release(); }
    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;

    // A zeroed block of size bytes (the old one released); false when memory
    // runs out.
    bool Allocate(size_t size);
    void Release();

    uint8_t* data = nullptr;
    size_t size = 0;
};
