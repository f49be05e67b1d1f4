// The native layered image file (.qlx) and its templates (.qlt): the header,
// the palette, every layer with its pixels, mask and settings, then tagged
// chunks for the grid, the comic-panel frames and the shapes.
#pragma once
#include <cstdint>

#include "core/document.h"

constexpr uint32_t kQlxVersion = 0x2110;
constexpr uint32_t IMAGEFILE_HAS_PALETTE = 0x01;
constexpr uint32_t IMAGEFILE_HAS_GRID = 0x10;
constexpr uint32_t IMAGEFILE_HAS_FRAMES = 0x20;
constexpr uint32_t IMAGEFILE_HAS_SHAPES = 0x40;

constexpr uint32_t LAYERREC_HAS_MASK = 0x01;
constexpr uint32_t LAYERREC_MASK_PACKED = 0x10;
constexpr uint32_t LAYERREC_PIXELS_PACKED = 0x20;
constexpr uint32_t LAYERREC_VISIBLE = 0x10000;
constexpr uint32_t LAYERREC_OWN_MASK = 0x20000;
constexpr uint32_t LAYERREC_HAS_MASK_COLOURS = 0x100000;

constexpr uint32_t kImageFileHeaderBytes = 160;
constexpr uint32_t kLayerFileRecordBytes = 128;
// The shortest record a file may state: older records end after the name.
constexpr uint32_t kLayerRecordMinBytes = 96;

// The free text the writer puts in the header after the magic.
extern const char kQlxHeaderText[26];

// One tagged chunk after the layers. A part of the program that stores
// something in the file fills in its row of the chunk table: `wanted` says
// whether the document has anything to store, `size` and `write` produce the
// body (exactly `size` bytes through `put`), `read` gets exactly the body's
// bytes. Rows whose functions are null are skipped when writing and stepped
// over by their length when reading.
struct QlxChunkWriter {
    virtual bool put(const void* bytes, uint32_t count) = 0;
protected:
    ~QlxChunkWriter() = default;
};
struct QlxChunkKind {
    char tag[4];
    uint32_t header_flag;
    bool (*wanted)(const ImageDocument* document);
    uint32_t (*size)(const ImageDocument* document);
    bool (*write)(const ImageDocument* document, QlxChunkWriter& out);
    void (*read)(ImageDocument* document, const uint8_t* body, uint32_t length);
};
// The table, in writing order: "GRID", "FRAM", "SHAP".
QlxChunkKind* QlxChunkTable(int* count);

// Writes the document to an open file handle; 0 when a write failed.
int WriteQlxFile(HANDLE file, ImageDocument* document);
// Fills a document that has no layers yet; 1 on success, 0 after a message
// box (the caller then destroys the document).
int ReadQlxFile(HANDLE file, ImageDocument* document);

// Whole-file forms: saving replaces the file only when every write
// succeeded; loading opens the file for reading (0 without a message when it
// cannot be opened).
int SaveQlxFile(const char* path, ImageDocument* document);
int LoadQlxFile(const char* path, ImageDocument* document);
