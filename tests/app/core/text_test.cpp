// Text of byte fields: UTF-8 detection, Shift-JIS conversion, cutting at a
// character boundary.
#include <gtest/gtest.h>

#include <cstring>

#include "core/base/text.h"

namespace {

TEST(Text, Utf8Detection) {
    struct Case {
        const char* bytes;
        bool utf8;
    } cases[] = {
        {"plain", true},
        {"レイヤー", true},
        {"Élément", true},
        {"\x83\x8c\x83\x43", false},     // Shift-JIS
        {"\xc0\xaf", false},             // overlong
        {"\xed\xa0\x80", false},         // surrogate
        {"\xe3\x83", false},             // cut short
        {"\xf4\x90\x80\x80", false},     // past U+10FFFF
    };
    for (const auto& c : cases) EXPECT_EQ(TextIsUtf8(c.bytes, std::strlen(c.bytes)), c.utf8) << c.bytes;
}

TEST(Text, FromFileConvertsShiftJis) {
    EXPECT_EQ(TextFromFile("\x83\x8c\x83\x43\x83\x84\x81\x5b", 8), "レイヤー");
    EXPECT_EQ(TextFromFile("abc", 3), "abc");
    EXPECT_EQ(TextFromFile("\x82\xa0x\xff", 4), "あx?");   // an undecodable byte is marked
}

TEST(Text, CopyFieldCutsAtACharacterBoundary) {
    char field[8];
    std::memset(field, 'x', sizeof(field));
    EXPECT_EQ(TextCopyField(field, sizeof(field), "ab日本"), 5u);   // "日本" is 6 bytes: only 日 fits
    EXPECT_STREQ(field, "ab日");
    EXPECT_EQ(field[7], 0);   // the rest is zero-filled
    EXPECT_EQ(TextCopyField(field, sizeof(field), "1234567890"), 7u);
    EXPECT_STREQ(field, "1234567");
}

}  // namespace
