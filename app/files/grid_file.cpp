// Grid files: the grid block through streams, the grid row of the open
// command and the dialog's import and export.
#include "files/grid_file.h"

#include <vector>

#include "core/doc/layers.h"
#include "lumo32.h"

namespace {

// Up to one whole block's bytes of whatever the stream holds.
template <typename Stream>
std::vector<uint8_t> read_block(Stream& stream)
{
    std::vector<uint8_t> bytes(kGridMaxBlockBytes);
    uint32_t have = 0;
    // One Read may give fewer bytes than asked for, so the loop goes on until the buffer is full
    // or a read gives 0. The fixed limit bounds the memory, however long the file is.
    while (have < kGridMaxBlockBytes) {
        const uint32_t got = stream.Read(bytes.data() + have, kGridMaxBlockBytes - have);
        if (got == 0) break;
        have += got;
    }
    bytes.resize(have);
    return bytes;
}

// Returns 0 so that ReadGridDocument can show the message and fail in one return statement.
int read_error(const char* text)
{
    MessageBoxA(nullptr, text, "Read Error", MB_OK);
    return 0;
}

}  // namespace

int WriteGridFile(const DocumentGrid* grid, StreamFilter* stream)
{
    // The buffer is sized from the grid that is then written into it, so the grid must not change
    // between the two calls.
    std::vector<uint8_t> block(GridFileSize(grid));
    GridWriteBlock(grid, block.data());
    return stream->Write(block.data(), static_cast<uint32_t>(block.size())) == block.size() ? 1 : 0;
}

int ReadGridFile(DocumentGrid* grid, StreamFilter* stream, GridRead how)
{
    const std::vector<uint8_t> bytes = read_block(*stream);
    return GridReadBlock(grid, bytes.data(), static_cast<uint32_t>(bytes.size()), how);
}

int ExportGridFile(ImageDocument* document, const char* path)
{
    // Goes before the block is made, so that the file carries the image's current size. The
    // document's grid keeps that size even when the export then fails.
    GridSetSize(&document->grid, DocumentWidth(document), DocumentHeight(document));
    StreamFilter stream(NewFileStream());
    if (!stream.inner || !stream.Open(path, STREAM_WRITE)) return 0;
    if (!WriteGridFile(&document->grid, &stream)) {
        stream.Abandon();
        return 0;
    }
    // The export counts as done only when Close succeeds as well.
    return stream.Close() ? 1 : 0;
}

int ImportGridFile(ImageDocument* document, const char* path)
{
    StreamFilter stream(NewFileStream());
    if (!stream.inner || !stream.Open(path, STREAM_READ)) return 0;
    // Uses the add mode, where ReadGridDocument uses replace. The result of Close is not needed,
    // as nothing was written.
    const int read = ReadGridFile(&document->grid, &stream, GridRead::add);
    stream.Close();
    return read;
}

int ReadGridDocument(FileStream& stream, ImageDocument* document)
{
    const std::vector<uint8_t> bytes = read_block(stream);
    const uint32_t length = static_cast<uint32_t>(bytes.size());
    uint32_t width = 0, height = 0;
    if (!GridBlockSize(bytes.data(), length, &width, &height)) return read_error("Failed to open file");
    // Only a document without layers takes its size from the block; otherwise the image stays as
    // it is and the size limits are not checked.
    if (document->layer_count <= 0) {
        // The range is checked while the values are still unsigned. A width of 0x80000000 is
        // refused here and never reaches the cast to int32_t below, where it would turn negative.
        if (width < 1 || width > uint32_t(kSurfaceMaxSide) || height < 1 || height > uint32_t(kSurfaceMaxSide))
            return read_error("Grid size out of range");
        if (!DocumentInitBlank(document, static_cast<int32_t>(width), static_cast<int32_t>(height)))
            return read_error("Failed to create bitmap");
        LayerRecord* layer = DocumentCurrentLayerReady(document);
        _LumoFillDIB(layer->image->header, layer->image->bits, 255);
    }
    return GridReadBlock(&document->grid, bytes.data(), length, GridRead::replace);
}
