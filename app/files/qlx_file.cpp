/*
 * Saves a layered document to a QLX file and loads it back. A file is a fixed header, a palette,
 * one record per layer followed by its mask colours, pixels and mask, then tagged chunks closed by
 * an "EOF " tag. The writer keeps its first failure, so a run of writes can be tested once at the
 * end. The reader measures stored lengths against what the file still holds; damage among the
 * layers refuses the whole file, while damage among the chunks only ends the reading. One chunk
 * table serves both directions.
 */
#include "files/qlx_file.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "core/base/text.h"
#include "core/doc/layers.h"
#include "core/doc/undo.h"
#include "files/grid_frame_chunks.h"
#include "files/qlx_pack.h"
#include "files/qlx_shapes.h"
#include "lumo32.h"
#include "qlrules/le_bytes.h"
#include "qlrules/replacement_file.h"

// The text is 25 characters and its terminator fills the 26th byte, so sizeof copies exactly this
// array into the header. The reader compares only the first three bytes.
const char kQlxHeaderText[26] = "QLX\nQuillet layered image";

namespace {

// Chunks are written in the order of this table; the reader looks each tag up and so accepts them
// in any order. The header flag of an entry both announces the chunk in the file header and
// selects it for writing.
QlxChunkKind g_chunks[] = {
    {{'G', 'R', 'I', 'D'}, IMAGEFILE_HAS_GRID, GridChunkWanted, GridChunkSize, GridChunkWrite, GridChunkRead},
    {{'F', 'R', 'A', 'M'}, IMAGEFILE_HAS_FRAMES, FrameChunkWanted, FrameChunkBytes, FrameChunkWrite, FrameChunkRead},
    {{'S', 'H', 'A', 'P'}, IMAGEFILE_HAS_SHAPES, QlxShapesWanted, QlxShapesSize, QlxShapesWrite, QlxShapesRead},
};

// Writes through a handle and remembers the first failure.
class HandleWriter final : public QlxChunkWriter {
public:
    explicit HandleWriter(HANDLE file) : file_(file) {}
    bool put(const void* bytes, uint32_t count) override {
        // After one failure nothing more reaches the file, so callers may ignore the result of
        // single puts and ask ok() once.
        if (!ok_) return false;
        DWORD written = 0;
        // A short write, as on a full disk, is a failure too. A count of zero succeeds without
        // calling WriteFile.
        ok_ = count == 0 || (WriteFile(file_, bytes, count, &written, nullptr) && written == count);
        return ok_;
    }
    bool ok() const { return ok_; }

private:
    HANDLE file_;
    bool ok_ = true;
};

// Reads through a handle, knowing how many bytes are left so that no
// allocation is larger than what the file can still give.
class HandleReader {
public:
    // Counting starts at the handle's current file pointer, not at zero. If the size cannot be had
    // it becomes 0, and left() then reports nothing to read.
    explicit HandleReader(HANDLE file) : file_(file) {
        DWORD high = 0;
        DWORD low = GetFileSize(file, &high);
        // INVALID_FILE_SIZE is also a possible low half of a real size, for example 4294967295
        // bytes, so only the last error tells the two apart.
        size_ = low == INVALID_FILE_SIZE && GetLastError() != ERROR_SUCCESS ? 0 : (uint64_t(high) << 32) | low;
        LONG pos_high = 0;
        DWORD pos_low = SetFilePointer(file, 0, &pos_high, FILE_CURRENT);
        position_ = pos_low == INVALID_SET_FILE_POINTER ? 0 : (uint64_t(uint32_t(pos_high)) << 32) | pos_low;
    }
    // Reads up to count bytes; returns how many came.
    uint32_t read(void* buffer, uint32_t count) {
        DWORD got = 0;
        // A failed read counts as zero bytes, which callers see as the end of the file.
        if (count && !ReadFile(file_, buffer, count, &got, nullptr)) got = 0;
        position_ += got;
        return got;
    }
    bool read_exact(void* buffer, uint32_t count) { return read(buffer, count) == count; }
    bool seek(uint64_t position) {
        // With the high half passed by pointer, the two halves form one 64-bit offset, so a low
        // half that turns negative as a LONG does not mean a backward move.
        LONG high = static_cast<LONG>(position >> 32);
        if (SetFilePointer(file_, static_cast<LONG>(position & 0xFFFFFFFFu), &high, FILE_BEGIN) ==
                INVALID_SET_FILE_POINTER &&
            GetLastError() != ERROR_SUCCESS)
            return false;
        position_ = position;
        return true;
    }
    uint64_t position() const { return position_; }
    uint64_t size() const { return size_; }
    // A seek may land past the end of the file; the test keeps the unsigned subtraction from
    // wrapping to a huge count.
    uint64_t left() const { return position_ < size_ ? size_ - position_ : 0; }

private:
    HANDLE file_;
    uint64_t size_ = 0;
    uint64_t position_ = 0;
};

// Shows the message and returns 0, so that a failing reader can report and leave in one return
// statement.
int read_error(const char* text, const char* caption = "Read Error") {
    MessageBoxA(nullptr, text, caption, MB_OK);
    return 0;
}

// Folds any stored number into 0 to 16. The second step is for negative values, whose remainder is
// negative in C++: 20 gives 3, 17 gives 0, and -1 gives -1, then 16.
int32_t fold_opacity(int32_t stored) { return ((stored % 17) + 17) % 17; }

bool write_layer(HandleWriter& out, LayerRecord* layer) {
    BITMAPINFOHEADER* info = layer->image->header;
    const uint64_t raw = QlxRawBytes(info);
    // Starting from zero gives the bytes that no line below sets, such as 28 to 31, a fixed value
    // in the file.
    uint8_t record[kLayerFileRecordBytes] = {};
    uint32_t flags = LAYERREC_HAS_MASK_COLOURS | LAYERREC_MASK_PACKED | LAYERREC_HAS_MASK;
    if (layer->flags & LAYER_VISIBLE) flags |= LAYERREC_VISIBLE;
    if (layer->flags & LAYER_OWN_MASK) flags |= LAYERREC_OWN_MASK;

    DWORD pixel_length = 0, mask_length = 0;
    HGLOBAL pixels = PackPixelRuns(info, layer->image->bits, &pixel_length);
    // Without a packed block the flag stays clear and the surface bytes are written as they are,
    // with their raw length.
    if (pixels) flags |= LAYERREC_PIXELS_PACKED;
    else pixel_length = static_cast<DWORD>(raw);
    HGLOBAL mask = PackMaskNibbles(layer->mask->header, layer->mask->bits, &mask_length);
    // The mask has no raw form to fall back on, since the flags above already declare it packed;
    // without it the layer cannot be written.
    if (!mask) {
        GlobalFree(pixels);
        return false;
    }
    // The stored size covers the fixed record and the 256 mask colours after it. The reader adds
    // it to the start of the record to find the pixels.
    qlrules::PutLE32(record + 0, kLayerFileRecordBytes + 256);
    qlrules::PutLE32(record + 4, flags);
    qlrules::PutLE32(record + 8, static_cast<uint32_t>(layer->transparent));
    qlrules::PutLE32(record + 12, static_cast<uint32_t>(layer->opacity));
    qlrules::PutLE32(record + 16, mask_length);
    qlrules::PutLE32(record + 20, static_cast<uint32_t>(layer->background));
    qlrules::PutLE32(record + 24, pixel_length);
    // The name field runs from byte 32 to 95. The length is bounded by the array, so a name
    // without a terminator is not read past its end.
    TextCopyField(reinterpret_cast<char*>(record + 32), 64,
                  std::string(layer->name, strnlen(layer->name, sizeof(layer->name))));
    qlrules::PutLE32(record + 96, static_cast<uint32_t>(layer->frame_rect.x));
    qlrules::PutLE32(record + 100, static_cast<uint32_t>(layer->frame_rect.y));
    qlrules::PutLE32(record + 104, static_cast<uint32_t>(layer->frame_rect.width));
    qlrules::PutLE32(record + 108, static_cast<uint32_t>(layer->frame_rect.height));
    qlrules::PutLE32(record + 112, static_cast<uint32_t>(layer->delay_ms));
    qlrules::PutLE32(record + 116, static_cast<uint32_t>(layer->disposal));
    qlrules::PutLE32(record + 120, (layer->flags & LAYER_WAIT_INPUT) ? 1 : 0);
    qlrules::PutLE32(record + 124, (layer->flags & LAYER_FRAME_TRANSPARENT) ? 1 : 0);

    // The reader relies on this order: record, mask colours, pixels, mask.
    out.put(record, sizeof(record));
    out.put(layer->mask_colours, 256);
    // The handle itself is written from as a pointer, which holds only for fixed global memory;
    // the packers must allocate that kind.
    out.put(pixels ? static_cast<const void*>(pixels) : layer->image->bits, pixel_length);
    out.put(mask, mask_length);
    GlobalFree(pixels);
    GlobalFree(mask);
    return out.ok();
}

// Reads a block of `length` file bytes (at most what the file still holds)
// into a zeroed buffer; the unread rest stays zero.
std::vector<uint8_t> read_block(HandleReader& in, uint32_t length, bool* complete) {
    uint64_t wanted = length;
    // Bounding the size here keeps a false length from causing a huge allocation. If 1000 bytes
    // are asked for and 600 are left, the block has 600 bytes and complete is false, so callers
    // must use the block's own size.
    uint64_t take = wanted < in.left() ? wanted : in.left();
    std::vector<uint8_t> block(static_cast<size_t>(take));
    uint32_t got = in.read(block.data(), static_cast<uint32_t>(take));
    *complete = got == wanted;
    return block;
}

// Reads one layer's data after its record; false when the file ended.
bool read_layer(HandleReader& in, LayerRecord* layer, const uint8_t* record,
                uint64_t record_start, int index, const RGBQUAD* file_palette) {
    const int32_t width = SurfaceWidth(layer->image), height = SurfaceHeight(layer->image);
    const uint32_t record_size = qlrules::GetLE32(record + 0);
    const uint32_t flags = qlrules::GetLE32(record + 4);
    // The mask colours are read from where the fixed record ended, so this must come before the
    // seek below.
    if (flags & LAYERREC_HAS_MASK_COLOURS) {
        if (!in.read_exact(layer->mask_colours, 256)) return false;
    }
    // Pixels start where the record says it ends, not where reading stopped, so extra bytes in a
    // longer record are skipped.
    if (!in.seek(record_start + record_size)) return false;

    // These values stand when the record is too short to hold frame fields: the frame covers the
    // whole layer, with a delay of 50 and disposal 0.
    BoxRect frame{0, 0, width, height};
    int32_t delay = 50, disposal = 0;
    uint32_t wait_input = 0, frame_transparent = 0;
    // The caller reads a full-length record whatever its stated size, so in a shorter one these
    // bytes can already belong to the data that follows.
    if (record_size >= kLayerFileRecordBytes) {
        frame = {qlrules::GetLE32Signed(record + 96), qlrules::GetLE32Signed(record + 100),
                 qlrules::GetLE32Signed(record + 104), qlrules::GetLE32Signed(record + 108)};
        delay = qlrules::GetLE32Signed(record + 112);
        disposal = qlrules::GetLE32Signed(record + 116);
        wait_input = qlrules::GetLE32(record + 120);
        frame_transparent = qlrules::GetLE32(record + 124);
    }
    uint32_t layer_flags = 0;
    if (flags & LAYERREC_VISIBLE) layer_flags |= LAYER_VISIBLE;
    if (flags & LAYERREC_OWN_MASK) layer_flags |= LAYER_OWN_MASK;
    // The bottom layer gets neither flag, and its palette was already set by read_qlx. Later
    // layers each take a copy of the file's palette, 256 entries of 4 bytes.
    if (index > 0) {
        layer_flags |= LAYER_DELETABLE | LAYER_OPACITY;
        if (file_palette) {
            std::memcpy(SurfaceColours(layer->image), file_palette, 1024);
        }
    }
    if (wait_input) layer_flags |= LAYER_WAIT_INPUT;
    if (frame_transparent) layer_flags |= LAYER_FRAME_TRANSPARENT;
    layer->flags = layer_flags;
    // Stored values are kept in their ranges: an index is a byte, disposal
    // is a GIF method, opacity a level of 0 to 16.
    layer->opacity = fold_opacity(qlrules::GetLE32Signed(record + 12));
    // Masking keeps the low byte: 256 becomes 0 and -1 becomes 255. Disposal is cut to three bits
    // below in the same way, so 9 becomes 1.
    layer->transparent = qlrules::GetLE32Signed(record + 8) & 0xFF;
    layer->background = qlrules::GetLE32Signed(record + 20) & 0xFF;
    layer->delay_ms = delay;
    layer->disposal = disposal & 7;
    // A name that fills all 64 bytes has no terminator in the file, hence the bounded length.
    std::string name = TextFromFile(reinterpret_cast<const char*>(record + 32), strnlen(reinterpret_cast<const char*>(record + 32), 64));
    TextCopyField(layer->name, sizeof(layer->name), name);
    layer->frame_rect = ClampFrameRect(frame, width, height);

    const uint64_t raw = QlxRawBytes(layer->image->header);
    bool complete = true;
    const uint32_t pixel_bytes = qlrules::GetLE32(record + 24);
    if (flags & LAYERREC_PIXELS_PACKED) {
        // A packed block that stops short of the layer ends the layers like
        // a file that ends, so that a few bytes cannot make layers without end.
        std::vector<uint8_t> packed = read_block(in, pixel_bytes, &complete);
        if (UnpackPixelRuns(layer->image->header, layer->image->bits, packed.data(),
                            static_cast<DWORD>(packed.size())) < raw)
            complete = false;
    } else {
        // Raw pixels carry no length of their own to trust; the size comes from the surface, and a
        // file holding less makes the layer incomplete.
        uint64_t take = raw < in.left() ? raw : in.left();
        complete = in.read(layer->image->bits, static_cast<uint32_t>(take)) == raw;
    }
    LayerSnapshot(layer);
    // After incomplete pixels the position of the mask is not reliable, so it is not read. A
    // record without a mask leaves the one the layer was created with.
    if (complete && (flags & LAYERREC_HAS_MASK)) {
        const uint32_t mask_bytes = qlrules::GetLE32(record + 16);
        if (flags & LAYERREC_MASK_PACKED) {
            std::vector<uint8_t> packed = read_block(in, mask_bytes, &complete);
            // The mask is measured against the same raw size as the pixels, so both surfaces must
            // have the same size and row layout.
            if (UnpackMaskNibbles(layer->mask->header, layer->mask->bits, packed.data(),
                                  static_cast<DWORD>(packed.size())) < raw)
                complete = false;
        } else {
            uint64_t take = raw < in.left() ? raw : in.left();
            complete = in.read(layer->mask->bits, static_cast<uint32_t>(take)) == raw;
        }
    }
    SurfaceSyncPalette(layer->image);
    return complete;
}

// Walks tag, length and body until the end tag or the end of the file. It returns no result: the
// layers are already loaded, so a missing end tag or a cut chunk does not refuse the document.
void read_chunks(HandleReader& in, ImageDocument* document) {
    for (;;) {
        uint8_t head[8];
        if (in.read(head, 4) < 4) return;
        if (in.read(head + 4, 4) < 4) return;
        uint32_t length = qlrules::GetLE32(head + 4);
        if (std::memcmp(head, "EOF ", 4) == 0) return;
        const QlxChunkKind* kind = nullptr;
        int count = 0;
        QlxChunkKind* table = QlxChunkTable(&count);
        for (int i = 0; i < count; ++i)
            if (std::memcmp(table[i].tag, head, 4) == 0) kind = &table[i];
        const uint64_t body_start = in.position();
        // An unknown tag, or a kind without a reader, falls through to the seek below and is
        // stepped over.
        if (kind && kind->read) {
            // The reader gets exactly the chunk's bytes, and reading goes on
            // after the chunk whatever the reader made of them.
            bool complete = false;
            std::vector<uint8_t> body = read_block(in, length, &complete);
            if (!complete) return;
            // A chunk of length 0 gets here too, with a body pointer that may be null, so a reader
            // must check the length first.
            kind->read(document, body.data(), length);
        }
        // The sum is the number of bytes from the start of the body to the end of the file,
        // whether or not the body was read. With a body at 500 in a file of 600, a length of 100
        // passes and 101 ends the reading.
        if (uint64_t(length) > in.left() + (in.position() - body_start)) return;
        if (!in.seek(body_start + length)) return;
    }
}

}  // namespace

// Hands out the live table, not a copy: a change to an entry affects later saves and loads. The
// count pointer may be null.
QlxChunkKind* QlxChunkTable(int* count) {
    if (count) *count = static_cast<int>(sizeof(g_chunks) / sizeof(g_chunks[0]));
    return g_chunks;
}

// Returns 1 when everything was written. A 0 can come after part of the file is out, so the caller
// must discard what the handle received.
int WriteQlxFile(HANDLE file, ImageDocument* document) {
    LayerRecord* bottom = DocumentBottomLayer(document);
    LayerRecord* current = DocumentCurrentLayerReady(document);
    if (!bottom || !current) return 0;
    HandleWriter out(file);

    // The flags are settled before the header goes out, and the same flags choose the chunks after
    // the layers, so the header and the contents agree.
    uint32_t header_flags = IMAGEFILE_HAS_PALETTE;
    int chunk_count = 0;
    QlxChunkKind* chunks = QlxChunkTable(&chunk_count);
    for (int i = 0; i < chunk_count; ++i) {
        if (chunks[i].wanted && chunks[i].size && chunks[i].write && chunks[i].wanted(document))
            header_flags |= chunks[i].header_flag;
    }
    uint8_t header[kImageFileHeaderBytes] = {};
    std::memcpy(header, kQlxHeaderText, sizeof(kQlxHeaderText));
    qlrules::PutLE32(header + 128, kQlxVersion);
    qlrules::PutLE32(header + 132, header_flags);
    qlrules::PutLE32(header + 136, static_cast<uint32_t>(SurfaceWidth(bottom->image)));
    qlrules::PutLE32(header + 140, static_cast<uint32_t>(SurfaceHeight(bottom->image)));
    qlrules::PutLE32(header + 144, static_cast<uint32_t>(LayerCount(document)));
    // The reader takes exactly this many records before it looks for chunks, so the count must
    // match the nodes walked below.
    out.put(header, sizeof(header));
    // The one palette in the file is the current layer's, while the dimensions come from the
    // bottom layer.
    out.put(SurfaceColours(current->image), 1024);

    // The list is a ring whose head carries no layer to write. The reader puts the first record
    // into the bottom layer, so the order of the nodes matters.
    for (LayerNode* node = document->layers->next; node != document->layers; node = node->next) {
        if (!write_layer(out, node->layer)) return 0;
    }
    for (int i = 0; i < chunk_count; ++i) {
        if (!(header_flags & chunks[i].header_flag)) continue;
        uint8_t head[8];
        std::memcpy(head, chunks[i].tag, 4);
        // The size function must give exactly the number of bytes the write function puts out,
        // because the reader finds the next chunk by this length.
        qlrules::PutLE32(head + 4, chunks[i].size(document));
        out.put(head, 8);
        if (!out.ok() || !chunks[i].write(document, out)) return 0;
    }
    uint8_t end[8] = {'E', 'O', 'F', ' ', 0, 0, 0, 0};
    out.put(end, 8);
    return out.ok() ? 1 : 0;
}

namespace {

// Once DocumentInitBlank has run, a refusal leaves a partly filled document behind; nothing here
// undoes it.
int read_qlx(HANDLE file, ImageDocument* document) {
    HandleReader in(file);
    uint8_t header[kImageFileHeaderBytes];
    if (!in.read_exact(header, sizeof(header))) return read_error("Failed to open file");
    if (std::memcmp(header, "QLX", 3) != 0) return read_error("This file is not Quillet format");
    // Sizes outside 1..32767 are refused before anything is allocated.
    const int32_t width = qlrules::GetLE32Signed(header + 136), height = qlrules::GetLE32Signed(header + 140);
    if (width < 1 || width > kSurfaceMaxSide || height < 1 || height > kSurfaceMaxSide ||
        !DocumentInitBlank(document, width, height))
        return read_error("Failed to create bitmap");
    if (qlrules::GetLE32(header + 128) > kQlxVersion)
        return read_error("This file needs latest version of Quillet", "Version Error");

    // The blank document already has its bottom layer. The first record fills it, and only later
    // records add a layer.
    LayerRecord* first = DocumentBottomLayer(document);
    RGBQUAD file_palette[256];
    bool has_palette = false;
    if (qlrules::GetLE32(header + 132) & IMAGEFILE_HAS_PALETTE) {
        has_palette = in.read_exact(file_palette, sizeof(file_palette));
        if (has_palette) {
            std::memcpy(SurfaceColours(first->image), file_palette, sizeof(file_palette));
            SurfaceSyncPalette(first->image);
        }
    }
    bool layers_complete = true;
    const uint32_t layer_count = qlrules::GetLE32(header + 144);
    for (uint32_t i = 0; i < layer_count && layers_complete; ++i) {
        // Taken before the record is read, because the record's stated size counts from its first
        // byte.
        const uint64_t record_start = in.position();
        uint8_t record[kLayerFileRecordBytes];
        // A layer is added only when its record is there: a layer count
        // larger than the file stops at the end of the file.
        if (!in.read_exact(record, sizeof(record))) {
            layers_complete = false;
            break;
        }
        // The next layer starts after this record's fixed part and within
        // the file: a smaller or larger size is damage, and reading the same
        // bytes again would add layers without end.
        const uint32_t record_size = qlrules::GetLE32(record);
        if (record_size < kLayerRecordMinBytes || record_start + record_size > in.size()) {
            layers_complete = false;
            break;
        }
        if (i > 0 && !DocumentAddLayer(document)) return read_error("Failed to create bitmap");
        // The added layer is expected to be the current one; for the first record that is the
        // blank document's own layer.
        LayerRecord* layer = DocumentGetCurrentLayer(document);
        layers_complete = read_layer(in, layer, record, record_start, static_cast<int>(i),
                                     has_palette ? file_palette : nullptr);
    }
    // Layers the file ends inside of, or before, would open black: the file
    // is refused instead, so that saving cannot overwrite it with black.
    if (!layers_complete) return read_error("Failed to open file");
    DocumentPaletteChanged(document, 0);
    read_chunks(in, document);
    // Cleared last, so that nothing done during loading leaves a freshly opened document marked as
    // modified.
    document->flags &= ~DOC_MODIFIED;
    return 1;
}

}  // namespace

// Reading starts at the handle's current position, which must be the first byte of the header.
// Each refusal shows one message before 0 is returned.
int ReadQlxFile(HANDLE file, ImageDocument* document) {
    // Memory running out anywhere in the reading is a refusal like a
    // layer that cannot be made; the caller then destroys the document.
    try {
        return read_qlx(file, document);
    } catch (const std::bad_alloc&) {
        return read_error("Failed to create bitmap");
    }
}

int SaveQlxFile(const char* path, ImageDocument* document) {
    return qlrules::WriteReplacing(path, [&](HANDLE file) { return WriteQlxFile(file, document); });
}

// A file that cannot be opened gives 0 without a message and leaves the document untouched, unlike
// a refusal by the reader. The share mode of 0 also makes opening fail while another handle to the
// file is open.
int LoadQlxFile(const char* path, ImageDocument* document) {
    HANDLE file = CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0;
    int ok = ReadQlxFile(file, document);
    CloseHandle(file);
    return ok;
}
