// File commands: open rows and save presets round trip, Save-as naming,
// cancel and failed saves, the loader and saver image sets through test
// plug-ins, animated GIFs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/render/compositor.h"
#include "core/doc/layers.h"
#include "core/doc/undo.h"
#include "files/file_commands.h"
#include "lumo32.h"
#include "shell/plugin_host.h"
#include "state/settings.h"
#include "testutil.h"

using namespace qltest;

namespace {

// Runs the file commands with their dialogs replaced by functions that take answers from a Script
// and record what was asked. The fixture installs these, scans the test plug-in folder and points
// the global script at its own Script, so a test sets fields of user, calls a command and then
// checks the result, the document's name, flags and preset, and the bytes on disk. PaintedDocument
// supplies content that PixelOf can check by formula. Loader tests choose a behaviour by writing a
// word into a .tst file, and saver tests parse the plug-in's dump with ReadDump.
struct DocDeleter {
    void operator()(ImageDocument* d) const { DocumentDelete(d, 1); }
};
using Doc = std::unique_ptr<ImageDocument, DocDeleter>;

// Answers of the scripted user.
struct Script {
    // The defaults accept the dialogs, so a test only sets the answer it wants to differ.
    bool choose = true;
    std::string name;                 // what the file dialog returns
    // Entries count from 1, as in the Windows file dialog.
    int filter_index = 1;
    int box_answer = IDYES;
    // For the three option dialogs 0 means cancelled; the BMP one otherwise returns the bits per
    // pixel.
    int bmp_depth = 8;
    int png_answer = 1;
    int gif_answer = 1;
    // Seen by the scripted dialogs.
    std::vector<std::string> boxes;
    std::vector<FileDialogRequest> requests;
    int option_dialogs = 0;
};
// The dialog functions capture nothing and reach the current test's answers through this pointer.
// It is null outside a test.
Script* script = nullptr;

FileCommandUi ScriptedUi() {
    FileCommandUi ui{};
    ui.choose_file = [](FileDialogRequest* request) {
        // The copy is taken before the answer is filled in, so it shows the title, name and entry
        // that the command proposed. This also holds for a cancelled dialog.
        script->requests.push_back(*request);
        if (!script->choose) return false;
        std::snprintf(request->name, sizeof request->name, "%s", script->name.c_str());
        request->filter_index = script->filter_index;
        return true;
    };
    ui.message_box = [](HWND, const char* text, const char* caption, UINT) {
        // Caption and text are joined with a bar, so one comparison covers both.
        script->boxes.push_back(std::string(caption) + "|" + text);
        return script->box_answer;
    };
    ui.new_dialog = [](HWND, int* width, int* height) {
        *width = 40000;
        *height = 3;
        return true;
    };
    // The comma expression counts the call and then returns the scripted answer.
    ui.bmp_dialog = [](HWND) { return ++script->option_dialogs, script->bmp_depth; };
    ui.png_dialog = [](HWND) { return ++script->option_dialogs, script->png_answer; };
    ui.gif_dialog = [](HWND, ImageDocument*) { return ++script->option_dialogs, script->gif_answer; };
    return ui;
}

class FileCommands : public ::testing::Test {
protected:
    void SetUp() override {
        ScanPluginsIn(QL_FILE_COMMANDS_PLUGIN_DIR);
        script = &user;
        file_command_ui = ScriptedUi();
        askSave = 0;
        pngInterlace = pngTransparent = pngBackground = 0;
    }
    void TearDown() override {
        // The default dialogs go back in before script is cleared, so the scripted functions are
        // never installed with a null pointer behind them.
        file_command_ui = DefaultFileCommandUi();
        script = nullptr;
        FreeTables();
    }

    int PluginOpenRow() const {
        // The search starts behind the built-in rows, so it can only find a plug-in. The result is
        // -1 when the folder had no loader.
        for (int r = kBuiltinFormatCount; r < open_formats.count; ++r)
            if (std::strcmp(open_formats.extensions[r], "tst") == 0) return r;
        return -1;
    }
    // The saver has its own search because the two tables are separate, and a row number of one
    // says nothing about the other.
    int PluginSaveRow() const {
        for (int r = kBuiltinFormatCount; r < save_formats.count; ++r)
            if (std::strcmp(save_formats.extensions[r], "tst") == 0) return r;
        return -1;
    }

    // GoogleTest builds a new fixture for each test, so answers and records start fresh. Within a
    // loop over cases they carry over and have to be cleared by hand.
    Script user;
    ScratchDir dir;
};

// A document of `layers` layers of w x h: pixel (x, y) of layer k is
// (k * 40 + y * w + x) & 255, colour i of the table (i, 255 - i, i * 3).
Doc PaintedDocument(int w, int h, int layers = 1) {
    Doc d(NewBlankDocument(w, h));
    if (!d) return d;
    // The document starts with one layer, hence the count from 1.
    for (int k = 1; k < layers; ++k) DocumentAddLayer(d.get());
    int k = 0;
    // The list is a ring with an empty head node, so coming back to the head ends the walk.
    for (LayerNode* n = d->layers->next; n != d->layers; n = n->next, ++k) {
        DibSurface* s = n->layer->image;
        RGBQUAD* c = SurfaceColours(s);
        // The fields run blue, green, red: colour 20 is red 20, green 235, blue 60.
        for (int i = 0; i < 256; ++i) c[i] = RGBQUAD{BYTE(i * 3), BYTE(255 - i), BYTE(i), 0};
        SurfaceSyncPalette(s);
        const int64_t stride = SurfaceStride(w);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) s->bits[(h - 1 - y) * stride + x] = BYTE((k * 40 + y * w + x) & 255);
        n->layer->transparent = 250;
    }
    DocumentSelectLayer(d.get(), 1);
    DocumentPaletteChanged(d.get(), 0);
    // A null rectangle stands for the whole image here. Composing now gives tests that look at the
    // composite a picture matching the new pixels.
    DocumentSetDirtyRect(d.get(), nullptr);
    ComposeDirtyRect(d.get());
    // The document starts as changed, so a successful save is visible by the flag going away.
    d->flags |= DOC_MODIFIED;
    return d;
}

// Takes y from the top, while storage is bottom-up: in a surface 3 rows high, y = 0 reads the
// third stored row.
int PixelOf(const LayerRecord* layer, int x, int y) {
    const DibSurface* s = layer->image;
    return s->bits[(SurfaceHeight(s) - 1 - y) * SurfaceStride(SurfaceWidth(s)) + x];
}

// Here k counts from 0 at the bottom layer. It must be below layer_count, since nothing stops the
// walk from going round the ring.
LayerRecord* LayerAt(const ImageDocument* d, int k) {
    LayerNode* n = d->layers->next;
    while (k-- > 0) n = n->next;
    return n->layer;
}

TEST_F(FileCommands, BuiltInRowsLeadTheTablesAndPluginRowsFollow) {
    ASSERT_GE(open_formats.count, kBuiltinFormatCount + 1);
    // Row 3 differs between the tables: "qgr" can only be opened, and the save table has "pac"
    // twice. An open row therefore cannot be used as a save row.
    const char* open[] = {"qlx", "bmp", "png", "qgr", "pac", "gif"};
    const char* save[] = {"qlx", "bmp", "png", "pac", "pac", "gif"};
    for (int r = 0; r < kBuiltinFormatCount; ++r) {
        EXPECT_STREQ(open_formats.extensions[r], open[r]);
        EXPECT_STREQ(save_formats.extensions[r], save[r]);
    }
    EXPECT_GE(PluginOpenRow(), kBuiltinFormatCount);
    EXPECT_GE(PluginSaveRow(), kBuiltinFormatCount);
}

TEST_F(FileCommands, FindFormatByExtensionCases) {
    // Table 0 is the open table and 1 the save table. The dot is reported even when no format
    // matches, as for "x.qgr", and is the length of the path when there is none, 5 for "noext". A
    // dot at position 0 starts no extension, so ".bmp" is not found.
    struct Case {
        const char* path;
        int table, found, row, dot;
    } cases[] = {
        {"picture.BMP", 0, 1, 1, 7}, {".bmp", 0, 0, -1, 0},       {"a.b.qlx", 0, 1, 0, 3},
        {"x.pac", 1, 1, 3, 1},        {"x.qgr", 1, 0, -1, 1},      {"noext", 0, 0, -1, 5},
        {"a.tst", 0, 1, PluginOpenRow(), 1}, {"dir.gif/x", 0, 0, -1, 3}, {"p", 0, 0, -1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // Neither output is ever 99 in the table above, so a value left unwritten would fail.
        int row = 99, dot = 99;
        EXPECT_EQ(FindFormatByExtension(c.path, &row, &dot, c.table), c.found);
        EXPECT_EQ(row, c.row);
        EXPECT_EQ(dot, c.dot);
    }
}

TEST_F(FileCommands, FilterListsHaveDescriptionPatternPairsAndAnAllEntry) {
    const std::string list = FormatFilterList(0, 0, "Tous fichiers");
    std::vector<std::string> parts;
    // The list is a row of zero-terminated strings closed by an empty one. The step uses the part
    // the body has just added, plus 1 for its zero.
    for (size_t at = 0; at < list.size() && list[at]; at += parts.back().size() + 1)
        parts.push_back(std::string(list.c_str() + at));
    ASSERT_GE(parts.size(), 2u + 2 * kBuiltinFormatCount);
    EXPECT_EQ(parts[0], "Tous fichiers");
    // Searching backwards from position 0 tests for a prefix. Patterns of plug-ins may follow the
    // built-in ones.
    EXPECT_EQ(parts[1].rfind("*.qlx;*.bmp;*.png;*.qgr;*.pac;*.gif", 0), 0u);
    EXPECT_EQ(parts[2], "Quillet image(*.QLX)");
    // The pairs are the all entry at 0 and 1, the first format at 2 and 3, and BMP at 4 and 5.
    EXPECT_EQ(parts[5], "*.bmp");
    EXPECT_EQ(list.back(), '\0');
    EXPECT_EQ(list[list.size() - 2], '\0');
}

// Every built-in writer, then the open row that reads it back.
TEST_F(FileCommands, EachSavePresetReadsBackThroughItsOpenRow) {
    struct Case {
        const char* name;
        int preset, depth, row;
        bool palette_exact;
        int expect_preset;
    } cases[] = {
        {"a.qlx", kPresetQlx, 8, kOpenRowQlx, true, kPresetQlx},
        {"a.bmp", kPresetBmp, 8, kOpenRowBmp, true, kPresetBmp},
        {"a.png", kPresetPng, 8, kOpenRowPng, true, kPresetPng},
        {"a.gif", kPresetGif, 8, kOpenRowGif, true, kPresetGif},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Doc d = PaintedDocument(7, 5);
        ASSERT_TRUE(d);
        d->gif_bits = 8;
        const std::string path = dir.file(c.name);
        ASSERT_EQ(WriteDocumentByPreset(d.get(), path.c_str(), c.preset, c.depth), 1);
        Doc back(OpenDocumentByType(path.c_str(), c.row));
        ASSERT_TRUE(back);
        EXPECT_STREQ(back->file_name, path.c_str());
        EXPECT_EQ(back->save_format, c.expect_preset);
        // Both bits are masked and compared at once: the document must have a file and must not
        // count as changed.
        EXPECT_EQ(back->flags & (DOC_MODIFIED | DOC_HAS_FILE), DOC_HAS_FILE);
        EXPECT_EQ(back->gif_bits, 8);
        LayerRecord* layer = LayerAt(back.get(), 0);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x) ASSERT_EQ(PixelOf(layer, x, y), y * 7 + x);
        const RGBQUAD* colours = SurfaceColours(layer->image);
        // The 7 x 5 pixels use indexes 0 to 34, so only those 35 colours have to survive.
        for (int i = 0; i < 35; ++i) {
            ASSERT_EQ(colours[i].rgbBlue, BYTE(i * 3)) << i;
            ASSERT_EQ(colours[i].rgbGreen, BYTE(255 - i)) << i;
            ASSERT_EQ(colours[i].rgbRed, BYTE(i)) << i;
        }
    }
}

// A 4 x 4 document holds exactly the values 0 to 15, which is all that 4 bits can express.
TEST_F(FileCommands, FourBitBmpKeepsSixteenIndexes) {
    Doc d = PaintedDocument(4, 4);
    const std::string path = dir.file("four.bmp");
    ASSERT_EQ(WriteDocumentByPreset(d.get(), path.c_str(), kPresetBmp, 4), 1);
    std::vector<uint8_t> bytes = read_file(path);
    ASSERT_GE(bytes.size(), 54u);
    // The bit depth lies 14 bytes into the bitmap header, which itself follows a file header of 14
    // bytes. The 54 above is 14 + 40, the two headers together.
    EXPECT_EQ(bytes[28], 4);
    Doc back(OpenDocumentByType(path.c_str(), kOpenRowBmp));
    ASSERT_TRUE(back);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(PixelOf(LayerAt(back.get(), 0), x, y), y * 4 + x);
}

TEST_F(FileCommands, FlatSavesWriteTheImageNotTheMaskView) {
    Doc d = PaintedDocument(6, 2);
    d->flags |= DOC_MASK_VIEW;
    DocumentSetDirtyRect(d.get(), nullptr);
    ComposeDirtyRect(d.get());
    // Taken while the mask view is composed, this pixel later shows whether the writer put the
    // view back after using the plain image.
    const BYTE mask_view_pixel = DocumentGetComposite(d.get())->bits[0];
    for (int preset : {kPresetBmp, kPresetPng, kPresetGif}) {
        SCOPED_TRACE(preset);
        // The name has no extension, so the format comes from the preset and the open row alone.
        const std::string path = dir.file("flat" + std::to_string(preset));
        ASSERT_EQ(WriteDocumentByPreset(d.get(), path.c_str(), preset, 8), 1);
        const int row = preset == kPresetBmp ? kOpenRowBmp : preset == kPresetPng ? kOpenRowPng : kOpenRowGif;
        Doc back(OpenDocumentByType(path.c_str(), row));
        ASSERT_TRUE(back);
        // With a height of 2, y = 1 is the bottom row, whose values run from 6 to 11.
        for (int x = 0; x < 6; ++x) EXPECT_EQ(PixelOf(LayerAt(back.get(), 0), x, 1), 6 + x);
        // The view shows the mask again.
        EXPECT_TRUE(d->flags & DOC_MASK_VIEW);
        EXPECT_EQ(DocumentGetComposite(d.get())->bits[0], mask_view_pixel);
    }
}

TEST_F(FileCommands, SaveAsNamesAppendsAndPresets) {
    // A typed ending is kept when its length fits, whether or not it belongs to the chosen entry;
    // "name.jpeg" has four letters after the dot and gets ".png" added. An empty name becomes the
    // extension alone.
    struct Case {
        const char* typed;
        int index;
        const char* written;
    } cases[] = {
        {"name", kPresetBmp, "name.bmp"},
        {"name.png", kPresetBmp, "name.png"},   // the right length after a dot: kept
        {"name.jpeg", kPresetPng, "name.jpeg.png"},
        {"n", kPresetQlx, "n.qlx"},
        {"", kPresetGif, ".gif"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        Doc d = PaintedDocument(3, 3);
        // The trailing slash passes the folder with an empty file name behind it.
        user.name = std::string(c.typed).empty() ? dir.path() + "/" : dir.file(c.typed);
        user.filter_index = c.index;
        // The 0 asks for a name through the file dialog; 1 saves onto the file the document
        // already has.
        ASSERT_EQ(SaveDocument(d.get(), 0), 1);
        const std::string expect = dir.file(c.written);
        EXPECT_STREQ(d->file_name, expect.c_str());
        EXPECT_TRUE(file_exists(expect));
        // The dialog entry decides the format, so "name.png" saved under the BMP entry is recorded
        // as BMP.
        EXPECT_EQ(d->save_format, c.index);
        EXPECT_EQ(d->flags & (DOC_MODIFIED | DOC_HAS_FILE), DOC_HAS_FILE);
    }
}

TEST_F(FileCommands, SaveAsDialogStartsOnThePresetWithTheNameCutAtItsDot) {
    Doc d = PaintedDocument(3, 3);
    const std::string gif = dir.file("anim.gif");
    ASSERT_EQ(WriteDocumentByPreset(d.get(), gif.c_str(), kPresetGif, 8), 1);
    Doc opened(OpenDocumentByType(gif.c_str(), kOpenRowGif));
    ASSERT_TRUE(opened);
    // Cancelling is enough here, since the proposed values are recorded before the answer.
    user.choose = false;
    EXPECT_EQ(SaveDocument(opened.get(), 0), 0);
    ASSERT_EQ(user.requests.size(), 1u);
    EXPECT_EQ(user.requests[0].filter_index, kPresetGif);
    // The extension is cut so that choosing another entry can add its own, without giving a name
    // like "anim.gif.bmp".
    EXPECT_EQ(std::string(user.requests[0].name), dir.file("anim"));
    EXPECT_STREQ(user.requests[0].title, "Save image");
}

TEST_F(FileCommands, CancelOrFailureLeavesNameFlagsAndPresetAlone) {
    struct Case {
        const char* what;
        bool choose;
        int index, bmp_depth, png, gif;
        std::string target;
        std::vector<std::string> boxes;  // a failure, not a cancel, is said
    } cases[] = {
        {"dialog cancelled", false, kPresetBmp, 8, 1, 1, dir.file("c1.bmp"), {}},
        {"bmp options cancelled", true, kPresetBmp, 0, 1, 1, dir.file("c2.bmp"), {}},
        {"png options cancelled", true, kPresetPng, 8, 0, 1, dir.file("c3.png"), {}},
        {"gif options cancelled", true, kPresetGif, 8, 1, 0, dir.file("c4.gif"), {}},
        {"folder missing",
         true,
         kPresetQlx,
         8,
         1,
         1,
         dir.file("none/c5.qlx"),
         {"Save Error|Cannot save " + dir.file("none/c5.qlx") + "\nThe folder does not exist."}},
        {"bmp into a missing folder",
         true,
         kPresetBmp,
         8,
         1,
         1,
         dir.file("none/c7.bmp"),
         {"Save Error|Cannot save " + dir.file("none/c7.bmp") + "\nThe folder does not exist."}},
        // A writer with a dialog of its own may have been cancelled there.
        {"pet-mail row not built", true, kPresetRoom, 8, 1, 1, dir.file("c6.pac"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Doc d = PaintedDocument(3, 3);
        // A name and a preset that no case would produce make an early change to the document
        // visible.
        std::snprintf(d->file_name, sizeof d->file_name, "old.qlx");
        d->save_format = 0;
        user.choose = c.choose;
        user.name = c.target;
        user.filter_index = c.index;
        user.bmp_depth = c.bmp_depth;
        user.png_answer = c.png;
        user.gif_answer = c.gif;
        user.boxes.clear();
        // Cancel and failure both return 0. Only the message box tells them apart, which is why
        // the boxes are compared for each case.
        EXPECT_EQ(SaveDocument(d.get(), 0), 0);
        EXPECT_EQ(user.boxes, c.boxes);
        EXPECT_STREQ(d->file_name, "old.qlx");
        EXPECT_EQ(d->save_format, 0);
        // PaintedDocument sets the changed mark and no file mark, and both must be as they were.
        EXPECT_EQ(d->flags & (DOC_MODIFIED | DOC_HAS_FILE), DOC_MODIFIED);
        EXPECT_FALSE(file_exists(c.target));
    }
}

TEST_F(FileCommands, AnAppendedExtensionAsksBeforeReplacingThatFile) {
    const std::string existing = dir.file("pic.bmp");
    // Three bytes are too few for a bitmap, so the size alone tells whether the file was replaced.
    ASSERT_TRUE(write_file(existing, {1, 2, 3}));
    for (int answer : {IDNO, IDYES}) {
        SCOPED_TRACE(answer);
        Doc d = PaintedDocument(3, 3);
        user.boxes.clear();
        // The file dialog sees "pic", which does not exist, so it cannot warn about "pic.bmp". The
        // command has to ask once it has added the extension.
        user.name = dir.file("pic");
        user.filter_index = kPresetBmp;
        user.box_answer = answer;
        EXPECT_EQ(SaveDocument(d.get(), 0), answer == IDYES ? 1 : 0);
        ASSERT_EQ(user.boxes.size(), 1u);
        EXPECT_NE(user.boxes[0].find(existing), std::string::npos);
        // The two sides must agree: the file keeps its 3 bytes exactly when the answer was no.
        EXPECT_EQ(read_file(existing).size() == 3, answer == IDNO);
    }
}

TEST_F(FileCommands, QuickSaveAsksWhenAskSaveIsOnAndKeepsTheRow) {
    Doc d = PaintedDocument(3, 3);
    // The mixed case also shows that the extension is matched without regard to case.
    const std::string path = dir.file("q.pNg");
    std::snprintf(d->file_name, sizeof d->file_name, "%s", path.c_str());
    d->flags |= DOC_HAS_FILE;
    d->save_format = kPresetBmp;   // the name's extension wins
    askSave = 1;
    user.box_answer = IDNO;
    EXPECT_EQ(SaveDocument(d.get(), 1), 0);
    ASSERT_EQ(user.boxes.size(), 1u);
    EXPECT_EQ(user.boxes[0], "Réécrire |Réécrire sur " + path + "\nEtes-vous OK?");
    EXPECT_FALSE(file_exists(path));
    user.box_answer = IDYES;
    EXPECT_EQ(SaveDocument(d.get(), 1), 1);
    // Neither quick save opened the file dialog; the name came from the document.
    EXPECT_TRUE(user.requests.empty());
    EXPECT_EQ(d->save_format, kPresetPng);
    // A PNG file begins with an 8-byte signature whose second byte is P, so the content and not
    // just the recorded preset is PNG.
    EXPECT_EQ(read_file(path).size() > 8 && read_file(path)[1] == 'P', true);
}

// Each writer stopped at each write by a file-size limit keeps the old file.
TEST_F(FileCommands, FailedWritesKeepTheOldFileTheNameAndTheModifiedMark) {
    struct Case {
        const char* name;
        int preset, layers;
        uint32_t gif_flags;
    } cases[] = {
        {"s.qlx", kPresetQlx, 2, 0},         {"s.bmp", kPresetBmp, 1, 0}, {"s.png", kPresetPng, 1, 0},
        {"s.gif", kPresetGif, 1, GIF_INTERLACED}, {"t.gif", kPresetGif, 3, GIF_ANIMATED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Doc d = PaintedDocument(40, 30, c.layers);
        d->gif_flags = c.gif_flags;
        const std::string path = dir.file(c.name);
        // The old file: what a first save wrote, marked so a change shows.
        ASSERT_EQ(WriteDocumentByPreset(d.get(), path.c_str(), c.preset, 8), 1);
        std::vector<uint8_t> old = read_file(path);
        ASSERT_FALSE(old.empty());
        const size_t full = old.size();
        // Saving an unchanged document could give the same bytes again. With one byte added, a
        // replaced file cannot be mistaken for a kept one.
        old.push_back(0x5A);
        ASSERT_TRUE(write_file(path, old));
        std::snprintf(d->file_name, sizeof d->file_name, "%s", path.c_str());
        d->flags |= DOC_HAS_FILE | DOC_MODIFIED;
        d->save_format = c.preset;
        // The limits stop the writer before the first byte, inside the headers, behind a BMP
        // colour table, which ends at 14 + 40 + 1024 = 1078, halfway and at the last byte. Each
        // must be below full, or the save would succeed.
        for (size_t limit : {size_t(0), size_t(1), size_t(14), size_t(60), size_t(1100), full / 2, full - 1}) {
            SCOPED_TRACE(limit);
            int result = -1;
            user.boxes.clear();
            ASSERT_TRUE(with_file_size_limit(limit, [&] { result = SaveDocument(d.get(), 1); }));
            EXPECT_EQ(result, 0);
            EXPECT_EQ(user.boxes, (std::vector<std::string>{"Save Error|Cannot save " + path +
                                                            "\nThe file could not be written."}));
            // The comparison includes the added byte, so even a complete rewrite with the same
            // content would fail here.
            EXPECT_EQ(read_file(path), old);
            EXPECT_STREQ(d->file_name, path.c_str());
            EXPECT_TRUE(d->flags & DOC_MODIFIED);
        }
        // Without the limit the same call succeeds, so the failed attempts left nothing behind
        // that blocks a later save.
        EXPECT_EQ(SaveDocument(d.get(), 1), 1);
        // The size is back to full, without the added byte: the old file was replaced and not
        // overwritten in part.
        EXPECT_EQ(read_file(path).size(), full);
        EXPECT_FALSE(d->flags & DOC_MODIFIED);
    }
}

TEST_F(FileCommands, TemplatesAreWrittenWholeAndOpenUntitled) {
    Doc d = PaintedDocument(4, 3, 2);
    user.name = dir.file("form");
    ASSERT_EQ(SaveTemplate(nullptr, d.get()), 1);
    EXPECT_TRUE(d->flags & DOC_MODIFIED);   // the document itself is not saved
    // The template writer added ".qlt" to "form", so the full name is needed to open it.
    user.name = dir.file("form.qlt");
    Doc t(NewFromTemplate(nullptr));
    ASSERT_TRUE(t);
    EXPECT_EQ(user.requests.back().title, std::string("New image using template"));
    EXPECT_STREQ(t->file_name, "untitled.qlx");
    // Without DOC_HAS_FILE the new document is not tied to the template file.
    EXPECT_EQ(t->flags & (DOC_MODIFIED | DOC_HAS_FILE), 0u);
    EXPECT_EQ(t->layer_count, 2);
    // The second layer starts at 40, so pixel (1, 0) is 41. A flattened template would have lost
    // this layer.
    EXPECT_EQ(PixelOf(LayerAt(t.get(), 1), 1, 0), 41);

    // A failed template write leaves the old template as it was.
    const std::vector<uint8_t> before = read_file(dir.file("form.qlt"));
    // The limit of 100 bytes is below the size of the template, so the write has to fail partway.
    ASSERT_TRUE(with_file_size_limit(100, [&] { EXPECT_EQ(SaveTemplate(nullptr, d.get()), 0); }));
    EXPECT_EQ(read_file(dir.file("form.qlt")), before);
}

TEST_F(FileCommands, NewImageClampsItsSizeAndStartsWhiteUntitled) {
    // A starting value unlike the result shows that the command stores the size it used, after
    // clamping, for the next time.
    defaultbmp_width = 10;
    Doc d(NewImageCommand(nullptr));   // the scripted dialog asks for 40000 x 3
    ASSERT_TRUE(d);
    EXPECT_EQ(DocumentWidth(d.get()), 32767);
    EXPECT_EQ(DocumentHeight(d.get()), 3);
    EXPECT_EQ(defaultbmp_width, 32767);
    EXPECT_STREQ(d->file_name, "無題.qlx");
    // This is the bottom right pixel of the clamped image, so the white index 255 must reach the
    // far end of the widest row.
    EXPECT_EQ(PixelOf(LayerAt(d.get(), 0), 32766, 2), 255);
    EXPECT_EQ(d->flags & (DOC_MODIFIED | DOC_HAS_FILE), 0u);
    EXPECT_EQ(d->save_format, 0);
}

TEST_F(FileCommands, OpenDialogPicksTheRowByEntryOrExtension) {
    Doc d = PaintedDocument(3, 2);
    // BMP content under a PNG name separates the two ways of choosing: going by extension picks
    // the wrong reader, while the BMP entry picks the right one.
    const std::string bmp_named_png = dir.file("x.png");
    ASSERT_EQ(WriteDocumentByPreset(d.get(), bmp_named_png.c_str(), kPresetBmp, 8), 1);
    struct Case {
        int index;
        bool opens;
    } cases[] = {{1, false}, {2 + kOpenRowBmp, true}, {2 + kOpenRowPng, false}, {2 + 99, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        user.name = bmp_named_png;
        user.filter_index = c.index;
        Doc opened(OpenDocumentDialog(nullptr));
        EXPECT_EQ(opened != nullptr, c.opens);
        EXPECT_STREQ(user.requests.back().title, "Ouvrir    ");
    }
    user.name = dir.file("nothing.xyz");
    // The all entry has only the extension to go by, and no row has "xyz".
    user.filter_index = 1;
    EXPECT_EQ(OpenDocumentDialog(nullptr), nullptr);
}

// ---- Loader plug-in ----

std::string Scenario(const ScratchDir& dir, const std::string& word) {
    const std::string path = dir.file(word + ".tst");
    write_file(path, std::vector<uint8_t>(word.begin(), word.end()));
    return path;
}

TEST_F(FileCommands, LoaderImagesBecomeLayersWithImageZerosPalette) {
    const int row = PluginOpenRow();
    ASSERT_GE(row, 0);
    Doc d(OpenDocumentByType(Scenario(dir, "two8").c_str(), row));
    ASSERT_TRUE(d);
    ASSERT_EQ(d->layer_count, 2);
    EXPECT_EQ(DocumentCurrentLayerIndex(d.get()), 1);   // the bottom layer
    EXPECT_EQ(d->save_format, row + 2);
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        LayerRecord* layer = LayerAt(d.get(), k);
        EXPECT_EQ(layer->transparent, 3);
        EXPECT_EQ(layer->background, 9);
        // Pixel (4, 2) lies 2 * 5 + 4 = 14 above the first value of its image, so the second layer
        // gives 64.
        EXPECT_EQ(PixelOf(layer, 4, 2), k * 50 + 14);
        EXPECT_EQ(SurfaceColours(layer->image)[20].rgbGreen, 235);
        // The bottom row is stored first, so bits[4] is the same pixel (4, 2), read from the
        // layer's backup surface.
        EXPECT_EQ(PixelOf(layer, 4, 2), layer->backup->bits[4]);
    }
}

TEST_F(FileCommands, LoaderImagesOfAnyDepthAreConvertedLikeImageZero) {
    const int row = PluginOpenRow();
    // In "deep" image 0 has 24 bits and its table comes from a conversion. In "packed" it has 8
    // bits and a table that already contains the sixteen colours of the other images.
    for (const char* word : {"deep", "packed"}) {
        SCOPED_TRACE(word);
        Doc d(OpenDocumentByType(Scenario(dir, word).c_str(), row));
        ASSERT_TRUE(d);
        ASSERT_EQ(d->layer_count, 3);
        const RGBQUAD* table = SurfaceColours(LayerAt(d.get(), 0)->image);
        for (int k = 1; k < 3; ++k) {
            SCOPED_TRACE(k);
            LayerRecord* layer = LayerAt(d.get(), k);
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 5; ++x) {
                    // The 4-bit colour (v, 255 - v, 7v) is drawn with the
                    // nearest colour of the bottom layer's table.
                    const int v = (k + x + y) & 15;
                    auto distance = [&](const RGBQUAD& c) {
                        // The bytes are widened to int, so differences may be negative before they
                        // are squared.
                        const int r = c.rgbRed - v, g = c.rgbGreen - (255 - v), b = c.rgbBlue - 7 * v;
                        return r * r + g * g + b * b;
                    };
                    int best = distance(table[0]);
                    for (int i = 1; i < 256; ++i) best = std::min(best, distance(table[i]));
                    // Distances are compared and not indexes, because two entries can be equally
                    // near and either is then correct.
                    ASSERT_EQ(distance(table[PixelOf(layer, x, y)]), best) << x << "," << y;
                    if (std::string(word) == "packed") {
                        // The packed table holds (v, 255 - v, 7v) for v from 0 to 15, so an exact
                        // match exists and nothing else will do.
                        ASSERT_EQ(best, 0);
                    }
                }
        }
        // Without IMAGESET_HAS_TRANSPARENT the loader's index is not taken.
        EXPECT_EQ(LayerAt(d.get(), 1)->transparent, LayerAt(d.get(), 0)->transparent);
    }
}

TEST_F(FileCommands, LoaderSetsThatCannotBeUsedOpenNothing) {
    const int row = PluginOpenRow();
    // The first four words give a good image 0 and a bad image 1, so one bad image refuses the
    // whole set. The loader does not know "zero" and returns 0.
    for (const char* word : {"short", "short_bits", "huge", "empty_width", "zero"}) {
        SCOPED_TRACE(word);
        EXPECT_EQ(OpenDocumentByType(Scenario(dir, word).c_str(), row), nullptr);
        // The flat reader takes its own way through the set and must refuse it as well.
        EXPECT_EQ(ReadImageAsBitmap(Scenario(dir, word).c_str(), row), nullptr);
    }
}

TEST_F(FileCommands, ALoaderThatKeepsItsBlocksHasNothingFreed) {
    const int row = PluginOpenRow();
    Doc d(OpenDocumentByType(Scenario(dir, "owns").c_str(), row));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->layer_count, 2);
    // The loader checks its blocks are alive (and frees them): -1 otherwise.
    PluginImageSet set{};
    // The loader also answers 0 to a set of the wrong size, so without this line the check below
    // would pass with no block examined.
    set.size = sizeof set;
    // Calling the loader directly works because the blocks from "owns" are remembered inside the
    // plug-in, which has to stay loaded in between.
    EXPECT_EQ(open_formats.functions[row](Scenario(dir, "owns_check").c_str(), &set), 0);
}

TEST_F(FileCommands, FlatReadOfALoaderDrawsLaterImagesKeyedOnlyWithATransparentIndex) {
    const int row = PluginOpenRow();
    // Image 0 at (1, 0) is 1, image 1 is 51 there; "two8" keys index 3, which
    // image 1 never uses; "opaque" names 51 without IMAGESET_HAS_TRANSPARENT.
    struct Case {
        const char* word;
        int at_1_0, at_0_0;
    } cases[] = {{"two8", 51, 50}, {"opaque", 51, 50}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        // The surface is released by SurfaceDelete and not by plain delete, so the pointer carries
        // its own deleter.
        std::unique_ptr<DibSurface, void (*)(DibSurface*)> flat(ReadImageAsBitmap(Scenario(dir, c.word).c_str(), row),
                                                                [](DibSurface* s) { SurfaceDelete(s, 1); });
        ASSERT_TRUE(flat);
        ASSERT_EQ(SurfaceWidth(flat.get()), 5);
        const BYTE* top = flat->bits + (3 - 1) * SurfaceStride(5);
        // Image 1 is drawn over image 0. If 51 were keyed in "opaque", the 1 of image 0 would show
        // through here.
        EXPECT_EQ(top[1], c.at_1_0);
        EXPECT_EQ(top[0], c.at_0_0);
        EXPECT_EQ(SurfaceColours(flat.get())[20].rgbGreen, 235);
    }
    // Layers of "opaque" keep their own transparent index.
    Doc d(OpenDocumentByType(Scenario(dir, "opaque").c_str(), row));
    ASSERT_TRUE(d);
    // The index 51 named by the loader must not reach the layers, since the set did not mark it as
    // valid.
    EXPECT_NE(LayerAt(d.get(), 1)->transparent, 51);
}

// ---- Saver plug-in ----

struct Dump {
    uint32_t count = 0, flags = 0;
    int32_t transparent = 0, background = 0;
    std::vector<std::vector<uint8_t>> images;   // rows of each image
};
// Reads what the test saver writes: a 16-byte head, then for each image a 40-byte header, 1024
// bytes of colours and the rows. A file too short for the head gives an empty Dump, and a cut
// image is kept with the bytes it has.
Dump ReadDump(const std::string& path) {
    Dump d;
    std::vector<uint8_t> b = read_file(path);
    if (b.size() < 16) return d;
    std::memcpy(&d.count, &b[0], 4);
    std::memcpy(&d.flags, &b[4], 4);
    std::memcpy(&d.transparent, &b[8], 4);
    std::memcpy(&d.background, &b[12], 4);
    size_t at = 16;
    for (uint32_t k = 0; k < d.count && at + 1064 <= b.size(); ++k) {
        int32_t w = 0, h = 0;
        // Width and height lie 4 and 8 bytes into a bitmap header.
        std::memcpy(&w, &b[at + 4], 4);
        std::memcpy(&h, &b[at + 8], 4);
        at += 1064;
        // Rows are padded to multiples of 4, so a width of 5 takes 8 bytes. The height is taken as
        // positive.
        const size_t n = size_t((w + 3) & ~3) * size_t(h);
        d.images.emplace_back(b.begin() + long(at), b.begin() + long(std::min(b.size(), at + n)));
        at += n;
    }
    return d;
}

TEST_F(FileCommands, SaverGetsTheFlatImageThenEveryLayerAndOnlyOneCounts) {
    const int row = PluginSaveRow();
    ASSERT_GE(row, 0);
    struct Case {
        const char* name;
        int saved;
    } cases[] = {{"ok.tst", 1}, {"ret2.tst", 0}, {"ret0.tst", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Doc d = PaintedDocument(5, 2, 2);
        d->flags |= DOC_TRANSPARENCY;
        LayerAt(d.get(), 0)->background = 7;
        user.name = dir.file(c.name);
        // The save list has no all entry, so entry row + 1 is save row r, unlike the open dialog
        // with its offset of 2.
        user.filter_index = row + 1;
        // Only a return of 1 counts as saved. With 2 or 0 the document stays marked as changed
        // although the plug-in has written the file.
        EXPECT_EQ(SaveDocument(d.get(), 0), c.saved);
        EXPECT_EQ(!(d->flags & DOC_MODIFIED), c.saved == 1);
        Dump dump = ReadDump(dir.file(c.name));
        // The composed picture comes first, then the two layers, which makes three images.
        ASSERT_EQ(dump.count, 3u);
        EXPECT_EQ(dump.flags, IMAGESET_SEPARATE_BITS | IMAGESET_HAS_BACKGROUND | IMAGESET_HAS_TRANSPARENT);
        EXPECT_EQ(dump.transparent, 250);
        EXPECT_EQ(dump.background, 7);
        ASSERT_EQ(dump.images.size(), 3u);
        // Rows bottom-up: the top row of layer 1 is the last stored one.
        EXPECT_EQ(dump.images[1][8 + 4], 4);
        // With 2 rows of 8 bytes the top row starts at byte 8, so this is pixel (4, 0) of the
        // second layer, 40 + 4. The first stored byte is pixel (0, 1), 40 + 5.
        EXPECT_EQ(dump.images[2][8 + 4], 44);
        EXPECT_EQ(dump.images[2][0], 45);
    }
}

// ---- GIF ----

TEST_F(FileCommands, AnimatedGifFramesRoundTrip) {
    Doc d = PaintedDocument(8, 6, 3);
    d->gif_flags = GIF_ANIMATED | GIF_TRANSPARENT;
    d->gif_loops = 3;
    std::snprintf(d->gif_comment, sizeof d->gif_comment, "bonjour");
    LayerRecord* l1 = LayerAt(d.get(), 1);
    // The rectangle covers x from 2 to 4 and y from 1 to 4. The pixel checks further down read its
    // two opposite corners.
    l1->frame_rect = BoxRect{2, 1, 3, 4};
    l1->delay_ms = 70;
    l1->disposal = 2;
    l1->flags |= LAYER_FRAME_TRANSPARENT | LAYER_WAIT_INPUT;
    l1->transparent = 5;
    LayerRecord* l2 = LayerAt(d.get(), 2);
    // Position (7, 5) is the last pixel of the 8 x 6 image, so the one pixel that remains still
    // fits.
    l2->frame_rect = BoxRect{7, 5, 0, -3};   // widths of 0 or less: one pixel
    const std::string path = dir.file("anim.gif");
    ASSERT_EQ(WriteDocumentByPreset(d.get(), path.c_str(), kPresetGif, 8), 1);

    Doc back(OpenDocumentByType(path.c_str(), kOpenRowGif));
    ASSERT_TRUE(back);
    ASSERT_EQ(back->layer_count, 3);
    EXPECT_EQ(back->gif_flags, GIF_ANIMATED | GIF_TRANSPARENT);
    EXPECT_TRUE(back->flags & DOC_CURRENT_ONLY);
    EXPECT_EQ(back->gif_loops, 3);
    EXPECT_STREQ(back->gif_comment, "bonjour");
    LayerRecord* b1 = LayerAt(back.get(), 1);
    EXPECT_EQ(b1->frame_rect.x, 2);
    EXPECT_EQ(b1->frame_rect.y, 1);
    EXPECT_EQ(b1->frame_rect.width, 3);
    EXPECT_EQ(b1->frame_rect.height, 4);
    EXPECT_EQ(b1->delay_ms, 70);
    EXPECT_EQ(b1->disposal, 2);
    EXPECT_EQ(b1->transparent, 5);
    EXPECT_TRUE(b1->flags & LAYER_FRAME_TRANSPARENT);
    EXPECT_TRUE(b1->flags & LAYER_WAIT_INPUT);
    EXPECT_EQ(PixelOf(b1, 2, 1), 40 + 8 + 2);
    // The far corner (4, 4) is 40 + 4 * 8 + 4 = 76. A frame stored with a wrong offset or row
    // length would miss it.
    EXPECT_EQ(PixelOf(b1, 4, 4), 40 + 32 + 4);
    LayerRecord* b2 = LayerAt(back.get(), 2);
    EXPECT_EQ(b2->frame_rect.width, 1);
    EXPECT_EQ(b2->frame_rect.height, 1);
    // Pixel (7, 5) of the third layer is 80 + 5 * 8 + 7 = 127.
    EXPECT_EQ(PixelOf(b2, 7, 5), (80 + 47) & 255);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) ASSERT_EQ(PixelOf(LayerAt(back.get(), 0), x, y), y * 8 + x);
}

TEST_F(FileCommands, GifFramesWithTheirOwnColoursAreRemappedOntoTheGlobalTable) {
    const std::string python = python_with_pillow();
    if (python.empty()) GTEST_SKIP() << "no Pillow";
    const std::string path = dir.file("local.gif");
    // Frame 0 uses the global table; frame 1 a table of its own in reverse order.
    const std::string script_text =
        "from PIL import Image\n"
        "pal=[]\n"
        "for i in range(256): pal+= [i, 255-i, (i*3)&255]\n"
        "rev=[]\n"
        "for i in range(256): rev+= pal[(255-i)*3:(255-i)*3+3]\n"
        "a=Image.new('P',(4,2)); a.putpalette(pal); a.putdata([0,1,2,3,4,5,6,7])\n"
        "b=Image.new('P',(4,2)); b.putpalette(rev); b.putdata([251,250,249,248,247,246,245,244])\n"
        "a.save('" + path + "', save_all=True, append_images=[b], optimize=False, duration=50)\n";
    const std::string script_path = dir.file("make.py");
    write_file(script_path, std::vector<uint8_t>(script_text.begin(), script_text.end()));
    ASSERT_EQ(run_command(python + " " + script_path), 0);
    Doc d(OpenDocumentByType(path.c_str(), kOpenRowGif));
    ASSERT_TRUE(d);
    ASSERT_EQ(d->layer_count, 2);
    LayerRecord* frame1 = LayerAt(d.get(), 1);
    // Frame 1 came with reversed colours, so its indexes are meaningless in the shared table. The
    // check therefore looks up the colour and not the index.
    const RGBQUAD* table = SurfaceColours(frame1->image);
    for (int x = 0; x < 4; ++x) {
        const RGBQUAD c = table[PixelOf(frame1, x, 0)];
        // Index 251 of the reversed table is colour 255 - 251 = 4 of the first one, so the top row
        // runs through colours 4 to 7 with green from 251 down to 248.
        EXPECT_EQ(c.rgbRed, x + 4) << x;
        EXPECT_EQ(c.rgbGreen, 251 - x) << x;
    }
}

TEST_F(FileCommands, AGifWithoutFramesOpensNothing) {
    // Header, a logical screen with a global table of 2, then the trailer.
    std::vector<uint8_t> bytes = {'G', 'I', 'F', '8', '9', 'a', 2, 0, 2, 0, 0x80, 0, 0, 0, 0, 0, 255, 255, 255, 0x3B};
    const std::string path = dir.file("empty.gif");
    write_file(path, bytes);
    // The file is well formed up to its trailer but has no image, so the result must be null and
    // not a document without layers.
    EXPECT_EQ(OpenDocumentByType(path.c_str(), kOpenRowGif), nullptr);
}

}  // namespace
