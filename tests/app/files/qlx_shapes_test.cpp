// The shapes in the native file: saved with the header's shape flag and a
// SHAP chunk that an independent reader of the file layout understands,
// loaded back with the overlay drawn; damaged SHAP bodies load what they can.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/doc/document.h"
#include "core/doc/layers.h"
#include "files/qlx_file.h"
#include "testutil.h"

namespace {

struct DocDeleter {
    void operator()(ImageDocument* d) const { DocumentDelete(d, 1); }
};
using Doc = std::unique_ptr<ImageDocument, DocDeleter>;

Doc blank(int w, int h) {
    Doc d(DocumentCreate());
    if (d && !DocumentInitBlank(d.get(), w, h)) d.reset();
    return d;
}

// A bubble with a horizontal text and a group of two rectangles.
void add_shapes(ImageDocument* d) {
    auto* e = new EllipseShape;
    e->FitToRect({2, 3, 30, 20});
    e->UpdateBounds();
    e->number = 1;
    e->fill_primary = e->fill_secondary = 4;
    e->border_primary = e->border_secondary = 6;
    e->border_width = 1;
    e->text = new RichTextBlock;
    e->text->vertical = 0;
    e->text->divisor = 16;
    e->text->box = {6, 6, 20, 14};
    EXPECT_TRUE(RichTextSetText(e->text, "Bonjour é", 10));
    TextRun f;
    f.size = 8 * 16;
    std::strcpy(f.face, "Arial");
    EXPECT_NE(RichTextAppendRun(e->text, f, 0), nullptr);
    ShapeLayerAppend(&d->shapes, e);

    auto* g = new GroupShape;
    g->number = 4;
    for (int i = 0; i < 2; ++i) {
        auto* r = new RectShape;
        r->FitToRect({32 + 4 * i, 2, 36 + 4 * i, 8});
        r->UpdateBounds();
        r->number = 2 + i;
        ShapeAppendChild(g, r);
    }
    g->UpdateBounds();
    g->fill_primary = g->fill_secondary = 9;
    ShapeLayerAppend(&d->shapes, g);
    d->shapes.next_number = 5;
}

}  // namespace

TEST(QlxShapes, SavedShapesCarryTheFlagAndReadBackDrawn) {
    qltest::ScratchDir dir;
    const std::string path = dir.file("bubbles.qlx");
    Doc d = blank(48, 24);
    ASSERT_TRUE(d);
    add_shapes(d.get());
    std::vector<uint8_t> body(ShapeChunkSize(&d->shapes));
    ASSERT_TRUE(WriteShapeChunk(&d->shapes, body.data(), body.size()));
    ASSERT_EQ(SaveQlxFile(path.c_str(), d.get()), 1);

    const std::vector<uint8_t> file = qltest::read_file(path);
    ASSERT_GT(file.size(), 160u);
    EXPECT_EQ(file[132] & 0x40, 0x40);
    // "SHAP", its length, the body, then "EOF ".
    const std::vector<uint8_t> tail(file.end() - static_cast<long>(body.size() + 16), file.end());
    EXPECT_EQ(std::string(tail.begin(), tail.begin() + 4), "SHAP");
    EXPECT_EQ(tail[4] | tail[5] << 8 | tail[6] << 16 | tail[7] << 24, static_cast<int>(body.size()));
    EXPECT_TRUE(std::equal(body.begin(), body.end(), tail.begin() + 8));
    EXPECT_EQ(std::string(tail.end() - 8, tail.end() - 4), "EOF ");

    // The independent reader of the file layout finds the same shapes.
    std::string json;
    ASSERT_EQ(qltest::run_command("python3 " + qltest::source_dir() + "/tests/support/read_qlx_shapes.py '" + path +
                                      "'",
                                  &json),
              0);
    EXPECT_NE(json.find("\"key\": 255"), std::string::npos) << json;
    EXPECT_NE(json.find("\"next_number\": 5"), std::string::npos) << json;
    EXPECT_NE(json.find("\"text\": \"Bonjour é\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"kind\": 6"), std::string::npos) << json;
    EXPECT_NE(json.find("\"children\": 2"), std::string::npos) << json;

    Doc back(DocumentCreate());
    ASSERT_TRUE(back);
    ASSERT_EQ(LoadQlxFile(path.c_str(), back.get()), 1);
    EXPECT_TRUE(back->flags & DOC_SHAPES);
    EXPECT_FALSE(back->flags & DOC_MODIFIED);
    std::vector<uint8_t> again(ShapeChunkSize(&back->shapes));
    ASSERT_TRUE(WriteShapeChunk(&back->shapes, again.data(), again.size()));
    EXPECT_EQ(again, body);
    // The overlay is drawn: the group's colour inside its children, the key elsewhere.
    const DibSurface* o = back->shapes.overlay;
    ASSERT_TRUE(SurfaceReady(o));
    EXPECT_EQ(SurfaceRow(o, 4)[33], 9);
    EXPECT_EQ(SurfaceRow(o, 4)[38], 9);
    EXPECT_EQ(SurfaceRow(o, 20)[45], 255);
    EXPECT_EQ(SurfaceRow(o, 11)[4], 4);  // the ellipse's fill, left of the text box (whatever font draws it)
}

TEST(QlxShapes, ADocumentWithoutShapesWritesNoChunkAndDamagedBodiesLoadWhatTheyCan) {
    qltest::ScratchDir dir;
    const std::string path = dir.file("plain.qlx");
    Doc d = blank(8, 8);
    ASSERT_TRUE(d);
    ASSERT_EQ(SaveQlxFile(path.c_str(), d.get()), 1);
    std::vector<uint8_t> file = qltest::read_file(path);
    EXPECT_EQ(file[132] & 0x40, 0);
    EXPECT_EQ(std::string(file.end() - 8, file.end() - 4), "EOF ");

    // A SHAP body with one rectangle, then a record of an unknown kind and
    // garbage: the rectangle loads, the rest is left.
    std::vector<uint8_t> body(16 + 68 + 48 + 7, 0xEE);
    auto put = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) body[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    put(0, 3), put(4, 2), put(8, 255), put(12, 0);
    std::memset(body.data() + 16, 0, 68);
    body[16 + 4] = 1;
    put(16 + 12, 1), put(16 + 16, 1), put(16 + 20, 5), put(16 + 24, 5);
    put(16 + 48, 1), put(16 + 52, 1), put(16 + 56, 5), put(16 + 60, 5);
    body[16 + 68 + 4] = 77;
    file.resize(file.size() - 8);
    const char tag[] = "SHAP";
    file.insert(file.end(), tag, tag + 4);
    for (int i = 0; i < 4; ++i) file.push_back(static_cast<uint8_t>(body.size() >> (8 * i)));
    file.insert(file.end(), body.begin(), body.end());
    const char eof[] = "EOF \0\0\0\0";
    file.insert(file.end(), eof, eof + 8);
    ASSERT_TRUE(qltest::write_file(path, file));
    Doc back(DocumentCreate());
    ASSERT_EQ(LoadQlxFile(path.c_str(), back.get()), 1);
    EXPECT_EQ(ListCount(&back->shapes), 1u);
    EXPECT_TRUE(back->flags & DOC_SHAPES);
    EXPECT_EQ(SurfaceRow(back->shapes.overlay, 2)[2], 0);
}
