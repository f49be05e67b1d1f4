// The native layered file: round trips, a golden file built from the byte
// layout, damaged files, and saves that fail.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "core/doc/document.h"
#include "core/doc/layers.h"
#include "files/qlx_file.h"
#include "lumo32.h"
#include "testutil.h"

namespace {

// Lets unique_ptr release documents through DocumentDelete, so a test that leaves early at an
// ASSERT still frees its document.
struct DocDeleter {
    void operator()(ImageDocument* d) const { DocumentDelete(d, 1); }
};
using Doc = std::unique_ptr<ImageDocument, DocDeleter>;

Doc new_document() { return Doc(DocumentCreate()); }

// Writes a value with its lowest byte first, whatever the machine's own order: 0x2110 becomes 10
// 21 00 00. The buffer grows with zeros when the four bytes reach past its end; otherwise they are
// overwritten in place, which is how the tests damage a finished file.
void put32(std::vector<uint8_t>& v, size_t at, uint32_t value) {
    if (v.size() < at + 4) v.resize(at + 4);
    for (int i = 0; i < 4; ++i) v[at + i] = static_cast<uint8_t>(value >> (8 * i));
}
void append32(std::vector<uint8_t>& v, uint32_t value) { put32(v, v.size(), value); }
void append(std::vector<uint8_t>& v, const void* bytes, size_t n) {
    auto* p = static_cast<const uint8_t*>(bytes);
    v.insert(v.end(), p, p + n);
}

// A palette with a distinct colour at every index.
std::vector<uint8_t> test_palette() {
    // Entries are stored blue, green, red, zero. Red equals the index, which alone keeps all 256
    // apart; blue wraps, so entry 100 is 44, 155, 100. A shifted or reordered palette therefore
    // cannot compare equal.
    std::vector<uint8_t> p(1024);
    for (int i = 0; i < 256; ++i) {
        p[i * 4 + 0] = static_cast<uint8_t>(i * 3);
        p[i * 4 + 1] = static_cast<uint8_t>(255 - i);
        p[i * 4 + 2] = static_cast<uint8_t>(i);
        p[i * 4 + 3] = 0;
    }
    return p;
}

// One layer of a 4 x 2 image as it is stored, with defaults the reader accepts. Tests change
// single members to make a variant. The record size of 384 is the 128 fixed bytes plus the
// 256-byte mask colour table, so a change to the flags or the size has to keep the two in step.
struct LayerLayout {
    uint32_t record_size = 384;
    uint32_t flags = LAYERREC_HAS_MASK_COLOURS | LAYERREC_HAS_MASK | LAYERREC_MASK_PACKED | LAYERREC_VISIBLE;
    int32_t transparent = 255, opacity = 16, background = 255;
    std::string name = "Calque 1";
    int32_t frame[4] = {0, 0, 4, 2};
    int32_t delay = 50, disposal = 0;
    uint32_t wait = 0, frame_transparent = 0;
    // The first four values are the bottom row and so appear in SurfaceRow 1, not in row 0.
    std::vector<uint8_t> pixels = {1, 2, 3, 4, 5, 6, 7, 8};   // raw, bottom row first
    std::vector<uint8_t> mask = {0xFF, 0x02};                // all editable, packed
};

// A file written by hand from the byte layout: header, palette, layers, chunks.
std::vector<uint8_t> build_file(int32_t width, int32_t height, uint32_t layer_count,
                                const std::vector<LayerLayout>& layers, const std::vector<uint8_t>& chunks,
                                uint32_t version = 0x2110) {
    // The header takes 160 bytes: the text at the start, then the numbers from offset 128. What is
    // not written stays zero. The palette follows and ends at 160 + 1024 = 1184, where the first
    // layer record begins; several tests count from there.
    std::vector<uint8_t> f(160, 0);
    std::memcpy(f.data(), kQlxHeaderText, sizeof(kQlxHeaderText));
    put32(f, 128, version);
    put32(f, 132, IMAGEFILE_HAS_PALETTE);
    put32(f, 136, static_cast<uint32_t>(width));
    put32(f, 140, static_cast<uint32_t>(height));
    // The stated count is a separate argument and need not match the layers that follow, which
    // lets a test announce more layers than the file holds.
    put32(f, 144, layer_count);
    std::vector<uint8_t> palette = test_palette();
    append(f, palette.data(), palette.size());
    for (const auto& l : layers) {
        size_t start = f.size();
        std::vector<uint8_t> record(128, 0);
        put32(record, 0, l.record_size);
        put32(record, 4, l.flags);
        put32(record, 8, static_cast<uint32_t>(l.transparent));
        put32(record, 12, static_cast<uint32_t>(l.opacity));
        // The mask's size is written even when the flags say there is no mask; the mask bytes
        // themselves are appended further down under the flag. The short record variant relies on
        // this, as its stated size must then be disregarded.
        put32(record, 16, static_cast<uint32_t>(l.mask.size()));
        put32(record, 20, static_cast<uint32_t>(l.background));
        put32(record, 24, static_cast<uint32_t>(l.pixels.size()));
        // The name field runs from 32 to the frame at 96, so a test name must stay within 64 bytes
        // or it would be overwritten by the frame.
        std::memcpy(record.data() + 32, l.name.data(), l.name.size());
        for (int i = 0; i < 4; ++i) put32(record, 96 + 4 * i, static_cast<uint32_t>(l.frame[i]));
        put32(record, 112, static_cast<uint32_t>(l.delay));
        put32(record, 116, static_cast<uint32_t>(l.disposal));
        put32(record, 120, l.wait);
        put32(record, 124, l.frame_transparent);
        append(f, record.data(), 128);
        if (l.flags & LAYERREC_HAS_MASK_COLOURS) {
            std::vector<uint8_t> colours(256, 0);
            colours[3] = 1;
            colours[200] = 1;
            append(f, colours.data(), 256);
        }
        // Brings the record to its stated size in either direction. A size of 500 adds 116 zero
        // bytes after the table; a size of 96 cuts off the frame, delay, disposal and the two
        // values after them. The pixels then start right at the stated end.
        f.resize(start + l.record_size, 0);
        append(f, l.pixels.data(), l.pixels.size());
        if (l.flags & LAYERREC_HAS_MASK) append(f, l.mask.data(), l.mask.size());
    }
    append(f, chunks.data(), chunks.size());
    return f;
}

std::vector<uint8_t> eof_chunk() { return {'E', 'O', 'F', ' ', 0, 0, 0, 0}; }

struct Loaded {
    Doc doc;
    int result;
    std::vector<qltest::MessageBoxRecord> boxes;
};

// Writes the bytes to a scratch file and reads them with the real reader, while the recorder
// collects the message boxes. The document is returned on failure too, so that a test can see what
// a refused file left in it. The folder is gone by then, so the document has to stand without its
// file.
Loaded load_bytes(const std::vector<uint8_t>& bytes) {
    qltest::ScratchDir dir;
    std::string path = dir.file("image.qlx");
    qltest::write_file(path, bytes);
    qltest::MessageBoxRecorder boxes;
    Doc doc = new_document();
    int result = LoadQlxFile(path.c_str(), doc.get());
    return Loaded{std::move(doc), result, boxes.boxes()};
}

std::vector<uint8_t> save_bytes(ImageDocument* doc) {
    qltest::ScratchDir dir;
    std::string path = dir.file("out.qlx");
    // EXPECT lets the function go on and return what was written, since ASSERT cannot be used in a
    // function with a result.
    EXPECT_EQ(SaveQlxFile(path.c_str(), doc), 1);
    return qltest::read_file(path);
}

// The list's first node is stepped over: layer 1 is the node after doc->layers. There is no check
// of the end, so n must not exceed LayerCount.
LayerRecord* layer_at(ImageDocument* doc, int n) {   // 1 = bottom
    LayerNode* node = doc->layers;
    for (int i = 0; i < n; ++i) node = node->next;
    return node->layer;
}

std::vector<uint8_t> pixels_of(DibSurface* s) {
    // Takes whole strides, so the padding at the end of a row is compared as well. Rows are padded
    // to four bytes: a width of 13 gives 16 bytes a row.
    uint64_t bytes = SurfaceStride(SurfaceWidth(s)) * SurfaceHeight(s);
    return std::vector<uint8_t>(s->bits, s->bits + bytes);
}

TEST(QlxFile, GoldenFileReadsAndIsWrittenBackByteForByte) {
    std::vector<uint8_t> golden = build_file(4, 2, 1, {LayerLayout{}}, eof_chunk());
    Loaded loaded = load_bytes(golden);
    ASSERT_EQ(loaded.result, 1);
    ImageDocument* doc = loaded.doc.get();
    ASSERT_EQ(LayerCount(doc), 1);
    EXPECT_EQ(DocumentWidth(doc), 4);
    EXPECT_EQ(DocumentHeight(doc), 2);
    LayerRecord* layer = layer_at(doc, 1);
    EXPECT_EQ(pixels_of(layer->image), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
    // The two packed mask bytes of the layout must open out to one byte for each of the eight
    // pixels.
    EXPECT_EQ(pixels_of(layer->mask), std::vector<uint8_t>(8, 255));
    EXPECT_EQ(std::memcmp(SurfaceColours(layer->image), test_palette().data(), 1024), 0);
    EXPECT_STREQ(layer->name, "Calque 1");
    // The stored flags also tell how the mask is kept in the file. Those bits belong to the file
    // and must not reach the layer, which ends up with the visible flag alone.
    EXPECT_EQ(layer->flags, LAYER_VISIBLE);
    EXPECT_EQ(layer->mask_colours[3], 1);
    EXPECT_EQ(layer->mask_colours[200], 1);
    EXPECT_EQ(layer->delay_ms, 50);
    EXPECT_EQ(doc->flags & DOC_MODIFIED, 0u);
    EXPECT_TRUE(loaded.boxes.empty());

    // The writer has to make the same choices as the layout, raw pixels and a packed mask, and
    // produce the same sizes and padding. A change to the format or to the packing shows here
    // first.
    EXPECT_EQ(save_bytes(doc), golden);
}

TEST(QlxFile, RoundTripKeepsEveryLayerSetting) {
    Doc doc = new_document();
    // The blank document starts with one layer, so two more make the three that are filled below.
    // The width of 13 is not a multiple of four, which brings row padding into the test.
    ASSERT_EQ(DocumentInitBlank(doc.get(), 13, 7), 1);
    ASSERT_EQ(DocumentAddLayer(doc.get()), 1);
    ASSERT_EQ(DocumentAddLayer(doc.get()), 1);
    std::vector<uint8_t> palette = test_palette();
    const char* names[] = {"fond", "調整レイヤー", "Élément à côté"};
    for (int n = 1; n <= 3; ++n) {
        LayerRecord* l = layer_at(doc.get(), n);
        std::memcpy(SurfaceColours(l->image), palette.data(), 1024);
        SurfaceSyncPalette(l->image);
        uint64_t raw = SurfaceStride(13) * 7;
        for (uint64_t i = 0; i < raw; ++i) {
            // Runs on some rows, noise on others.
            l->image->bits[i] = static_cast<BYTE>((i / 13) % 2 ? (i * 37 + n) : n * 10);
            l->mask->bits[i] = ((i * 7 + n) % 5) ? 255 : 0;
        }
        std::snprintf(l->name, sizeof(l->name), "%s", names[n - 1]);
        l->transparent = 10 + n;
        l->background = 20 + n;
        l->opacity = 4 * n;
        l->delay_ms = 100 * n;
        l->disposal = n;
        // The frame must fit the image, or the reader would clamp it and the comparison would
        // fail. For the third layer it ends at 3 + 5 = 8 of 13 and 3 + 4 = 7 of 7.
        l->frame_rect = BoxRect{n, n, 5, 4};
        l->mask_colours[n] = 1;
        // The flags differ between the layers: the first has visible alone, the second deletable
        // and opacity without visible, the third all six. A flag that was lost, or set for all
        // layers, fails on at least one of them.
        l->flags = (n == 1 ? 0u : LAYER_DELETABLE | LAYER_OPACITY) | (n != 2 ? LAYER_VISIBLE : 0u) |
                   (n == 3 ? LAYER_OWN_MASK | LAYER_WAIT_INPUT | LAYER_FRAME_TRANSPARENT : 0u);
    }
    std::vector<uint8_t> bytes = save_bytes(doc.get());
    Loaded loaded = load_bytes(bytes);
    ASSERT_EQ(loaded.result, 1);
    ASSERT_EQ(LayerCount(loaded.doc.get()), 3);
    for (int n = 1; n <= 3; ++n) {
        LayerRecord* a = layer_at(doc.get(), n);
        LayerRecord* b = layer_at(loaded.doc.get(), n);
        EXPECT_EQ(pixels_of(b->image), pixels_of(a->image)) << n;
        EXPECT_EQ(pixels_of(b->mask), pixels_of(a->mask)) << n;
        // Reading must also fill the undo copy with the new pixels, or a first undo would bring
        // back something else.
        EXPECT_EQ(pixels_of(b->backup), pixels_of(a->image)) << "undo copy " << n;
        for (int i = 0; i < 1024; ++i) {
            // ASSERT stops at the first wrong byte instead of reporting up to 1024 of them.
            ASSERT_EQ(reinterpret_cast<uint8_t*>(SurfaceColours(b->image))[i], palette[i]) << n << " byte " << i;
        }
        EXPECT_STREQ(b->name, a->name);
        EXPECT_EQ(b->flags, a->flags) << n;
        EXPECT_EQ(b->transparent, a->transparent);
        EXPECT_EQ(b->background, a->background);
        EXPECT_EQ(b->opacity, a->opacity);
        EXPECT_EQ(b->delay_ms, a->delay_ms);
        EXPECT_EQ(b->disposal, a->disposal);
        EXPECT_EQ(std::memcmp(&b->frame_rect, &a->frame_rect, sizeof(BoxRect)), 0);
        EXPECT_EQ(std::memcmp(b->mask_colours, a->mask_colours, 256), 0);
    }
    // The top layer is current after reading.
    EXPECT_EQ(DocumentGetCurrentLayer(loaded.doc.get()), layer_at(loaded.doc.get(), 3));
}

// Each case changes the stored layer and has its own check of the layer that was read. All of them
// must load: an odd value is brought into range, not refused.
TEST(QlxFile, RecordVariantsAndStoredValuesKeptInRange) {
    struct Case {
        const char* what;
        LayerLayout layout;
        std::vector<uint8_t> chunks;
        void (*check)(LayerRecord*);
    };
    // An unknown chunk after a short layer, so the full record can be read.
    auto padding = [] {
        // The reader needs 128 bytes from the start of a record even when the record is shorter. A
        // 96-byte record with 8 pixel bytes and the end chunk makes only 112, so the file would
        // look truncated; the extra 40 bytes take it past 128.
        std::vector<uint8_t> c = {'P', 'A', 'D', ' ', 32, 0, 0, 0};
        c.resize(c.size() + 32, 0);
        auto e = eof_chunk();
        c.insert(c.end(), e.begin(), e.end());
        return c;
    };
    std::vector<Case> cases;
    {
        LayerLayout s;
        // The record ends before the frame and the delay, so what lies at their offsets is pixel
        // and chunk data. The reader must fall back on the whole image as frame and a delay of 50,
        // and find the first pixel directly after byte 96.
        s.record_size = 96;
        s.flags = LAYERREC_VISIBLE;   // no table, no mask
        cases.push_back({"short record without table", s, padding(), [](LayerRecord* l) {
                             EXPECT_EQ(l->delay_ms, 50);
                             EXPECT_EQ(l->frame_rect.width, 4);
                             EXPECT_EQ(l->frame_rect.height, 2);
                             EXPECT_EQ(SurfaceRow(l->image, 1)[0], 1);
                         }});
    }
    {
        LayerLayout s;
        s.record_size = 500;   // table read, then 116 bytes skipped
        cases.push_back({"long record", s, eof_chunk(), [](LayerRecord* l) {
                             EXPECT_EQ(l->mask_colours[200], 1);
                             EXPECT_EQ(SurfaceRow(l->image, 1)[3], 4);
                         }});
    }
    {
        LayerLayout s;
        // An opacity one past the end comes out at the other end: 17 gives 0, and -1 in the next
        // case gives 16. The colour indexes keep their low byte, so 0x1234 becomes 0x34 and -1
        // becomes 255. A disposal of 13 becomes 5, the value of its low three bits.
        s.opacity = 17;
        s.transparent = 0x1234;
        s.background = -1;
        s.disposal = 13;
        cases.push_back({"values out of range", s, eof_chunk(), [](LayerRecord* l) {
                             EXPECT_EQ(l->opacity, 0);
                             EXPECT_EQ(l->transparent, 0x34);
                             EXPECT_EQ(l->background, 255);
                             EXPECT_EQ(l->disposal, 5);
                         }});
    }
    {
        LayerLayout s;
        s.opacity = -1;
        cases.push_back({"negative opacity", s, eof_chunk(), [](LayerRecord* l) { EXPECT_EQ(l->opacity, 16); }});
    }
    {
        LayerLayout s;
        // The corner is clamped first and the size is then cut to what is left: from y 1 in an
        // image of height 2 there is one row, so 1000 becomes 1.
        s.frame[0] = -5;
        s.frame[1] = 1;
        s.frame[2] = 1000;
        s.frame[3] = 1000;
        cases.push_back({"frame clamped", s, eof_chunk(), [](LayerRecord* l) {
                             EXPECT_EQ(l->frame_rect.x, 0);
                             EXPECT_EQ(l->frame_rect.y, 1);
                             EXPECT_EQ(l->frame_rect.width, 4);
                             EXPECT_EQ(l->frame_rect.height, 1);
                         }});
    }
    {
        // A corner on the right and bottom edges keeps a one-pixel frame.
        LayerLayout s;
        s.frame[0] = 4;
        s.frame[1] = 2;
        s.frame[2] = 3;
        s.frame[3] = 3;
        cases.push_back({"frame at the edges", s, eof_chunk(), [](LayerRecord* l) {
                             EXPECT_EQ(l->frame_rect.x, 3);
                             EXPECT_EQ(l->frame_rect.y, 1);
                             EXPECT_EQ(l->frame_rect.width, 1);
                             EXPECT_EQ(l->frame_rect.height, 1);
                         }});
    }
    {
        LayerLayout s;
        // The bytes are not valid UTF-8. The reader is expected to notice this and convert the
        // name, as the layer holds it in UTF-8.
        const char sjis[] = "\x83\x8c\x83\x43\x83\x84";   // レイヤ in Shift-JIS
        s.name = sjis;
        cases.push_back({"Shift-JIS name", s, eof_chunk(), [](LayerRecord* l) { EXPECT_STREQ(l->name, "レイヤ"); }});
    }
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        Loaded loaded = load_bytes(build_file(4, 2, 1, {c.layout}, c.chunks));
        ASSERT_EQ(loaded.result, 1);
        c.check(layer_at(loaded.doc.get(), 1));
    }
}

// Four bytes of a good file are overwritten for each case, so the box can only come from that
// field. The sizes are tried at zero, negative and too large, and the version at 0x2111, one above
// what build_file writes. Exactly one box is expected, since a second would mean that reading went
// on after the refusal.
TEST(QlxFile, DamagedHeadersAreRefusedWithTheirBox) {
    std::vector<uint8_t> good = build_file(4, 2, 1, {LayerLayout{}}, eof_chunk());
    struct Case {
        const char* what;
        size_t at;
        uint32_t value;
        const char* text;
        const char* caption;
    } cases[] = {
        {"magic", 0, 0x00585158, "This file is not Quillet format", "Read Error"},
        {"width 0", 136, 0, "Failed to create bitmap", "Read Error"},
        {"width negative", 136, 0xFFFFFFFF, "Failed to create bitmap", "Read Error"},
        {"width too large", 136, 32768, "Failed to create bitmap", "Read Error"},
        {"height 0", 140, 0, "Failed to create bitmap", "Read Error"},
        {"height too large", 140, 0x7FFFFFFF, "Failed to create bitmap", "Read Error"},
        {"newer version", 128, 0x2111, "This file needs latest version of Quillet", "Version Error"},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> bad = good;
        put32(bad, c.at, c.value);
        Loaded loaded = load_bytes(bad);
        EXPECT_EQ(loaded.result, 0) << c.what;
        ASSERT_EQ(loaded.boxes.size(), 1u) << c.what;
        EXPECT_EQ(loaded.boxes[0].text, c.text) << c.what;
        EXPECT_EQ(loaded.boxes[0].caption, c.caption) << c.what;
    }
    // One byte less than the 160-byte header. This gives the message for a file that cannot be
    // read, not the one for a foreign format, although the header text is intact.
    Loaded short_header = load_bytes(std::vector<uint8_t>(good.begin(), good.begin() + 159));
    EXPECT_EQ(short_header.result, 0);
    ASSERT_EQ(short_header.boxes.size(), 1u);
    EXPECT_EQ(short_header.boxes[0].text, "Failed to open file");
}

// A file that ends inside its layers, or before the layers it counts, is
// refused with the read error: it would open black where its data is
// missing, and saving would overwrite it so.
TEST(QlxFile, AFileEndingInItsLayersIsRefused) {
    // A layer count far beyond the file.
    std::vector<uint8_t> two = build_file(4, 2, 0xFFFFFFFF, {LayerLayout{}, LayerLayout{}}, {});
    Loaded loaded = load_bytes(two);
    EXPECT_EQ(loaded.result, 0);
    ASSERT_EQ(loaded.boxes.size(), 1u);
    EXPECT_EQ(loaded.boxes[0].text, "Failed to open file");
    EXPECT_EQ(loaded.boxes[0].caption, "Read Error");

    // No layer at all: one blank layer with the file palette.
    Loaded none = load_bytes(build_file(4, 2, 0, {}, eof_chunk()));
    ASSERT_EQ(none.result, 1);
    ASSERT_EQ(LayerCount(none.doc.get()), 1);
    EXPECT_EQ(std::memcmp(SurfaceColours(layer_at(none.doc.get(), 1)->image), test_palette().data(), 1024), 0);

    // Truncations at and around every block boundary: refused inside the
    // layers, never reading past the buffers; a file that ends in its chunks
    // is whole.
    std::vector<uint8_t> full = build_file(4, 2, 2, {LayerLayout{}, LayerLayout{}}, eof_chunk());
    std::vector<size_t> cuts;
    // The record, the eight raw pixels and the two mask bytes: 394 bytes for a layer. Two layers
    // after the palette end at 1184 + 788 = 1972.
    const size_t layer_bytes = 384 + 8 + 2;
    const size_t boundaries[] = {160, 1184, 1184 + 128, 1184 + 384, 1184 + 392,
                                 1184 + layer_bytes, 1184 + layer_bytes + 128, 1184 + 2 * layer_bytes - 2,
                                 1184 + 2 * layer_bytes, full.size() - 4};
    for (size_t b : boundaries) {
        for (size_t cut : {b - 1, b, b + 1}) {
            // A cut at 159 would fall in the header and is left out, as the test above covers it.
            // A cut at the full length would be no truncation.
            if (cut >= 160 && cut < full.size()) cuts.push_back(cut);
        }
    }
    for (size_t cut : cuts) {
        Loaded part = load_bytes(std::vector<uint8_t>(full.begin(), full.begin() + static_cast<long>(cut)));
        // From 1972 on the layers are complete and only the end chunk is damaged, which must still
        // open with both layers and without a box.
        const bool layers_whole = cut >= 1184 + 2 * layer_bytes;
        ASSERT_EQ(part.result, layers_whole ? 1 : 0) << cut;
        EXPECT_EQ(part.boxes.size(), layers_whole ? 0u : 1u) << cut;
        if (layers_whole) {
            EXPECT_EQ(LayerCount(part.doc.get()), 2) << cut;
        }
    }
}

TEST(QlxFile, ARecordSizeOutsideTheRecordAndTheFileRefusesTheFile) {
    // A 1 x 16 image with a layer count of over a billion: every record
    // whose stated size would not move the reading forward, or would move
    // it past the file, must end the reading (with the read error) instead
    // of reading the same bytes again and adding a layer each time.
    LayerLayout whole;
    // A row of one pixel takes four bytes with its padding, so 16 rows need 64. They are filled
    // with 1 to 64, so that reading at a wrong place finds non-zero bytes and not an empty record.
    whole.pixels.assign(4 * 16, 0);
    for (size_t i = 0; i < whole.pixels.size(); ++i) whole.pixels[i] = static_cast<uint8_t>(i + 1);
    whole.frame[2] = 1;
    whole.frame[3] = 16;
    const uint32_t huge_count = 1296126534;
    const size_t first_record = 160 + 1024;
    // This is 1184 + 384 + 64 + 2 = 1634, directly after the first layer's mask.
    const size_t second_record = first_record + 384 + whole.pixels.size() + whole.mask.size();
    struct Case {
        const char* what;
        size_t record_at;
        uint32_t record_size;
        // The most layers that may be left in the refused document. It is an upper limit, since a
        // reader may add the layer before or after it finds the damage.
        int32_t layers;
    } cases[] = {
        {"first record of size 0", first_record, 0, 1},
        {"first record of size 8", first_record, 8, 1},
        {"first record one byte short of the oldest record", first_record, kLayerRecordMinBytes - 1, 1},
        {"first record reaching past the file", first_record, 0x10000, 1},
        {"second record of size 0", second_record, 0, 1},
        {"second record of size 8", second_record, 8, 1},
        {"second record of the largest size", second_record, 0xFFFFFFFF, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = build_file(1, 16, huge_count, {whole, whole}, {});
        // Only the stated size changes; the bytes after it stay where they were. For the largest
        // size an addition in 32 bits would wrap, 1634 + 0xFFFFFFFF giving 1633, and the reading
        // would step back by one byte.
        put32(bytes, c.record_at, c.record_size);
        Loaded loaded = load_bytes(bytes);
        EXPECT_EQ(loaded.result, 0);
        ASSERT_EQ(loaded.boxes.size(), 1u);
        EXPECT_EQ(loaded.boxes[0].text, "Failed to open file");
        EXPECT_LE(LayerCount(loaded.doc.get()), c.layers);
    }
}

TEST(QlxFile, APackedBlockThatStopsShortRefusesTheFile) {
    // Records with empty packed blocks would otherwise make a layer of the
    // header's size from every 400 bytes of file, however large the layers.
    LayerLayout whole_packed;
    whole_packed.flags |= LAYERREC_PIXELS_PACKED;
    // These three bytes fill all eight pixels of the layer, while {7, 7, 5} below has the same
    // form but stops short. The good case shows that the refusals come from the amount of data and
    // not from the packing flag.
    whole_packed.pixels = {7, 7, 8};
    LayerLayout empty_pixels = whole_packed;
    empty_pixels.pixels.clear();
    LayerLayout short_pixels = whole_packed;
    short_pixels.pixels = {7, 7, 5};
    LayerLayout empty_mask;
    empty_mask.mask.clear();
    struct Case {
        const char* what;
        LayerLayout layout;
        // Zero stands for a file that must be refused.
        int32_t layers;
    } cases[] = {
        {"whole packed pixels", whole_packed, 20},
        {"no packed pixels", empty_pixels, 0},
        {"packed pixels short of the layer", short_pixels, 0},
        {"no packed mask", empty_mask, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The file has no chunks at all, not even the end chunk. The good case must still open, so
        // the end of the layers is enough for a whole file.
        Loaded loaded = load_bytes(build_file(4, 2, 20, std::vector<LayerLayout>(20, c.layout), {}));
        ASSERT_EQ(loaded.result, c.layers ? 1 : 0);
        EXPECT_EQ(loaded.boxes.size(), c.layers ? 0u : 1u);
        if (c.layers) {
            EXPECT_EQ(LayerCount(loaded.doc.get()), c.layers);
        }
    }
}

TEST(QlxFile, MemoryRunningOutWhileReadingIsARefusal) {
    // A chunk reader that runs out of memory stands for any allocation of
    // the reading: the reader answers with its box instead of throwing.
    int count = 0;
    QlxChunkKind* table = QlxChunkTable(&count);
    ASSERT_GE(count, 1);
    // The table is the one the reader itself uses, so the replaced entry would stay in force for
    // later tests. It is put back right after the load and before the checks, because a failing
    // ASSERT would leave the function.
    auto saved = table[0].read;
    table[0].read = [](ImageDocument*, const uint8_t*, uint32_t) { throw std::bad_alloc(); };
    // A grid chunk with a body of one byte, there to make the reader call the replaced entry.
    std::vector<uint8_t> chunks = {'G', 'R', 'I', 'D', 1, 0, 0, 0, 5};
    auto e = eof_chunk();
    chunks.insert(chunks.end(), e.begin(), e.end());
    Loaded loaded = load_bytes(build_file(4, 2, 1, {LayerLayout{}}, chunks));
    table[0].read = saved;
    EXPECT_EQ(loaded.result, 0);
    ASSERT_EQ(loaded.boxes.size(), 1u);
    EXPECT_EQ(loaded.boxes[0].text, "Failed to create bitmap");
    EXPECT_EQ(loaded.boxes[0].caption, "Read Error");
}

TEST(QlxFile, ChunksAreSteppedOverByTheirLength) {
    // The stated length is given apart from the body so that the two can disagree. The tag is
    // copied as exactly four characters, without its closing zero.
    auto chunk = [](const char* tag, std::vector<uint8_t> body, uint32_t stated) {
        std::vector<uint8_t> c(tag, tag + 4);
        append32(c, stated);
        c.insert(c.end(), body.begin(), body.end());
        return c;
    };
    // Damage in the chunks is treated differently from damage in the layers: by then the picture
    // has been read, so the file must open with its layer whatever the chunks hold. When a chunk
    // states 4 bytes but has 9, the five left over are too few for the eight-byte head of another
    // chunk, and reading ends there.
    struct Case {
        const char* what;
        std::vector<uint8_t> chunks;
    } cases[] = {
        {"unknown chunk", [&] {
             auto c = chunk("ABCD", std::vector<uint8_t>(10, 7), 10);
             auto e = eof_chunk();
             c.insert(c.end(), e.begin(), e.end());
             return c;
         }()},
        {"grid chunk before its reader exists", [&] {
             auto c = chunk("GRID", std::vector<uint8_t>(24, 1), 24);
             auto e = eof_chunk();
             c.insert(c.end(), e.begin(), e.end());
             return c;
         }()},
        {"length past the end", chunk("SHAP", std::vector<uint8_t>(3, 0), 0x7FFFFFFF)},
        {"length shorter than the body", chunk("FRAM", std::vector<uint8_t>(9, 0), 4)},
        {"half a chunk head", {'G', 'R'}},
    };
    for (const auto& c : cases) {
        Loaded loaded = load_bytes(build_file(4, 2, 1, {LayerLayout{}}, c.chunks));
        EXPECT_EQ(loaded.result, 1) << c.what;
        EXPECT_EQ(LayerCount(loaded.doc.get()), 1) << c.what;
    }
}

TEST(QlxFile, AChunkReaderGetsExactlyItsBytes) {
    int count = 0;
    QlxChunkKind* table = QlxChunkTable(&count);
    ASSERT_EQ(count, 3);
    // Static, because the table holds plain function pointers and the replacement cannot capture
    // locals. They are cleared below, as their values would otherwise remain when the test is
    // repeated in the same process.
    static std::vector<uint8_t> seen;
    static int calls;
    seen.clear();
    calls = 0;
    auto saved = table[0].read;
    table[0].read = [](ImageDocument*, const uint8_t* body, uint32_t length) {
        seen.assign(body, body + length);
        ++calls;
    };
    // Two grid chunks with bodies of 3 and 1 bytes. The second can be found only if the first is
    // stepped over by exactly 8 + 3 bytes. As the reader's bytes replace those seen before, a 5
    // alone must remain after two calls.
    std::vector<uint8_t> chunks = {'G', 'R', 'I', 'D', 3, 0, 0, 0, 9, 8, 7, 'G', 'R', 'I', 'D', 1, 0, 0, 0, 5};
    auto e = eof_chunk();
    chunks.insert(chunks.end(), e.begin(), e.end());
    Loaded loaded = load_bytes(build_file(4, 2, 1, {LayerLayout{}}, chunks));
    table[0].read = saved;
    EXPECT_EQ(loaded.result, 1);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(seen, (std::vector<uint8_t>{5}));
}

TEST(QlxFile, AFailedSaveKeepsThePreviousFile) {
    Doc doc = new_document();
    ASSERT_EQ(DocumentInitBlank(doc.get(), 64, 64), 1);
    // Neighbouring bytes differ by 31, so there are no runs for the packer to shorten. The width
    // of 64 needs no padding, so the loop covers the whole surface.
    for (int i = 0; i < 64 * 64; ++i) layer_at(doc.get(), 1)->image->bits[i] = static_cast<BYTE>(i * 31);
    qltest::ScratchDir dir;
    std::string path = dir.file("keep.qlx");
    qltest::write_file(path, {'o', 'l', 'd'});
    // Neither of the reader's usual answers, so a save that was not run cannot pass for a failed
    // one.
    int result = -1;
    // The header, palette and layer record take 1184 + 384 = 1568 bytes, so the limit of 2000 is
    // reached inside the 4096 bytes of pixels, after writing has begun well. The old three bytes
    // must still be there, which rules out writing straight over the chosen file.
    qltest::with_file_size_limit(2000, [&] { result = SaveQlxFile(path.c_str(), doc.get()); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(qltest::read_file(path), (std::vector<uint8_t>{'o', 'l', 'd'}));
}

}  // namespace
