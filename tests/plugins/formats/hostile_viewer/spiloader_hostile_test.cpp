// Spiloader against a fake viewer plug-in beside this test program: colour
// tables longer or shorter than the picture's block, top-down pictures,
// other depths and short pixel blocks are taken safely or refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../format_fixture.h"
#include "lumo32.h"

using namespace formattest;

namespace {

// Runs Spiloader's decode on files whose first byte makes the fake viewer return a certain
// picture, then checks the image set or the refusal. The plug-in is loaded once, on first use, and
// shared by all cases. Each case has its own message recorder and image set, and a set that was
// filled is released with free_set before the next.
FormatPlugin& spiloader() {
    static FormatPlugin p = load_format((std::string(QL_BIN_DIR) + "/Spiloader").c_str());
    return p;
}

}  // namespace

TEST(SpiloaderHostileViewer, PicturesTakenOrRefused) {
    ASSERT_TRUE(spiloader().decode);
    // A new bitmap supplies the engine's default colours. The table pointer below points into it,
    // so it must stay alive until the last case is compared.
    BITMAPINFOHEADER* fresh = _LumoCreateDIB(1, 1);
    ASSERT_TRUE(fresh);
    const RGBQUAD* defaults = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<BYTE*>(fresh) + fresh->biSize);
    struct Case {
        const char* name;
        uint8_t pick;
        bool loads;
        // The smallest of the colour count, the depth's limit and what the block holds: 1000
        // counted at 4 bits still gives 16.
        int colours_copied;   // entries from the picture; the rest keep the engine's
    } cases[] = {
        {"16 colours, none counted", 0, true, 16},
        {"16 colours, 1000 counted", 1, true, 16},
        {"256 colours, 4 in the block", 2, true, 4},
        {"16 colours, 2 counted", 6, true, 2},
        {"top-down", 3, false, 0},
        {"24 bits", 4, false, 0},
        {"pixel block too short", 5, false, 0},
    };
    qltest::ScratchDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.file("a.mag");
        ASSERT_TRUE(qltest::write_file(path, {c.pick, 0, 0, 0, 0, 0, 0, 0}));
        qltest::MessageBoxRecorder boxes;
        PluginImageSet set{};
        set.size = sizeof set;
        const int result = spiloader().decode(path.c_str(), &set);
        if (!c.loads) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(set.headers, nullptr);
            ASSERT_EQ(boxes.boxes().size(), 1u);
            EXPECT_EQ(boxes.boxes()[0].text, "サポートされていない形式です．");
            EXPECT_EQ(boxes.boxes()[0].caption, "Error");
            continue;
        }
        ASSERT_EQ(result, 1);
        EXPECT_TRUE(boxes.boxes().empty());
        ASSERT_EQ(set.count, 1u);
        const BITMAPINFOHEADER* h = set.headers[0];
        EXPECT_EQ(h->biWidth, 3);
        EXPECT_EQ(h->biHeight, 2);
        // Top row first: the viewer's block is bottom-up, so its second row, 10 11 12, is the
        // upper one.
        const int want[2][3] = {{10, 11, 12}, {1, 2, 3}};
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) EXPECT_EQ(pixel(set, 0, x, y), want[y][x]) << x << "," << y;
        const RGBQUAD* got = colours(set, 0);
        for (int i = 0; i < 256; ++i) {
            // RGBQUAD lists blue, green, red, so 200 is the red value. With 2 colours counted,
            // entries 0 and 1 come from the picture and 2 to 255 must equal the defaults.
            const RGBQUAD want_colour = i < c.colours_copied ? RGBQUAD{BYTE(i), BYTE(i), 200, 0} : defaults[i];
            EXPECT_EQ(std::vector<int>({got[i].rgbRed, got[i].rgbGreen, got[i].rgbBlue}),
                      std::vector<int>({want_colour.rgbRed, want_colour.rgbGreen, want_colour.rgbBlue}))
                << "colour " << i;
        }
        free_set(set);
    }
    _LumoDestroyDIB(fresh);
}
