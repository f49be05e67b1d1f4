// The RIFF AVI writer behind the AVI file functions (see avi_writer.h).
#include "avi_writer.h"

#include <algorithm>
#include <cstring>

#include "qlrules/le_bytes.h"

namespace ql {
namespace {

// Frames go to a replacement file as they arrive, and values known only at the end are settled by
// writing the headers twice. A path and a format must be set before the first write_frame, which
// puts provisional headers out; each frame then adds a chunk and an index entry. finish appends
// the index, rewrites the headers from offset 0 and commits. Both header passes must have the same
// length, because the frames sit directly behind them. A failed write or a frame over the size
// limit sets failed_, which stops further frames and makes finish commit with FALSE.
constexpr uint32_t kAvifHasIndex = 0x10;
constexpr size_t kBitmapHeaderBytes = 40;
// A format larger than a header with bit masks and a full colour table is no
// frame format of this writer.
constexpr size_t kLargestFormat = 40 + 12 + 256 * 4;

// The array reference takes only literals of four characters plus the terminator, so a code of
// another length does not compile.
uint32_t fourcc(const char (&code)[5]) { return mmioFOURCC(code[0], code[1], code[2], code[3]); }

// Little-endian byte building.
struct Out {
    std::vector<uint8_t> bytes;
    void u16(uint32_t v) {
        uint8_t b[2];
        qlrules::PutLE16(b, v);
        bytes.insert(bytes.end(), b, b + 2);
    }
    void u32(uint32_t v) {
        uint8_t b[4];
        qlrules::PutLE32(b, v);
        bytes.insert(bytes.end(), b, b + 4);
    }
    void tag(const char (&code)[5]) { u32(fourcc(code)); }
    void raw(const void* data, size_t size) {
        const auto* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + size);
    }
    // A chunk: tag, size, data, a pad byte when the size is odd.
    void chunk(const char (&code)[5], const void* data, size_t size) {
        tag(code);
        u32(static_cast<uint32_t>(size));
        raw(data, size);
        if (size & 1) bytes.push_back(0);
    }
    // Overwrites four bytes already appended, for sizes known only after their contents are built.
    void patch32(size_t at, uint32_t v) { qlrules::PutLE32(bytes.data() + at, v); }
};

// Saturates at the largest 32-bit value instead of wrapping round to a small one.
uint32_t clamp32(uint64_t v) { return static_cast<uint32_t>(std::min<uint64_t>(v, 0xFFFFFFFFu)); }

}  // namespace

// Reached with an open file only when finish was not called; FALSE keeps the partial file from
// being committed.
AviWriter::~AviWriter() {
    if (file_ != INVALID_HANDLE_VALUE) CommitReplacementFile(file_, FALSE);
}

HRESULT AviWriter::open(const char* path) {
    if (file_ != INVALID_HANDLE_VALUE) return AVIERR_BADPARAM;
    file_ = CreateReplacementFileA(path);
    return file_ == INVALID_HANDLE_VALUE ? AVIERR_FILEOPEN : AVIERR_OK;
}

// Copies the format, which may be replaced until the headers are written. The lower bound also
// lets headers() read the width and height at offsets 4 and 8.
HRESULT AviWriter::set_format(const void* format, size_t size) {
    if (header_bytes_ != 0) return AVIERR_UNSUPPORTED;  // the headers are out already
    if (!format || size < kBitmapHeaderBytes || size > kLargestFormat) return AVIERR_BADFORMAT;
    const auto* p = static_cast<const uint8_t*>(format);
    format_.assign(p, p + size);
    return AVIERR_OK;
}

// Everything before the first frame: the RIFF and movi list heads and the
// stream's headers with the counts as they stand.
std::vector<uint8_t> AviWriter::headers() const {
    const uint8_t* info = format_.data();
    const uint32_t width = qlrules::GetLE32(info + 4);
    const int32_t height = qlrules::GetLE32Signed(info + 8);
    const uint64_t movi_bytes = header_bytes_ ? end_ - header_bytes_ : 0;  // the frames' chunks

    Out o;
    o.tag("RIFF");
    o.u32(0);  // patched below
    o.tag("AVI ");
    o.tag("LIST");
    const size_t hdrl_size_at = o.bytes.size();
    o.u32(0);
    o.tag("hdrl");

    o.tag("avih");
    o.u32(56);
    // Microseconds per frame, rounded to nearest: scale 1001 and rate 30000 give 33367.
    o.u32(stream_.rate ? clamp32((uint64_t(1000000) * stream_.scale + stream_.rate / 2) / stream_.rate) : 0);
    // Peak bytes per second: a largest frame of 1000 bytes at rate 30, scale 1 gives 30000.
    o.u32(stream_.scale ? clamp32(uint64_t(largest_frame_) * stream_.rate / stream_.scale) : 0);
    o.u32(0);  // padding granularity
    o.u32(kAvifHasIndex);
    o.u32(frames());
    o.u32(stream_.initial_frames);
    o.u32(1);  // streams
    o.u32(largest_frame_);
    o.u32(width);
    // A negative height marks a top-down bitmap, so its magnitude is stored; unsigned subtraction
    // also handles the lowest int32 value without overflow.
    o.u32(height < 0 ? 0u - static_cast<uint32_t>(height) : static_cast<uint32_t>(height));
    for (int i = 0; i < 4; ++i) o.u32(0);

    o.tag("LIST");
    const size_t strl_size_at = o.bytes.size();
    o.u32(0);
    o.tag("strl");

    o.tag("strh");
    o.u32(56);
    o.tag("vids");
    o.u32(stream_.handler);
    o.u32(stream_.flags);
    o.u16(stream_.priority);
    o.u16(stream_.language);
    o.u32(stream_.initial_frames);
    o.u32(stream_.scale);
    o.u32(stream_.rate);
    o.u32(stream_.start);
    o.u32(frames());
    o.u32(largest_frame_);
    o.u32(stream_.quality);
    o.u32(stream_.sample_size);
    for (int16_t side : stream_.frame) o.u16(static_cast<uint16_t>(side));

    o.chunk("strf", format_.data(), format_.size());
    if (!stream_.name.empty()) o.chunk("strn", stream_.name.c_str(), stream_.name.size() + 1);
    // A list's size counts what follows its size field, hence the 4 taken off.
    o.patch32(strl_size_at, static_cast<uint32_t>(o.bytes.size() - strl_size_at - 4));
    o.patch32(hdrl_size_at, static_cast<uint32_t>(o.bytes.size() - hdrl_size_at - 4));

    o.tag("LIST");
    // The 4 is the movi tag itself, which belongs to the list.
    o.u32(clamp32(4 + movi_bytes));
    o.tag("movi");
    // The whole file ends with the index.
    o.patch32(4, clamp32(o.bytes.size() + movi_bytes + 8 + 16 * uint64_t(frames()) - 8));
    return o.bytes;
}

bool AviWriter::write(const void* data, size_t size) {
    // An empty frame may come with null data, so nothing is passed to WriteFile.
    if (size == 0) return true;
    DWORD written = 0;
    if (!WriteFile(file_, data, static_cast<DWORD>(size), &written, nullptr) || written != size) {
        failed_ = true;
        return false;
    }
    return true;
}

// For errors found before writing; the writer is stopped just as after a failed write.
HRESULT AviWriter::spoil(HRESULT error) {
    failed_ = true;
    return error;
}

HRESULT AviWriter::write_frame(const void* data, uint32_t size, uint32_t flags) {
    if (file_ == INVALID_HANDLE_VALUE) return AVIERR_BADHANDLE;
    if (failed_) return AVIERR_FILEWRITE;
    if (format_.empty()) return AVIERR_BADFORMAT;
    if (!data && size != 0) return AVIERR_BADPARAM;
    // A 101-byte frame takes 102 bytes in the file, but its chunk and index entry still say 101.
    const uint64_t padded = uint64_t(size) + (size & 1);
    std::vector<uint8_t> head;
    if (header_bytes_ == 0) head = headers();
    // Until the headers are out, the first chunk's place is the length they will have.
    const uint64_t at = header_bytes_ ? end_ : head.size();
    // The file as it would end after this frame: its chunk, then the index.
    if (at + 8 + padded + 8 + 16 * (uint64_t(frames()) + 1) > largest_file_) return spoil(AVIERR_FILEWRITE);
    if (!head.empty()) {
        if (!write(head.data(), head.size())) return AVIERR_FILEWRITE;
        // Set only after the write succeeds; non-zero then means the headers are out and the
        // format is fixed.
        header_bytes_ = head.size();
        end_ = header_bytes_;
    }
    uint8_t chunk[8];
    qlrules::PutLE32(chunk, fourcc("00db"));
    qlrules::PutLE32(chunk + 4, size);
    const uint8_t pad = 0;
    if (!write(chunk, sizeof chunk) || !write(data, size) || ((size & 1) && !write(&pad, 1))) return AVIERR_FILEWRITE;
    // Index offsets count from the movi list's own tag.
    index_.push_back({flags & AVIIF_KEYFRAME, static_cast<uint32_t>(end_ - (header_bytes_ - 4)), size});
    // Moved on only after the index entry has used it as the chunk's start; the first frame gets
    // offset 4, just past the movi tag.
    end_ += 8 + padded;
    largest_frame_ = std::max(largest_frame_, size);
    return AVIERR_OK;
}

bool AviWriter::finish() {
    if (file_ == INVALID_HANDLE_VALUE) return false;
    bool ok = !failed_ && !format_.empty();
    // The 8 leaves room for the tag and size of an empty index.
    if (ok && header_bytes_ == 0) {  // no frame: the headers alone
        const std::vector<uint8_t> head = headers();
        ok = head.size() + 8 <= largest_file_ && write(head.data(), head.size());
        header_bytes_ = head.size();
        end_ = header_bytes_;
    }
    if (ok) {
        Out idx1;
        idx1.tag("idx1");
        idx1.u32(16 * frames());
        for (const IndexEntry& e : index_) {
            idx1.tag("00db");
            idx1.u32(e.flags);
            idx1.u32(e.offset);
            idx1.u32(e.size);
        }
        // end_ stays at the end of the frames, so the headers built next do not count the index as
        // movi data.
        ok = end_ + idx1.bytes.size() <= largest_file_ && write(idx1.bytes.data(), idx1.bytes.size());
    }
    if (ok) {
        const std::vector<uint8_t> head = headers();
        // A different length would overwrite the first frame or leave a gap, so it counts as
        // failure.
        ok = head.size() == header_bytes_ && SetFilePointer(file_, 0, nullptr, FILE_BEGIN) == 0 &&
             write(head.data(), head.size());
    }
    const BOOL committed = CommitReplacementFile(file_, ok ? TRUE : FALSE);
    // A second finish now returns false, and the destructor has nothing left to close.
    file_ = INVALID_HANDLE_VALUE;
    return ok && committed;
}

}  // namespace ql
