/*
 * Reads and writes zlib-wrapped deflate data through a StreamFilter. Inflate runs a small state
 * machine: it takes the two header bytes, then block headers and block bodies, and it can stop at
 * any output byte and resume on the next call, since open matches, stored counts and the last
 * bytes of output stay in the object. The writer is driven in order: StartStream, SetBlockMode(2),
 * Write as often as needed, then SetBlockMode(0) for the trailer. Both directions share coded_ and
 * block_state_, so one object serves one direction at a time. HuffmanTree builds the canonical
 * codes for both sides.
 */
#include "files/deflate.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "core/io/file_stream.h"

namespace {

// Indexed by length symbol minus 257; the match length is the base plus the value of the extra
// bits. Length 20 belongs to index 12 (base 19, 2 extra bits), so it is symbol 269 with extra
// value 1.
const uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                  31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
const uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// Indexed by distance symbol. Distance 100 belongs to index 13 (base 97, 5 extra bits) with extra
// value 3; the last entry reaches 24577 + 8191 = 32768.
const uint16_t kDistanceBase[30] = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25,
                                    33,   49,   65,   97,   129,  193,   257,   385,   513, 769,
                                    1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
const uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
// The order in which a dynamic header sends the lengths of the code-length code. Entries past the
// sent count keep length 0.
const uint8_t kCodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// Huffman codes travel most significant bit first, while the bit accumulators work from the least
// significant bit. Reversing the code lets it be written or looked up in one step: 110 of length 3
// becomes 011.
uint32_t ReverseBits(uint32_t code, int length) {
    uint32_t r = 0;
    for (int i = 0; i < length; ++i) {
        r = (r << 1) | (code & 1);
        code >>= 1;
    }
    return r;
}

// Writes 288 entries, so the caller's array must hold at least that many.
void FixedLiteralLengths(uint8_t* lengths) {
    for (int i = 0; i < 288; ++i) lengths[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
}

// Tables of the writer, built once per process: length and distance codes,
// and the fixed codes bit-reversed for least-significant-first output.
struct WriterTables {
    uint8_t length_code[259];
    uint8_t distance_code[32769];
    uint16_t literal_bits[288];
    uint8_t literal_length[288];
    uint8_t distance_bits[30];

    WriterTables() {
        // Covers lengths 3 to 257: each code runs up to the base of the next one.
        for (int c = 0; c < 28; ++c)
            for (int l = kLengthBase[c]; l < kLengthBase[c + 1]; ++l) length_code[l] = static_cast<uint8_t>(c);
        // 258 has a code of its own without extra bits, so the loop above stops short of it.
        length_code[258] = 28;
        length_code[0] = length_code[1] = length_code[2] = 0;
        for (int c = 0; c < 30; ++c) {
            // The last code has no successor to bound it; 32769 makes distance 32768 a valid
            // index.
            int end = c == 29 ? 32769 : kDistanceBase[c + 1];
            for (int d = kDistanceBase[c]; d < end; ++d) distance_code[d] = static_cast<uint8_t>(c);
        }
        distance_code[0] = 0;
        HuffmanTree fixed;
        uint8_t lengths[288];
        FixedLiteralLengths(lengths);
        fixed.Build(lengths, 288);
        for (int s = 0; s < 288; ++s) {
            literal_bits[s] = static_cast<uint16_t>(ReverseBits(fixed.codes[s], fixed.lengths[s]));
            literal_length[s] = fixed.lengths[s];
        }
        for (int s = 0; s < 30; ++s) distance_bits[s] = static_cast<uint8_t>(ReverseBits(s, 5));
    }
};

const WriterTables& Tables() {
    static const WriterTables tables;
    return tables;
}

// Adler-32 with a in the low half and b in the high half; a fresh sum starts at 1. One byte of 97
// gives a = 98 and b = 0 + 98 = 98, so 0x00620062. Calls can be chained over pieces of the data.
uint32_t AdlerUpdate(uint32_t adler, const uint8_t* data, size_t n) {
    uint32_t a = adler & 0xFFFF, b = adler >> 16;
    while (n > 0) {
        // The modulo is put off for up to 5552 bytes, which is as long as b is sure to fit in 32
        // bits.
        size_t chunk = n < 5552 ? n : 5552;
        n -= chunk;
        for (size_t i = 0; i < chunk; ++i) {
            a += data[i];
            b += a;
        }
        data += chunk;
        a %= 65521;
        b %= 65521;
    }
    return (b << 16) | a;
}

// Reads three bytes, so callers check that i + 3 stays within the data. The result indexes the
// 32768 entries of hash_head_.
inline uint32_t HashOf(const uint8_t* p) {
    uint32_t v = p[0] | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16);
    return (v * 2654435761u) >> 17;   // 15 bits
}

}  // namespace

// ---------------------------------------------------------------------------
// HuffmanTree

int HuffmanTree::Build(const uint8_t* lens, int n) {
    if (n < 0 || n > kMaxSymbols) return 0;
    symbol_count = n;
    coded_symbols = 0;
    std::memset(count, 0, sizeof count);
    std::memset(lengths, 0, sizeof lengths);
    std::memset(codes, 0, sizeof codes);
    std::memset(fast, 0, sizeof fast);
    for (int s = 0; s < n; ++s) {
        if (lens[s] > kMaxBits) return 0;
        lengths[s] = lens[s];
        ++count[lens[s]];
    }
    // Length 0 means "no code" and must not take part in the code space sums.
    count[0] = 0;
    // Over-subscription: more codes of some length than the code space holds.
    int left = 1;
    // left is the number of codes still free at this length; it doubles with each added bit. Three
    // codes of length 1 give 2 - 3 = -1 and are refused.
    for (int len = 1; len <= kMaxBits; ++len) {
        left <<= 1;
        left -= count[len];
        if (left < 0) {
            std::memset(count, 0, sizeof count);
            return 0;
        }
    }
    uint16_t offset[kMaxBits + 2];
    uint32_t next_code[kMaxBits + 2];
    offset[1] = 0;
    uint32_t code = 0;
    for (int len = 1; len <= kMaxBits; ++len) {
        // offset is where the symbols of a length start in sorted, which ends up ordered by length
        // and then by symbol.
        offset[len + 1] = static_cast<uint16_t>(offset[len] + count[len]);
        code = (code + (len > 1 ? count[len - 1] : 0)) << 1;
        next_code[len] = code;
    }
    // next_code as RFC 1951 3.2.2: code = (code + bl_count[bits-1]) << 1,
    // starting with bl_count[0] = 0.
    for (int s = 0; s < n; ++s) {
        int len = lengths[s];
        if (len == 0) continue;
        ++coded_symbols;
        codes[s] = next_code[len]++;
        sorted[offset[len]++] = static_cast<uint16_t>(s);
        if (len <= kFastBits) {
            uint32_t rev = ReverseBits(codes[s], len);
            // The lookup index holds the next input bits with the first one lowest, so a short
            // code owns each index whose low len bits match. The code 10 reverses to 01 and fills
            // 1, 5, 9 and so on. An entry packs the symbol above four bits of length; 0 marks a
            // code that is longer or unused.
            for (uint32_t i = rev; i < (1u << kFastBits); i += 1u << len)
                fast[i] = static_cast<uint16_t>((s << 4) | len);
        }
    }
    return 1;
}

// Walks the lengths bit by bit: first is the lowest code of the current length and index the
// number of shorter codes. With the lengths {2, 1, 3, 3}, the bits 1, 1, 0 reach length 3 with
// code 6, first 6 and index 2, which gives sorted[2], symbol 2.
int HuffmanTree::DecodeSymbol(BitStream& bits) const {
    if (coded_symbols == 0) return -1;
    int code = 0, first = 0, index = 0;
    for (int len = 1; len <= kMaxBits; ++len) {
        int bit = bits.ReadBit();
        if (bits.Ended()) return -1;
        code |= bit;
        int c = count[len];
        if (code - first < c) return sorted[index + code - first];
        index += c;
        first += c;
        first <<= 1;
        code <<= 1;
    }
    return -1;
}

// Returns the number of bits written, or 0 when the symbol has no code.
int HuffmanTree::WriteSymbol(BitStream& bits, int symbol) const {
    if (symbol < 0 || symbol >= symbol_count || lengths[symbol] == 0) return 0;
    int len = lengths[symbol];
    for (int i = len - 1; i >= 0; --i) bits.WriteBit((codes[symbol] >> i) & 1);
    return len;
}

// ---------------------------------------------------------------------------
// DeflateCodec

DeflateCodec::DeflateCodec(StreamFilter* stream, int match_window)
    : stream_(stream), match_window_(match_window < 1 ? 1 : match_window > 32768 ? 32768 : match_window) {
    input_ = static_cast<uint8_t*>(std::malloc(kInputSize));
    // window_ is set only when both buffers exist, so Inflate needs to test just this one pointer.
    if (input_ && window_buffer_.Allocate(kWindowSize)) window_ = window_buffer_.data;
}

// stream_ is not deleted here: the codec uses it without owning it.
DeflateCodec::~DeflateCodec() {
    delete litlen_;
    delete distance_;
    std::free(input_);
    std::free(output_);
    std::free(history_);
    std::free(hash_head_);
    std::free(hash_prev_);
}

// Overwrites the whole input buffer, so it may be called only when all of it is used up. The end
// is sticky: after one empty read the stream is not asked again.
bool DeflateCodec::FillInput() {
    if (input_end_ || !stream_) return false;
    uint32_t got = stream_->Read(input_, kInputSize);
    // A count above the buffer size cannot be a real length and is handled as the end of input.
    if (got == 0 || got > kInputSize) {
        input_end_ = true;
        return false;
    }
    input_pos_ = 0;
    input_len_ = got;
    return true;
}

// Tops the accumulator up to at least 57 bits while input lasts. Bits above
// bit_count_ may hold the low bits of the next byte; they are never used.
inline void DeflateCodec::Refill() {
    // Loads eight bytes at once but counts only the whole bytes that fit, and relies on a
    // little-endian machine. With 13 bits held, (63 - 13) >> 3 = 6 bytes are consumed and 13 | 56
    // = 61 bits are held. The bits left above that are ORed in again with equal values by the next
    // refill, so they do no harm.
    if (input_len_ - input_pos_ >= 8) {
        uint64_t v;
        std::memcpy(&v, input_ + input_pos_, 8);
        bit_buffer_ |= v << bit_count_;
        input_pos_ += (63 - bit_count_) >> 3;
        bit_count_ |= 56;
        return;
    }
    while (bit_count_ <= 56) {
        if (input_pos_ == input_len_ && !FillInput()) return;
        bit_buffer_ |= uint64_t(input_[input_pos_++]) << bit_count_;
        bit_count_ += 8;
    }
}

// False means that the input ended before n bits could be gathered.
bool DeflateCodec::NeedBits(unsigned n) {
    if (bit_count_ < n) Refill();
    return bit_count_ >= n;
}

// The caller must make sure that n bits are held; bit_count_ is unsigned and would wrap otherwise.
inline uint32_t DeflateCodec::TakeBits(unsigned n) {
    uint32_t v = n ? static_cast<uint32_t>(bit_buffer_ & ((uint64_t(1) << n) - 1)) : 0;
    bit_buffer_ >>= n;
    bit_count_ -= n;
    return v;
}

// Next symbol of the tree; -1 on an unused code, an empty tree or the end
// of the input. Expects the accumulator topped up.
inline int DeflateCodec::Decode(const HuffmanTree& tree) {
    uint16_t e = tree.fast[bit_buffer_ & ((1u << HuffmanTree::kFastBits) - 1)];
    unsigned len = e & 15;
    if (len != 0) {
        // The lookup may have matched on bits past the end of the input, so the length is checked
        // against the bits really held.
        if (len > bit_count_) return -1;
        bit_buffer_ >>= len;
        bit_count_ -= len;
        return e >> 4;
    }
    if (tree.coded_symbols == 0) return -1;
    // Codes longer than kFastBits take the same canonical walk as DecodeSymbol, but peek at the
    // accumulator and consume the bits only once a symbol is found.
    int code = 0, first = 0, index = 0;
    for (unsigned l = 1; l <= HuffmanTree::kMaxBits; ++l) {
        if (l > bit_count_) return -1;
        code |= static_cast<int>((bit_buffer_ >> (l - 1)) & 1);
        int c = tree.count[l];
        if (code - first < c) {
            bit_buffer_ >>= l;
            bit_count_ -= l;
            return tree.sorted[index + code - first];
        }
        index += c;
        first += c;
        first <<= 1;
        code <<= 1;
    }
    return -1;
}

// Makes the failure permanent, yet still hands out the n bytes decoded before it; later Inflate
// calls return 0.
size_t DeflateCodec::Fail(uint8_t* out, size_t n) {
    failed_ = true;
    SyncWindow(out, n);
    return n;
}

// Puts the bytes produced by this call into the window ring.
void DeflateCodec::SyncWindow(const uint8_t* out, size_t n) {
    coded_ += n;
    // Only the last kWindowSize bytes can survive in the ring. The position still moves past the
    // skipped ones, as if all had been written.
    if (n >= kWindowSize) {
        out += n - kWindowSize;
        window_pos_ = (window_pos_ + static_cast<uint32_t>(n - kWindowSize)) & (kWindowSize - 1);
        n = kWindowSize;
    }
    // The copy is split where the ring wraps; the second part starts again at index 0.
    size_t first = kWindowSize - window_pos_;
    if (first > n) first = n;
    std::memcpy(window_ + window_pos_, out, first);
    std::memcpy(window_, out + first, n - first);
    window_pos_ = (window_pos_ + static_cast<uint32_t>(n)) & (kWindowSize - 1);
}

// Copies len bytes from distance back into out at n; the bytes before this
// call come from the window ring (zeros before the start of the data).
size_t DeflateCodec::CopyMatch(uint8_t* out, size_t n, size_t len, uint32_t distance) {
    // The ring is not updated until the call ends, so earlier bytes are found relative to
    // call_window_start_. With n = 10, distance 15 and len 8, five bytes come from the ring and
    // the other three from out[0].
    if (distance > n) {
        size_t k = distance - n;
        if (k > len) k = len;
        uint32_t src = (call_window_start_ + kWindowSize - static_cast<uint32_t>(distance - n)) & (kWindowSize - 1);
        size_t first = kWindowSize - src;
        if (first > k) first = k;
        std::memcpy(out + n, window_ + src, first);
        std::memcpy(out + n + first, window_, k - first);
        n += k;
        len -= k;
    }
    if (len == 0) return n;
    size_t src = n - distance;
    if (distance >= len) {
        std::memcpy(out + n, out + src, len);
        return n + len;
    }
    if (distance == 1) {
        std::memset(out + n, out[src], len);
        return n + len;
    }
    // The bytes from src repeat with period distance: copy growing pieces.
    while (len > 0) {
        size_t piece = n - src;
        if (piece > len) piece = len;
        std::memcpy(out + n, out + src, piece);
        n += piece;
        len -= piece;
    }
    return n;
}

// Reads the code-length code, uses it to read the literal and distance lengths, and builds both
// trees. ReadBlockHeader must have released the old trees first. Trees left by a failure stay in
// the members for the destructor to free.
bool DeflateCodec::ReadDynamicTables() {
    if (!NeedBits(14)) return false;
    unsigned hlit = TakeBits(5) + 257;
    unsigned hdist = TakeBits(5) + 1;
    unsigned hclen = TakeBits(4) + 4;
    // Up to 288 and 32 codes as the header allows; symbols 286-287 and
    // distances 30-31 are errors only when they are met.
    uint8_t lengths[288 + 32] = {};
    uint8_t cl_lengths[19] = {};
    for (unsigned i = 0; i < hclen; ++i) {
        if (!NeedBits(3)) return false;
        cl_lengths[kCodeLengthOrder[i]] = static_cast<uint8_t>(TakeBits(3));
    }
    HuffmanTree cl;
    if (!cl.Build(cl_lengths, 19)) return false;
    // One run over both the literal/length and the distance lengths: a
    // repeat may cross from one into the other (RFC 1951 3.2.7).
    unsigned total = hlit + hdist;
    unsigned i = 0;
    while (i < total) {
        // One top-up covers the next code; Decode itself does not fetch input.
        Refill();
        int sym = Decode(cl);
        if (sym < 0) return false;
        if (sym < 16) {
            lengths[i++] = static_cast<uint8_t>(sym);
            continue;
        }
        unsigned repeat;
        uint8_t value = 0;
        if (sym == 16) {
            if (i == 0) return false;   // nothing to repeat
            if (!NeedBits(2)) return false;
            value = lengths[i - 1];
            repeat = 3 + TakeBits(2);
        } else if (sym == 17) {
            if (!NeedBits(3)) return false;
            repeat = 3 + TakeBits(3);
        } else {
            if (!NeedBits(7)) return false;
            repeat = 11 + TakeBits(7);
        }
        if (repeat > total - i) repeat = total - i;   // cut at the end of the lengths
        std::memset(lengths + i, value, repeat);
        i += repeat;
    }
    litlen_ = new (std::nothrow) HuffmanTree;
    distance_ = new (std::nothrow) HuffmanTree;
    if (!litlen_ || !distance_) return false;
    return litlen_->Build(lengths, static_cast<int>(hlit)) && distance_->Build(lengths + hlit, static_cast<int>(hdist));
}

bool DeflateCodec::ReadBlockHeader() {
    if (!NeedBits(3)) return false;
    final_ = TakeBits(1) != 0;
    unsigned type = TakeBits(2);
    delete litlen_;
    delete distance_;
    // Cleared at once, so that an early return leaves no dangling pointers for the destructor.
    litlen_ = distance_ = nullptr;
    if (type == 0) {
        // Input enters the accumulator in whole bytes, so bit_count_ & 7 is exactly what remains
        // of the partly used byte. Stored data starts at the next byte boundary.
        TakeBits(bit_count_ & 7);
        if (!NeedBits(32)) return false;
        stored_left_ = TakeBits(16);
        TakeBits(16);   // NLEN, not compared
        block_state_ = 1;
        return true;
    }
    if (type == 1) {
        uint8_t lengths[288 + 32];
        FixedLiteralLengths(lengths);
        // All 32 distance codes are built so that the 5-bit code is complete; InflateHuffman
        // rejects symbols 30 and 31 when it meets them.
        for (int s = 0; s < 32; ++s) lengths[288 + s] = 5;
        litlen_ = new (std::nothrow) HuffmanTree;
        distance_ = new (std::nothrow) HuffmanTree;
        if (!litlen_ || !distance_) return false;
        litlen_->Build(lengths, 288);
        distance_->Build(lengths + 288, 32);
        block_state_ = 2;
        return true;
    }
    if (type == 2) {
        if (!ReadDynamicTables()) return false;
        block_state_ = 3;
        return true;
    }
    return false;
}

// Stops when the block or the output is finished, or when the input ends. The caller tells these
// apart by stored_left_ and n.
size_t DeflateCodec::InflateStored(uint8_t* out, size_t n, size_t count) {
    // Whole bytes still in the accumulator come first.
    while (stored_left_ > 0 && n < count && bit_count_ >= 8) {
        out[n++] = static_cast<uint8_t>(TakeBits(8));
        --stored_left_;
    }
    if (bit_count_ == 0) bit_buffer_ = 0;   // drop read-ahead bits: bytes now come straight from the input
    // Direct copying must wait until the accumulator is empty, or bytes would come out in the
    // wrong order.
    while (stored_left_ > 0 && n < count && bit_count_ == 0) {
        if (input_pos_ == input_len_ && !FillInput()) break;
        size_t k = input_len_ - input_pos_;
        if (k > stored_left_) k = stored_left_;
        if (k > count - n) k = count - n;
        std::memcpy(out + n, input_ + input_pos_, k);
        input_pos_ += static_cast<uint32_t>(k);
        n += k;
        stored_left_ -= static_cast<uint32_t>(k);
    }
    return n;
}

size_t DeflateCodec::InflateHuffman(uint8_t* out, size_t n, size_t count, bool* block_done) {
    *block_done = false;
    // Finishes a match that the previous call had no room for. Its start is in the ring by now, so
    // the same distance still holds.
    if (pending_length_ > 0) {
        size_t k = pending_length_;
        if (k > count - n) k = count - n;
        n = CopyMatch(out, n, k, pending_distance_);
        pending_length_ -= static_cast<uint32_t>(k);
        if (pending_length_ > 0) return n;
    }
    const HuffmanTree& lit = *litlen_;
    const HuffmanTree& dist = *distance_;
    while (n < count) {
        // 48 bits cover the longest possible match: 15 + 5 for the length and 15 + 13 for the
        // distance. One check per symbol is therefore enough while input lasts.
        if (bit_count_ < 48) Refill();
        int sym = Decode(lit);
        if (sym < 0) {
            failed_ = true;
            return n;
        }
        if (sym < 256) {
            out[n++] = static_cast<uint8_t>(sym);
            continue;
        }
        if (sym == 256) {
            *block_done = true;
            return n;
        }
        sym -= 257;
        // Symbols 286 and 287 have codes in the fixed tree but no entry in the length tables.
        if (sym >= 29) {
            failed_ = true;
            return n;
        }
        unsigned extra = kLengthExtra[sym];
        if (extra > bit_count_) {
            failed_ = true;
            return n;
        }
        uint32_t length = kLengthBase[sym] + TakeBits(extra);
        int dsym = Decode(dist);
        if (dsym < 0 || dsym >= 30) {
            failed_ = true;
            return n;
        }
        extra = kDistanceExtra[dsym];
        if (extra > bit_count_) {
            Refill();
            if (extra > bit_count_) {
                failed_ = true;
                return n;
            }
        }
        uint32_t distance = kDistanceBase[dsym] + TakeBits(extra);
        size_t k = length;
        if (k > count - n) k = count - n;
        n = CopyMatch(out, n, k, distance);
        // With room for 100 bytes of a 258-byte match, 158 stay pending for the next call.
        if (k < length) {
            pending_length_ = length - static_cast<uint32_t>(k);
            pending_distance_ = distance;
            return n;
        }
    }
    return n;
}

// Returns the number of bytes produced, which is less than count at the end of a stream or on
// failure. When the output fills exactly at the end of the data, the trailer is read by the next
// call, which then returns 0.
size_t DeflateCodec::Inflate(uint8_t* out, size_t count) {
    if (!window_ || failed_ || !out) return 0;
    // Must be taken before any decoding: CopyMatch measures distances from before this call
    // against it.
    call_window_start_ = window_pos_;
    size_t n = 0;
    if (!header_read_) {
        if (!NeedBits(16)) return Fail(out, n);
        uint32_t cmf = TakeBits(8);
        uint32_t flg = TakeBits(8);
        // Accepts only method 8 (deflate) and no preset dictionary.
        if ((cmf & 0x0F) != 8 || (flg & 0x20) != 0) return Fail(out, n);
        header_read_ = true;
        block_state_ = 0;
        final_ = false;
    }
    while (n < count) {
        if (block_state_ == 0) {
            if (final_) {
                // End of the stream: the Adler-32 is read, not compared.
                TakeBits(bit_count_ & 7);
                NeedBits(32);
                TakeBits(bit_count_ < 32 ? bit_count_ : 32);
                final_ = false;
                // The next call expects a new header, so a following stream can be read from the
                // bits already held.
                header_read_ = false;
                break;
            }
            if (!ReadBlockHeader()) return Fail(out, n);
        } else if (block_state_ == 1) {
            n = InflateStored(out, n, count);
            if (stored_left_ == 0) {
                block_state_ = 0;
            } else if (n < count) {
                return Fail(out, n);   // the input ended inside the block
            }
        } else {
            bool done = false;
            n = InflateHuffman(out, n, count, &done);
            // Checked before done, so that the bytes decoded ahead of the error still reach the
            // window.
            if (failed_) return Fail(out, n);
            if (done) {
                delete litlen_;
                delete distance_;
                litlen_ = distance_ = nullptr;
                block_state_ = 0;
            }
        }
    }
    SyncWindow(out, n);
    return n;
}

// ---------------------------------------------------------------------------
// Writing

bool DeflateCodec::FlushOutput() {
    if (output_len_ == 0) return !write_failed_;
    if (!write_failed_) {
        if (!stream_ || stream_->Write(output_, output_len_) != output_len_) write_failed_ = true;
    }
    output_len_ = 0;
    return !write_failed_;
}

// Fewer than 32 bits wait between calls, so up to 32 more fit in the 64-bit accumulator. bits must
// have nothing set above its low n bits, because it is ORed in.
inline void DeflateCodec::PutBits(uint32_t bits, unsigned n) {
    out_bits_ |= uint64_t(bits) << out_bit_count_;
    out_bit_count_ += n;
    if (out_bit_count_ >= 32) {
        if (output_len_ + 4 > kOutputSize) FlushOutput();
        uint32_t word = static_cast<uint32_t>(out_bits_);
        output_[output_len_++] = static_cast<uint8_t>(word);
        output_[output_len_++] = static_cast<uint8_t>(word >> 8);
        output_[output_len_++] = static_cast<uint8_t>(word >> 16);
        output_[output_len_++] = static_cast<uint8_t>(word >> 24);
        out_bits_ >>= 32;
        out_bit_count_ -= 32;
    }
}

int DeflateCodec::StartStream() {
    if (!output_) output_ = static_cast<uint8_t*>(std::malloc(kOutputSize));
    // Zeroed memory means empty chains, since positions are stored plus one.
    if (!hash_head_) hash_head_ = static_cast<int64_t*>(std::calloc(32768, sizeof(int64_t)));
    if (!hash_prev_) hash_prev_ = static_cast<int64_t*>(std::calloc(32768, sizeof(int64_t)));
    if (!output_ || !hash_head_ || !hash_prev_) {
        write_failed_ = true;
        return 0;
    }
    Tables();
    adler_ = 1;
    coded_ = 0;
    history_kept_ = 0;
    out_bits_ = 0;
    out_bit_count_ = 0;
    block_state_ = 0;
    // The low byte goes out first, so the stream starts with 0x78 and then 0x9C.
    PutBits(0x9C78, 16);
    return write_failed_ ? 0 : 1;
}

// Closes an open block first, whatever the mode. Mode 0 then ends the stream with the checksum,
// and mode 2 opens a block with the fixed codes; other modes return 0.
int DeflateCodec::SetBlockMode(int mode, int final) {
    if (!output_ || write_failed_) return 0;
    if (block_state_ == 2) {
        PutBits(Tables().literal_bits[256], Tables().literal_length[256]);
        block_state_ = 0;
    }
    if (mode == 0) {
        // Pads with zero bits to a byte boundary; the checksum follows with its most significant
        // byte first.
        if (out_bit_count_ & 7) PutBits(0, 8 - (out_bit_count_ & 7));
        PutBits(adler_ >> 24, 8);
        PutBits((adler_ >> 16) & 0xFF, 8);
        PutBits((adler_ >> 8) & 0xFF, 8);
        PutBits(adler_ & 0xFF, 8);
        // PutBits stores full 32-bit words only, so up to three bytes can still be waiting here.
        while (out_bit_count_ > 0) {
            if (output_len_ + 1 > kOutputSize) FlushOutput();
            output_[output_len_++] = static_cast<uint8_t>(out_bits_);
            out_bits_ >>= 8;
            out_bit_count_ = out_bit_count_ >= 8 ? out_bit_count_ - 8 : 0;
        }
        return FlushOutput() ? 1 : 0;
    }
    if (mode == 2) {
        // The final flag is the lowest bit and the block type 1 sits above it: a last block writes
        // 3, another one 2.
        PutBits((final ? 1u : 0u) | (1u << 1), 3);
        block_state_ = 2;
        return write_failed_ ? 0 : 1;
    }
    return 0;
}

// Doubles from 4096, so 10000 wanted bytes give 16384. If realloc fails, the old buffer remains
// valid and owned.
bool DeflateCodec::GrowHistory(size_t wanted) {
    if (wanted <= history_capacity_) return true;
    size_t capacity = history_capacity_ ? history_capacity_ : 4096;
    while (capacity < wanted) capacity *= 2;
    uint8_t* grown = static_cast<uint8_t*>(std::realloc(history_, capacity));
    if (!grown) return false;
    history_ = grown;
    history_capacity_ = capacity;
    return true;
}

// Needs an open block from SetBlockMode(2). The input is appended to the kept history, so matches
// can reach back into earlier calls.
int DeflateCodec::Write(const uint8_t* data, size_t n) {
    if (!output_ || write_failed_ || block_state_ != 2) return 0;
    if (n == 0) return 1;
    if (!data || !GrowHistory(history_kept_ + n)) {
        write_failed_ = true;
        return 0;
    }
    adler_ = AdlerUpdate(adler_, data, n);
    std::memcpy(history_ + history_kept_, data, n);
    EncodeMatchesAndLiterals(n);
    // Keep enough of the past for the next call's distances.
    size_t keep = static_cast<size_t>(match_window_) + 8;
    size_t have = history_kept_ + n;
    if (keep > have) keep = have;
    std::memmove(history_, history_ + have - keep, keep);
    history_kept_ = keep;
    return write_failed_ ? 0 : 1;
}

// Nearest-first LZ77: at each position the smallest distance (up to the
// match window and the bytes coded before) whose match reaches 3 bytes wins;
// matches run to 258 bytes or the end of this call's data. Hash chains list
// earlier positions with the same 3 bytes, nearest first; every candidate is
// compared in full, so the result is that of trying each distance in turn.
void DeflateCodec::EncodeMatchesAndLiterals(size_t n) {
    const WriterTables& t = Tables();
    const uint8_t* h = history_;
    // Stream position of history_[0], which turns positions in the hash chains into local indexes.
    // With 100000 bytes coded and 32776 kept, base is 67224.
    const int64_t base = static_cast<int64_t>(coded_) - static_cast<int64_t>(history_kept_);
    const size_t end = history_kept_ + n;   // local end of this call's data
    const int64_t window = match_window_;
    auto insert = [&](size_t i) {
        uint32_t hv = HashOf(h + i);
        int64_t pos = base + static_cast<int64_t>(i);
        // Positions are inserted in rising order, so following the links leads to ever older ones.
        // The ring has 32768 slots, so a slot is not reused while its position is within the
        // largest distance.
        hash_prev_[pos & 32767] = hash_head_[hv];
        hash_head_[hv] = pos + 1;
    };
    // The last two positions of the previous call become hashable now.
    for (size_t i = history_kept_ >= 2 ? history_kept_ - 2 : 0; i < history_kept_; ++i)
        if (i + 3 <= end) insert(i);

    size_t i = history_kept_;
    while (i < end) {
        int64_t pos = base + static_cast<int64_t>(i);
        size_t best_len = 0;
        int64_t best_dist = 0;
        if (i + 3 <= end) {
            // Limits the search to bytes that exist and are still in history_, so that q - base
            // cannot go negative.
            int64_t max_dist = window < pos ? window : pos;
            int64_t cand = hash_head_[HashOf(h + i)];
            while (cand != 0) {
                int64_t q = cand - 1;
                int64_t d = pos - q;
                // Candidates further along the chain are older still, so the search can stop here.
                if (d > max_dist || d <= 0) break;
                const uint8_t* a = h + (q - base);
                const uint8_t* b = h + i;
                if (a[0] == b[0] && a[1] == b[1] && a[2] == b[2]) {
                    size_t limit = end - i;
                    if (limit > 258) limit = 258;
                    // The match may run into the bytes being coded. For "aaaaaa", one literal is
                    // followed by distance 1 and length 5, which CopyMatch repeats when reading.
                    size_t len = 3;
                    while (len < limit && a[len] == b[len]) ++len;
                    best_len = len;
                    best_dist = d;
                    break;
                }
                // A different triple with the same hash; go on to the next older position.
                cand = hash_prev_[q & 32767];
            }
        }
        if (best_len >= 3) {
            int lc = t.length_code[best_len];
            int sym = 257 + lc;
            PutBits(t.literal_bits[sym], t.literal_length[sym]);
            if (kLengthExtra[lc]) PutBits(static_cast<uint32_t>(best_len - kLengthBase[lc]), kLengthExtra[lc]);
            int dc = t.distance_code[best_dist];
            PutBits(t.distance_bits[dc], 5);
            if (kDistanceExtra[dc])
                PutBits(static_cast<uint32_t>(best_dist - kDistanceBase[dc]), kDistanceExtra[dc]);
            // Positions inside the match are hashed too, so later matches can start there.
            for (size_t k = 0; k < best_len; ++k, ++i)
                if (i + 3 <= end) insert(i);
        } else {
            uint8_t byte = h[i];
            PutBits(t.literal_bits[byte], t.literal_length[byte]);
            if (i + 3 <= end) insert(i);
            ++i;
        }
    }
    // Moved on only after the loop, because base is derived from the count before this call.
    coded_ += n;
}
