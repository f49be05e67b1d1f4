// Number fields that follow typing, and faces as the system draws them.
#include "core/ui/dialog_fields.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// The field's number; false when it is not a whole number.
bool ReadNumber(HWND dialog, int id, long long* value) {
    char text[64] = {};
    GetDlgItemTextA(dialog, id, text, sizeof text);
    const char* p = text;
    while (*p == ' ') ++p;
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(p, &end, 10);
    if (end == p || errno) return false;
    while (*end == ' ') ++end;
    if (*end) return false;
    *value = v;
    return true;
}

}  // namespace

bool NumberFieldValue(HWND dialog, int id, int lo, int hi, int* value) {
    long long v = 0;
    if (!ReadNumber(dialog, id, &v) || v < lo || v > hi) return false;
    *value = static_cast<int>(v);
    return true;
}

int NumberFieldSettle(HWND dialog, int id, int lo, int hi, int fallback, HWND updown) {
    long long v = 0;
    const bool read = ReadNumber(dialog, id, &v);
    const int settled = static_cast<int>(std::clamp<long long>(read ? v : fallback, lo, hi));
    if (!read || v != settled) SetDlgItemInt(dialog, id, static_cast<UINT>(settled), TRUE);
    if (updown) SendMessageA(updown, UDM_SETPOS32, 0, settled);
    return settled;
}

std::string FaceInUse(const char* face) {
    if (!face || !*face) return std::string();
    LOGFONTA lf{};
    lf.lfHeight = -12;
    std::strncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
    HFONT font = CreateFontIndirectA(&lf);
    HDC dc = CreateCompatibleDC(nullptr);
    std::string used = face;
    if (font && dc) {
        HGDIOBJ old = SelectObject(dc, font);
        char name[LF_FACESIZE + 1] = {};
        if (GetTextFaceA(dc, sizeof name, name) > 0) used = name;
        SelectObject(dc, old);
    }
    if (dc) DeleteDC(dc);
    if (font) DeleteObject(font);
    return used;
}
