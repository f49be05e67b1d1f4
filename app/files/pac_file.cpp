// PostPet room and snack files: the fixed layouts, read from and built in
// memory. Every offset and size is checked against the bytes there are.
#include "files/pac_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include "core/base/text.h"
#include "core/doc/layers.h"
#include "core/doc/undo.h"
#include "core/image/dib_image.h"
#include "core/io/file_stream.h"
#include "qlrules/le_bytes.h"
#include "qlrules/replacement_file.h"

// Converts between an ImageDocument and two fixed binary layouts: a room of twenty pictures with
// twenty masks, and a snack of one picture with one mask. On import the whole file is loaded into
// memory, the four bytes at offset 800 choose PacReadRoom or PacReadSnack, and the chosen reader
// fills a document that must not have layers yet. On export PacAutoMap can first fill
// pac_export_state from the layer names, then PacBuildRoom or PacBuildSnack turns layers and texts
// into a byte vector, and PacWriteFile puts that on disk. The readers find pictures and masks by
// position in the sequence, so builders and readers must keep the same order.
const char* const kPacPartNames[kPacPartCount] = {
    "Window(day)", "Window(night)", "Window(com)", "outside(day)", "room",
    "door(closed)", "door(half-opened)", "door(opened)", "Bed", "Bed(sleeping)",
    "TreasureBox", "TreasureBox(Closed)", "Table", "Post", "Bubbles",
    "Bath", "Sending", "Mail(table)", "Mail(post)", "outside(night)",
};
// Entry k is the part that becomes the k-th layer PacReadRoom creates: part 2 comes first, and
// part 15 (Bath) comes before part 14 (Bubbles). Keep it a permutation of the part numbers, since
// a repeated number would push another part out of the opened document.
const int kPacRoomLayerOrder[kPacPartCount] = {2, 0, 1, 3, 19, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 14, 16, 17, 18};

// Shared by PacAutoMap and both builders. part_layer[c] holds the layer index, counted from 0 at
// the bottom, that supplies part c; transparent_colour chooses between the colour test and the
// mask test.
PacExportState pac_export_state;

namespace {

PacDate LocalToday() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_year counts from 1900 and tm_mon from 0, so 126 and 0 become 2026 and 1.
    return PacDate{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

}  // namespace

// A replaceable source for the date in the creator text; PacBuildRoom falls back to LocalToday
// when it is null.
PacDate (*pac_today)() = LocalToday;

namespace {

// ---- Layout ----
constexpr size_t kTextField = 256;
// The three text fields lie end to end: 32 + 256 = 288, 288 + 256 = 544, and 544 + 256 = 800,
// where the block starts. A room keeps creator then comment in the last two; a snack keeps comment
// then creator.
constexpr size_t kNameAt = 32, kSecondTextAt = 288, kThirdTextAt = 544;
constexpr size_t kBlockAt = 800;
constexpr size_t kRoomBlockSize = 96, kSnackBlockSize = 80;
constexpr size_t kPositionsAt = 896;
// One x and one y of 4 bytes for each of twenty parts: 896 + 20 * 8 = 1056.
constexpr size_t kRoomPartsAt = 1056;
// Added to each x on writing. The reader does not subtract it but takes x relative to the room
// part, so it cancels out: a part at 30 is stored as 95, the room as 65, and 95 - 65 gives 30
// again.
constexpr int kPositionBias = 65;
constexpr size_t kSnackNumberAt = 12;
// Taste and sound take one byte each, the other three values two bytes in little-endian order, so
// the offsets are odd and need byte-wise access.
constexpr size_t kTasteAt = 880, kCountAt = 881, kFreshnessAt = 883, kCaloriesAt = 885, kSoundAt = 903;
constexpr size_t kSnackPictureAt = 904;
constexpr int kSnackSide = 16;
// Follows the leading -1 word. A room carries all 28 bytes and is refused without them; a snack is
// written with the first 8 only, because its number sits at offset 12.
constexpr uint8_t kSignature[28] = {'P', 'G', 'A', 'C', 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0,
                                    0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
const char kSnackCreatorMark[] = "(Made by Quillet)";
constexpr size_t kSnackMarkBelow = 200;

// A read-only stream over bytes in memory, for the BMP reader.
class MemoryStream : public RawStream {
public:
    // Keeps the pointer without copying, so the bytes must outlive the stream. The size is capped
    // because stream positions are 32 bits wide.
    MemoryStream(const uint8_t* data, size_t size) : data_(data) {
        this->size = static_cast<uint32_t>(std::min<size_t>(size, UINT32_MAX));
    }
    int Open(const char*, int) override { return 1; }
    int Close() override { return 1; }
    uint32_t Read(void* buffer, uint32_t count) override {
        // Gives a short count at the end instead of failing. The subtraction cannot wrap, because
        // reads and Seek keep position at or below size.
        const uint32_t n = std::min(count, size - position);
        std::memcpy(buffer, data_ + position, n);
        position += n;
        return n;
    }
    // Past the end this gives 0, which a caller cannot tell from a real zero byte.
    uint8_t ReadByte() override { return position < size ? data_[position++] : 0; }
    uint32_t Write(const void*, uint32_t) override { return 0; }
    uint32_t WriteByte(uint8_t) override { return 0; }
    int Seek(int32_t offset, int origin) override {
        int64_t base = origin == STREAM_SEEK_BEGIN ? 0 : origin == STREAM_SEEK_CURRENT ? position : size;
        // Worked out in 64 bits so that a large offset cannot wrap into range. Landing exactly on
        // the end is allowed; a refused seek leaves the position where it was.
        int64_t target = base + offset;
        if (target < 0 || target > size) return 0;
        position = static_cast<uint32_t>(target);
        return 1;
    }

private:
    const uint8_t* data_;
};

// A BMP file of `size` bytes read as 8 bits (a 1-bit mask gives indexes 0
// and 1); `used`, when given, receives the bytes the reader took.
bool ReadBmpAt(const uint8_t* data, size_t size, DibImage& image, size_t* used = nullptr) {
    StreamFilter stream(new (std::nothrow) MemoryStream(data, size));
    if (!stream.inner) return false;
    if (!image.ReadBmp(stream) || !image.info || !image.pixels) return false;
    // PixelOf takes one byte as one pixel, so any other depth has to be refused here.
    if (image.Depth() != 8) return false;
    // Counted from `data`, not from the start of the whole file.
    if (used) *used = stream.inner->position;
    return true;
}

// Where the BMP file read at `data` ends. The reader stops right after the
// rows of a plain file; it reads run-length data ahead in blocks, so there
// the file's own size is taken when it is plausible, else the scan goes on
// just past the "BM".
size_t BmpExtent(const uint8_t* data, size_t size, size_t used) {
    // The compression word occupies bytes 30 to 33, hence the 34. Shorter input counts as
    // uncompressed and returns below, before the other header words are read.
    const uint32_t compression = size >= 34 ? qlrules::GetLE32(data + 30) : 0;
    if (compression != BI_RLE8 && compression != BI_RLE4) return used;
    const uint32_t file_size = qlrules::GetLE32(data + 2), off_bits = qlrules::GetLE32(data + 10);
    // With a stored size of 2000, pixels at 1078 and 5000 bytes left, the extent is 2000. A stored
    // size of 0 gives 2, which still moves the caller's scan forward.
    return file_size > off_bits && file_size <= size ? file_size : 2;
}

// Index of row y (from the top), column x of an 8-bit image.
uint8_t PixelOf(const DibImage& image, int x, int y) {
    const int h = image.Height();
    // Rows are stored bottom first: in a picture 10 high, y = 0 is stored row 9. There is no range
    // check, so callers must keep x and y inside the image.
    return image.pixels[static_cast<size_t>(h - 1 - y) * image.Stride() + x];
}

// The text of a 256-byte field: its length byte, then the text.
void ReadText(const uint8_t* field, char (&into)[256]) {
    const size_t length = field[0];
    // The text ends at the length byte's count or at the first zero, whichever comes first. A
    // length byte is at most 255, so the read stays inside the 256-byte field.
    const std::string text = TextFromFile(reinterpret_cast<const char*>(field + 1), strnlen(reinterpret_cast<const char*>(field + 1), length));
    std::memset(into, 0, sizeof into);
    TextCopyField(into, sizeof into, text);
}

// Writes a text into a 256-byte field: the length byte and at most 255 bytes,
// cut at a character boundary.
void WriteText(uint8_t* field, const std::string& text) {
    // The buffer has room for 255 bytes and a terminator, so the length fits the single length
    // byte.
    char cut[kTextField] = {};
    const size_t length = TextCopyField(cut, sizeof cut, text);
    // Clears the whole field first, so nothing is left behind a shorter text.
    std::memset(field, 0, kTextField);
    field[0] = static_cast<uint8_t>(length);
    std::memcpy(field + 1, cut, length);
}

// Also copes with a field that is full and has no terminating zero.
std::string FieldText(const char (&field)[256]) { return std::string(field, strnlen(field, sizeof field)); }

// The colour of the first see-through pixel (mask 0, rows from the top),
// 255 when the part has none.
int SeeThroughColour(const DibImage& picture, const DibImage& mask) {
    // Picture and mask may differ in size; only the area they share is searched.
    const int w = std::min(picture.Width(), mask.Width()), h = std::min(picture.Height(), mask.Height());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (PixelOf(mask, x, y) == 0) return PixelOf(picture, x, y);
    return 255;
}

// Fills a layer from a part: see-through everywhere, then the picture and
// its mask at (left, top), clipped to the layer, the picture and the mask.
void FillLayerFromPart(LayerRecord* layer, const DibImage& picture, const DibImage& mask, int left, int top) {
    // This index becomes the layer's transparent index and fills the image, while the mask is
    // filled with 0. Pixels the part does not cover are then see-through by either test in
    // IsPartPixel.
    const int transparent = SeeThroughColour(picture, mask);
    layer->transparent = transparent;
    layer->background = transparent;
    DibSurface* image = layer->image;
    DibSurface* layer_mask = layer->mask;
    const int width = SurfaceWidth(image), height = SurfaceHeight(image);
    for (int y = 0; y < height; ++y) {
        std::memset(SurfaceRow(image, y), transparent, static_cast<size_t>(width));
        std::memset(SurfaceRow(layer_mask, y), 0, static_cast<size_t>(width));
    }
    const int mw = std::min(picture.Width(), mask.Width()), mh = std::min(picture.Height(), mask.Height());
    for (int y = 0; y < picture.Height(); ++y) {
        // The sum is 64 bits wide because the offset comes from the file and may be near the end
        // of the int range.
        const int64_t ty = int64_t(top) + y;
        if (ty < 0 || ty >= height) continue;
        BYTE* row = SurfaceRow(image, static_cast<int32_t>(ty));
        BYTE* mrow = SurfaceRow(layer_mask, static_cast<int32_t>(ty));
        for (int x = 0; x < picture.Width(); ++x) {
            const int64_t tx = int64_t(left) + x;
            if (tx < 0 || tx >= width) continue;
            // The picture's pixel is kept even where its mask is 0; only the layer mask tells them
            // apart. With a picture 24 wide and a mask 20 wide, columns 20 to 23 get colours but
            // stay masked out.
            row[tx] = PixelOf(picture, x, y);
            if (x < mw && y < mh && PixelOf(mask, x, y) == 1) mrow[tx] = 255;
        }
    }
    // The frame is the part's full rectangle, before any clipping to the layer.
    BoxRect frame{left, top, picture.Width(), picture.Height()};
    LayerSetFrameRect(layer, &frame);
}

void SetLayerColours(LayerRecord* layer, const DibImage& source) {
    std::memcpy(SurfaceColours(layer->image), source.colours, kSurfaceTableBytes);
    LayerSyncPalette(layer);
}

// ---- Building ----

void Put32(std::vector<uint8_t>& out, size_t at, uint32_t v) { qlrules::PutLE32(out.data() + at, v); }
void Append32(std::vector<uint8_t>& out, uint32_t v) {
    // Remembers an offset rather than a pointer, because resize may move the buffer.
    const size_t at = out.size();
    out.resize(at + 4);
    Put32(out, at, v);
}

// Appends an 8-bit BMP file of w x h pixels given by pixel(x, y) from the top.
template <typename Pixel>
void AppendBmp8(std::vector<uint8_t>& out, int w, int h, const RGBQUAD* colours, Pixel pixel) {
    // Rows are padded to a multiple of 4 bytes: a width of 17 gives a stride of 20. The pixels
    // start after the two headers and 256 colours, at 1078.
    const size_t stride = (static_cast<size_t>(w) + 3) & ~size_t(3);
    const size_t offset = 14 + 40 + 1024;
    const size_t total = offset + stride * h;
    const size_t at = out.size();
    // The new bytes are zero, which covers the header fields not set below, the fourth byte of
    // each colour and the row padding.
    out.resize(at + total, 0);
    uint8_t* p = out.data() + at;
    p[0] = 'B';
    p[1] = 'M';
    qlrules::PutLE32(p + 2, static_cast<uint32_t>(total));
    qlrules::PutLE32(p + 10, static_cast<uint32_t>(offset));
    qlrules::PutLE32(p + 14, 40);
    qlrules::PutLE32(p + 18, static_cast<uint32_t>(w));
    // A positive height means rows stored bottom first, which is why y is turned round in the loop
    // below.
    qlrules::PutLE32(p + 22, static_cast<uint32_t>(h));
    qlrules::PutLE16(p + 26, 1);
    qlrules::PutLE16(p + 28, 8);
    qlrules::PutLE32(p + 34, static_cast<uint32_t>(stride * h));
    for (int i = 0; i < 256; ++i) {
        p[54 + 4 * i] = colours[i].rgbBlue;
        p[55 + 4 * i] = colours[i].rgbGreen;
        p[56 + 4 * i] = colours[i].rgbRed;
    }
    for (int y = 0; y < h; ++y) {
        uint8_t* row = p + offset + static_cast<size_t>(h - 1 - y) * stride;
        for (int x = 0; x < w; ++x) row[x] = pixel(x, y);
    }
}

// Appends a 1-bit BMP mask (entry 0 white, entry 1 black; bit 1 = part pixel).
template <typename Bit>
void AppendBmp1(std::vector<uint8_t>& out, int w, int h, Bit bit) {
    // One bit per pixel, rounded up to whole 4-byte words: a width of 33 gives 8 bytes. With only
    // two colours the pixels start at 62.
    const size_t stride = ((static_cast<size_t>(w) + 31) / 32) * 4;
    const size_t offset = 14 + 40 + 8;
    const size_t total = offset + stride * h;
    const size_t at = out.size();
    out.resize(at + total, 0);
    uint8_t* p = out.data() + at;
    p[0] = 'B';
    p[1] = 'M';
    qlrules::PutLE32(p + 2, static_cast<uint32_t>(total));
    qlrules::PutLE32(p + 10, static_cast<uint32_t>(offset));
    qlrules::PutLE32(p + 14, 40);
    qlrules::PutLE32(p + 18, static_cast<uint32_t>(w));
    qlrules::PutLE32(p + 22, static_cast<uint32_t>(h));
    qlrules::PutLE16(p + 26, 1);
    qlrules::PutLE16(p + 28, 1);
    qlrules::PutLE32(p + 34, static_cast<uint32_t>(stride * h));
    p[54] = p[55] = p[56] = 0xFF;  // entry 0 white, entry 1 black
    for (int y = 0; y < h; ++y) {
        uint8_t* row = p + offset + static_cast<size_t>(h - 1 - y) * stride;
        // The leftmost pixel is the highest bit of its byte: x = 10 sets 0x20 in byte 1.
        for (int x = 0; x < w; ++x)
            if (bit(x, y)) row[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    }
}

// The layer at index n from the bottom (0-based), or null.
LayerRecord* LayerFromBottom(const ImageDocument* document, int n) {
    // The list is a ring whose head carries no layer for this walk, so it starts at next and ends
    // on returning to the head. An index that is negative or too high gives null.
    if (!document->layers) return nullptr;
    int k = 0;
    for (LayerNode* node = document->layers->next; node && node != document->layers; node = node->next, ++k)
        if (k == n) return node->layer;
    return nullptr;
}

// Whether a layer pixel belongs to the part: not the layer's transparent
// index, or under a mask that is not 0, by the export state.
bool IsPartPixel(const LayerRecord* layer, int x, int y, bool by_colour) {
    if (by_colour) return SurfaceRow(layer->image, y)[x] != layer->transparent;
    // Without a usable mask no pixel counts as part, so a clipped part comes out empty.
    return layer->mask && SurfaceReady(layer->mask) && SurfaceRow(layer->mask, y)[x] != 0;
}

// A rectangle in layer coordinates. When `empty` is set it is still a valid 1 x 1 size, but the
// builder writes a see-through pixel instead of reading the layer.
struct PartBox {
    int x, y, width, height;
    bool empty;
};

PartBox PartRectangle(const LayerRecord* layer, bool by_colour, bool auto_clip) {
    const int width = SurfaceWidth(layer->image), height = SurfaceHeight(layer->image);
    if (!auto_clip) {
        // Without clipping the layer's frame is taken, limited to the layer. `empty` stays false
        // even if no pixel in it belongs to the part, since the mask can still say so.
        const BoxRect r = ClampFrameRect(layer->frame_rect, width, height);
        return PartBox{r.x, r.y, r.width, r.height, false};
    }
    // The limits start inside out, so the first part pixel sets all four, and a right edge still
    // at -1 means none was found.
    int left = width, top = height, right = -1, bottom = -1;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (IsPartPixel(layer, x, y, by_colour)) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    // No part pixel: a 1 x 1 see-through part.
    if (right < 0) return PartBox{0, 0, 1, 1, true};
    // Both edges are inclusive: columns 3 to 7 give a width of 5.
    return PartBox{left, top, right - left + 1, bottom - top + 1, false};
}

int32_t ReadI32(const uint8_t* p) { return qlrules::GetLE32Signed(p); }

}  // namespace

// ---- Reading ----

int PacReadRoom(ImageDocument* document, const uint8_t* data, size_t size) {
    if (!document || !data || document->layer_count > 0) return 0;
    // The length test comes first: it covers the header, the texts and all the positions, so the
    // fixed-offset reads below need no further checks.
    if (size < kRoomPartsAt || ReadI32(data) != -1 || std::memcmp(data + 4, kSignature, sizeof kSignature) != 0)
        return 0;
    int32_t px[kPacPartCount], py[kPacPartCount];
    for (int i = 0; i < kPacPartCount; ++i) {
        px[i] = ReadI32(data + kPositionsAt + 8 * i);
        py[i] = ReadI32(data + kPositionsAt + 8 * i + 4);
    }
    // Each picture, then each mask, found by its "BM": the size word before
    // each one is not trusted (rooms in the wild hold 0, or count the word
    // itself). A "BM" that starts no readable BMP file is passed over.
    std::unique_ptr<DibImage> pictures[2 * kPacPartCount];
    // Slots fill in file order: 0 to 19 are pictures and 20 to 39 masks, so part c pairs with slot
    // kPacPartCount + c.
    size_t found = 0;
    for (size_t at = kRoomPartsAt; found < 2 * kPacPartCount && at + 1 < size;) {
        if (data[at] != 'B' || data[at + 1] != 'M') {
            ++at;
            continue;
        }
        std::unique_ptr<DibImage> picture(new (std::nothrow) DibImage(8));
        if (!picture) return 0;
        size_t used = 0;
        if (!ReadBmpAt(data + at, size - at, *picture, &used) || used < 2) {
            // Moves on by one byte only, so a real picture starting shortly after a false "BM" is
            // still found.
            ++at;
            continue;
        }
        pictures[found++] = std::move(picture);
        at += BmpExtent(data + at, size - at, used);
    }
    // All forty images are decoded before the document is touched, so a refusal up to here leaves
    // it as it was.
    if (found < 2 * kPacPartCount) return 0;
    const DibImage& room = *pictures[kPacRoomPart];
    for (int k = 0; k < kPacPartCount; ++k) {
        const int c = kPacRoomLayerOrder[k];
        // The first pass creates the document at the size of the room picture; later passes add a
        // layer. Either way the current layer is then the one to fill.
        if (k == 0 ? !DocumentInitBlank(document, room.Width(), room.Height()) : !DocumentAddLayer(document))
            return 0;
        LayerRecord* layer = DocumentGetCurrentLayer(document);
        if (!layer || !SurfaceReady(layer->image) || !SurfaceReady(layer->mask)) return 0;
        // Every layer gets the room part's colour table, while the pixel indexes of each part are
        // copied unchanged.
        SetLayerColours(layer, room);
        // Gives names such as "4:room". The leading number is what PacAutoMap reads to match
        // layers and parts again on export.
        std::snprintf(layer->name, sizeof layer->name, "%d:%s", c, kPacPartNames[c]);
        const int64_t left = int64_t(px[c]) - px[kPacRoomPart];
        // The difference of two 32-bit values may not fit an int. Clamping keeps such a part far
        // outside the layer, where it is clipped away.
        const int left32 = static_cast<int>(std::clamp<int64_t>(left, INT32_MIN, INT32_MAX));
        FillLayerFromPart(layer, *pictures[c], *pictures[kPacPartCount + c], left32, py[c]);
        LayerSnapshot(layer);
    }
    std::memset(document->snack_name, 0, sizeof document->snack_name);
    ReadText(data + kNameAt, document->snack_name);
    ReadText(data + kSecondTextAt, document->snack_creator);
    ReadText(data + kThirdTextAt, document->snack_comment);
    document->save_format = 4;
    DocumentPaletteChanged(document, 0);
    return 1;
}

int PacReadSnack(ImageDocument* document, const uint8_t* data, size_t size) {
    if (!document || !data || document->layer_count > 0) return 0;
    // Only the length and the leading -1 are tested; the signature and the tag at 800 are not
    // looked at.
    if (size < kSnackPictureAt || ReadI32(data) != -1) return 0;
    DibImage picture(8), mask(8);
    size_t used = 0;
    if (!ReadBmpAt(data + kSnackPictureAt, size - kSnackPictureAt, picture, &used)) return 0;
    // The mask is the next BMP file after the picture; the end of the file refuses.
    size_t at = kSnackPictureAt + used;
    while (at + 1 < size && !(data[at] == 'B' && data[at + 1] == 'M')) ++at;
    if (at + 1 >= size || !ReadBmpAt(data + at, size - at, mask)) return 0;
    // Picture and mask are both decoded by now, so bad image data never leaves a half-made
    // document.
    if (!DocumentInitBlank(document, picture.Width(), picture.Height())) return 0;
    LayerRecord* layer = DocumentGetCurrentLayer(document);
    if (!layer || !SurfaceReady(layer->image) || !SurfaceReady(layer->mask)) return 0;
    SetLayerColours(layer, picture);
    std::snprintf(layer->name, sizeof layer->name, "Calque00 ");
    FillLayerFromPart(layer, picture, mask, 0, 0);
    LayerSnapshot(layer);
    document->snack_number = ReadI32(data + kSnackNumberAt);
    ReadText(data + kNameAt, document->snack_name);
    // Comment before creator, the reverse of the order in a room.
    ReadText(data + kSecondTextAt, document->snack_comment);
    ReadText(data + kThirdTextAt, document->snack_creator);
    document->snack_taste = data[kTasteAt];
    document->snack_count = qlrules::GetLE16(data + kCountAt);
    document->snack_freshness = qlrules::GetLE16(data + kFreshnessAt);
    document->snack_calories = qlrules::GetLE16(data + kCaloriesAt);
    document->snack_sound = data[kSoundAt];
    document->save_format = 5;
    DocumentPaletteChanged(document, 0);
    return 1;
}

namespace {

// The whole file, or false when it cannot be read or is 2^31 bytes or more.
bool ReadWholeFile(const char* path, std::vector<uint8_t>* bytes) {
    if (!path) return false;
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE || !file) return false;
    DWORD high = 0;
    const DWORD low = GetFileSize(file, &high);
    // A failed size call, a nonzero high half and 2^31 bytes or more are all refused before any
    // memory is taken.
    bool ok = low != INVALID_FILE_SIZE && high == 0 && low < 0x80000000u;
    if (ok) {
        bytes->resize(low);
        DWORD got = 0;
        // An empty file counts as read; the callers turn it down by its length. A short read
        // counts as failure.
        ok = low == 0 || (ReadFile(file, bytes->data(), low, &got, nullptr) && got == low);
    }
    CloseHandle(file);
    return ok;
}

}  // namespace

int PacIsRoom(const char* path) {
    std::vector<uint8_t> bytes;
    // The tag takes four bytes at 800, so a file under 804 bytes cannot be a room.
    if (!ReadWholeFile(path, &bytes) || bytes.size() < kBlockAt + 4) return 0;
    return std::memcmp(bytes.data() + kBlockAt, "INTR", 4) == 0 ? 1 : 0;
}

int PacImport(ImageDocument* document, const char* path) {
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, &bytes)) return 0;
    if (bytes.size() >= kBlockAt + 4 && std::memcmp(bytes.data() + kBlockAt, "INTR", 4) == 0)
        return PacReadRoom(document, bytes.data(), bytes.size());
    // Whatever lacks the room tag goes to the snack reader, which makes its own checks.
    return PacReadSnack(document, bytes.data(), bytes.size());
}

// Skips the room test, so the bytes go to the snack reader whatever their tag.
int PacImportSnack(ImageDocument* document, const char* path) {
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, &bytes)) return 0;
    return PacReadSnack(document, bytes.data(), bytes.size());
}

// ---- Writing ----

void PacAutoMap(const ImageDocument* document) {
    if (!document || !document->layers) return;
    int index = 0;
    // The index goes up in the loop header, so nodes without a layer are counted too and the
    // numbers agree with LayerFromBottom.
    for (LayerNode* node = document->layers->next; node && node != document->layers; node = node->next, ++index) {
        if (!node->layer) continue;
        const char* name = node->layer->name;
        int part = 0, digits = 0;
        for (size_t i = 0; i < sizeof node->layer->name && name[i] >= '0' && name[i] <= '9'; ++i, ++digits)
            if (part < 100) part = part * 10 + (name[i] - '0');
        // Requiring a digit keeps a name like "abc" from being taken as part 0. Names without a
        // valid number leave the map unchanged, and if two layers share a number the upper one
        // wins. A long number stops growing at three digits, so "1234" ends as 123 and is refused
        // by the range test.
        if (digits > 0 && part < kPacPartCount) pac_export_state.part_layer[part] = index;
    }
}

bool PacBuildRoom(ImageDocument* document, std::vector<uint8_t>* out) {
    if (!document || !out || document->layer_count <= 0) return false;
    // A map made for a document with more layers points past this one's.
    for (int& n : pac_export_state.part_layer)
        if (n < 0 || n >= document->layer_count) n = 0;
    const bool by_colour = pac_export_state.transparent_colour != 0;
    const bool auto_clip = pac_export_state.auto_clip != 0;
    const PacDate today = pac_today ? pac_today() : LocalToday();
    char info[256];
    std::snprintf(info, sizeof info, "PostPet 2001 %d/%d/%d(Made by Brightharbour Quillet)", today.year, today.month,
                  today.day);
    // The creator text is replaced in the document itself, not just in the file, which is why the
    // document is not const here.
    std::memset(document->snack_creator, 0, sizeof document->snack_creator);
    TextCopyField(document->snack_creator, sizeof document->snack_creator, info);

    LayerRecord* layers[kPacPartCount];
    PartBox boxes[kPacPartCount];
    for (int c = 0; c < kPacPartCount; ++c) {
        // One layer may serve several parts, since out-of-range entries were set to 0 above.
        layers[c] = LayerFromBottom(document, pac_export_state.part_layer[c]);
        if (!layers[c] || !SurfaceReady(layers[c]->image)) return false;
        // The room part is the room: its picture gives the opened image its
        // size, and the other parts are placed from its top-left corner. A
        // clipped or moved room would cut or shift every part, so it is
        // written whole.
        if (c == kPacRoomPart)
            boxes[c] = PartBox{0, 0, SurfaceWidth(layers[c]->image), SurfaceHeight(layers[c]->image), false};
        else
            boxes[c] = PartRectangle(layers[c], by_colour, auto_clip);
    }
    // Growing the vector can throw. Clearing it on failure means no partial file remains for
    // PacWriteFile to save.
    try {
        out->assign(kPositionsAt, 0);
        Put32(*out, 0, 0xFFFFFFFFu);
        std::memcpy(out->data() + 4, kSignature, sizeof kSignature);
        WriteText(out->data() + kNameAt, FieldText(document->snack_name));
        WriteText(out->data() + kSecondTextAt, FieldText(document->snack_creator));
        WriteText(out->data() + kThirdTextAt, FieldText(document->snack_comment));
        // Valid only until the first Append32 below, which may move the buffer.
        uint8_t* block = out->data() + kBlockAt;
        // The tag PacIsRoom and PacImport look for.
        std::memcpy(block, "INTR", 4);
        block[8] = 1;
        block[75] = 1;
        qlrules::PutLE32(block + 76, 880);
        qlrules::PutLE32(block + 84, 40);
        static_assert(kBlockAt + kRoomBlockSize == kPositionsAt);
        for (int c = 0; c < kPacPartCount; ++c) {
            // The bias goes on x alone. The room part always sits at 0, so its word is 65, the
            // value the reader subtracts from the others.
            Append32(*out, static_cast<uint32_t>(boxes[c].x + kPositionBias));
            Append32(*out, static_cast<uint32_t>(boxes[c].y));
        }
        for (int c = 0; c < kPacPartCount; ++c) {
            const LayerRecord* layer = layers[c];
            const PartBox& b = boxes[c];
            // The size word is written as 0, then filled in once the picture is there. It leaves
            // out its own 4 bytes: a 16 x 16 part stores 1078 + 256 = 1334.
            const size_t size_at = out->size();
            Append32(*out, 0);
            AppendBmp8(*out, b.width, b.height, SurfaceColours(layer->image), [&](int x, int y) -> uint8_t {
                return b.empty ? static_cast<uint8_t>(layer->transparent) : SurfaceRow(layer->image, b.y + y)[b.x + x];
            });
            Put32(*out, size_at, static_cast<uint32_t>(out->size() - size_at - 4));
        }
        // All masks follow all pictures, in the same part order, because the reader pairs them by
        // position. A 16 x 16 mask stores 62 + 16 * 4 = 126.
        for (int c = 0; c < kPacPartCount; ++c) {
            const LayerRecord* layer = layers[c];
            const PartBox& b = boxes[c];
            const size_t size_at = out->size();
            Append32(*out, 0);
            AppendBmp1(*out, b.width, b.height,
                       [&](int x, int y) { return !b.empty && IsPartPixel(layer, b.x + x, b.y + y, by_colour); });
            Put32(*out, size_at, static_cast<uint32_t>(out->size() - size_at - 4));
        }
    } catch (...) {
        out->clear();
        return false;
    }
    return true;
}

bool PacBuildSnack(const ImageDocument* document, std::vector<uint8_t>* out) {
    if (!document || !out || document->layer_count <= 0) return false;
    // A snack is made from the current layer alone; the part map plays no role.
    const LayerRecord* layer = DocumentGetCurrentLayer(document);
    if (!layer || !SurfaceReady(layer->image)) return false;
    const bool by_colour = pac_export_state.transparent_colour != 0;
    const int width = SurfaceWidth(layer->image), height = SurfaceHeight(layer->image);
    // A layer smaller than the snack leaves the rest see-through.
    auto inside = [&](int x, int y) { return x < width && y < height; };
    try {
        out->assign(kSnackPictureAt, 0);
        Put32(*out, 0, 0xFFFFFFFFu);
        // Eight bytes from offset 4 end at 12, just where the snack number starts.
        std::memcpy(out->data() + 4, kSignature, 8);
        Put32(*out, kSnackNumberAt, static_cast<uint32_t>(document->snack_number));
        WriteText(out->data() + kNameAt, FieldText(document->snack_name));
        WriteText(out->data() + kSecondTextAt, FieldText(document->snack_comment));
        std::string creator = FieldText(document->snack_creator);
        // The mark is 17 bytes long, so a creator of 199 bytes grows to 216 and still fits the 255
        // the field holds. Longer texts are left without it rather than cut.
        if (creator.size() < kSnackMarkBelow) creator += kSnackCreatorMark;
        WriteText(out->data() + kThirdTextAt, creator);
        uint8_t* block = out->data() + kBlockAt;
        // Differs from the room tag, so PacImport sends the file to the snack reader.
        std::memcpy(block, "----", 4);
        block[8] = 2;
        qlrules::PutLE32(block + 72, 1);
        qlrules::PutLE32(block + 76, 880);
        static_assert(kBlockAt + kSnackBlockSize == kTasteAt);
        (*out)[kTasteAt] = static_cast<uint8_t>(document->snack_taste);
        qlrules::PutLE16(out->data() + kCountAt, document->snack_count);
        qlrules::PutLE16(out->data() + kFreshnessAt, document->snack_freshness);
        qlrules::PutLE16(out->data() + kCaloriesAt, document->snack_calories);
        (*out)[kSoundAt] = static_cast<uint8_t>(document->snack_sound);
        // The picture is always 16 x 16, taken from the layer's top-left corner; a larger layer is
        // cut, not scaled. No size words are written, as the reader starts at 904 and searches for
        // the next "BM".
        AppendBmp8(*out, kSnackSide, kSnackSide, SurfaceColours(layer->image), [&](int x, int y) -> uint8_t {
            return inside(x, y) ? SurfaceRow(layer->image, y)[x] : static_cast<uint8_t>(layer->transparent);
        });
        AppendBmp1(*out, kSnackSide, kSnackSide,
                   [&](int x, int y) { return inside(x, y) && IsPartPixel(layer, x, y, by_colour); });
    } catch (...) {
        out->clear();
        return false;
    }
    return true;
}

int PacWriteFile(const char* path, const std::vector<uint8_t>& bytes) {
    // A failed build leaves an empty vector, which is refused here before the file at `path` is
    // touched.
    if (bytes.empty() || !qlrules::WriteBytesReplacing(path, bytes.data(), bytes.size())) {
        MessageBoxA(nullptr, "Can't write file.", "Write Error", MB_OK | MB_ICONWARNING);
        return 0;
    }
    return 1;
}
