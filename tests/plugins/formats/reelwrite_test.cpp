// Reelwrite: the info record, the frame-rate dialog answered offscreen, the
// selection alone written as the one frame, sets it cannot use, failed saves
// keeping the old file; then, found by the program's plug-in scan and
// reached through its save commands, videos that ffprobe and ffmpeg read
// back frame by frame in the flattened picture's palette.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>

#include "core/doc/layers.h"
#include "core/render/compositor.h"
#include "files/file_commands.h"
#include "format_fixture.h"
#include "shell/plugin_host.h"
#include "state/settings.h"

using namespace formattest;
using filtertest::Image8;

namespace {

FormatPlugin& reelwrite() {
    static FormatPlugin p = load_format("Reelwrite");
    return p;
}

constexpr const char* kCaption = "Enregistrer en AVI";
constexpr int kRateEdit = 1000;

std::string text_of(HWND dialog, int id) {
    char buffer[64] = {};
    GetDlgItemTextA(dialog, id, buffer, sizeof buffer);
    return buffer;
}

// Runs `call`, which shows the dialog: `act` may read or change it, then
// `close` is pressed. `seen` tells whether the dialog came.
int scripted(const std::function<int()>& call, const std::function<void(HWND)>& act, int close = IDOK,
             bool* seen = nullptr) {
    EXPECT_TRUE(app_ready());
    DialogScript script;
    script.caption = kCaption;
    script.act = act;
    script.close_id = close;
    const int result = run_scripted(script, call);
    if (seen) *seen = script.seen;
    return result;
}
int save(const std::string& path, PluginImageSet& set, const std::function<void(HWND)>& act, int close = IDOK) {
    bool seen = false;
    const int result = scripted([&] { return reelwrite().encode(path.c_str(), &set); }, act, close, &seen);
    EXPECT_TRUE(seen);
    return result;
}

uint32_t at32(const std::vector<uint8_t>& f, size_t i) {
    return f[i] | uint32_t(f[i + 1]) << 8 | uint32_t(f[i + 2]) << 16 | uint32_t(f[i + 3]) << 24;
}
// The file's frame rate, frame count and the frames' chunks, found by
// walking the RIFF lists.
struct Video {
    uint32_t rate = 0, scale = 0, length = 0;
    std::vector<uint8_t> format;
    std::vector<std::vector<uint8_t>> frames;
};
bool walk(const std::vector<uint8_t>& f, size_t from, size_t to, Video& v) {
    while (from + 8 <= to) {
        const std::string id(f.begin() + long(from), f.begin() + long(from) + 4);
        const size_t size = at32(f, from + 4);
        if (from + 8 + size > to) return false;
        const size_t body = from + 8;
        if (id == "LIST" || id == "RIFF") {
            if (!walk(f, body + 4, body + size, v)) return false;
        } else if (id == "strh") {
            v.scale = at32(f, body + 20);
            v.rate = at32(f, body + 24);
            v.length = at32(f, body + 32);
        } else if (id == "strf") {
            v.format.assign(f.begin() + long(body), f.begin() + long(body + size));
        } else if (id == "00db") {
            v.frames.emplace_back(f.begin() + long(body), f.begin() + long(body + size));
        }
        from = body + size + (size & 1);
    }
    return from == to;
}
Video read_video(const std::string& path) {
    Video v;
    const std::vector<uint8_t> f = qltest::read_file(path);
    EXPECT_TRUE(f.size() >= 12 && walk(f, 0, f.size(), v)) << "a well-formed RIFF file";
    return v;
}

bool have_ffmpeg() { return qltest::file_exists("/usr/bin/ffprobe") && qltest::file_exists("/usr/bin/ffmpeg"); }

// ffprobe's view of the video stream, key by key.
std::map<std::string, std::string> probe(const std::string& path) {
    std::string out;
    qltest::run_command(
        "/usr/bin/ffprobe -v error -count_frames -select_streams v:0 -show_entries "
        "stream=width,height,r_frame_rate,nb_read_frames,pix_fmt -of default=nw=1 '" +
            path + "'",
        &out);
    std::map<std::string, std::string> values;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        const size_t eq = line.find('=');
        if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return values;
}
// Every frame decoded by ffmpeg as RGB rows, top row first.
std::vector<uint8_t> decode_rgb(const std::string& path, const std::string& scratch) {
    const std::string out = scratch + "/frames.rgb";
    if (qltest::run_command("/usr/bin/ffmpeg -v error -y -i '" + path + "' -f rawvideo -pix_fmt rgb24 '" + out + "'") !=
        0)
        return {};
    return qltest::read_file(out);
}

std::vector<std::string> names_in(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    return names;
}

TEST(Reelwrite, InfoRecord) {
    ASSERT_TRUE(reelwrite().info && reelwrite().encode);
    PluginInfo info{};
    EXPECT_EQ(reelwrite().info(&info), 1);
    EXPECT_EQ(info.flags, 0x2001u);
    EXPECT_STREQ(info.name, "AVI Saver");
    EXPECT_STREQ(info.file_type, "AVI File(*.avi)");
    EXPECT_STREQ(info.extension, "avi");
    EXPECT_STREQ(info.version, "1.00");
    EXPECT_STREQ(info.description, "AVIファイル 書き込み");
    EXPECT_EQ(GetModuleHandleA("REELWRITE.DLL"), reelwrite().module);
}

// The edit starts at 15; what is typed is brought into 1 to 300 at once and
// the rate shown is the one written.
TEST(Reelwrite, RateTypedIsBroughtIntoRange) {
    ASSERT_TRUE(reelwrite().encode);
    struct Case {
        const char* typed;
        const char* shown;
        uint32_t rate;
    } cases[] = {
        {"0", "1", 1},    {"500", "300", 300}, {"", "1", 1},  {"-7", "300", 300},
        {"42", "42", 42}, {"300", "300", 300}, {"1", "1", 1}, {"9999", "300", 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        qltest::ScratchDir dir;
        Picture picture({"12", "34"});
        std::string first, shown;
        ASSERT_EQ(save(dir.file("a.avi"), picture.set,
                       [&](HWND d) {
                           first = text_of(d, kRateEdit);
                           SetDlgItemTextA(d, kRateEdit, c.typed);
                           shown = text_of(d, kRateEdit);
                       }),
                  1);
        EXPECT_EQ(first, "15");
        EXPECT_EQ(shown, c.shown);
        const Video v = read_video(dir.file("a.avi"));
        EXPECT_EQ(v.rate, c.rate);
        EXPECT_EQ(v.scale, 1u);
    }
}

// The rate is not remembered: every save starts at 15. The dialog has no
// owner and limits the edit to 4 characters.
TEST(Reelwrite, EverySaveStartsAtFifteen) {
    ASSERT_TRUE(reelwrite().encode);
    qltest::ScratchDir dir;
    Picture picture({"1"});
    HWND owner = reinterpret_cast<HWND>(1);
    LRESULT limit = 0;
    ASSERT_EQ(save(dir.file("a.avi"), picture.set,
                   [&](HWND d) {
                       owner = GetWindow(d, GW_OWNER);
                       limit = SendDlgItemMessageA(d, kRateEdit, EM_GETLIMITTEXT, 0, 0);
                       SetDlgItemTextA(d, kRateEdit, "24");
                   }),
              1);
    EXPECT_EQ(owner, nullptr);
    EXPECT_EQ(limit, 4);
    EXPECT_EQ(read_video(dir.file("a.avi")).rate, 24u);
    std::string first;
    ASSERT_EQ(save(dir.file("b.avi"), picture.set, [&](HWND d) { first = text_of(d, kRateEdit); }), 1);
    EXPECT_EQ(first, "15");
    EXPECT_EQ(read_video(dir.file("b.avi")).rate, 15u);
}

TEST(Reelwrite, CancelWritesNothing) {
    ASSERT_TRUE(reelwrite().encode);
    qltest::ScratchDir dir;
    ASSERT_TRUE(qltest::write_file(dir.file("a.avi"), {1, 2, 3}));
    Picture picture({"1"});
    EXPECT_EQ(save(dir.file("a.avi"), picture.set, nullptr, IDCANCEL), 0);
    EXPECT_EQ(qltest::read_file(dir.file("a.avi")), (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(save(dir.file("b.avi"), picture.set, nullptr, IDCANCEL), 0);
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"a.avi"});
}

// A set of one image (a selection) is one frame of that image, with its
// palette as the stream's format.
TEST(Reelwrite, SelectionAloneIsTheOneFrame) {
    ASSERT_TRUE(reelwrite().encode);
    qltest::ScratchDir dir;
    Picture picture({"12345", "abcde"});
    ASSERT_EQ(save(dir.file("a.avi"), picture.set, nullptr), 1);
    const Video v = read_video(dir.file("a.avi"));
    EXPECT_EQ(v.length, 1u);
    ASSERT_EQ(v.frames.size(), 1u);
    EXPECT_EQ(v.frames[0], picture.image.bits);
    EXPECT_EQ(v.format, picture.image.header);
}

// Sets the saver cannot use end at once, with no dialog and no file.
TEST(Reelwrite, UnusableSetsWriteNothing) {
    ASSERT_TRUE(reelwrite().encode);
    Image8 composite = Image8::from_rows({"12", "34"});
    Image8 same = composite, narrower = Image8::from_rows({"1", "3"});
    Image8 four_bit = composite;
    reinterpret_cast<BITMAPINFOHEADER*>(four_bit.header.data())->biBitCount = 4;
    struct Case {
        const char* name;
        std::vector<Image8*> images;
        bool null_bits;
    } cases[] = {
        {"a layer narrower than the picture", {&composite, &same, &narrower}, false},
        {"a 4-bit picture", {&four_bit}, false},
        {"a layer without pixels", {&composite, &same}, true},
        {"no image", {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qltest::ScratchDir dir;
        std::vector<BITMAPINFOHEADER*> headers;
        std::vector<BYTE*> bits;
        for (Image8* image : c.images) {
            headers.push_back(&image->info()->bmiHeader);
            bits.push_back(image->bits.data());
        }
        if (c.null_bits) bits.back() = nullptr;
        PluginImageSet set{};
        set.size = sizeof set;
        set.flags = IMAGESET_SEPARATE_BITS;
        set.count = static_cast<uint32_t>(headers.size());
        set.headers = headers.data();
        set.bits = bits.data();
        bool seen = true;
        const std::string path = dir.file("a.avi");
        EXPECT_EQ(scripted([&] { return reelwrite().encode(path.c_str(), &set); }, nullptr, IDOK, &seen), 0);
        EXPECT_FALSE(seen);
        EXPECT_FALSE(qltest::file_exists(path));
    }
}

// A save that cannot be written whole returns 0 and leaves the old file,
// and no temporary file; a folder that does not exist gives 0 and no file.
TEST(Reelwrite, FailedSaveKeepsTheOldFile) {
    ASSERT_TRUE(reelwrite().encode);
    qltest::ScratchDir dir;
    const std::string path = dir.file("a.avi");
    const std::vector<uint8_t> old(3000, 0x5A);
    ASSERT_TRUE(qltest::write_file(path, old));
    Picture picture(std::vector<std::string>(40, std::string(40, '7')));
    int result = -1;
    ASSERT_TRUE(qltest::with_file_size_limit(2000, [&] { result = save(path, picture.set, nullptr); }));
    EXPECT_EQ(result, 0);
    EXPECT_EQ(qltest::read_file(path), old);
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"a.avi"});

    const std::string nowhere = dir.file("missing/a.avi");
    EXPECT_EQ(save(nowhere, picture.set, nullptr), 0);
    EXPECT_FALSE(qltest::file_exists(nowhere));
}

// ---- Through the program: plug-in scan, Save as and "Copier au fichier..." ----

struct DocDeleter {
    void operator()(ImageDocument* d) const { DocumentDelete(d, 1); }
};
using Doc = std::unique_ptr<ImageDocument, DocDeleter>;

// The file dialog's answer.
struct Choice {
    std::string name;
    int filter_index = 1;
};
Choice* choice = nullptr;

class HostSave : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(app_ready());
        ScanPluginsIn(qltest::bin_dir().c_str());
        saved_ui = file_command_ui;
        file_command_ui.choose_file = [](FileDialogRequest* request) {
            std::snprintf(request->name, sizeof request->name, "%s", choice->name.c_str());
            request->filter_index = choice->filter_index;
            return true;
        };
        file_command_ui.message_box = [](HWND, const char*, const char*, UINT) { return IDYES; };
        choice = &chosen;
        askSave = 0;
    }
    void TearDown() override {
        file_command_ui = saved_ui;
        choice = nullptr;
        FreeTables();
    }
    static int save_row() {
        for (int r = kBuiltinFormatCount; r < save_formats.count; ++r)
            if (strcasecmp(save_formats.extensions[r], "avi") == 0) return r;
        return -1;
    }

    FileCommandUi saved_ui{};
    Choice chosen;
    qltest::ScratchDir dir;
};

// A document of `layers` layers of w x h: pixel (x, y) of layer k is
// 1 + k * 50 + y * w + x. The current layer's table (the composite's) is
// (i, 255 - i, i * 3); every other layer has a table of its own.
Doc painted_document(int w, int h, int layers, int current) {
    Doc d(NewBlankDocument(w, h));
    if (!d) return d;
    for (int k = 1; k < layers; ++k) DocumentAddLayer(d.get());
    int k = 0;
    for (LayerNode* n = d->layers->next; n != d->layers; n = n->next, ++k) {
        DibSurface* s = n->layer->image;
        RGBQUAD* c = SurfaceColours(s);
        for (int i = 0; i < 256; ++i)
            c[i] = k + 1 == current ? RGBQUAD{BYTE(i * 3), BYTE(255 - i), BYTE(i), 0}
                                    : RGBQUAD{BYTE(k * 20), BYTE(i / 2), BYTE(7), 0};
        SurfaceSyncPalette(s);
        const int64_t stride = SurfaceStride(w);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) s->bits[(h - 1 - y) * stride + x] = BYTE(1 + k * 50 + y * w + x);
    }
    DocumentSelectLayer(d.get(), current);
    d->flags |= DOC_MODIFIED;
    return d;
}

// What ffprobe and ffmpeg find: `frames` frames of w x h at 15 a second,
// frame k equal to `layer_pixel(k, x, y)` shown in the composite's colours.
void expect_video(const std::string& path, const std::string& scratch, int w, int h, int frames,
                  const std::function<int(int, int, int)>& layer_pixel) {
    const Video v = read_video(path);
    ASSERT_EQ(v.format.size(), 1064u);
    const auto* colours = reinterpret_cast<const RGBQUAD*>(v.format.data() + 40);
    if (!have_ffmpeg()) GTEST_SKIP() << "ffmpeg is needed (scripts/packages-test.txt)";
    const std::map<std::string, std::string> expect = {{"width", std::to_string(w)},
                                                       {"height", std::to_string(h)},
                                                       {"pix_fmt", "pal8"},
                                                       {"r_frame_rate", "15/1"},
                                                       {"nb_read_frames", std::to_string(frames)}};
    EXPECT_EQ(probe(path), expect);
    const std::vector<uint8_t> rgb = decode_rgb(path, scratch);
    ASSERT_EQ(rgb.size(), size_t(frames) * w * h * 3);
    for (int k = 0; k < frames; ++k)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const RGBQUAD& c = colours[layer_pixel(k, x, y)];
                const uint8_t* p = &rgb[((size_t(k) * h + y) * w + x) * 3];
                EXPECT_EQ(std::vector<int>({p[0], p[1], p[2]}), std::vector<int>({c.rgbRed, c.rgbGreen, c.rgbBlue}))
                    << "frame " << k << " at " << x << "," << y;
            }
}

// Three layers give three frames at 15 a second, bottom layer first, each
// in the composite's palette although the layers have palettes of their own.
TEST_F(HostSave, LayersBecomeFramesInTheCompositesPalette) {
    const int row = save_row();
    ASSERT_GE(row, 0) << "Reelwrite found by the plug-in scan";
    struct Case {
        const char* name;
        int w, h, layers, current;
    } cases[] = {
        {"three layers, the middle one current", 5, 3, 3, 2},
        {"one layer", 4, 2, 1, 1},
        {"two layers, the top one current", 7, 1, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Doc d = painted_document(c.w, c.h, c.layers, c.current);
        ASSERT_TRUE(d);
        chosen.name = dir.file("movie");
        chosen.filter_index = row + 1;
        ASSERT_EQ(scripted([&] { return SaveDocument(d.get(), 0); }, nullptr), 1);
        EXPECT_STREQ(d->file_name, dir.file("movie.avi").c_str());
        EXPECT_EQ(d->flags & DOC_MODIFIED, 0u);
        EXPECT_EQ(d->save_format, row + 1);
        const RGBQUAD* composite = SurfaceColours(DocumentGetComposite(d.get()));
        const Video v = read_video(dir.file("movie.avi"));
        ASSERT_EQ(v.format.size(), 1064u);
        EXPECT_EQ(std::memcmp(v.format.data() + 40, composite, 1024), 0);
        EXPECT_EQ(composite[10].rgbBlue, 30) << "the current layer's table";
        EXPECT_EQ(v.length, static_cast<uint32_t>(c.layers));
        expect_video(dir.file("movie.avi"), dir.path(), c.w, c.h, c.layers,
                     [&](int k, int x, int y) { return 1 + k * 50 + y * c.w + x; });
    }
}

// A failed save leaves the document modified and the old file whole.
TEST_F(HostSave, FailedSaveLeavesTheDocumentModified) {
    const int row = save_row();
    ASSERT_GE(row, 0);
    Doc d = painted_document(64, 64, 2, 1);
    ASSERT_TRUE(d);
    const std::vector<uint8_t> old(5000, 1);
    ASSERT_TRUE(qltest::write_file(dir.file("movie.avi"), old));
    chosen.name = dir.file("movie.avi");
    chosen.filter_index = row + 1;
    int result = -1;
    ASSERT_TRUE(qltest::with_file_size_limit(
        6000, [&] { result = scripted([&] { return SaveDocument(d.get(), 0); }, nullptr); }));
    EXPECT_EQ(result, 0);
    EXPECT_NE(d->flags & DOC_MODIFIED, 0u);
    EXPECT_EQ(qltest::read_file(dir.file("movie.avi")), old);
}

// "Copier au fichier...": the selection alone is a one-frame video.
TEST_F(HostSave, SelectionToFileIsOneFrame) {
    const int row = save_row();
    ASSERT_GE(row, 0);
    std::unique_ptr<DibSurface, void (*)(DibSurface*)> selection(SurfaceNewSized(6, 2),
                                                                 [](DibSurface* s) { SurfaceDelete(s, 1); });
    ASSERT_TRUE(selection);
    RGBQUAD* colours = SurfaceColours(selection.get());
    for (int i = 0; i < 256; ++i) colours[i] = RGBQUAD{BYTE(i), BYTE(i ^ 0x33), BYTE(200 - i / 2), 0};
    SurfaceSyncPalette(selection.get());
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 6; ++x) selection->bits[(1 - y) * SurfaceStride(6) + x] = BYTE(10 * y + x + 3);
    chosen.name = dir.file("clip");
    chosen.filter_index = row;  // entry k lists save row k
    ASSERT_EQ(scripted([&] { return PasteToFile(selection.get()); }, nullptr), 1);
    expect_video(dir.file("clip.avi"), dir.path(), 6, 2, 1, [](int, int x, int y) { return 10 * y + x + 3; });
}

}  // namespace
