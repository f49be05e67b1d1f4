// Files that declare the largest image each format allows (and formatted
// text too large for memory), opened in a child process whose address space
// is limited to 1 GB: each reader must refuse (with its box where it has
// one) and the process must go on, never abort on an allocation that fails.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/doc/document.h"
#include "files/png.h"
#include "files/qlx_file.h"
#include "lumo32.h"
#include "file_bytes.h"
#include "testutil.h"

namespace {

using qltest::be32;
using qltest::Bytes;
using qltest::le16;
using qltest::le32;

// A native file of one blank layer (layer count 0) with its palette.
Bytes qlx_file(int32_t side) {
    Bytes b(160 + 1024 + 8, 0);
    std::memcpy(b.data(), kQlxHeaderText, sizeof(kQlxHeaderText));
    std::memcpy(b.data() + 160 + 1024, "EOF ", 4);
    const uint32_t fields[] = {kQlxVersion, IMAGEFILE_HAS_PALETTE, uint32_t(side), uint32_t(side), 0};
    for (size_t i = 0; i < 5; ++i) {
        for (int k = 0; k < 4; ++k) b[128 + 4 * i + size_t(k)] = uint8_t(fields[i] >> (8 * k));
    }
    return b;
}

// An 8-bit run-length BMP whose codes end the image at once: a few bytes
// for any size.
Bytes bmp_file(int32_t side) {
    Bytes b = {'B', 'M'};
    le32(b, 14 + 40 + 1024 + 2);
    le32(b, 0);
    le32(b, 14 + 40 + 1024);
    le32(b, 40);
    le32(b, uint32_t(side));
    le32(b, uint32_t(side));
    le16(b, 1);
    le16(b, 8);
    le32(b, 1);   // BI_RLE8
    for (int i = 0; i < 5; ++i) le32(b, 0);
    b.resize(b.size() + 1024, 0);
    b.push_back(0);
    b.push_back(1);   // end of bitmap
    return b;
}

// A GIF whose one image holds a clear and an end code only.
Bytes gif_file(int32_t side) {
    Bytes b = {'G', 'I', 'F', '8', '9', 'a'};
    le16(b, uint32_t(side));
    le16(b, uint32_t(side));
    b.insert(b.end(), {0x80, 0, 0});   // a global table of 2 entries
    b.insert(b.end(), {0, 0, 0, 255, 255, 255});
    b.push_back(0x2C);
    le16(b, 0);
    le16(b, 0);
    le16(b, uint32_t(side));
    le16(b, uint32_t(side));
    b.push_back(0);
    // Minimum code size 2: clear (4) then end (5), three bits each.
    b.insert(b.end(), {2, 1, 0x2C, 0, 0x3B});
    return b;
}

// A palette PNG whose image data is one stored zlib block of two zero rows;
// a larger image leaves the rest of its rows as made.
Bytes png_file(int32_t side) {
    Bytes b = qltest::png_signature();
    auto chunk = [&](const char* type, const Bytes& data) { qltest::png_chunk(b, type, data); };
    Bytes ihdr;
    be32(ihdr, uint32_t(side));
    be32(ihdr, uint32_t(side));
    ihdr.insert(ihdr.end(), {8, 3, 0, 0, 0});
    chunk("IHDR", ihdr);
    chunk("PLTE", {10, 20, 30});
    chunk("IDAT", {0x78, 0x01, 0x01, 6, 0, 0xF9, 0xFF, 0, 0, 0, 0, 0, 0, 0x00, 0x06, 0x00, 0x01});
    chunk("IEND", {});
    return b;
}

// Formatted text for the rich edit control: three letters, or 24 MB of
// them, which the control's per-character formats turn into more than 1 GB.
Bytes rtf_file(int32_t side) {
    const std::string text = "{\\rtf1 " + std::string(side > 2 ? size_t(24) << 20 : 3, 'a') + "}";
    return Bytes(text.begin(), text.end());
}

struct Format {
    const char* name;
    Bytes (*make)(int32_t side);
};
const Format kFormats[] = {
    {"qlx", qlx_file},
    {"bmp", bmp_file},
    {"gif", gif_file},
    {"png", png_file},
    {"rtf", rtf_file},
};

struct Input {
    const Bytes* bytes;
    size_t at;
};

DWORD CALLBACK read_input(DWORD_PTR cookie, LPBYTE out, LONG count, LONG* done) {
    auto* in = reinterpret_cast<Input*>(cookie);
    const size_t n = std::min(in->bytes->size() - in->at, size_t(count));
    std::memcpy(out, in->bytes->data() + in->at, n);
    in->at += n;
    *done = LONG(n);
    return 0;
}

HWND rich_edit() {
    static HWND edit = [] {
        InitCommonControls();
        return CreateWindowExA(0, RICHEDIT_CLASSA, "", ES_MULTILINE, 0, 0, 100, 50, nullptr, nullptr, nullptr,
                               nullptr);
    }();
    return edit;
}

// Opens a file of the format; true when an image (or document) came out.
bool open_file(const std::string& format, const std::string& path) {
    if (format == "qlx") {
        ImageDocument* document = DocumentCreate();
        if (!document) return false;
        const int ok = LoadQlxFile(path.c_str(), document);
        DocumentDelete(document, 1);
        return ok == 1;
    }
    if (format == "bmp") {
        LumoInfo image = _LumoOpenDIB(nullptr, path.c_str());
        if (image) _LumoDestroyDIB(image);
        return image != nullptr;
    }
    if (format == "gif") {
        LumoInfo image = _LumoOpenGIF(path.c_str());
        if (image) _LumoDestroyDIB(image);
        return image != nullptr;
    }
    if (format == "rtf") {
        if (!rich_edit()) return false;
        const Bytes bytes = qltest::read_file(path);
        Input in{&bytes, 0};
        EDITSTREAM stream{reinterpret_cast<DWORD_PTR>(&in), 0, read_input};
        const LRESULT n = SendMessageA(rich_edit(), EM_STREAMIN, SF_RTF, reinterpret_cast<LPARAM>(&stream));
        return n > 0 && stream.dwError == 0;
    }
    PngCodec codec;
    RasterImage* image = PngLoad(codec, path.c_str(), nullptr);
    delete image;
    return image != nullptr;
}

std::string executable_path() {
    char buffer[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    return n > 0 ? std::string(buffer, size_t(n)) : std::string();
}

TEST(LowMemory, LargestImagesAreRefusedAndTheProcessGoesOn) {
#ifdef QL_TEST_ASAN
    GTEST_SKIP() << "AddressSanitizer reserves terabytes of shadow memory, so no address-space limit can apply; "
                    "the optimised build runs this test";
#endif
    const std::string self = executable_path();
    ASSERT_FALSE(self.empty());
    qltest::ScratchDir dir;
    for (const Format& format : kFormats) {
        SCOPED_TRACE(format.name);
        ASSERT_TRUE(qltest::write_file(dir.file(std::string("small.") + format.name), format.make(2)));
        ASSERT_TRUE(qltest::write_file(dir.file(std::string("huge.") + format.name), format.make(32767)));
        std::string output;
        const int status = qltest::run_command("ulimit -v 1048576 && QL_LOW_MEMORY_FORMAT=" + std::string(format.name) +
                                                   " QL_LOW_MEMORY_DIR='" + dir.path() + "' exec '" + self +
                                                   "' --gtest_also_run_disabled_tests"
                                                   " --gtest_filter=LowMemoryChild.DISABLED_OpensTheGivenFiles 2>&1",
                                               &output);
        EXPECT_EQ(status, 0) << output;
        EXPECT_NE(output.find("[  PASSED  ] 1 test."), std::string::npos) << output;
    }
}

// Run only by the test above, in a child process under the limit.
TEST(LowMemoryChild, DISABLED_OpensTheGivenFiles) {
    const char* format = std::getenv("QL_LOW_MEMORY_FORMAT");
    const char* folder = std::getenv("QL_LOW_MEMORY_DIR");
    ASSERT_TRUE(format && folder);
    const std::string small = std::string(folder) + "/small." + format;
    const std::string huge = std::string(folder) + "/huge." + format;
    qltest::MessageBoxRecorder boxes;
    // A small file of the same making opens: the refusal below is the size's.
    ASSERT_TRUE(open_file(format, small));
    ASSERT_TRUE(boxes.boxes().empty());
    EXPECT_FALSE(open_file(format, huge));
    for (const auto& box : boxes.boxes()) std::printf("box: %s / %s\n", box.caption.c_str(), box.text.c_str());
    if (std::strcmp(format, "qlx") == 0) {
        ASSERT_EQ(boxes.boxes().size(), 1u);
        EXPECT_EQ(boxes.boxes()[0].text, "Failed to create bitmap");
    }
    // The control keeps the text it held.
    if (std::strcmp(format, "rtf") == 0) {
        EXPECT_EQ(GetWindowTextLengthA(rich_edit()), 3);
    }
    // The process goes on: the small file opens again.
    EXPECT_TRUE(open_file(format, small));
}

}  // namespace
