// Feeds the grid block reader (the "GRID" chunk and grid files) with
// arbitrary bytes: into an image's grid, into an empty one, and through the
// open command's grid row; what is read must write back consistently.
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "core/doc/document.h"
#include "core/io/file_stream.h"
#include "files/grid_file.h"
#include "fuzz_file.h"

namespace {
int quiet_box(HWND, const char*, const char*, UINT, void*) { return IDOK; }

void check_block(const DocumentGrid* grid)
{
    std::vector<uint8_t> block(GridFileSize(grid));
    GridWriteBlock(grid, block.data());
    if (block.size() != kGridHeaderBytes + 2 * (block[136] | block[137] << 8 | block[138] << 16) +
                            2 * (block[140] | block[141] << 8 | block[142] << 16))
        std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QlSetMessageBoxHandler(quiet_box, nullptr);
    const uint32_t length = static_cast<uint32_t>(size < (1u << 20) ? size : (1u << 20));
    for (int sized = 0; sized < 2; ++sized) {
        DocumentGrid grid;
        DocumentGridInit(&grid);
        if (sized) GridSetSize(&grid, 300, 200);
        GridInsertLine(&grid.x_lines, 100);
        GridReadBlock(&grid, data, length, sized ? GridRead::add : GridRead::replace);
        check_block(&grid);
        DocumentGridDestroy(&grid);
    }
    static FuzzFile file("qgr");
    if (!file.fill(data, size)) return 0;
    // The open command's row into a document that has its image (as with the
    // grid file's BMP beside it), made once.
    static ImageDocument* with_image = [] {
        ImageDocument* d = DocumentCreate();
        if (d) {
            FuzzFile seed("seed");
            static const uint8_t header[152] = {};
            uint8_t block[152];
            std::copy(header, header + 152, block);
            block[128] = 64, block[132] = 48;
            FileStream stream;
            if (seed.fill(block, sizeof block) && stream.Open(seed.path.c_str(), STREAM_READ)) ReadGridDocument(stream, d);
        }
        return d;
    }();
    auto read_into = [&](ImageDocument* d) {
        FileStream stream;
        if (!d || !stream.Open(file.path.c_str(), STREAM_READ)) return;
        ReadGridDocument(stream, d);
        stream.Close();
        check_block(&d->grid);
    };
    read_into(with_image);
    // Into an empty document, which makes its image and colour table: only
    // for a sample of the inputs, and for small images, to stay fast.
    uint32_t width = 0, height = 0;
    if (size % 8 == 0 && (!GridBlockSize(data, length, &width, &height) || uint64_t(width) * height <= (1u << 16))) {
        ImageDocument* document = DocumentCreate();
        read_into(document);
        DocumentDelete(document, 1);
    }
    return 0;
}
