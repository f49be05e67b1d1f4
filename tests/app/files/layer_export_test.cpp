// Export of all layers and the catalogue: names (hostile, empty and repeated
// layer names stay in the folder), layouts, the files' pixels as Pillow,
// ImageMagick and bmptopnm read them, and failures said once.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "core/doc/layers.h"
#include "files/file_commands.h"
#include "files/layer_export.h"
#include "pac_fixture.h"
#include "state/settings.h"
#include "testutil.h"

namespace {

using pactest::Doc;

// A document of `n` layers of w x h; layer k holds k * 10 + (x + y) % 5 + 1,
// the palette gives every index its own colour.
Doc Layers(int n, int w, int h, const std::vector<std::string>& names = {}) {
    // Builds the test document with known pixels. Layer k uses only the indices k * 10 + 1 to k *
    // 10 + 5, so two layers never share an index and index 0 appears in none of them.
    Doc d(DocumentCreate());
    EXPECT_TRUE(DocumentInitBlank(d.get(), w, h));
    // The blank document already holds one layer, so the count starts at 1 and n - 1 layers are
    // added.
    for (int k = 1; k < n; ++k) EXPECT_TRUE(DocumentAddLayer(d.get()));
    int k = 0;
    // The layer list is a ring whose head carries no layer: the walk starts at the node after it
    // and ends on coming back to it.
    for (LayerNode* node = d->layers->next; node != d->layers; node = node->next, ++k) {
        LayerRecord* layer = node->layer;
        RGBQUAD* c = SurfaceColours(layer->image);
        for (int i = 0; i < 256; ++i) {
            uint8_t rgb[3];
            pactest::colour_of(i, rgb);
            // RGBQUAD stores blue first, so the red, green, blue triple goes in reversed.
            c[i] = RGBQUAD{rgb[2], rgb[1], rgb[0], 0};
        }
        SurfaceSyncPalette(layer->image);
        // For layer 2 at x 4, y 2 the index is 20 + 6 % 5 + 1 = 22. The diagonal pattern makes a
        // shifted or flipped image differ from the expected one.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) SurfaceRow(layer->image, y)[x] = uint8_t(k * 10 + (x + y) % 5 + 1);
        // The whole field is zeroed and at most its size less one is copied, so a long name stays
        // terminated. Layers past the end of `names` keep an empty name.
        std::memset(layer->name, 0, sizeof layer->name);
        if (size_t(k) < names.size()) std::strncpy(layer->name, names[size_t(k)].c_str(), sizeof layer->name - 1);
    }
    return d;
}

// Packs a palette colour into one integer by the same formula as the Python dump, so both sides
// compare as plain numbers: 1, 2, 3 gives 65536 + 512 + 3 = 66051.
int Rgb(int index) {
    uint8_t rgb[3];
    pactest::colour_of(index, rgb);
    return rgb[0] * 65536 + rgb[1] * 256 + rgb[2];
}

// Lists a folder without "." and ".." but with other dot files, so an unexpected hidden file shows
// up too. A folder that cannot be opened gives an empty list, the same as an empty folder.
std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* e = readdir(dir))
            if (e->d_name[0] != '.' || (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")))
                names.emplace_back(e->d_name);
        closedir(dir);
    }
    // readdir promises no order, so the names are sorted for comparison with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

TEST(LayerExport, CatalogueLayout) {
    struct Case {
        int layers, rows_wanted, rows, columns;
    };
    // The expected rows are the wanted rows held between 1 and the layer count, and the columns
    // are the layers divided by the rows, rounded up: 9 layers in 2 rows need 5 columns, and -5
    // rows become 1.
    const Case cases[] = {{5, 3, 3, 2}, {4, 10, 4, 1}, {1, 0, 1, 1}, {7, -5, 1, 7}, {6, 3, 3, 2}, {9, 2, 2, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.layers) + " layers, " + std::to_string(c.rows_wanted) + " rows");
        const CatalogueGrid g = CatalogueLayout(c.layers, c.rows_wanted);
        EXPECT_EQ(g.rows, c.rows);
        EXPECT_EQ(g.columns, c.columns);
    }
}

TEST(LayerExport, FileNamesStayInTheFolder) {
    struct Case {
        const char* name;
        std::vector<std::string> layer_names;
        bool by_layer;
        const char* prefix;
        int digits;
        std::vector<std::string> expected;
    };
    // The number in a file name is the layer's position from 0, not a count of the names replaced:
    // the second "sky" is layer 4 and becomes p004, while the first keeps its name.
    const Case cases[] = {
        {"layer names",
         {"sky", "ground"},
         true,
         "p",
         3,
         {"/pics/sky.bmp", "/pics/ground.bmp"}},
        {"hostile, empty and repeated names take the number",
         {"../up", "", "a/b", "sky", "sky", "/abs"},
         true,
         "p",
         3,
         {"/pics/p000.bmp", "/pics/p001.bmp", "/pics/p002.bmp", "/pics/sky.bmp", "/pics/p004.bmp",
          "/pics/p005.bmp"}},
        {"prefix taken literally", {"a", "b"}, false, "%d%s", 3, {"/pics/%d%s000.bmp", "/pics/%d%s001.bmp"}},
        {"digits at least 1", {"a", "b"}, false, "", 0, {"/pics/0.bmp", "/pics/1.bmp"}},
        {"digits at most 10", {"a"}, false, "n", 40, {"/pics/n0000000000.bmp"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Doc d = Layers(static_cast<int>(c.layer_names.size()), 2, 2, c.layer_names);
        EXPECT_EQ(ExportFileNames(d.get(), "/pics/", c.by_layer, c.prefix, c.digits), c.expected);
    }
    // The folder keeps its closing slash so that a file name can be appended directly. A path
    // without a slash gives an empty string, which leaves the exported names relative.
    EXPECT_EQ(ExportFolder("/home/u/pics/a.qlx"), "/home/u/pics/");
    EXPECT_EQ(ExportFolder("a.qlx"), "");
    EXPECT_EQ(ExportFolder("/a.qlx"), "/");
}

class ExportTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The hook structs are saved whole, so a test may replace any member and TearDown puts it
        // back.
        saved_ui_ = layer_export_ui;
        saved_files_ = file_command_ui;
        // A dialog result of 1 means accepted, so no window opens. Tests of cancelling put in a
        // function that returns 0.
        layer_export_ui.export_dialog = [](HWND) { return 1; };
        layer_export_ui.catalogue_dialog = [](HWND) { return 1; };
        // With these values a usable layer name becomes the file name, and the others become
        // "calque" and three digits, such as calque001.bmp.
        exportAllLayer = 1;
        exportAllKeta = 3;
        std::memset(exportAllName, 0, sizeof exportAllName);
        std::strcpy(exportAllName, "calque");
        // Three rows give the five-layer catalogue below its 3 x 2 grid.
        ichiranRows = 3;
        export_full_colour = 0;
    }
    void TearDown() override {
        layer_export_ui = saved_ui_;
        file_command_ui = saved_files_;
        export_full_colour = 0;
    }

private:
    LayerExportUi saved_ui_;
    FileCommandUi saved_files_;
};

TEST_F(ExportTest, ExportWritesOneFilePerLayerInTheDocumentsFolder) {
    qltest::ScratchDir top;
    const std::string folder = top.file("pics");
    ASSERT_EQ(qltest::run_command("mkdir '" + folder + "'"), 0);
    Doc d = Layers(4, 3, 2, {"fond", "../evil", "", "fond"});
    EXPECT_EQ(ExportAllLayers(d.get()), 0);  // no file yet
    EXPECT_TRUE(FilesIn(folder).empty());
    // The document gets its path by hand, since the export takes its folder from file_name. a.qlx
    // itself is never created, which is why the listing below holds only bitmaps.
    std::snprintf(d->file_name, sizeof d->file_name, "%s/a.qlx", folder.c_str());
    d->flags |= DOC_HAS_FILE;
    EXPECT_EQ(ExportAllLayers(d.get()), 1);
    EXPECT_EQ(FilesIn(folder), (std::vector<std::string>{"calque001.bmp", "calque002.bmp", "calque003.bmp", "fond.bmp"}));
    // Had "../evil" been used as a path, its bitmap would lie here beside pics.
    EXPECT_EQ(FilesIn(top.path()), (std::vector<std::string>{"pics"}));
    layer_export_ui.export_dialog = [](HWND) { return 0; };
    // The earlier files are removed first, so the empty listing proves that the cancelled export
    // wrote nothing. The quote closes before the asterisk to let the shell expand it.
    ASSERT_EQ(qltest::run_command("rm '" + folder + "'/*.bmp"), 0);
    EXPECT_EQ(ExportAllLayers(d.get()), 0);
    EXPECT_TRUE(FilesIn(folder).empty());
}

// Pillow reads the files and the converted copies; prints "w h rgb rgb ...".
const char kRgbDump[] = R"PY(
import sys
from PIL import Image
for path in sys.argv[1:]:
    im = Image.open(path).convert('RGB')
    print(im.size[0], im.size[1], ' '.join('%d' % (r * 65536 + g * 256 + b) for r, g, b in im.getdata()))
)PY";

struct Decoded {
    int w = 0, h = 0;
    std::vector<int> rgb;
};

// Gives three results for each bitmap, in the order Pillow, ImageMagick, bmptopnm, so result 3 * k
// + t is bitmap k as read by tool t. The converted copies are written next to the bitmap.
std::vector<Decoded> DecodeAll(const qltest::ScratchDir& dir, const std::vector<std::string>& bmps) {
    std::vector<std::string> files;
    for (const std::string& bmp : bmps) {
        files.push_back(bmp);
        const std::string magick = bmp + ".magick.ppm", netpbm = bmp + ".netpbm.pnm";
        EXPECT_EQ(qltest::run_command("convert '" + bmp + "' '" + magick + "'"), 0) << bmp;
        EXPECT_EQ(qltest::run_command("bmptopnm '" + bmp + "' > '" + netpbm + "' 2>/dev/null"), 0) << bmp;
        files.push_back(magick);
        files.push_back(netpbm);
    }
    const std::string python = qltest::python_with_pillow();
    EXPECT_FALSE(python.empty()) << "Pillow is needed";
    // The two pointers span the script without its closing zero byte, which Python would not
    // accept in a source file.
    qltest::write_file(dir.file("dump.py"), {kRgbDump, kRgbDump + sizeof kRgbDump - 1});
    std::string command = python + " '" + dir.file("dump.py") + "'";
    for (const std::string& f : files) command += " '" + f + "'";
    std::string text;
    EXPECT_EQ(qltest::run_command(command, &text), 0);
    std::vector<Decoded> out;
    std::istringstream lines(text);
    std::string line;
    // The script prints one line per image. If it stops early there are fewer results, so callers
    // must check the size before they index.
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        Decoded d;
        in >> d.w >> d.h;
        int v;
        while (in >> v) d.rgb.push_back(v);
        out.push_back(d);
    }
    return out;
}

TEST_F(ExportTest, ExportedFilesReadInPillowImageMagickAndNetpbm) {
    for (int full_colour = 0; full_colour < 2; ++full_colour) {
        SCOPED_TRACE(full_colour ? "full colour" : "8 bits");
        // A new folder for each pass keeps the 8-bit files from standing in for the full colour
        // ones.
        qltest::ScratchDir dir;
        // A width of 5 is not a multiple of 4, so the 8-bit rows need padding in the file, and a
        // wrong row length would shift the pixels.
        Doc d = Layers(3, 5, 3, {"a", "b", "c"});
        std::snprintf(d->file_name, sizeof d->file_name, "%s/doc.qlx", dir.path().c_str());
        d->flags |= DOC_HAS_FILE;
        export_full_colour = full_colour;
        ASSERT_EQ(ExportAllLayers(d.get()), 1);
        const auto decoded = DecodeAll(dir, {dir.file("a.bmp"), dir.file("b.bmp"), dir.file("c.bmp")});
        ASSERT_EQ(decoded.size(), 9u);
        for (int k = 0; k < 3; ++k) {
            std::vector<int> expected;
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 5; ++x) expected.push_back(Rgb(k * 10 + (x + y) % 5 + 1));
            for (int tool = 0; tool < 3; ++tool) {
                SCOPED_TRACE("layer " + std::to_string(k) + " tool " + std::to_string(tool));
                const Decoded& got = decoded[size_t(3 * k + tool)];
                EXPECT_EQ(got.w, 5);
                EXPECT_EQ(got.h, 3);
                EXPECT_EQ(got.rgb, expected);
            }
        }
    }
}

TEST_F(ExportTest, CatalogueTilesTheLayersFromTheTopLeft) {
    qltest::ScratchDir dir;
    const std::string path = dir.file("sheet.bmp");
    // The hook is a lambda without captures, so the path reaches it through a static variable.
    static std::string chosen;
    chosen = path;
    file_command_ui.choose_file = [](FileDialogRequest* r) {
        EXPECT_TRUE(r->save);
        EXPECT_STREQ(r->title, "Create Catalogue");
        EXPECT_STREQ(r->default_extension, "bmp");
        std::snprintf(r->name, sizeof r->name, "%s", chosen.c_str());
        return true;
    };
    Doc d = Layers(5, 3, 2);
    ASSERT_EQ(CreateCatalogue(d.get()), 1);
    const auto decoded = DecodeAll(dir, {path});
    ASSERT_EQ(decoded.size(), 3u);
    // 3 rows of 2 columns: layers 0 1 / 2 3 / 4 and index 0.
    std::vector<int> expected;
    // The loops run in the order of the sheet's pixels: a whole pixel line crosses both columns
    // before y moves on.
    for (int row = 0; row < 3; ++row)
        for (int y = 0; y < 2; ++y)
            for (int column = 0; column < 2; ++column)
                for (int x = 0; x < 3; ++x) {
                    // Cells fill row by row. Row 2, column 1 is cell 5, which has no layer and is
                    // expected in the colour of index 0.
                    const int k = row * 2 + column;
                    expected.push_back(Rgb(k < 5 ? k * 10 + (x + y) % 5 + 1 : 0));
                }
    for (const Decoded& got : decoded) {
        EXPECT_EQ(got.w, 6);
        EXPECT_EQ(got.h, 6);
        EXPECT_EQ(got.rgb, expected);
    }
    // Cancelling either step writes nothing.
    ASSERT_EQ(qltest::run_command("rm '" + path + "'"), 0);
    layer_export_ui.catalogue_dialog = [](HWND) { return 0; };
    EXPECT_EQ(CreateCatalogue(d.get()), 0);
    EXPECT_FALSE(qltest::file_exists(path));
}

TEST_F(ExportTest, OversizedCatalogueAndFailedWritesAreSaidOnce) {
    qltest::ScratchDir dir;
    const std::string path = dir.file("wide.bmp");
    // Side by side in one row the two layers need 40000 pixels of width, which is refused with one
    // box and no file.
    Doc wide = Layers(2, 20000, 1);
    {
        qltest::MessageBoxRecorder boxes;
        EXPECT_EQ(WriteCatalogue(wide.get(), path.c_str(), 1), 0);
        EXPECT_EQ(boxes.boxes().size(), 1u);
        EXPECT_FALSE(qltest::file_exists(path));
    }
    EXPECT_EQ(WriteCatalogue(wide.get(), path.c_str(), 2), 1);  // 20000 x 2 fits

    Doc d = Layers(3, 40, 40, {"x", "y", "z"});
    std::snprintf(d->file_name, sizeof d->file_name, "%s/doc.qlx", dir.path().c_str());
    d->flags |= DOC_HAS_FILE;
    // The old y.bmp belongs to the second of three layers and must survive the failed export
    // unchanged.
    ASSERT_TRUE(qltest::write_file(dir.file("y.bmp"), {'o', 'l', 'd'}));
    for (int full_colour = 0; full_colour < 2; ++full_colour) {
        SCOPED_TRACE(full_colour);
        export_full_colour = full_colour;
        qltest::MessageBoxRecorder boxes;
        int result = -1;
        // Each layer has 1600 pixels, so even at 8 bits no file fits into 1000 bytes. One box is
        // expected although three layers would fail.
        qltest::with_file_size_limit(1000, [&] { result = ExportAllLayers(d.get()); });
        EXPECT_EQ(result, 0);
        EXPECT_EQ(boxes.boxes().size(), 1u);
        EXPECT_EQ(qltest::read_file(dir.file("y.bmp")), (std::vector<uint8_t>{'o', 'l', 'd'}));
    }
}

}  // namespace
