// The zlib format (RFC 1950) with deflate data (RFC 1951): an inflater for
// stored, fixed and dynamic blocks, and the deflater the PNG writer uses
// (one fixed-Huffman block, nearest-first LZ77 matches).
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/io/buffered_stream.h"

// A canonical Huffman code. Besides the code and length of every symbol it
// keeps the symbols in code order (for bit-by-bit decoding) and a table
// indexed by the next kFastBits input bits (least significant first) that
// answers every code of up to kFastBits bits in one step.
class HuffmanTree {
public:
    static constexpr int kMaxSymbols = 288;
    static constexpr int kMaxBits = 15;
    static constexpr int kFastBits = 10;

    // Builds the canonical codes from the code lengths of n symbols (0: the
    // symbol has no code). 0 when a length exceeds 15 or the lengths
    // over-subscribe the code space; an incomplete code is accepted (its
    // unused bit patterns are errors when met).
    int Build(const uint8_t* lengths, int n);
    // No symbol has a code.
    bool Empty() const { return coded_symbols == 0; }
    // Reads the next symbol bit by bit; -1 on an unused code, an empty tree
    // or the end of the bits.
    int DecodeSymbol(BitStream& bits) const;
    // Writes the symbol's code, most significant bit first; the number of
    // bits, or 0 when the symbol has no code.
    int WriteSymbol(BitStream& bits, int symbol) const;

    uint32_t codes[kMaxSymbols] = {};
    uint8_t lengths[kMaxSymbols] = {};
    int symbol_count = 0;
    int coded_symbols = 0;
    uint16_t count[kMaxBits + 1] = {};        // codes of each length
    uint16_t sorted[kMaxSymbols] = {};        // symbols in code order
    uint16_t fast[1 << kFastBits] = {};       // (symbol << 4) | length; 0: longer or unused
};

class DeflateCodec {
public:
    // Over `stream` (not owned). match_window is the largest distance the
    // writer searches (256 for plain PNG rows, 24 for interlaced rows).
    explicit DeflateCodec(StreamFilter* stream, int match_window = 256);
    ~DeflateCodec();
    DeflateCodec(const DeflateCodec&) = delete;
    DeflateCodec& operator=(const DeflateCodec&) = delete;

    // The window could be allocated.
    bool Ok() const { return window_ != nullptr; }

    // Decodes up to count bytes of the zlib stream into buffer; fewer at the
    // end of the stream, at the end of the input or on a stream error (after
    // which every call returns 0).
    size_t Inflate(uint8_t* buffer, size_t count);
    // A stream error or the end of the input stopped inflating.
    bool Failed() const { return failed_; }

    // Writes the zlib header 78 9C; Adler-32 := 1. 0 when a write fails.
    int StartStream();
    // Ends a Huffman block in progress with code 256; mode 0 then ends the
    // stream (bits flushed to a whole byte, Adler-32 big-endian, everything
    // handed to the stream); mode 2 starts a fixed-Huffman block with BFINAL
    // = final. 0 for another mode or when a write failed.
    int SetBlockMode(int mode, int final);
    // Adler-32 over the data, then LZ77 and fixed-Huffman coding of it;
    // matches never reach into the next call's data. 0 when not inside a
    // fixed block or when a write failed.
    int Write(const uint8_t* data, size_t n);

    uint32_t Adler() const { return adler_; }
    uint64_t CodedBytes() const { return coded_; }

private:
    enum { kWindowSize = 32768, kInputSize = 4096, kOutputSize = 4096 };

    // Inflating.
    bool FillInput();
    void Refill();
    bool NeedBits(unsigned n);
    uint32_t TakeBits(unsigned n);
    int Decode(const HuffmanTree& tree);
    bool ReadBlockHeader();
    bool ReadDynamicTables();
    size_t InflateStored(uint8_t* out, size_t n, size_t count);
    size_t InflateHuffman(uint8_t* out, size_t n, size_t count, bool* block_done);
    size_t CopyMatch(uint8_t* out, size_t n, size_t len, uint32_t distance);
    void SyncWindow(const uint8_t* out, size_t n);
    size_t Fail(uint8_t* out, size_t n);

    // Deflating.
    void PutBits(uint32_t bits, unsigned n);
    bool FlushOutput();
    void EncodeMatchesAndLiterals(size_t n);
    bool GrowHistory(size_t wanted);

    StreamFilter* stream_;
    HuffmanTree* litlen_ = nullptr;
    HuffmanTree* distance_ = nullptr;
    ByteBuffer window_buffer_;       // ring of the last 32,768 bytes decoded
    uint8_t* window_ = nullptr;      // its data
    uint32_t window_pos_ = 0;
    uint64_t coded_ = 0;
    int block_state_ = 0;            // 0 header next, 1 stored, 2 fixed, 3 dynamic
    uint32_t stored_left_ = 0;
    uint32_t pending_length_ = 0;
    uint32_t pending_distance_ = 0;
    uint32_t adler_ = 1;
    bool final_ = false;
    bool header_read_ = false;
    bool failed_ = false;
    int match_window_;

    // Input: bytes read ahead from the stream and a bit accumulator.
    uint8_t* input_ = nullptr;
    uint32_t input_pos_ = 0;
    uint32_t input_len_ = 0;
    bool input_end_ = false;
    uint64_t bit_buffer_ = 0;
    unsigned bit_count_ = 0;
    uint32_t call_window_start_ = 0;  // window position when Inflate was called

    // Output of the writer.
    uint8_t* output_ = nullptr;
    uint32_t output_len_ = 0;
    uint64_t out_bits_ = 0;
    unsigned out_bit_count_ = 0;
    bool write_failed_ = false;
    // Writer history: the last bytes of earlier calls, then this call's data,
    // with hash chains of 3-byte sequences by absolute position.
    uint8_t* history_ = nullptr;
    size_t history_capacity_ = 0;
    size_t history_kept_ = 0;        // bytes of earlier calls at the start of history_
    int64_t* hash_head_ = nullptr;   // absolute position + 1 of the latest sequence, 0 none
    int64_t* hash_prev_ = nullptr;   // per position (mod 32,768): the previous one, 0 none
};
