// Icon 131 of every file-format plug-in that the program's plug-in scan
// accepts: LoadIcon finds it, its resource is a whole 32 x 32 ICO file that
// Pillow reads, and each plug-in has a picture of its own.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "format_fixture.h"
#include "shell/plugin_host.h"

namespace {

constexpr int kIconId = 131;

const char* const kFormatPlugins[] = {"Spinframe", "Dollsheet", "Dollpress", "Vramprint", "Clutread",
                                      "Scrollmark", "Spiloader", "Pictoread", "Reelwrite"};

uint32_t le16(const uint8_t* p) { return static_cast<uint32_t>(p[0] | p[1] << 8); }
uint32_t le32(const uint8_t* p) { return le16(p) | le16(p + 2) << 16; }

// The module the scan loaded under this name, or null.
HMODULE scanned_module(const char* name) {
    HMODULE module = GetModuleHandleA((std::string(name) + ".DLL").c_str());
    for (int i = 0; module && i < plugin_libraries.count; ++i)
        if (plugin_libraries.handles[i] == module) return module;
    return nullptr;
}

class PluginIcons : public ::testing::Test {
protected:
    void SetUp() override { ScanPluginsIn(qltest::bin_dir().c_str()); }
    void TearDown() override { FreeTables(); }
};

TEST_F(PluginIcons, EachScannedFormatPluginHasIcon131) {
    qltest::ScratchDir dir;
    std::set<std::string> pictures;
    std::string files;
    for (const char* name : kFormatPlugins) {
        SCOPED_TRACE(name);
        HMODULE module = scanned_module(name);
        ASSERT_NE(module, nullptr) << "not accepted by the plug-in scan";
        EXPECT_NE(LoadIconA(module, MAKEINTRESOURCEA(kIconId)), nullptr);

        HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(kIconId), RT_GROUP_ICON);
        ASSERT_NE(found, nullptr);
        const auto* bytes = static_cast<const uint8_t*>(LockResource(LoadResource(module, found)));
        const DWORD size = SizeofResource(module, found);
        ASSERT_NE(bytes, nullptr);
        ASSERT_GE(size, 6u + 16u + 40u);
        // One directory entry of 32 x 32, its image inside the resource and ending with it.
        EXPECT_EQ(le16(bytes), 0u);
        EXPECT_EQ(le16(bytes + 2), 1u);
        ASSERT_EQ(le16(bytes + 4), 1u);
        EXPECT_EQ(bytes[6], 32);
        EXPECT_EQ(bytes[7], 32);
        const uint32_t image_size = le32(bytes + 14), image_at = le32(bytes + 18);
        EXPECT_EQ(image_at, 22u);
        EXPECT_EQ(uint64_t{image_at} + image_size, size);
        const uint8_t* info = bytes + image_at;
        EXPECT_EQ(le32(info), 40u);
        EXPECT_EQ(le32(info + 4), 32u);
        EXPECT_EQ(le32(info + 8), 64u);   // colour rows and mask rows
        const uint32_t depth = le16(info + 14);
        const uint32_t colours = depth <= 8 ? (le32(info + 32) ? le32(info + 32) : 1u << depth) : 0;
        const uint32_t colour_rows = 32 * ((32 * depth + 31) / 32 * 4), mask_rows = 32 * 4;
        EXPECT_EQ(40 + 4 * colours + colour_rows + mask_rows, image_size);

        pictures.insert(std::string(reinterpret_cast<const char*>(bytes), size));
        const std::string file = dir.file(std::string(name) + ".ico");
        ASSERT_TRUE(qltest::write_file(file, std::vector<uint8_t>(bytes, bytes + size)));
        files += " '" + file + "'";
    }
    EXPECT_EQ(pictures.size(), std::size(kFormatPlugins)) << "two plug-ins share a picture";

    // An outside decoder reads each at 32 x 32 with both drawn and clear pixels.
    const std::string python = qltest::python_with_pillow();
    ASSERT_FALSE(python.empty()) << "Pillow is needed (scripts/packages-test.txt)";
    std::string out;
    ASSERT_EQ(qltest::run_command(python + " -c \"import sys; from PIL import Image\n"
                                           "for f in sys.argv[1:]:\n"
                                           "    im = Image.open(f).convert('RGBA'); a = im.getchannel('A')\n"
                                           "    print(im.size[0], im.size[1], a.getextrema()[0], a.getextrema()[1])\"" +
                                      files,
                                  &out),
              0);
    std::string expected;
    for (size_t i = 0; i < std::size(kFormatPlugins); ++i) expected += "32 32 0 255\n";
    EXPECT_EQ(out, expected);
}

}  // namespace
