// Dollsheet: the options dialog answered offscreen, golden bytes of every
// cel and palette form, the palette name proposal, and failed writes that
// keep the old files and show the error dialog.
#include <gtest/gtest.h>

#include "format_fixture.h"

using namespace formattest;
using filtertest::Image8;

namespace {

FormatPlugin& dollsheet() {
    static FormatPlugin p = load_format("Dollsheet");
    return p;
}

// What the user does in the options dialog.
struct Choice {
    int mode = 0;               // 0 16 colours, 1 256 colours
    bool palette = false;
    bool old_cel = false;
    int form = 0;
    const char* name = nullptr; // typed into the name box when given
};

struct Outcome {
    int result = -1;
    std::string proposed;       // the name box at start
    bool form_enabled_at_start = true;
    std::string error;          // the error dialog's reason, when one showed
    bool error_icon = false;    // the error dialog showed an icon
};

Outcome save(const std::string& path, Picture& picture, const Choice& c, int close = IDOK) {
    EXPECT_TRUE(app_ready());
    Outcome out;
    DialogScript error;
    error.caption = "エラー";
    error.act = [&](HWND d) {
        char text[300] = {};
        GetDlgItemTextA(d, 1015, text, sizeof text);
        out.error = text;
        for (HWND c = GetWindow(d, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
            if ((GetWindowLongA(c, GWL_STYLE) & SS_TYPEMASK) == SS_ICON && SendMessageA(c, STM_GETICON, 0, 0))
                out.error_icon = true;
    };
    UINT_PTR error_timer = 0;
    DialogScript options;
    options.caption = "Kiss CEL Sever";
    options.close_id = close;
    options.act = [&](HWND d) {
        char text[1100] = {};
        GetDlgItemTextA(d, 1011, text, sizeof text);
        out.proposed = text;
        out.form_enabled_at_start = IsWindowEnabled(GetDlgItem(d, 1006));
        click(d, c.mode ? 1001 : 1000);
        if (c.palette) click(d, 1002);
        if (c.old_cel) click(d, 1005);
        click(d, 1006 + c.form);
        if (c.name) SetDlgItemTextA(d, 1011, c.name);
        // The error dialog, if any, comes after this one.
        filtertest::current_script() = &error;
        error_timer = SetTimer(nullptr, 0, 1, filtertest::drive_dialog);
    };
    out.result = run_scripted(options, [&] { return dollsheet().encode(path.c_str(), &picture.set); });
    if (error_timer && !error.seen) KillTimer(nullptr, error_timer);
    filtertest::current_script() = nullptr;
    EXPECT_TRUE(options.seen);
    return out;
}

TEST(Dollsheet, InfoRecord) {
    ASSERT_TRUE(dollsheet().info && dollsheet().encode);
    PluginInfo info{};
    EXPECT_EQ(dollsheet().info(&info), 1);
    EXPECT_EQ(info.flags, 0x2001u);
    EXPECT_STREQ(info.name, "CEL Sever");
    EXPECT_STREQ(info.file_type, "CEL File(*.cel)");
    EXPECT_STREQ(info.extension, "cel");
    EXPECT_STREQ(info.version, "0.0.1");
    EXPECT_STREQ(info.description, "Kiss CELファイル書き出し");
}

std::vector<uint8_t> twelve_bit(int count) {
    // The fixture's colours: entry i is red i ^ 0x55, green 255 - i, blue i.
    Bytes b;
    for (int i = 0; i < count; ++i) b.u8(((i ^ 0x55) & 0xF0) | (i >> 4)).u8((255 - i) >> 4);
    return b.v;
}

// Golden bytes of the cel and palette forms at 5 x 2.
TEST(Dollsheet, GoldenBytes) {
    ASSERT_TRUE(dollsheet().encode);
    const std::vector<std::string> rows = {"12345", "abc#0"};
    Bytes new4;
    new4.raw({'K', 'i', 'S', 'S', 0x20, 4, 0, 0}).u16(5).u16(2).raw(std::vector<uint8_t>(20, 0));
    new4.u8(0x12).u8(0x34).u8(0x50).u8(0xAB).u8(0xCF).u8(0x00);   // 255 keeps its low four bits
    Bytes old4;
    old4.u16(5).u16(2).u8(0x12).u8(0x34).u8(0x50).u8(0xAB).u8(0xCF).u8(0x00);
    Bytes new8;
    new8.raw({'K', 'i', 'S', 'S', 0x20, 8, 0, 0}).u16(5).u16(2).raw(std::vector<uint8_t>(20, 0));
    new8.raw({1, 2, 3, 4, 5, 10, 11, 12, 255, 0});
    Bytes pal12x256;
    pal12x256.raw({'K', 'i', 'S', 'S', 0x10, 12, 0, 0}).u16(256).u16(1).raw(std::vector<uint8_t>(20, 0));
    pal12x256.raw(twelve_bit(256));
    Bytes pal24x16;
    pal24x16.raw({'K', 'i', 'S', 'S', 0x10, 24, 0, 0}).u16(16).u16(1).raw(std::vector<uint8_t>(20, 0));
    for (int i = 0; i < 16; ++i) pal24x16.u8(i ^ 0x55).u8(255 - i).u8(i);
    struct Case {
        const char* name;
        Choice choice;
        std::vector<uint8_t> cel, palette;   // palette empty: none written
    } cases[] = {
        {"new 4-bit", {0, false, false, 0, nullptr}, new4.v, {}},
        {"old 4-bit", {0, false, true, 0, nullptr}, old4.v, {}},
        {"new 8-bit", {1, false, false, 0, nullptr}, new8.v, {}},
        {"old cel, 256-colour 12-bit palette", {1, true, true, 0, nullptr}, old4.v, pal12x256.v},
        {"16-colour 24-bit palette", {0, true, false, 1, nullptr}, new4.v, pal24x16.v},
        {"old palette in 16-colour mode", {0, true, false, 2, nullptr}, new4.v, twelve_bit(160)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qltest::ScratchDir dir;
        Picture picture(rows);
        const Outcome out = save(dir.file("doll.cel"), picture, c.choice);
        EXPECT_EQ(out.result, 1);
        EXPECT_EQ(out.error, "");
        EXPECT_EQ(out.proposed, dir.file("doll.kcf"));
        EXPECT_FALSE(out.form_enabled_at_start);
        EXPECT_EQ(qltest::read_file(dir.file("doll.cel")), c.cel);
        if (c.palette.empty()) {
            EXPECT_FALSE(qltest::file_exists(dir.file("doll.kcf")));
        } else {
            EXPECT_EQ(qltest::read_file(dir.file("doll.kcf")), c.palette);
        }
    }
    // Sizes the formats imply.
    EXPECT_EQ(new4.v.size(), 38u);
    EXPECT_EQ(old4.v.size(), 10u);
    EXPECT_EQ(pal12x256.v.size(), 544u);
    EXPECT_EQ(pal24x16.v.size(), 80u);
}

// The name proposal follows a ".cel" ending in any case; without one the
// palette has no name, and asking for it writes the cel and fails.
TEST(Dollsheet, PaletteNameProposal) {
    ASSERT_TRUE(dollsheet().encode);
    qltest::ScratchDir dir;
    Picture picture({"12"});
    Outcome upper = save(dir.file("SHIRT.CEL"), picture, {});
    EXPECT_EQ(upper.result, 1);
    EXPECT_EQ(upper.proposed, dir.file("SHIRT.kcf"));

    Outcome typed = save(dir.file("hat.cel"), picture, {0, true, false, 0, dir.file("longerna.kcf").c_str()});
    EXPECT_EQ(typed.result, 1);
    EXPECT_EQ(qltest::read_file(dir.file("longerna.kcf")).size(), 64u);

    Outcome nameless = save(dir.file("collar.bmp"), picture, {0, true, false, 0, nullptr});
    EXPECT_EQ(nameless.proposed, "");
    EXPECT_EQ(nameless.result, 0);
    EXPECT_EQ(nameless.error, "KCFファイルの作成に失敗しました");
    EXPECT_TRUE(qltest::file_exists(dir.file("collar.bmp")));
}

TEST(Dollsheet, CancelWritesNothing) {
    ASSERT_TRUE(dollsheet().encode);
    qltest::ScratchDir dir;
    Picture picture({"12"});
    const Outcome out = save(dir.file("a.cel"), picture, {0, true, false, 0, nullptr}, IDCANCEL);
    EXPECT_EQ(out.result, 0);
    EXPECT_FALSE(qltest::file_exists(dir.file("a.cel")));
    EXPECT_FALSE(qltest::file_exists(dir.file("a.kcf")));
}

// A cel or palette that cannot be written whole: 0, the error dialog, and
// the old file as it was.
TEST(Dollsheet, FailedWritesKeepOldFiles) {
    ASSERT_TRUE(dollsheet().encode);
    qltest::ScratchDir dir;
    const std::vector<uint8_t> old(2000, 0x77);
    Picture picture({std::string(40, '1'), std::string(40, '2')});
    struct Case {
        const char* name;
        Choice choice;
        uint64_t limit;
        const char* file;
        std::string error;
    } cases[] = {
        {"cel", {1, false, false, 0, nullptr}, 60, "a.cel", "CELファイルの作成に失敗しました"},
        {"palette", {1, true, false, 1, nullptr}, 200, "a.kcf", "KCFファイルの作成に失敗しました"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(qltest::write_file(dir.file(c.file), old));
        Outcome out;
        ASSERT_TRUE(qltest::with_file_size_limit(c.limit, [&] { out = save(dir.file("a.cel"), picture, c.choice); }));
        EXPECT_EQ(out.result, 0);
        EXPECT_EQ(out.error, c.error);
        EXPECT_EQ(qltest::read_file(dir.file(c.file)), old);
    }
    Outcome nowhere = save(dir.file("missing/a.cel"), picture, {});
    EXPECT_EQ(nowhere.result, 0);
    EXPECT_EQ(nowhere.error, "CELファイルの作成に失敗しました");
    EXPECT_TRUE(nowhere.error_icon) << "the error dialog shows the library's icon";
}

}  // namespace
