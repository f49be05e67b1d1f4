// Faces the program names that the system lacks ("MS UI Gothic" and the
// other Windows faces): drawn with one face of the system, which
// GetTextFaceA names and the font enumeration lists (so face lists can
// select it); a face the system has is drawn as itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../platform/ctl_test_util.h"

using namespace ctltest;

namespace {

std::string face_drawn(const char* face) {
    HFONT font = CreateFontA(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, face);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    char name[LF_FACESIZE + 1] = {};
    GetTextFaceA(dc, sizeof name, name);
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(font);
    return name;
}

std::vector<std::string> families() {
    std::vector<std::string> out;
    HDC dc = GetDC(nullptr);
    EnumFontFamiliesA(
        dc, nullptr,
        [](const LOGFONTA* lf, const TEXTMETRICA*, DWORD, LPARAM data) -> int {
            reinterpret_cast<std::vector<std::string>*>(data)->push_back(lf->lfFaceName);
            return 1;
        },
        reinterpret_cast<LPARAM>(&out));
    ReleaseDC(nullptr, dc);
    return out;
}

TEST(FontFaces, AMissingFaceIsDrawnWithTheSystemsJapaneseSans) {
    if (!app_ready()) GTEST_SKIP() << "no display backend";
    const std::vector<std::string> listed = families();
    ASSERT_FALSE(listed.empty());
    auto is_listed = [&](const std::string& f) { return std::find(listed.begin(), listed.end(), f) != listed.end(); };
    if (is_listed("MS UI Gothic")) GTEST_SKIP() << "the system has the Windows face";
    const std::string used = face_drawn("MS UI Gothic");
    EXPECT_NE(used, "MS UI Gothic");
    EXPECT_TRUE(is_listed(used)) << used << " is a face of the system, which face lists show";
    // Every Windows face the program names goes to that one face.
    for (const char* other : {"ＭＳ Ｐゴシック", "MS Shell Dlg", "@MS UI Gothic"}) {
        SCOPED_TRACE(other);
        EXPECT_EQ(face_drawn(other), used);
    }
    // A face the system has stays itself.
    EXPECT_EQ(face_drawn(listed.front().c_str()), listed.front());
}

}  // namespace
