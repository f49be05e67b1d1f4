// GIMP, in batch mode, reads the cels and palettes Dollsheet writes: every
// pixel of each cel has its palette colour (12-bit entries as GIMP widens
// them, 24-bit ones exactly), and index 0 is transparent as KiSS wants.
#include <gtest/gtest.h>

#include <sstream>

#include "../format_fixture.h"

using namespace formattest;
using filtertest::Image8;

namespace {

// Saves test pictures as cels with Dollsheet, lets GIMP turn them into PNG files, and compares
// what Pillow reads from those with the pictures in memory. Work goes in three passes: save_cel
// writes every cel and palette while a script of GIMP calls is built up, a single GIMP run
// executes that script, and then each PNG is checked pixel by pixel. The pictures stay in a vector
// until the end because the last pass takes its expected indices and colours from them.
FormatPlugin& dollsheet() {
    static FormatPlugin p = load_format("Dollsheet");
    return p;
}

// Saves through the options dialog: the colour mode, a palette in the given
// form under the proposed name.
int save_cel(const std::string& path, Picture& picture, int mode, int form) {
    EXPECT_TRUE(app_ready());
    DialogScript options;
    options.caption = "Kiss CEL Sever";
    // Mode 0 clicks 1000 and any other mode 1001. Form is added to 1006, so 0 picks the 12-bit
    // palette and 1, through 1007, the 24-bit one.
    options.act = [&](HWND d) {
        click(d, mode ? 1001 : 1000);
        click(d, 1002);
        click(d, 1006 + form);
    };
    const int result = run_scripted(options, [&] { return dollsheet().encode(path.c_str(), &picture.set); });
    EXPECT_TRUE(options.seen);
    return result;
}

// A picture of every index in turn (also above 15) over distinct colours.
Image8 every_index(int width, int height) {
    Image8 image = Image8::from_rows(std::vector<std::string>(size_t(height), std::string(size_t(width), '0')));
    // The products wrap at 256: for i = 5, blue is 265 - 256 = 9. As 53 is odd, no two of the 256
    // entries share a blue value, so a wrong index shows up as a wrong colour.
    for (int i = 0; i < 256; ++i)
        image.colours()[i] = RGBQUAD{BYTE(i * 53), BYTE(i * 91), BYTE(i * 37 + 7), 0};
    // Stepping by 7, which is odd, visits all 256 indices before repeating; pixel 40 gets 280 -
    // 256 = 24. The 16 x 16 and 19 x 14 pictures therefore use every index, while the smaller ones
    // use only some.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.at(x, y) = uint8_t((y * width + x) * 7 % 256);
    return image;
}

TEST(GimpCel, ReadsDollsheetCelsWithTheirPalettes) {
    ASSERT_TRUE(dollsheet().encode);
    ASSERT_EQ(qltest::run_command("command -v gimp >/dev/null"), 0) << "gimp is needed (scripts/packages-test.txt)";
    const std::string python = qltest::python_with_pillow();
    ASSERT_FALSE(python.empty()) << "Pillow is needed (scripts/packages-test.txt)";
    struct Case {
        const char* name;
        int mode, form, width, height;
    } cases[] = {
        {"16 colours, 12-bit palette, odd width", 0, 0, 7, 5},
        {"16 colours, 24-bit palette", 0, 1, 8, 4},
        {"256 colours, 24-bit palette", 1, 1, 19, 14},
        {"256 colours, 12-bit palette", 1, 0, 16, 16},
    };
    qltest::ScratchDir dir;
    std::vector<Picture> pictures;
    pictures.reserve(std::size(cases));   // a Picture points into itself: never moved
    std::string script;
    for (size_t k = 0; k < std::size(cases); ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE(c.name);
        const std::string base = dir.file("c" + std::to_string(k));
        pictures.emplace_back(every_index(c.width, c.height));
        ASSERT_EQ(save_cel(base + ".cel", pictures.back(), c.mode, c.form), 1);
        // The palette must appear beside the cel under the same base name, since the GIMP script
        // loads it from there.
        ASSERT_TRUE(qltest::file_exists(base + ".kcf"));
        // Each piece loads one cel with its palette and saves the active layer as a PNG. It uses
        // double quotes only, because the whole script is passed to the shell inside single
        // quotes.
        script += "(let* ((i (car (file-cel-load RUN-NONINTERACTIVE \"" + base + ".cel\" \"" + base + ".cel\" \"" +
                  base + ".kcf\"))) (d (car (gimp-image-get-active-layer i)))) (file-png-save RUN-NONINTERACTIVE "
                  "i d \"" + base + ".png\" \"" + base + ".png\" 0 9 0 0 0 0 0))";
    }
    // A profile kept beside the tests: GIMP's first start in a new one is slow.
    const std::string profile = qltest::bin_dir() + "/peer-profiles/gimp";
    ASSERT_EQ(qltest::run_command("mkdir -p '" + profile + "/cache'"), 0);
    // One start of GIMP serves all the cels, and the time limit keeps a hanging GIMP from blocking
    // the tests.
    const std::string run = "GIMP2_DIRECTORY='" + profile + "' XDG_CACHE_HOME='" + profile +
                            "/cache' timeout 300 gimp -i -d -f -b '" + script + " (gimp-quit 0)' >/dev/null 2>&1";
    ASSERT_EQ(qltest::run_command(run), 0) << "gimp could not read the cels";

    for (size_t k = 0; k < std::size(cases); ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE(c.name);
        std::string out;
        // Pillow fails on a PNG that is not there, so a cel GIMP did not export stops the test
        // here.
        ASSERT_EQ(qltest::run_command(python + " -c \"import sys; from PIL import Image\n"
                                               "im = Image.open(sys.argv[1]).convert('RGBA')\n"
                                               "print(im.size[0], im.size[1])\n"
                                               "print(' '.join('%d,%d,%d,%d' % p for p in im.getdata()))\" " +
                                          dir.file("c" + std::to_string(k) + ".png"),
                                      &out),
                  0);
        std::istringstream in(out);
        int width = 0, height = 0;
        in >> width >> height;
        ASSERT_EQ(width, c.width);
        ASSERT_EQ(height, c.height);
        Image8& image = pictures[k].image;
        int wrong = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                std::string word;
                ASSERT_TRUE(in >> word);
                int r = 0, g = 0, b = 0, a = 0;
                ASSERT_EQ(std::sscanf(word.c_str(), "%d,%d,%d,%d", &r, &g, &b, &a), 4);
                // A 16-colour cel keeps only the low four bits of an index: 24 is saved as 8, and
                // 16 becomes 0 and so transparent.
                const int index = image.at(x, y) & (c.mode ? 255 : 15);
                const RGBQUAD q = image.colours()[index];
                // For example, 0x9B in a 12-bit palette is expected back as 0x90.
                const int keep = c.form == 0 ? 0xF0 : 0xFF;   // 12-bit entries keep the high nibbles
                // For index 0 only the alpha counts, as the colour under a transparent pixel is
                // not part of the check. Every other index must be fully opaque.
                const bool same = index == 0 ? a == 0
                                             : a == 255 && r == (q.rgbRed & keep) && g == (q.rgbGreen & keep) &&
                                                   b == (q.rgbBlue & keep);
                // The first five bad pixels of a case are reported in detail; later ones are only
                // counted, so that one wrong palette doesn't flood the output.
                if (!same && wrong++ < 5)
                    ADD_FAILURE() << "pixel " << x << "," << y << " (index " << index << "): gimp " << word;
            }
    }
}

}  // namespace
