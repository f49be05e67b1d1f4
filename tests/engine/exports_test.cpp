// The engine's exported names: the ordinal table, the dynamic symbols of the
// library under both of its file names.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <set>
#include <sstream>

#include "lumo32.h"
#include "testutil.h"

namespace {

// Ordinal n is kNames[n - 1]; importers bind to these numbers.
const char* const kNames[83] = {
    "_LumoCopyDIBBits", "_LumoCopy16x16DIBBits", "_LumoMaskTransparentDIBBitsExAsm",
    "_LumoMaskTransparentDIBBits", "_LumoTransparentDIBBitsUDInvert", "_LumoTransparentDIBBitsLRInvert",
    "_LumoTransparentDIBBitsLRUDInvert", "_LumoTransparentDIBBitsExColorAsm", "_LumoTransparentDIBBitsExAsm",
    "_LumoTransparentDIBBits_Normal", "_LumoTransparent16x16DIBBits", "_LumoStretchDIBBits",
    "_LumoStretchTransparentDIBBits", "_LumoFillRectExAsm", "_LumoFillRect", "_LumoMaskFillRect",
    "_LumoMaskFillRectExAsm", "_LumoMaskCopyDIBBits", "_LumoFillDIB", "_LumoExchangeCopyDIBBits",
    "_LumoCopyDIBBitsExAsm", "_LumoCopyDIBBitsUDInvert", "_LumoCopyDIBBitsLRInvert",
    "_LumoMaskExchangeCopyDIBBits", "_LumoSaveGIF", "_LumoSaveGIFHandle", "_LumoSaveGIFHandleEx",
    "_LumoSaveGIFEx", "_LumoOffsetPattern", "_LumoGetPixel", "_LumoPutPixel", "_LumoPutPixelEx",
    "_LumoCopyDIBtoDIB", "_LumoSpriteCopyDIBtoDIB", "_LumoCopy16x16Pattern", "_LumoSpriteCopy16x16Pattern",
    "_LumoCopyDIBBitsEx", "_LumoTransparentDIBBitsEx", "_LumoMaskTransparentDIBBitsEx",
    "_LumoTransparentDIBBitsExColor", "_LumoFillRectEx", "_LumoMaskFillRectEx", "_LumoDrawRectangle",
    "_LumoDrawRectangleEx", "_LumoGetClippingCode", "_LumoGetCrossPoint", "_LumoClipLine", "_LumoDrawLine",
    "_LumoDrawLineEx", "_LumoUseMMX", "_LumoTransparentDIBBits", "_LumoTransparentDIBBitsEx_Normal",
    "_LumoTransparentDIBBits_NormalClip", "_LumoTransparentDIBBitsMMXClip", "_LumoTransparentDIBBitsExMMXClip",
    "_LumoCreateDIB", "_LumoDestroyDIB", "_LumoOpenDIB", "_LumoOpenDIBfromHandle", "_LumoSaveDIBHandle",
    "_LumoSaveDIBHandle4bit", "_LumoSaveDIB", "_LumoSaveDIB4bit", "_LumoCreateVirtualVRAM",
    "_LumoCopyVRAMtoDisplay", "_LumoCreateDIBPart", "_LumoCopyDIB", "_LumoPasteDIB", "_LumoOpenGIFHandle",
    "_LumoOpenGIF", "_LumoOpenGIFHandleEx", "_LumoOpenGIFEx", "_LumoChangePalette", "_LumoCopyPaletteToDIB",
    "_LumoCopyPaletteFromDIB", "_LumoCheckDIBSystemPalette", "_LumoChangeDIBPalette", "_LumoSwapPalette",
    "_LumoGetNearestColor", "_LumoExtGetNearestColor", "_LumoCopyPalette", "_LumoIsSamePalette",
    "_LumoDecreaseColorDepth",
};

// Walks the table by index and holds each entry to position i + 1, so a gap, a swap or a repeated
// ordinal fails at the first entry it shifts.
TEST(Exports, OrdinalTableListsEveryExportOnce) {
    int count = 0;
    const LumoOrdinal* table = LumoOrdinalTable(&count);
    // The count has to match before the loop runs, because i also indexes kNames, which has 83
    // entries.
    ASSERT_EQ(count, 83);
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(table[i].ordinal, i + 1);
        EXPECT_STREQ(table[i].name, kNames[i]);
        EXPECT_NE(table[i].function, nullptr);
    }
}

TEST(Exports, BothFileNamesResolveEveryName) {
    int count = 0;
    const LumoOrdinal* table = LumoOrdinalTable(&count);
    for (const char* file : {"liblumo32ql.so", "liblumo32.so"}) {
        SCOPED_TRACE(file);
        const std::string path = qltest::bin_dir() + "/" + file;
        // RTLD_NOW binds the library's undefined symbols during the load, so a missing dependency
        // fails here and not at a later call. RTLD_LOCAL keeps its names out of the global scope,
        // and the lookups below go through the handle.
        void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << dlerror();
        for (int i = 0; i < count; ++i) {
            void* symbol = dlsym(library, table[i].name);
            // Comparing addresses asks for more than finding the name: both files must lead to the
            // same loaded code that the ordinal table points into. A second copy of the library
            // would resolve each name, but at other addresses.
            EXPECT_EQ(symbol, table[i].function) << table[i].name;
        }
        dlclose(library);
    }
}

TEST(Exports, DynamicSymbolTableHoldsTheEightyThreeNames) {
    std::string output;
    const std::string command = "nm -D --defined-only '" + qltest::bin_dir() + "/liblumo32ql.so'";
    ASSERT_EQ(qltest::run_command(command, &output), 0);
    std::set<std::string> exported;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string address, kind, name;
        // A line of nm counts when it has three fields, kind T (a global symbol in the code
        // section) and a name that begins with _Lumo; rfind with position 0 is a prefix test.
        // Defined symbols outside that prefix are passed over and do not fail the test.
        if (fields >> address >> kind >> name && kind == "T" && name.rfind("_Lumo", 0) == 0) exported.insert(name);
    }
    // The comparison works in both directions: a name missing from the library and an extra _Lumo
    // function both fail. Order plays no part, since both sides are sorted sets.
    EXPECT_EQ(exported, std::set<std::string>(std::begin(kNames), std::end(kNames)));
}

}  // namespace
