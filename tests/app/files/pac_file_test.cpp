// PostPet rooms and snacks: files built byte by byte read into the expected
// layers, fixed documents written back byte for byte, damaged files refused,
// and the export's part map, clipping and snack edge cases.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/doc/layers.h"
#include "files/file_commands.h"
#include "files/pac_dialogs.h"
#include "files/pac_file.h"
#include "pac_fixture.h"
#include "testutil.h"

namespace {

using namespace pactest;

// A fixed date in place of the clock, so the info text written into a room can be compared byte
// for byte.
PacDate FixedDay() { return PacDate{2026, 12, 17}; }
// The info text the room writer is expected to produce on FixedDay.
const char kInfo[] = "PostPet 2001 2026/12/17(Made by Brightharbour Quillet)";

class PacTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_clock_ = pac_today;
        pac_today = FixedDay;
        // The export state is global, and both the tests and the room writer change it. It is
        // reset before and after each test so that no part map carries over.
        pac_export_state = PacExportState{};
    }
    void TearDown() override {
        pac_today = saved_clock_;
        pac_export_state = PacExportState{};
    }

private:
    PacDate (*saved_clock_)() = nullptr;
};

// Counts from the bottom layer, which is 0, to the top. Returns null when the document has no
// layer n, so a test that is unsure of the count has to check first.
LayerRecord* LayerAt(const ImageDocument* d, int n) {
    int k = 0;
    for (LayerNode* node = d->layers->next; node != d->layers; node = node->next, ++k)
        if (k == n) return node->layer;
    return nullptr;
}

uint8_t PixelAt(const DibSurface* s, int x, int y) { return SurfaceRow(s, y)[x]; }

// A refused file gives a null Doc, so callers assert on the result before using it.
Doc ReadRoom(const std::vector<uint8_t>& bytes) {
    Doc d(DocumentCreate());
    if (!PacReadRoom(d.get(), bytes.data(), bytes.size())) return nullptr;
    return d;
}

TEST_F(PacTest, RoomReadsIntoTwentyLayersInLayerOrder) {
    const auto parts = test_room_parts();
    Doc d = ReadRoom(room_bytes("Chambre", kInfo, "Créateur é", parts));
    ASSERT_TRUE(d);
    ASSERT_EQ(d->layer_count, 20);
    EXPECT_STREQ(d->snack_name, "Chambre");
    EXPECT_STREQ(d->snack_creator, kInfo);
    EXPECT_STREQ(d->snack_comment, "Créateur é");
    EXPECT_EQ(d->save_format, 4);
    for (int k = 0; k < 20; ++k) {
        // The layers do not follow the part numbers: the table gives the part held by each layer,
        // and layer 0, for instance, holds part 4.
        const int c = kPacRoomLayerOrder[k];
        SCOPED_TRACE("layer " + std::to_string(k) + " part " + std::to_string(c));
        const LayerRecord* layer = LayerAt(d.get(), k);
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(std::string(layer->name), std::to_string(c) + ":" + kPacPartNames[c]);
        // Every layer has the full size of the room, 12 x 8, however small its piece is. The
        // piece's own place and size are in frame_rect.
        ASSERT_EQ(SurfaceWidth(layer->image), 12);
        ASSERT_EQ(SurfaceHeight(layer->image), 8);
        const RoomPart& p = parts[size_t(c)];
        // The file stores x 65 higher than the document does, so a stored 67 is column 2. y is
        // stored unchanged.
        const int left = p.x - 65, top = p.y;
        EXPECT_EQ(layer->frame_rect.x, left);
        EXPECT_EQ(layer->frame_rect.y, top);
        EXPECT_EQ(layer->frame_rect.width, p.picture.w);
        EXPECT_EQ(layer->frame_rect.height, p.picture.h);
        // The see-through colour the fixture's parts lead to: 255 for parts 4 and 7, 200 for the
        // others. It also fills the layer outside the piece.
        const int see_through = (c == 4 || c == 7) ? 255 : 200;
        EXPECT_EQ(layer->transparent, see_through);
        EXPECT_EQ(layer->background, see_through);
        EXPECT_EQ(SurfaceColours(layer->image)[30].rgbGreen, 225);
        // Mismatches are counted and checked once, which gives one failure for a layer instead of
        // up to 96.
        int wrong_pixels = 0, wrong_mask = 0;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 12; ++x) {
                const bool in = x >= left && x < left + p.picture.w && y >= top && y < top + p.picture.h;
                const int want = in ? p.picture.at(x - left, y - top) : see_through;
                // The file's mask has one bit per pixel, and a set bit becomes 255 in the layer.
                // Outside the piece the mask is 0.
                const int want_mask = in && p.mask.at(x - left, y - top) ? 255 : 0;
                wrong_pixels += PixelAt(layer->image, x, y) != want;
                wrong_mask += PixelAt(layer->mask, x, y) != want_mask;
            }
        EXPECT_EQ(wrong_pixels, 0);
        EXPECT_EQ(wrong_mask, 0);
    }
}

TEST_F(PacTest, RoomWritesBackByteForByte) {
    // The info text differs from kInfo on purpose. If the writer merely copied it, the comparison
    // below would fail.
    const auto built = room_bytes("Chambre", "older text", "Créateur é", test_room_parts());
    Doc d = ReadRoom(built);
    ASSERT_TRUE(d);
    // The reader names each layer with its part number in front, and the map is rebuilt from those
    // names. Without this step the map would still be in its reset state and the parts would not
    // go back to their own places.
    PacAutoMap(d.get());
    // With clipping on, the writer would find each piece's box from its pixels. Off, the frames
    // read from the file are kept, which the exact comparison needs.
    pac_export_state.auto_clip = 0;
    std::vector<uint8_t> written;
    ASSERT_TRUE(PacBuildRoom(d.get(), &written));
    // The writer dates the info text and keeps it in the document.
    EXPECT_STREQ(d->snack_creator, kInfo);
    const auto expected = room_bytes("Chambre", kInfo, "Créateur é", test_room_parts());
    ASSERT_EQ(written.size(), expected.size());
    EXPECT_TRUE(written == expected);
    // And the written room reads back with frames relative to the room part.
    Doc again = ReadRoom(written);
    ASSERT_TRUE(again);
    EXPECT_EQ(LayerAt(again.get(), 0)->frame_rect.x, 2);  // room piece 2 at x 65 + 2
}

Snack TestSnack() {
    Snack s;
    s.number = 1234;
    s.name = "Gâteau";
    s.comment = "Très bon";
    s.creator = "Moi(Made by Quillet)";
    s.taste = 7;
    s.count = 3;
    s.freshness = 12;
    s.calories = 321;
    s.sound = 9;
    s.picture = {16, 16, {}};
    s.mask = {16, 16, {}};
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) {
            const bool see_through = (x + y) % 5 == 0;
            // See-through pixels hold colour 0 and the others 1 to 50, so colour 0 alone marks
            // them. At x 1, y 0 the value is 3 % 50 + 1 = 4, and at x 0, y 0 the pixel is
            // see-through.
            s.picture.v.push_back(uint8_t(see_through ? 0 : (x * 3 + y) % 50 + 1));
            s.mask.v.push_back(see_through ? 0 : 1);
        }
    return s;
}

TEST_F(PacTest, SnackReadsAndWritesBackByteForByte) {
    const Snack s = TestSnack();
    const auto built = snack_bytes(s);
    // The picture starts at 904 and takes 1078 bytes of headers and palette plus 256 pixels, which
    // ends it at 2238. The mask takes 62 + 16 rows of 4 bytes = 126, and the sum is 2364.
    ASSERT_EQ(built.size(), 2364u);
    Doc d(DocumentCreate());
    ASSERT_TRUE(PacReadSnack(d.get(), built.data(), built.size()));
    ASSERT_EQ(d->layer_count, 1);
    EXPECT_EQ(d->save_format, 5);
    EXPECT_EQ(d->snack_number, 1234);
    EXPECT_STREQ(d->snack_name, "Gâteau");
    EXPECT_STREQ(d->snack_comment, "Très bon");
    EXPECT_STREQ(d->snack_creator, "Moi(Made by Quillet)");
    EXPECT_EQ(d->snack_taste, 7);
    EXPECT_EQ(d->snack_count, 3);
    EXPECT_EQ(d->snack_freshness, 12);
    EXPECT_EQ(d->snack_calories, 321);
    EXPECT_EQ(d->snack_sound, 9);
    const LayerRecord* layer = LayerAt(d.get(), 0);
    EXPECT_STREQ(layer->name, "Calque00 ");
    EXPECT_EQ(layer->transparent, 0);  // the first see-through pixel's colour
    int wrong = 0;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            wrong += PixelAt(layer->image, x, y) != s.picture.at(x, y) ||
                     PixelAt(layer->mask, x, y) != (s.mask.at(x, y) ? 255 : 0);
    EXPECT_EQ(wrong, 0);
    // The document keeps the creator without the mark; the writer adds it.
    std::memset(d->snack_creator, 0, sizeof d->snack_creator);
    // The field is cleared first so that nothing of the longer text stays behind the new
    // terminator.
    std::strcpy(d->snack_creator, "Moi");
    std::vector<uint8_t> written;
    ASSERT_TRUE(PacBuildSnack(d.get(), &written));
    EXPECT_TRUE(written == built);
}

TEST_F(PacTest, SnackCreatorGetsTheMarkOnlyBelowTwoHundredCharacters) {
    struct Case {
        size_t length;
        bool marked;
    };
    // The lengths lie on both sides of the limit. At 199 the 17 characters of the mark are added
    // and 216 bytes are stored; at 200 the text goes out as it is.
    for (const Case c : {Case{0, true}, Case{199, true}, Case{200, false}, Case{255, false}}) {
        SCOPED_TRACE(c.length);
        Doc d(DocumentCreate());
        ASSERT_TRUE(DocumentInitBlank(d.get(), 16, 16));
        // No terminator is written here: the fill relies on the new document's field being zero
        // beyond it.
        std::memset(d->snack_creator, 'c', c.length);
        std::vector<uint8_t> written;
        ASSERT_TRUE(PacBuildSnack(d.get(), &written));
        // The creator is stored as a length byte at 544 with the text from 545, without a
        // terminator.
        const std::string field(reinterpret_cast<const char*>(written.data() + 545), written[544]);
        EXPECT_EQ(field, std::string(c.length, 'c') + (c.marked ? "(Made by Quillet)" : ""));
        // The mark goes into the file only, so the document's own text must keep its length.
        // Otherwise each save would add another mark.
        EXPECT_EQ(std::string(d->snack_creator).size(), c.length);
    }
}

TEST_F(PacTest, TextsAreCutAtACharacterBoundaryToFitTheLengthByte) {
    Doc d(DocumentCreate());
    ASSERT_TRUE(DocumentInitBlank(d.get(), 16, 16));
    // 127 two-byte characters then one more: 256 bytes do not fit 255.
    std::string text;
    for (int i = 0; i < 127; ++i) text += "é";
    std::memcpy(d->snack_name, text.data(), text.size());
    d->snack_name[254] = 'x';
    std::vector<uint8_t> written;
    ASSERT_TRUE(PacBuildSnack(d.get(), &written));
    // 254 bytes of two-byte characters and the single x make 255, the largest length one byte can
    // state. The text follows from offset 33.
    EXPECT_EQ(written[32], 255);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(written.data() + 33), 254), text);
}

TEST_F(PacTest, ARoomPartWhoseSizeReadsAsBMStillReads) {
    // 1,078 + 100 x 187 = 19,778 = 0x4D42: the size field's first bytes are "BM".
    auto parts = test_room_parts();
    parts[4].picture = {100, 187, std::vector<uint8_t>(100 * 187, 5)};
    parts[4].mask = {100, 187, std::vector<uint8_t>(100 * 187, 1)};
    const auto bytes = room_bytes("", "", "", parts);
    // The first size word is at 1056, and each word is followed by that many bytes. Four steps
    // over parts 0 to 3 lead to the size word of part 4.
    size_t at = 1056;
    for (int c = 0; c < 4; ++c) at += 4 + get32(bytes, at);
    ASSERT_EQ(get32(bytes, at), 19778u);
    // Stored low byte first, 0x4D42 is 0x42 and 0x4D, the letters B and M. A search that starts on
    // the size word would take it for the signature, four bytes too early.
    ASSERT_EQ(bytes[at], 'B');
    ASSERT_EQ(bytes[at + 1], 'M');
    Doc d = ReadRoom(bytes);
    ASSERT_TRUE(d);
    // Part 4 is layer 0 and sets the size of the room, so its dimensions show that the right bytes
    // were taken as the bitmap.
    EXPECT_EQ(SurfaceWidth(LayerAt(d.get(), 0)->image), 100);
    EXPECT_EQ(SurfaceHeight(LayerAt(d.get(), 0)->image), 187);
}

// The size word before each BMP file is not what finds it: rooms whose
// words are exact, 0, count their own 4 bytes, are negative or point past
// the end all read as the same twenty layers; 39 BMP files are refused.
TEST_F(PacTest, RoomBmpFilesAreFoundByTheirSignature) {
    const auto parts = test_room_parts();
    const auto exact = room_bytes("n", "i", "c", parts);
    Doc reference = ReadRoom(exact);
    ASSERT_TRUE(reference);
    // Offsets of the 40 size words.
    std::vector<size_t> words;
    // The 20 pictures come first and the 20 masks after them, each behind its own size word.
    for (size_t at = 1056; at < exact.size(); at += 4 + get32(exact, at)) words.push_back(at);
    ASSERT_EQ(words.size(), 40u);
    struct Case {
        const char* name;
        uint32_t (*word)(uint32_t exact);
        bool opens;
    } cases[] = {
        {"exact", [](uint32_t n) { return n; }, true},
        {"0", [](uint32_t) { return 0u; }, true},
        {"counting themselves", [](uint32_t n) { return n + 4; }, true},
        {"negative", [](uint32_t) { return 0xFFFFFFF0u; }, true},
        {"past the end", [](uint32_t) { return 0x7FFFFFF0u; }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto bytes = exact;
        // Offsets and sizes both come from the exact file. In the changed copy the words no longer
        // lead from one bitmap to the next.
        for (size_t at : words) put32(bytes, at, c.word(get32(exact, at)));
        Doc d = ReadRoom(bytes);
        ASSERT_TRUE(d);
        ASSERT_EQ(d->layer_count, 20);
        for (int k = 0; k < 20; ++k) {
            SCOPED_TRACE(k);
            const LayerRecord* got = LayerAt(d.get(), k);
            const LayerRecord* want = LayerAt(reference.get(), k);
            EXPECT_STREQ(got->name, want->name);
            EXPECT_EQ(got->transparent, want->transparent);
            EXPECT_EQ(std::memcmp(&got->frame_rect, &want->frame_rect, sizeof got->frame_rect), 0);
            int differ = 0;
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 12; ++x)
                    differ += PixelAt(got->image, x, y) != PixelAt(want->image, x, y) ||
                              PixelAt(got->mask, x, y) != PixelAt(want->mask, x, y);
            EXPECT_EQ(differ, 0);
        }
    }
    // The last mask taken away, with or without bytes after the 39 files.
    std::vector<uint8_t> thirty_nine(exact.begin(), exact.begin() + long(words[39]));
    Doc none(DocumentCreate());
    EXPECT_EQ(PacReadRoom(none.get(), thirty_nine.data(), thirty_nine.size()), 0);
    // The added bytes are all B and never B followed by M, so a search that accepts the first
    // letter alone would wrongly find a fortieth bitmap.
    thirty_nine.insert(thirty_nine.end(), 300, 'B');
    EXPECT_EQ(PacReadRoom(none.get(), thirty_nine.data(), thirty_nine.size()), 0);
}

TEST_F(PacTest, DamagedFilesAreRefused) {
    const auto room = room_bytes("n", "i", "c", test_room_parts());
    const auto snack = snack_bytes(TestSnack());
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        bool room;
    };
    std::vector<Case> cases;
    // The bytes are taken by value, so each case damages its own copy and `room` and `snack` stay
    // intact for the others.
    auto with = [](std::vector<uint8_t> b, size_t at, uint8_t v) {
        b[at] = v;
        return b;
    };
    cases.push_back({"room first word", with(room, 0, 0), true});
    cases.push_back({"room signature", with(room, 4, 'X'), true});
    cases.push_back({"room signature word", with(room, 16, 7), true});
    // 1056 holds the first size word, so 1060 is the first letter of the first bitmap's signature.
    cases.push_back({"room part that is not a BMP", with(room, 1060, 'X'), true});
    cases.push_back({"room with 39 pictures", [&] {
                         auto b = room;
                         // One missing byte is enough: the last mask is then incomplete, and 39
                         // whole bitmaps remain.
                         b.resize(b.size() - 1);
                         return b;
                     }(), true});
    cases.push_back({"snack first word", with(snack, 3, 0), false});
    // 2238 is where the picture ends and the mask would begin.
    cases.push_back({"snack without its mask", std::vector<uint8_t>(snack.begin(), snack.begin() + 2238), false});
    cases.push_back({"snack picture cut", std::vector<uint8_t>(snack.begin(), snack.begin() + 1500), false});
    cases.push_back({"snack mask cut", std::vector<uint8_t>(snack.begin(), snack.end() - 3), false});
    // Offset 18 of a BMP file is the low byte of its width. The width is 16, so clearing this one
    // byte makes it 0.
    cases.push_back({"snack picture of 0 x 16", with(snack, 904 + 18, 0), false});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Doc d(DocumentCreate());
        const int read = c.room ? PacReadRoom(d.get(), c.bytes.data(), c.bytes.size())
                                : PacReadSnack(d.get(), c.bytes.data(), c.bytes.size());
        EXPECT_EQ(read, 0);
    }
    // Every cut of either file is refused.
    for (const auto* file : {&room, &snack}) {
        // Lengths from 0 upwards in steps of 13 are tried. Only the stated length shrinks while
        // the buffer stays whole, so the reader has to go by the length and not by what it finds
        // in memory.
        for (size_t cut = 0; cut < file->size(); cut += 13) {
            Doc d(DocumentCreate());
            const bool is_room = file == &room;
            EXPECT_EQ(is_room ? PacReadRoom(d.get(), file->data(), cut) : PacReadSnack(d.get(), file->data(), cut), 0)
                << cut;
        }
    }
}

TEST_F(PacTest, ImportDispatchesOnTheRoomBlockAndReadsFiles) {
    qltest::ScratchDir dir;
    const auto room = room_bytes("n", "i", "c", test_room_parts());
    auto signed_differently = room;
    // Byte 4 begins the signature while the first word stays valid. Such a file must not open as a
    // room, nor pass as a snack.
    signed_differently[4] = 'Q';
    const auto snack = snack_bytes(TestSnack());
    ASSERT_TRUE(qltest::write_file(dir.file("room.pac"), room));
    ASSERT_TRUE(qltest::write_file(dir.file("other.pac"), signed_differently));
    ASSERT_TRUE(qltest::write_file(dir.file("snack.pac"), snack));
    EXPECT_EQ(PacIsRoom(dir.file("room.pac").c_str()), 1);
    EXPECT_EQ(PacIsRoom(dir.file("snack.pac").c_str()), 0);
    // A file that is not there gives the same answer as one that is not a room, so 0 does not tell
    // whether the file exists.
    EXPECT_EQ(PacIsRoom(dir.file("missing.pac").c_str()), 0);
    Doc a(DocumentCreate()), b(DocumentCreate()), c(DocumentCreate()), e(DocumentCreate());
    EXPECT_EQ(PacImport(a.get(), dir.file("room.pac").c_str()), 1);
    EXPECT_EQ(a->layer_count, 20);
    EXPECT_EQ(PacImport(b.get(), dir.file("other.pac").c_str()), 0);
    EXPECT_EQ(PacImport(c.get(), dir.file("snack.pac").c_str()), 1);
    EXPECT_EQ(c->layer_count, 1);
    EXPECT_EQ(PacImport(e.get(), dir.file("missing.pac").c_str()), 0);
}

TEST_F(PacTest, ASmallerMaskLeavesTheRestSeeThrough) {
    auto parts = test_room_parts();
    // The picture has 8 pixels and the mask covers only the first two of its top row. The other
    // six have no mask bit and must come out as 0.
    parts[3].picture = {4, 2, {31, 32, 33, 34, 35, 36, 37, 38}};
    parts[3].mask = {2, 1, {1, 1}};
    Doc d = ReadRoom(room_bytes("", "", "", parts));
    ASSERT_TRUE(d);
    const LayerRecord* layer = LayerAt(d.get(), 3);  // room piece 3 is the fourth layer
    const int left = parts[3].x - 65, top = parts[3].y;
    EXPECT_EQ(PixelAt(layer->mask, left, top), 255);
    EXPECT_EQ(PixelAt(layer->mask, left + 1, top), 255);
    EXPECT_EQ(PixelAt(layer->mask, left + 2, top), 0);
    EXPECT_EQ(PixelAt(layer->mask, left, top + 1), 0);
    // The pixel outside the mask still keeps its colour: x 3, y 1 is the eighth value, 38.
    EXPECT_EQ(PixelAt(layer->image, left + 3, top + 1), 38);
    EXPECT_EQ(layer->transparent, 255);  // no see-through pixel inside the mask
}

// ---- Export ----

TEST_F(PacTest, AutoMapTakesLeadingPartNumbers) {
    Doc d(DocumentCreate());
    ASSERT_TRUE(DocumentInitBlank(d.get(), 4, 4));
    // The cases are a number before a colon, one with leading zeros, one alone, one above the last
    // part 19, and a name that does not start with a digit. "25:big" and "x12" must map nothing.
    const char* names[] = {"4:room", "5:door(closed)", "25:big", "007seven", "x12", "19", "4:again"};
    std::strcpy(LayerAt(d.get(), 0)->name, names[0]);
    for (size_t i = 1; i < std::size(names); ++i) {
        ASSERT_TRUE(DocumentAddLayer(d.get()));
        std::memset(DocumentGetCurrentLayer(d.get())->name, 0, 64);
        std::strcpy(DocumentGetCurrentLayer(d.get())->name, names[i]);
    }
    // Every entry starts at 2, so a part that no layer names shows that the mapping left its entry
    // alone.
    for (int& n : pac_export_state.part_layer) n = 2;
    PacAutoMap(d.get());
    int expected[20];
    for (int& n : expected) n = 2;
    expected[4] = 6;  // the last layer naming a part wins
    expected[5] = 1;
    expected[7] = 3;
    expected[19] = 5;
    for (int c = 0; c < 20; ++c) EXPECT_EQ(pac_export_state.part_layer[c], expected[c]) << c;
}

TEST_F(PacTest, ExportClipsPartsAndResetsAStaleMap) {
    Doc d(DocumentCreate());
    ASSERT_TRUE(DocumentInitBlank(d.get(), 8, 6));
    LayerRecord* bottom = LayerAt(d.get(), 0);
    bottom->transparent = 9;
    for (int y = 0; y < 6; ++y) std::memset(SurfaceRow(bottom->image, y), 9, 8);
    // Only these two pixels differ from the see-through colour 9. Their box runs from x 3 to 5 and
    // y 2 to 4, which is 3 x 3.
    SurfaceRow(bottom->image, 2)[3] = 40;
    SurfaceRow(bottom->image, 4)[5] = 41;
    ASSERT_TRUE(DocumentAddLayer(d.get()));  // layer 1: all see-through
    LayerRecord* empty = LayerAt(d.get(), 1);
    empty->transparent = 9;
    for (int y = 0; y < 6; ++y) std::memset(SurfaceRow(empty->image, y), 9, 8);
    // A map left by a document with more layers.
    for (int& n : pac_export_state.part_layer) n = 0;
    // Layer 12 does not exist in a document of two layers, so the writer must set this entry to 0.
    // Part 8 points to layer 1, which does exist, and is used as it stands.
    pac_export_state.part_layer[6] = 12;
    pac_export_state.part_layer[8] = 1;
    std::vector<uint8_t> f;
    ASSERT_TRUE(PacBuildRoom(d.get(), &f));
    EXPECT_EQ(pac_export_state.part_layer[6], 0);
    // Room piece 0 (layer 0): the box of its two pixels, at x + 65.
    EXPECT_EQ(get32(f, 896), 3u + 65);
    EXPECT_EQ(get32(f, 900), 2u);
    // Splits the file at its size words into 40 bitmaps: entry i below 20 is the picture of part
    // i, and entry 20 + i is its mask.
    size_t at = 1056;
    std::vector<std::vector<uint8_t>> bmps;
    for (int i = 0; i < 40; ++i) {
        const uint32_t n = get32(f, at);
        bmps.emplace_back(f.begin() + long(at) + 4, f.begin() + long(at) + 4 + n);
        at += 4 + n;
    }
    // The walk ends exactly at the end of the file, so the sizes add up and nothing follows the
    // last mask.
    EXPECT_EQ(at, f.size());
    // Offsets 18 and 22 of a BMP file hold its width and height.
    EXPECT_EQ(get32(bmps[0], 18), 3u);  // width 3
    EXPECT_EQ(get32(bmps[0], 22), 3u);  // height 3
    // The pixels start at 1078 and BMP rows are padded to 4 bytes, so a row of 3 takes 4 and the
    // third stored row starts at 8.
    EXPECT_EQ(bmps[0][1078 + 8], 40);   // top row (stored last), first pixel
    EXPECT_EQ(bmps[0][1078], 9);        // bottom row, first pixel: see-through
    EXPECT_EQ(bmps[0][1078 + 2], 41);
    // Mask rows: bottom row 0b001, top row 0b100.
    EXPECT_EQ(bmps[20][62], 0x20);
    EXPECT_EQ(bmps[20][62 + 8], 0x80);
    // Room piece 8 (the empty layer): a 1 x 1 see-through piece at (0, 0).
    EXPECT_EQ(get32(f, 896 + 8 * 8), 65u);
    EXPECT_EQ(get32(f, 900 + 8 * 8), 0u);
    EXPECT_EQ(get32(bmps[8], 18), 1u);
    EXPECT_EQ(get32(bmps[8], 22), 1u);
    EXPECT_EQ(bmps[8][1078], 9);
    EXPECT_EQ(bmps[28][62], 0);
    // By the layer mask: the mask's part pixels decide.
    pac_export_state.transparent_colour = 0;
    for (int y = 0; y < 6; ++y) std::memset(SurfaceRow(bottom->mask, y), 0, 8);
    SurfaceRow(bottom->mask, 1)[1] = 255;
    ASSERT_TRUE(PacBuildRoom(d.get(), &f));
    EXPECT_EQ(get32(f, 896), 1u + 65);
    EXPECT_EQ(get32(f, 900), 1u);
}

TEST_F(PacTest, SnackFromASmallLayerIsSeeThroughBeyondIt) {
    Doc d(DocumentCreate());
    // The layer is 10 x 6 and a snack is 16 x 16, so 6 columns on the right and 10 rows below have
    // to be filled.
    ASSERT_TRUE(DocumentInitBlank(d.get(), 10, 6));
    LayerRecord* layer = LayerAt(d.get(), 0);
    layer->transparent = 3;
    for (int y = 0; y < 6; ++y) std::memset(SurfaceRow(layer->image, y), 50, 10);
    std::vector<uint8_t> f;
    ASSERT_TRUE(PacBuildSnack(d.get(), &f));
    ASSERT_EQ(f.size(), 2364u);
    // Picture rows are stored bottom-up: row 15 first.
    EXPECT_EQ(f[904 + 1078 + 15 * 16 + 0], 50);  // top row, x 0
    EXPECT_EQ(f[904 + 1078 + 15 * 16 + 10], 3);  // past the layer's width
    EXPECT_EQ(f[904 + 1078 + 0], 3);             // bottom row, below the layer
    // Mask: top row bits for x 0..9, the rest 0.
    EXPECT_EQ(f[2238 + 62 + 15 * 4], 0xFF);
    // Pixels 8 and 9 are the two highest bits of the second byte, 1100 0000 = 0xC0. The first byte
    // covers pixels 0 to 7 and is full.
    EXPECT_EQ(f[2238 + 62 + 15 * 4 + 1], 0xC0);
    EXPECT_EQ(f[2238 + 62], 0);
}

TEST_F(PacTest, AFailedWriteKeepsTheOldFileAndSaysSoOnce) {
    qltest::ScratchDir dir;
    const std::string path = dir.file("keep.pac");
    ASSERT_TRUE(qltest::write_file(path, {'o', 'l', 'd'}));
    Doc d(DocumentCreate());
    ASSERT_TRUE(DocumentInitBlank(d.get(), 8, 8));
    std::vector<uint8_t> f;
    ASSERT_TRUE(PacBuildRoom(d.get(), &f));
    qltest::MessageBoxRecorder boxes;
    int result = -1;
    // Twenty pictures of more than 1078 bytes each cannot fit into 2000 bytes, so the write must
    // fail. The old content has to survive that, so it may not be cut before the new data is
    // complete.
    qltest::with_file_size_limit(2000, [&] { result = PacWriteFile(path.c_str(), f); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(qltest::read_file(path), (std::vector<uint8_t>{'o', 'l', 'd'}));
    EXPECT_EQ(boxes.boxes().size(), 1u);
    // The same bytes go to the same path without the limit, which shows that the limit caused the
    // failure and that an existing file can be replaced.
    EXPECT_EQ(PacWriteFile(path.c_str(), f), 1);
    EXPECT_EQ(qltest::read_file(path), f);
}

TEST_F(PacTest, CancelledDialogsWriteNothing) {
    qltest::ScratchDir dir;
    const std::string path = dir.file("no.pac");
    Doc d(DocumentCreate());
    ASSERT_TRUE(DocumentInitBlank(d.get(), 8, 8));
    // The fixture does not restore the dialog hooks, so the test does it itself. The checks up to
    // the restoring line are all EXPECT, because a failed ASSERT would return early and leave the
    // replacements in place.
    const PacDialogUi saved = pac_dialog_ui;
    pac_dialog_ui.room_dialog = [](HWND, ImageDocument*) { return 0; };
    pac_dialog_ui.snack_dialog = [](HWND, ImageDocument*) { return 0; };
    EXPECT_EQ(PacExportRoom(d.get(), path.c_str()), 0);
    EXPECT_EQ(PacExportSnack(d.get(), path.c_str()), 0);
    EXPECT_FALSE(qltest::file_exists(path));
    pac_dialog_ui.room_dialog = [](HWND, ImageDocument*) { return 1; };
    pac_dialog_ui.snack_dialog = [](HWND, ImageDocument*) { return 1; };
    EXPECT_EQ(PacExportSnack(d.get(), path.c_str()), 1);
    EXPECT_EQ(qltest::read_file(path).size(), 2364u);
    // Both exports use one path, so the room also has to replace the snack written just before.
    EXPECT_EQ(PacExportRoom(d.get(), path.c_str()), 1);
    EXPECT_EQ(qltest::read_file(path)[800], 'I');
    pac_dialog_ui = saved;
}

}  // namespace

namespace {

using namespace pactest;

// The file commands reach the PostPet rows through their hooks.
TEST_F(PacTest, FileCommandsOpenAndSaveThroughTheHooks) {
    const FileFormatHooks saved_hooks = file_format_hooks;
    const PacDialogUi saved_ui = pac_dialog_ui;
    // The hooks get the real import and export functions, so the calls below run from the file
    // command down to the file. Only the dialogs are replaced, by functions that accept at once.
    file_format_hooks.pac_import = PacImport;
    file_format_hooks.pac_export_room = PacExportRoom;
    file_format_hooks.pac_export_snack = PacExportSnack;
    pac_dialog_ui.room_dialog = [](HWND, ImageDocument*) { return 1; };
    pac_dialog_ui.snack_dialog = [](HWND, ImageDocument*) { return 1; };
    qltest::ScratchDir dir;
    ASSERT_TRUE(qltest::write_file(dir.file("room.pac"), room_bytes("n", "i", "c", test_room_parts())));
    ASSERT_TRUE(qltest::write_file(dir.file("snack.pac"), snack_bytes(TestSnack())));
    // Both files are opened with the same row. The import tells room from snack, and save_format
    // records which it was, so a later save can use the matching preset.
    Doc room(OpenDocumentByType(dir.file("room.pac").c_str(), kOpenRowPac));
    ASSERT_TRUE(room);
    EXPECT_EQ(room->layer_count, 20);
    EXPECT_EQ(room->save_format, kPresetRoom);
    Doc snack(OpenDocumentByType(dir.file("snack.pac").c_str(), kOpenRowPac));
    ASSERT_TRUE(snack);
    EXPECT_EQ(snack->save_format, kPresetSnack);
    EXPECT_EQ(WriteDocumentByPreset(snack.get(), dir.file("out.pac").c_str(), kPresetSnack, 8), 1);
    EXPECT_EQ(qltest::read_file(dir.file("out.pac")).size(), 2364u);
    EXPECT_EQ(WriteDocumentByPreset(room.get(), dir.file("out.pac").c_str(), kPresetRoom, 8), 1);
    // The room went to the path that held the snack, so this also shows that the second save
    // replaced the first.
    EXPECT_EQ(PacIsRoom(dir.file("out.pac").c_str()), 1);
    file_format_hooks = saved_hooks;
    pac_dialog_ui = saved_ui;
}

}  // namespace
