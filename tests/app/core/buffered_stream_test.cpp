// The buffered stream over a memory stream, its short writes, and the bit
// stream.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "core/io/buffered_stream.h"
#include "memory_stream.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Counting(size_t n) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(i * 7 + i / 256);
    return b;
}

// Records the hooks.
class HookedStream : public BufferedStream {
public:
    using BufferedStream::BufferedStream;
    void OnRead(void*, uint32_t count) override { reads.push_back(count); }
    void OnWritten(const void*, uint32_t count) override { written.push_back(count); }
    std::vector<uint32_t> reads, written;
};

}  // namespace

TEST(BufferedStream, LargeReadRefillsAndCallsHookOnce) {
    Bytes data = Counting(5000);
    auto* mem = new MemoryStream(data);
    HookedStream s(mem);
    ASSERT_EQ(s.Open("x", STREAM_READ), 1);
    Bytes out(2000);
    EXPECT_EQ(s.Read(out.data(), 2000), 2000u);
    EXPECT_EQ(out, Bytes(data.begin(), data.begin() + 2000));
    EXPECT_EQ(mem->reads, 2);
    EXPECT_EQ(s.reads, std::vector<uint32_t>{2000});
    EXPECT_EQ(s.Tell(), 2000u);
    // Reading past the end returns what there is.
    Bytes rest(4000);
    EXPECT_EQ(s.Read(rest.data(), 4000), 3000u);
    EXPECT_TRUE(s.AtEnd());
}

TEST(BufferedStream, RelativeSeeks) {
    Bytes data = Counting(10000);
    auto* mem = new MemoryStream(data);
    BufferedStream s(mem);
    ASSERT_EQ(s.Open("x", STREAM_READ), 1);
    for (int i = 0; i < 100; ++i) s.ReadByte();
    int reads = mem->reads;
    ASSERT_EQ(s.Seek(10, STREAM_SEEK_CURRENT), 1);
    EXPECT_EQ(mem->reads, reads);   // only the cursor moved
    EXPECT_EQ(s.ReadByte(), data[110]);
    ASSERT_EQ(s.Seek(-11, STREAM_SEEK_CURRENT), 1);
    EXPECT_EQ(s.ReadByte(), data[100]);
    // From cursor 101 of 1,024 valid bytes, +2,000 lands 2,000 bytes further.
    ASSERT_EQ(s.Seek(2000, STREAM_SEEK_CURRENT), 1);
    EXPECT_EQ(s.ReadByte(), data[2101]);
    ASSERT_EQ(s.Seek(-2000, STREAM_SEEK_CURRENT), 1);
    EXPECT_EQ(s.ReadByte(), data[102]);
    ASSERT_EQ(s.Seek(5, STREAM_SEEK_BEGIN), 1);
    EXPECT_EQ(s.ReadByte(), data[5]);
    ASSERT_EQ(s.Seek(-3, STREAM_SEEK_END), 1);
    EXPECT_EQ(s.ReadByte(), data[9997]);
    BufferedStream closed(new MemoryStream(data));
    EXPECT_EQ(closed.Seek(1, STREAM_SEEK_BEGIN), 0);   // no mode
}

TEST(BufferedStream, EndOfDataIsToldApartFromZero) {
    BufferedStream s(new MemoryStream(Bytes{0, 5}));
    ASSERT_EQ(s.Open("x", STREAM_READ), 1);
    EXPECT_EQ(s.ReadByte(), 0);
    EXPECT_FALSE(s.AtEnd());
    EXPECT_EQ(s.ReadByte(), 5);
    EXPECT_FALSE(s.AtEnd());
    EXPECT_EQ(s.ReadByte(), 0);
    EXPECT_TRUE(s.AtEnd());
    ASSERT_EQ(s.Seek(0, STREAM_SEEK_BEGIN), 1);
    EXPECT_FALSE(s.AtEnd());
}

TEST(BufferedStream, WritesGoThroughTheBuffer) {
    Bytes data = Counting(1500);
    auto* mem = new MemoryStream();
    HookedStream s(mem);
    ASSERT_EQ(s.Open("x", STREAM_WRITE), 1);
    EXPECT_EQ(s.Write(data.data(), 1500), 1500u);
    EXPECT_EQ(mem->data.size(), 1024u);   // one flush at once
    EXPECT_EQ(s.written, std::vector<uint32_t>{1500});
    EXPECT_EQ(s.WriteByte(0xAB), 1u);
    EXPECT_EQ(s.Tell(), 1501u);
    EXPECT_EQ(s.Close(), 1);
    data.push_back(0xAB);
    EXPECT_EQ(mem->data, data);
    EXPECT_FALSE(mem->abandoned);
}

// A short flush drops what it could not write (it is never written later at
// another place), the write result says how much was taken, and Close
// reports the failure and abandons the inner write.
TEST(BufferedStream, ShortFlushIsReportedAndNotReplayed) {
    struct Case {
        const char* name;
        int64_t limit;
        size_t write;
        uint32_t expected_result;
        bool recovers;
    } cases[] = {
        {"second flush short", 1500, 2100, 2048 - (1024 - 476), true},
        {"first flush short", 100, 1100, 1024 - 924, true},
        {"final flush short", 1030, 1040, 1040, false},
    };
    for (const auto& c : cases) {
        Bytes data = Counting(c.write);
        auto* mem = new MemoryStream();
        mem->write_limit = c.limit;
        HookedStream s(mem);
        ASSERT_EQ(s.Open("x", STREAM_WRITE), 1);
        EXPECT_EQ(s.Write(data.data(), static_cast<uint32_t>(c.write)), c.expected_result) << c.name;
        // The device recovers; what follows must not bring back the dropped bytes.
        if (c.recovers) {
            mem->write_limit = -1;
            Bytes tail(50, 0xEE);
            s.Write(tail.data(), 50);
        }
        EXPECT_EQ(s.Close(), 0) << c.name;
        EXPECT_TRUE(mem->abandoned) << c.name;
        EXPECT_TRUE(std::equal(mem->data.begin(), mem->data.begin() + std::min<size_t>(c.limit, mem->data.size()),
                               data.begin()))
            << c.name;
        for (size_t i = static_cast<size_t>(c.limit); i < mem->data.size(); ++i)
            ASSERT_EQ(mem->data[i], 0xEE) << c.name << " at " << i;
    }
    // WriteByte on a full buffer whose flush falls short gives 0.
    auto* mem = new MemoryStream();
    mem->write_limit = 10;
    BufferedStream s(mem);
    ASSERT_EQ(s.Open("x", STREAM_WRITE), 1);
    uint32_t ones = 0;
    for (int i = 0; i < 1025; ++i) ones += s.WriteByte(1);
    EXPECT_EQ(ones, 1024u);
    EXPECT_TRUE(s.WriteFailed());
    EXPECT_EQ(s.Seek(0, STREAM_SEEK_BEGIN), 1);   // nothing waits, the failure stays
    EXPECT_EQ(s.Close(), 0);
}

TEST(BufferedStream, SeekInWriteModeFlushesFirst) {
    auto* mem = new MemoryStream();
    BufferedStream s(mem);
    ASSERT_EQ(s.Open("x", STREAM_WRITE), 1);
    const uint8_t head[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    s.Write(head, 8);
    ASSERT_EQ(s.Seek(2, STREAM_SEEK_BEGIN), 1);
    s.WriteByte(9);
    ASSERT_EQ(s.Seek(0, STREAM_SEEK_END), 1);
    s.WriteByte(10);
    EXPECT_EQ(s.Close(), 1);
    EXPECT_EQ(mem->data, (Bytes{1, 2, 9, 4, 5, 6, 7, 8, 10}));
}

TEST(BitStream, BitsLeastSignificantFirst) {
    auto* mem = new MemoryStream();
    StreamFilter out(mem);
    BitStream w(&out);
    EXPECT_EQ(w.WriteBits(5, 3), 3);
    EXPECT_EQ(w.FlushBits(), 1);
    EXPECT_EQ(w.FlushBits(), 0);
    EXPECT_EQ(mem->data, Bytes{0x05});
    // Nine bits: the first byte is written when the ninth bit comes.
    EXPECT_EQ(w.WriteBits(0x1FF, 9), 9);
    EXPECT_EQ(mem->data.size(), 2u);
    EXPECT_EQ(w.FlushBits(), 1);
    EXPECT_EQ(mem->data, (Bytes{0x05, 0xFF, 0x01}));

    StreamFilter in(new MemoryStream(Bytes{0xAC, 0x01}));
    BitStream r(&in);
    EXPECT_EQ(r.ReadBits(3), 4u);
    EXPECT_EQ(r.AlignToByte(), 1);
    EXPECT_EQ(r.ReadBits(8), 1u);
    EXPECT_FALSE(r.Ended());
    // At the end: 0 bits and the stream marked ended, the last byte not read again.
    EXPECT_EQ(r.ReadBit(), 0);
    EXPECT_TRUE(r.Ended());
    EXPECT_EQ(r.ReadBits(8), 0u);
    EXPECT_EQ(r.Seek(0, STREAM_SEEK_BEGIN), 1);
    EXPECT_FALSE(r.Ended());
    EXPECT_EQ(r.ReadBits(8), 0xACu);
}

TEST(BitStream, FailedByteWriteIsReported) {
    auto* mem = new MemoryStream();
    mem->write_limit = 0;
    StreamFilter out(mem);
    BitStream w(&out);
    EXPECT_EQ(w.WriteBits(3, 2), 2);
    EXPECT_EQ(w.FlushBits(), 0);
    EXPECT_TRUE(w.Failed());
    EXPECT_EQ(w.WriteBits(0xFFFF, 16), 0);
}
