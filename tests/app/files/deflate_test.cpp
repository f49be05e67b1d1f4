// Inflate against zlib's output, deflate against zlib's inflater and against
// a plain transcription of the nearest-first writer, and the stream errors.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/io/buffered_stream.h"
#include "files/deflate.h"
#include "memory_stream.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Pixel-art-like rows: flat runs, a few colours, repeated sprites, each row
// led by a PNG filter byte 0.
Bytes PixelArtRows(int width, int height, unsigned seed) {
    // The seed is fixed by the caller, so each run builds the same pixels and a failing case can
    // be repeated with the same bytes.
    std::mt19937 rng(seed);
    Bytes out;
    Bytes prev(width, 0);
    for (int y = 0; y < height; ++y) {
        out.push_back(0);
        Bytes row(width);
        for (int x = 0; x < width; ++x) {
            // From the second row on, three pixels in four copy the one above; of the rest, two in
            // three copy the left neighbour and the others draw one of 16 values. Repeats
            // therefore lie mostly at distance 1 or width + 1, the filter byte included: 201 for a
            // 200-pixel row, which a 256-byte window reaches and a 24-byte one does not.
            if (y > 0 && rng() % 4 != 0) row[x] = prev[x];
            else if (x > 0 && rng() % 3 != 0) row[x] = row[x - 1];
            else row[x] = static_cast<uint8_t>(rng() % 16);
        }
        out.insert(out.end(), row.begin(), row.end());
        prev = row;
    }
    return out;
}

Bytes RandomBytes(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    Bytes out(n);
    for (auto& b : out) b = static_cast<uint8_t>(rng());
    return out;
}

// The 62 characters are walked in steps of 7, with a shift of one more after each 61 bytes: i = 1
// takes words[7], i = 61 takes words[(427 + 1) % 62] = words[56]. The shift keeps the output from
// repeating exactly at distance 62. Repeats do turn up at distance 53, where i / 61 has usually
// risen by one and 7 * 53 + 1 is 6 * 62.
Bytes Text(size_t n) {
    const std::string words = "le chat noir mange la souris grise pendant que le chien dort; ";
    Bytes out;
    for (size_t i = 0; out.size() < n; ++i) out.push_back(static_cast<uint8_t>(words[(i * 7 + i / 61) % words.size()]));
    return out;
}

struct NamedInput {
    const char* name;
    Bytes data;
};

// The order matters, because one test takes the mixed input by its index 7; append new inputs at
// the end. The sizes are chosen around limits: 3 bytes is the shortest match, 70000 is more than
// the 65535 bytes one stored block can hold, and 300000 runs far past the 32 KB window.
std::vector<NamedInput> Inputs() {
    return {
        {"empty", {}},
        {"one byte", {42}},
        {"three zeros", {0, 0, 0}},
        {"pixel art 200x120", PixelArtRows(200, 120, 1)},
        {"random 70000", RandomBytes(70000, 2)},
        {"text 100000", Text(100000)},
        {"zeros 300000", Bytes(300000, 0)},
        {"mixed", [] {
             Bytes b = RandomBytes(5000, 3);
             Bytes z(40000, 9);
             b.insert(b.end(), z.begin(), z.end());
             Bytes p = PixelArtRows(64, 300, 4);
             b.insert(b.end(), p.begin(), p.end());
             return b;
         }()},
    };
}

// Compresses in a single call. Z_FINISH can only end with Z_STREAM_END if the whole result fits,
// so the buffer takes its size from deflateBound, which must be asked after deflateInit2 because
// the bound depends on the chosen settings. Positive window bits give a zlib header and an
// Adler-32 trailer around the data.
Bytes ZlibCompress(const Bytes& in, int level, int strategy, int window_bits = 15, int mem_level = 8) {
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, window_bits, mem_level, strategy), Z_OK);
    Bytes out(deflateBound(&z, in.size()) + 64);
    z.next_in = const_cast<Bytes::value_type*>(in.data());
    z.avail_in = static_cast<uInt>(in.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// The buffer has 16 bytes more than expected, so a stream that yields slightly too much gives a
// longer vector for the caller's comparison instead of a plain buffer error. uncompress returns
// Z_OK only for a complete stream whose checksum agrees, so this also tests the trailer.
bool ZlibInflate(const Bytes& in, size_t expected_size, Bytes* out) {
    out->assign(expected_size + 16, 0xEE);
    uLongf len = static_cast<uLongf>(out->size());
    int r = uncompress(out->data(), &len, in.data(), static_cast<uLong>(in.size()));
    out->resize(len);
    return r == Z_OK;
}

// Inflates a whole stream with the given call sizes (cycled).
Bytes OurInflate(const Bytes& z, size_t expected, std::vector<size_t> pieces = {}, uint32_t read_piece = 0,
                 bool* failed = nullptr) {
    auto* mem = new MemoryStream(z);
    mem->read_piece = read_piece;
    StreamFilter stream(mem);
    DeflateCodec codec(&stream);
    // One byte more than expected: a decoder that produces too much returns a longer vector and
    // fails the caller's comparison, while a correct one stops short of the buffer's end.
    Bytes out(expected + 1);
    size_t n = 0;
    if (pieces.empty()) pieces = {expected + 1};
    for (size_t i = 0; n < out.size(); ++i) {
        // The last request is trimmed to the space left, so the cycled sizes need not add up to
        // the buffer size.
        size_t want = std::min(pieces[i % pieces.size()], out.size() - n);
        size_t got = codec.Inflate(out.data() + n, want);
        n += got;
        // A short count means the end of the stream or an error. The loop treats both alike, and
        // the caller tells them apart through the failed flag.
        if (got < want) break;
    }
    out.resize(n);
    if (failed) *failed = codec.Failed();
    return out;
}

// Writes the input as the PNG writer does: one fixed block, rows as calls.
Bytes OurDeflate(const Bytes& in, size_t row, int window, uint32_t* adler = nullptr) {
    // The call order is fixed: StartStream, then SetBlockMode(2, 1) to open the block, the rows,
    // and SetBlockMode(0, 0) to close it. Empty input makes no Write call at all and must still
    // give a valid stream.
    auto* mem = new MemoryStream();
    StreamFilter stream(mem);
    DeflateCodec codec(&stream, window);
    EXPECT_EQ(codec.StartStream(), 1);
    EXPECT_EQ(codec.SetBlockMode(2, 1), 1);
    for (size_t i = 0; i < in.size(); i += row)
        EXPECT_EQ(codec.Write(in.data() + i, std::min(row, in.size() - i)), 1);
    // Closing has to come before the data is read: the end-of-block code, the padding and the
    // checksum that ReferenceDeflate appends are expected in the output too.
    EXPECT_EQ(codec.SetBlockMode(0, 0), 1);
    if (adler) *adler = codec.Adler();
    return mem->data;
}

// Least-significant-first bit writer for hand-made streams and the
// reference writer; codes go most significant bit first.
struct Bits {
    Bytes out;
    uint8_t cur = 0;
    // Number of bits already used in cur, from 0 to 8. A full byte stays in cur until the next Bit
    // or Flush, so out lacks its last byte until Flush is called: after a single Byte(0x78), idx
    // is 8 and out is still empty.
    int idx = 0;
    void Bit(int b) {
        if (idx == 8) {
            out.push_back(cur);
            cur = 0;
            idx = 0;
        }
        cur = static_cast<uint8_t>(cur | ((b & 1) << idx));
        ++idx;
    }
    // Takes the low bit first, so Value(2, 2) sends 0 then 1, whereas Code(2, 2) sends 1 then 0.
    // Numbers and extra bits go through here, Huffman codes through Code. With n = 0 nothing is
    // written, which suits symbols without extra bits.
    void Value(uint32_t v, int n) {
        for (int i = 0; i < n; ++i) Bit((v >> i) & 1);
    }
    void Code(uint32_t c, int n) {
        for (int i = n - 1; i >= 0; --i) Bit((c >> i) & 1);
    }
    // Pads a partly used byte with zero bits. On an empty accumulator it adds nothing, so a second
    // call is harmless. After it, bytes may be appended to out directly without upsetting the
    // order.
    void Flush() {
        if (idx > 0) out.push_back(cur);
        cur = 0;
        idx = 0;
    }
    void Byte(uint8_t b) { Value(b, 8); }
};

// Maps a symbol to its fixed code in four ranges of 8, 9, 7 and 8 bits. 'X' (88) becomes 0x30 + 88
// = 0x88 in 8 bits, and symbol 257 becomes 1 in 7 bits.
void FixedLiteral(Bits& b, int sym) {
    if (sym < 144) b.Code(0x30 + sym, 8);
    else if (sym < 256) b.Code(0x190 + sym - 144, 9);
    else if (sym < 280) b.Code(sym - 256, 7);
    else b.Code(0xC0 + sym - 280, 8);
}

// One decision of the reference writer. A literal has length and distance 0 and a match has
// literal -1, so comparing the three fields is enough to compare token lists.
struct Token {
    int literal;   // -1 for a match
    int length, distance;
    bool operator==(const Token& o) const {
        return literal == o.literal && length == o.length && distance == o.distance;
    }
};

// The writer exactly as described: a 32 KB ring window, every distance from
// 1 up tried in turn, matching bytes entering the window at once, matches of
// 1 or 2 bytes taken back.
Bytes ReferenceDeflate(const std::vector<Bytes>& calls, int W, std::vector<Token>* tokens = nullptr) {
    // Indexed by symbol - 257 for lengths and by the symbol itself for distances. Each base is the
    // smallest value its symbol stands for, and the extra bits add the remainder.
    static const int lbase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                  31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
    static const int lextra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    static const int dbase[30] = {1,    2,    3,    4,    5,    7,    9,    13,   17,    25,    33,    49,    65,    97,    129,
                                  193,  257,  385,  513,  769,  1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
    static const int dextra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
    Bits b;
    b.Byte(0x78);
    b.Byte(0x9C);
    b.Value(1, 1);
    b.Value(1, 2);
    // The size is a power of two, so & 32767 wraps the position, and wpos - d also works when the
    // unsigned subtraction goes below zero.
    std::vector<uint8_t> window(32768, 0);
    uint32_t wpos = 0;
    // Counts the bytes that have entered the window since the start. The search requires d <=
    // coded, so it never matches against the zeros the window was filled with.
    uint64_t coded = 0;
    uint32_t a = 1, s2 = 0;
    for (const Bytes& row : calls) {
        // The checksum covers the uncompressed bytes, so it can be brought up to date for the
        // whole row before the search decides how they are coded.
        for (uint8_t v : row) {
            a = (a + v) % 65521;
            s2 = (s2 + a) % 65521;
        }
        size_t i = 0;
        while (i < row.size()) {
            bool found = false;
            for (int d = 1; d <= W && static_cast<uint64_t>(d) <= coded; ++d) {
                // The comparison below writes into the window as it goes, so a try that ends too
                // short has to be undone. Putting back the position and the count is enough: the
                // overwritten slots held bytes 32768 back, far beyond the distances searched in
                // these tests.
                uint32_t save_pos = wpos;
                uint64_t save_coded = coded;
                int len = 0;
                // Since wpos moves with len, the source may run into bytes this same match has
                // just written; that is how distance 1 codes a long run. The bound on row.size()
                // keeps a match inside the current call, and 258 is the longest length that can be
                // coded.
                while (i + len < row.size() && len < 258 && row[i + len] == window[(wpos - d) & 32767]) {
                    window[wpos] = row[i + len];
                    wpos = (wpos + 1) & 32767;
                    ++coded;
                    ++len;
                }
                // The first distance giving three bytes or more wins, even if a farther one would
                // give a longer match.
                if (len >= 3) {
                    // Finds the last base not above len. For len = 41 it stops at lc = 16, so
                    // symbol 273 is written with 41 - 35 = 6 in three extra bits. The bound of 28
                    // lets length 258 reach its own symbol, which has no extra bits.
                    int lc = 0;
                    while (lc < 28 && lbase[lc + 1] <= len) ++lc;
                    FixedLiteral(b, 257 + lc);
                    b.Value(len - lbase[lc], lextra[lc]);
                    // The same search for the distance: d = 24 stops at dc = 8 with base 17, and 7
                    // goes into three extra bits.
                    int dc = 0;
                    while (dc < 29 && dbase[dc + 1] <= d) ++dc;
                    b.Code(dc, 5);
                    b.Value(d - dbase[dc], dextra[dc]);
                    if (tokens) tokens->push_back({-1, len, d});
                    i += len;
                    found = true;
                    break;
                }
                wpos = save_pos;
                coded = save_coded;
            }
            // Reached only after each allowed distance has failed and been undone, so the window
            // is as it was before the search and the byte enters it here.
            if (!found) {
                FixedLiteral(b, row[i]);
                if (tokens) tokens->push_back({row[i], 0, 0});
                window[wpos] = row[i];
                wpos = (wpos + 1) & 32767;
                ++coded;
                ++i;
            }
        }
    }
    FixedLiteral(b, 256);
    b.Flush();
    uint32_t adler = (s2 << 16) | a;
    // The checksum is stored high byte first, unlike the bit order of the rest, so it goes
    // straight into out after Flush has reached a byte boundary.
    for (int k = 3; k >= 0; --k) b.out.push_back(static_cast<uint8_t>(adler >> (8 * k)));
    return b.out;
}

// Cuts the input the same way OurDeflate cuts its Write calls, with a shorter last piece if
// needed. The two must stay alike, because matches stop at call boundaries and other cuts would
// give other bytes.
std::vector<Bytes> Split(const Bytes& in, size_t row) {
    std::vector<Bytes> calls;
    for (size_t i = 0; i < in.size(); i += row)
        calls.emplace_back(in.begin() + i, in.begin() + std::min(in.size(), i + row));
    return calls;
}

}  // namespace

TEST(Inflate, DecodesZlibAtEveryLevelAndStrategy) {
    const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED};
    for (const auto& input : Inputs()) {
        for (int strategy : strategies) {
            for (int level = 0; level <= 9; ++level) {
                // The default strategy runs at levels 0 to 9, the other four at 1, 4 and 7.
                if (strategy != Z_DEFAULT_STRATEGY && level % 3 != 1) continue;
                Bytes z = ZlibCompress(input.data, level, strategy);
                Bytes out = OurInflate(z, input.data.size());
                ASSERT_EQ(out, input.data) << input.name << " level " << level << " strategy " << strategy;
            }
        }
    }
}

TEST(Inflate, DecodesSmallWindowsAndMemoryLevels) {
    // Element 7 is the mixed input. Its 64500 bytes exceed the largest window used here, 32 KB, so
    // the history wraps for each pair of window bits and memory level.
    Bytes input = Inputs()[7].data;
    const int cases[][2] = {{9, 1}, {10, 2}, {12, 9}, {15, 1}};
    for (const auto& c : cases) {
        Bytes z = ZlibCompress(input, 9, Z_DEFAULT_STRATEGY, c[0], c[1]);
        ASSERT_EQ(OurInflate(z, input.size()), input) << "window bits " << c[0];
    }
}

// Calls of every size leave matches and stored blocks pending between calls;
// input served a byte at a time crosses every refill.
TEST(Inflate, ResultDoesNotDependOnCallOrReadSizes) {
    for (const auto& input : Inputs()) {
        if (input.data.size() < 10) continue;
        for (int level : {0, 1, 6}) {
            Bytes z = ZlibCompress(input.data, level, Z_DEFAULT_STRATEGY);
            ASSERT_EQ(OurInflate(z, input.data.size(), {1, 7, 300, 4099, 2}), input.data) << input.name;
            // 257 is one less than the longest match, so a match of 258 cannot fit into one call
            // and its rest must be kept for the next.
            ASSERT_EQ(OurInflate(z, input.data.size(), {257}, 1), input.data) << input.name;
        }
    }
}

// A truncated stream ends every call (no endless loop), gives a correct
// prefix, and marks the codec failed; later calls give nothing.
TEST(Inflate, TruncatedStreamsEndWithAnError) {
    Bytes input = PixelArtRows(40, 30, 9);
    Bytes more = RandomBytes(300, 10);
    input.insert(input.end(), more.begin(), more.end());
    for (int level : {0, 1, 9}) {
        Bytes z = ZlibCompress(input, level, Z_DEFAULT_STRATEGY);
        // The bound leaves out the four checksum bytes and at least one byte of the compressed
        // data. Cut 0 is an empty stream, which must fail as well.
        for (size_t cut = 0; cut + 4 < z.size(); ++cut) {
            Bytes part(z.begin(), z.begin() + cut);
            auto* mem = new MemoryStream(part);
            StreamFilter stream(mem);
            DeflateCodec codec(&stream);
            Bytes out(input.size() + 1);
            size_t got = codec.Inflate(out.data(), out.size());
            // Equality is allowed: the last missing byte may hold just the end-of-block code, with
            // the data already complete.
            ASSERT_LE(got, input.size()) << "level " << level << " cut " << cut;
            ASSERT_TRUE(std::equal(out.begin(), out.begin() + got, input.begin())) << "cut " << cut;
            ASSERT_TRUE(codec.Failed());
            ASSERT_EQ(codec.Inflate(out.data(), out.size()), 0u);
        }
    }
}

TEST(Inflate, RefusesBadHeadersAndBlocks) {
    Bytes good = ZlibCompress(Text(100), 6, Z_DEFAULT_STRATEGY);
    struct Case {
        const char* name;
        Bytes stream;
    } cases[] = {
        {"preset dictionary", {0x78, 0xBB, 0x00, 0x00, 0x00, 0x01, 0x03, 0x00}},
        {"not deflate", {0x79, 0x9C, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01}},
        {"block type 3", {0x78, 0x9C, 0x07, 0x00}},
        // Fixed block: literal/length symbol 286 (11000110) is impossible.
        {"length symbol 286", [] {
             Bits b;
             b.Byte(0x78);
             b.Byte(0x9C);
             b.Value(1, 1);
             b.Value(1, 2);
             FixedLiteral(b, 'x');
             b.Code(0xC6, 8);
             b.Flush();
             return b.out;
         }()},
        // Fixed block: distance symbol 30.
        {"distance symbol 30", [] {
             Bits b;
             b.Byte(0x78);
             b.Byte(0x9C);
             b.Value(1, 1);
             b.Value(1, 2);
             FixedLiteral(b, 'x');
             FixedLiteral(b, 257);
             b.Code(30, 5);
             b.Flush();
             return b.out;
         }()},
    };
    for (const auto& c : cases) {
        // In the two symbol cases the literal 'x' is decoded before the bad symbol, and it must
        // still be delivered; the others fail before any output.
        size_t expected = std::string(c.name) == "distance symbol 30" || std::string(c.name) == "length symbol 286" ? 1 : 0;
        bool failed = false;
        Bytes out = OurInflate(c.stream, 100, {}, 0, &failed);
        EXPECT_EQ(out.size(), expected) << c.name;
        EXPECT_TRUE(failed) << c.name;
    }
    EXPECT_EQ(OurInflate(good, 100), Text(100));
}

// A stored block followed by a fixed block whose match copies from the
// stored bytes.
TEST(Inflate, FixedBlockCopiesFromStoredBlock) {
    Bits b;
    b.Byte(0x78);
    b.Byte(0x01);
    b.Value(0, 1);
    b.Value(0, 2);
    // The length of a stored block starts on a byte boundary, and the flush also empties cur so
    // that the direct inserts below land in order.
    b.Flush();
    const char* stored = "abcdef";
    // Length 6 with the low byte first, then its complement 0xFFF9.
    b.out.insert(b.out.end(), {6, 0, 0xF9, 0xFF});
    b.out.insert(b.out.end(), stored, stored + 6);
    b.Value(1, 1);
    b.Value(1, 2);
    FixedLiteral(b, 'X');
    FixedLiteral(b, 257 + 2);   // length 5
    b.Code(4, 5);               // distance 5-6: base 5, one extra bit
    // With seven bytes out, going back six lands on 'b', and five bytes from there give "bcdef".
    b.Value(1, 1);              // distance 6
    FixedLiteral(b, 256);
    b.Flush();
    b.out.insert(b.out.end(), {0, 0, 0, 0});
    Bytes out = OurInflate(b.out, 12);
    EXPECT_EQ(std::string(out.begin(), out.end()), "abcdefXbcdef");
}

// A dynamic block whose zero-length repeat runs from the literal/length
// lengths into the distance lengths, as RFC 1951 allows; zlib agrees.
TEST(Inflate, CodeLengthRepeatMayCrossIntoDistanceLengths) {
    // The header announces 259 + 4 = 263 code lengths, and the runs below must add up to that: 65
    // + 2 + 138 + 51 + 2 + 3 + 1 + 1. If one count changes, another has to change with it.
    auto make = [](bool overrun_end) {
        Bits b;
        b.Byte(0x78);
        b.Byte(0x01);
        b.Value(1, 1);
        b.Value(2, 2);
        b.Value(259 - 257, 5);   // HLIT 259: symbols 0-258
        b.Value(4 - 1, 5);       // HDIST 4
        b.Value(18 - 4, 4);      // HCLEN 18: up to code-length symbol 1
        // Code-length code: symbols 1, 2, 17, 18 of length 2 -> 00, 01, 10, 11.
        const int order[18] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1};
        for (int sym : order) b.Value(sym == 1 || sym == 2 || sym == 17 || sym == 18 ? 2 : 0, 3);
        // Symbol 18 has code 11 and stands for 11 to 138 zeros, the count less 11 in seven bits;
        // that is why the gap from 67 to 255 takes two runs.
        auto zeros18 = [&](int n) { b.Code(3, 2); b.Value(n - 11, 7); };
        zeros18(65);                 // 0-64
        b.Code(1, 2);                // 65 'A': 2
        b.Code(1, 2);                // 66 'B': 2
        zeros18(138);                // 67-204
        zeros18(51);                 // 205-255
        b.Code(1, 2);                // 256: 2
        b.Code(1, 2);                // 257: 2
        b.Code(2, 2);                // 17: three zeros: 258, distance 0 and 1
        b.Value(0, 3);
        b.Code(0, 2);                // distance 2: 1
        if (overrun_end) {
            // 11 is the smallest run symbol 18 can express. One zero goes to distance 3 and the
            // other ten fall past the end; distance symbol 2 keeps the code 0, so the data that
            // follows stays the same.
            zeros18(11);             // runs past the last length: cut there
        } else {
            b.Code(0, 2);            // distance 3: 1
        }
        // Literal/length codes: 65 00, 66 01, 256 10, 257 11; distance 2 is 0.
        b.Code(0, 2);                // A
        b.Code(1, 2);                // B
        b.Code(0, 2);                // A
        b.Code(3, 2);                // length 3
        b.Code(0, 1);                // distance symbol 2: distance 3
        b.Code(2, 2);                // end of block
        b.Flush();
        // Unlike our other hand-made streams, this one is also given to zlib, which checks the
        // trailer, so the checksum must be the real one.
        uint32_t adler = adler32(adler32(0, nullptr, 0), reinterpret_cast<const Bytef*>("ABAABA"), 6);
        for (int k = 3; k >= 0; --k) b.out.push_back(static_cast<uint8_t>(adler >> (8 * k)));
        return b.out;
    };
    Bytes z = make(false);
    Bytes out = OurInflate(z, 6);
    EXPECT_EQ(std::string(out.begin(), out.end()), "ABAABA");
    Bytes zout;
    ASSERT_TRUE(ZlibInflate(z, 6, &zout));
    EXPECT_EQ(zout, out);
    // A repeat that runs past the last distance length is cut there.
    out = OurInflate(make(true), 6);
    EXPECT_EQ(std::string(out.begin(), out.end()), "ABAABA");
}

TEST(Inflate, RefusesOverSubscribedAndMisusedCodes) {
    auto dynamic = [](int first_length_symbol, bool overfull) {
        Bits b;
        b.Byte(0x78);
        b.Byte(0x01);
        b.Value(1, 1);
        b.Value(2, 2);
        b.Value(0, 5);   // HLIT 257
        b.Value(0, 5);   // HDIST 1
        b.Value(0, 4);   // HCLEN 4: symbols 16, 17, 18, 0
        // Lengths 1, 1, 1 (over-subscribed) or 1, 1, 0 / 2... for 16, 17, 18, 0.
        if (overfull) {
            // Three codes of one bit each, where one bit can only tell two apart.
            b.Value(1, 3);
            b.Value(1, 3);
            b.Value(1, 3);
            b.Value(0, 3);
        } else {
            b.Value(1, 3);   // 16: code 0
            b.Value(0, 3);
            b.Value(1, 3);   // 18: code 1
            b.Value(0, 3);
        }
        if (first_length_symbol == 16) b.Code(0, 1);   // repeat with nothing before
        b.Value(0, 2);
        b.Flush();
        // The padding gives the decoder more to read, so the refusal comes from the codes and not
        // from running out of input.
        b.out.resize(b.out.size() + 8, 0);
        return b.out;
    };
    bool failed = false;
    EXPECT_EQ(OurInflate(dynamic(0, true), 10, {}, 0, &failed).size(), 0u);
    EXPECT_TRUE(failed);
    failed = false;
    EXPECT_EQ(OurInflate(dynamic(16, false), 10, {}, 0, &failed).size(), 0u);
    EXPECT_TRUE(failed);

    HuffmanTree tree;
    const uint8_t over[3] = {1, 1, 1};
    EXPECT_EQ(tree.Build(over, 3), 0);
    const uint8_t incomplete[3] = {1, 0, 0};
    // A code that leaves bit patterns unused is accepted, unlike one with too many codes or a
    // length above 15.
    EXPECT_EQ(tree.Build(incomplete, 3), 1);
    const uint8_t too_long[2] = {16, 1};
    EXPECT_EQ(tree.Build(too_long, 2), 0);

    // An empty tree is an error when used, and reads no bit.
    const uint8_t none[4] = {0, 0, 0, 0};
    ASSERT_EQ(tree.Build(none, 4), 1);
    auto* mem = new MemoryStream(Bytes{0xFF, 0xFF});
    StreamFilter stream(mem);
    BitStream bits(&stream);
    EXPECT_EQ(tree.DecodeSymbol(bits), -1);
    // The cursor still at 0 shows that not even one byte was fetched from the stream beneath.
    EXPECT_EQ(mem->cursor, 0u);
}

// Distance codes that no symbol has (an empty distance tree) are an error
// when a length needs one.
TEST(Inflate, EmptyDistanceTreeIsAnErrorWhenUsed) {
    // The lengths add up to 65 + 1 + 138 + 52 + 2 = 258 for literals and lengths, and the single
    // distance length that follows is 0, so the distance tree has no code.
    auto make = [](bool use_match) {
        Bits b;
        b.Byte(0x78);
        b.Byte(0x01);
        b.Value(1, 1);
        b.Value(2, 2);
        b.Value(258 - 257, 5);   // HLIT 258
        b.Value(0, 5);           // HDIST 1
        b.Value(18 - 4, 4);
        const int order[18] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1};
        for (int sym : order) b.Value(sym == 0 || sym == 2 || sym == 18 || sym == 1 ? 2 : 0, 3);
        // Code-length codes: 0 00, 1 01, 2 10, 18 11.
        b.Code(3, 2); b.Value(65 - 11, 7);    // 0-64
        b.Code(1, 2);                          // 65: 1
        b.Code(3, 2); b.Value(138 - 11, 7);   // 66-203
        b.Code(3, 2); b.Value(52 - 11, 7);    // 204-255
        b.Code(2, 2);                          // 256: 2
        b.Code(2, 2);                          // 257: 2
        b.Code(0, 2);                          // distance 0: 0
        // 65 -> 0, 256 -> 10, 257 -> 11.
        b.Code(0, 1);
        if (use_match) {
            b.Code(3, 2);
            b.Value(0, 8);
        } else {
            b.Code(2, 2);
        }
        b.Flush();
        b.out.resize(b.out.size() + 4, 0);
        return b.out;
    };
    // Set to the opposite of the expected result, so the check below proves that the flag was
    // really written.
    bool failed = true;
    Bytes out = OurInflate(make(false), 1, {}, 0, &failed);
    EXPECT_EQ(std::string(out.begin(), out.end()), "A");
    EXPECT_FALSE(failed);
    failed = false;
    out = OurInflate(make(true), 10, {}, 0, &failed);
    EXPECT_EQ(std::string(out.begin(), out.end()), "A");
    EXPECT_TRUE(failed);
}

TEST(Deflate, OutputInflatesInZlib) {
    for (const auto& input : Inputs()) {
        for (int window : {256, 24}) {
            // Calls of one byte leave no room for a three-byte match, 201 is exactly one pixel-art
            // row with its filter byte, and 100000 passes most inputs in one call.
            for (size_t row : {size_t(1), size_t(33), size_t(201), size_t(100000)}) {
                uint32_t adler = 0;
                Bytes z = OurDeflate(input.data, row, window, &adler);
                Bytes back;
                ASSERT_TRUE(ZlibInflate(z, input.data.size(), &back)) << input.name;
                ASSERT_EQ(back, input.data) << input.name << " row " << row << " window " << window;
                EXPECT_EQ(adler, adler32(adler32(0, nullptr, 0), input.data.data(), static_cast<uInt>(input.data.size())));
                ASSERT_EQ(OurInflate(z, input.data.size()), input.data);
            }
        }
    }
}

// The bytes are those of the plain algorithm: nearest distance first.
TEST(Deflate, BytesMatchThePlainNearestFirstSearch) {
    for (const auto& input : Inputs()) {
        if (input.data.size() > 120000) continue;
        // Window 1 finds nothing but runs and 3 just the closest repeats, so the limit on the
        // distance is tested at its lower end too.
        for (int window : {256, 24, 1, 3}) {
            for (size_t row : {size_t(7), size_t(201), size_t(4096)}) {
                Bytes ours = OurDeflate(input.data, row, window);
                Bytes ref = ReferenceDeflate(Split(input.data, row), window);
                ASSERT_EQ(ours, ref) << input.name << " row " << row << " window " << window;
            }
        }
    }
}

TEST(Deflate, TokensOfTheFirstRows) {
    Bytes row(301, 7);
    row[0] = 0;
    std::vector<Token> tokens;
    Bytes ref = ReferenceDeflate({row}, 256, &tokens);
    // After the literals 0 and 7, 299 sevens remain: a match of 258 at distance 1, then one of 41.
    std::vector<Token> want = {{0, 0, 0}, {7, 0, 0}, {-1, 258, 1}, {-1, 41, 1}};
    EXPECT_EQ(tokens, want);
    EXPECT_EQ(OurDeflate(row, row.size(), 256), ref);

    tokens.clear();
    Bytes row2 = {0, 5, 0, 0, 0};
    ref = ReferenceDeflate({row2}, 256, &tokens);
    // At the third byte the best try is one byte at distance 2; at the fourth, two bytes at
    // distance 1. Both are below three, so they are undone and literals are written.
    std::vector<Token> literals = {{0, 0, 0}, {5, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}};
    EXPECT_EQ(tokens, literals);
    EXPECT_EQ(OurDeflate(row2, row2.size(), 256), ref);

    // A match never reaches into the next call's data.
    tokens.clear();
    ReferenceDeflate({Bytes(5, 1), Bytes(5, 1)}, 256, &tokens);
    // The second call starts with a match of 5 at distance 1, so the window lives on between calls
    // even though the first match stopped at 4.
    std::vector<Token> split = {{1, 0, 0}, {-1, 4, 1}, {-1, 5, 1}};
    EXPECT_EQ(tokens, split);
}

TEST(Deflate, InterlacedWindowNeverGoesBeyond24) {
    Bytes input = PixelArtRows(50, 50, 5);
    std::vector<Token> tokens;
    ReferenceDeflate(Split(input, 51), 24, &tokens);
    // Without this flag the test would pass on a list made up of literals, having checked no
    // distance.
    bool any_match = false;
    for (const Token& t : tokens) {
        if (t.literal >= 0) continue;
        any_match = true;
        EXPECT_LE(t.distance, 24);
    }
    EXPECT_TRUE(any_match);
    EXPECT_EQ(OurDeflate(input, 51, 24), ReferenceDeflate(Split(input, 51), 24));
}

TEST(Deflate, ShortWriteIsReported) {
    auto* mem = new MemoryStream();
    mem->write_limit = 100;
    StreamFilter stream(mem);
    DeflateCodec codec(&stream);
    ASSERT_EQ(codec.StartStream(), 1);
    ASSERT_EQ(codec.SetBlockMode(2, 1), 1);
    Bytes data = RandomBytes(20000, 7);
    int ok = 1;
    // The loop goes on after a failure and gathers the results with &=, so the test does not
    // depend on which call reports the short write; the closing call counts as well.
    for (size_t i = 0; i < data.size(); i += 100) ok &= codec.Write(data.data() + i, 100);
    ok &= codec.SetBlockMode(0, 0);
    EXPECT_EQ(ok, 0);
}
