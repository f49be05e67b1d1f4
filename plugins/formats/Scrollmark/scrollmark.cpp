// Scrollmark: writes the flattened picture as a MAG ("MAKI02") file in 16 or
// 256 colours. A dialog asks for the author, a comment (both kept in the
// registry) and the colour mode; the file is built in memory and written
// through a replacement file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <dlfcn.h>
#include <cstring>
#include <string>
#include <vector>

#include "quillet_plugin.h"
#include "qlrules/replacement_file.h"
#include "qlwin.h"
#include "scrollmark_icon.h"

#define IDD_MAG 129
// CheckRadioButton clears the whole id range from the first mode to the last, so these two ids
// must stay next to each other with no other control between them.
#define IDC_MODE_16 1000
#define IDC_MODE_256 1001
#define IDC_AUTHOR 1002
#define IDC_COMMENT 1007

#define IDI_PLUGIN 131

namespace {

const char kCaption[] = "Scrollmark";
const char kSettingsKey[] = "Software\\Marrowick\\Scrollmark\\DialogBox";
// Both sizes include the closing NUL, which leaves 20 bytes for the author and 200 for the
// comment.
constexpr int kAuthorBuffer = 21, kCommentBuffer = 201;

// Copy positions: units to the left, rows above.
const int kLeft[16] = {0, 1, 2, 4, 0, 1, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0};
// Read together with kLeft: position 5 is one unit left and one row up, position 15 the same unit
// 16 rows up. Position 0 means no copy.
const int kAbove[16] = {0, 0, 0, 0, 1, 1, 2, 2, 2, 4, 4, 4, 8, 8, 8, 16};
// The search order for a copy source. Entry 0 is the "no copy" position and is skipped by the
// search, which starts at step 1.
const int kOrder[16] = {0, 1, 4, 5, 6, 7, 9, 10, 2, 8, 11, 12, 13, 14, 3, 15};

// Lives on the stack of _QLEncode; the dialog procedure fills it through a pointer, which stays
// valid because the dialog is modal. The initial texts remain when the registry holds none.
struct Options {
    char author[kAuthorBuffer] = "Quillet User";
    char comment[kCommentBuffer] = "sample";
    bool colours256 = false;
};

// Cuts a UTF-8 text so that it ends on a character boundary within `limit` bytes.
void cut_text(char* text, size_t limit) {
    // The buffer needs limit + 1 writable bytes, since the NUL may land at text[limit].
    size_t n = std::strlen(text);
    if (n > limit) n = limit;
    size_t start = n;
    while (start > 0 && (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80) --start;
    // Steps back to the last lead byte and drops that character if its bytes are not all there.
    // With limit 20 and a three-byte character starting at byte 18, only 2 of its bytes fit, so n
    // becomes 18.
    if (start > 0) {
        const unsigned char lead = static_cast<unsigned char>(text[start - 1]);
        const size_t need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        if (n - (start - 1) < need) n = start - 1;
    }
    text[n] = '\0';
}

// Each text is replaced only by a readable string value; a missing key or value leaves the
// default. The colour mode is not stored, so it is left as the caller set it.
void load_settings(Options& o) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return;
    auto read = [&](const char* name, char* buffer, DWORD size) {
        // Sized for the longer of the two texts, and zeroed so that the bytes after a short value
        // are zeros when the whole field is copied.
        char value[kCommentBuffer + 1] = {};
        DWORD type = 0, got = size;
        if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &got) == ERROR_SUCCESS &&
            type == REG_SZ) {
            // A registry string need not be stored with its NUL, so one is forced before cut_text
            // measures the text.
            value[size - 1] = '\0';
            cut_text(value, size - 1);
            std::memcpy(buffer, value, size);
        }
    };
    read("user", o.author, kAuthorBuffer);
    read("comment", o.comment, kCommentBuffer);
    RegCloseKey(key);
}

void save_settings(const Options& o) {
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return;
    // Writes the whole fixed-size field, zeros included. That is exactly the size load_settings
    // offers for reading, so the two must change together.
    RegSetValueExA(key, "user", 0, REG_SZ, reinterpret_cast<const BYTE*>(o.author), kAuthorBuffer);
    RegSetValueExA(key, "comment", 0, REG_SZ, reinterpret_cast<const BYTE*>(o.comment), kCommentBuffer);
    RegCloseKey(key);
}

// Ends with 1 for OK and 2 for Cancel; _QLEncode goes on only for 1. The options change on OK,
// apart from the texts loaded at the start.
INT_PTR CALLBACK MagDialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    auto* o = reinterpret_cast<Options*>(GetWindowLongPtrA(dialog, GWLP_USERDATA));
    switch (message) {
    case WM_INITDIALOG:
        SetWindowLongPtrA(dialog, GWLP_USERDATA, lparam);
        o = reinterpret_cast<Options*>(lparam);
        load_settings(*o);
        SetDlgItemTextA(dialog, IDC_AUTHOR, o->author);
        SetDlgItemTextA(dialog, IDC_COMMENT, o->comment);
        CheckRadioButton(dialog, IDC_MODE_16, IDC_MODE_256, o->colours256 ? IDC_MODE_256 : IDC_MODE_16);
        return TRUE;
    case WM_COMMAND:
        // Messages can arrive before WM_INITDIALOG has stored the pointer.
        if (!o) break;
        switch (LOWORD(wparam)) {
        case IDOK: {
            char text[1024] = {};
            GetDlgItemTextA(dialog, IDC_AUTHOR, text, sizeof text);
            cut_text(text, kAuthorBuffer - 1);
            // The field is cleared first because save_settings writes all of it, and the rest of a
            // longer earlier text would otherwise be saved too. The cut to one byte less than the
            // field keeps its last byte a NUL.
            std::memset(o->author, 0, sizeof o->author);
            std::memcpy(o->author, text, std::strlen(text));
            GetDlgItemTextA(dialog, IDC_COMMENT, text, sizeof text);
            cut_text(text, kCommentBuffer - 1);
            std::memset(o->comment, 0, sizeof o->comment);
            std::memcpy(o->comment, text, std::strlen(text));
            o->colours256 = IsDlgButtonChecked(dialog, IDC_MODE_256) == BST_CHECKED;
            EndDialog(dialog, 1);
            return TRUE;
        }
        case IDCANCEL:
            EndDialog(dialog, 2);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

const DWORD kLabel = WS_CHILD | WS_VISIBLE | SS_LEFT;
// ES_WANTRETURN makes Enter start a new line in the comment instead of pressing OK. WS_GROUP on
// the first radio button and on OK bounds the group, so that the two modes exclude each other.
const QlDialogItem kItems[] = {
    {"Static", "Author name:", -1, kLabel, 0, 7, 9, 50, 8},
    {"Edit", "", IDC_AUTHOR, WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 0, 60, 7, 120, 12},
    {"Static", "Comment:", -1, kLabel, 0, 7, 25, 50, 8},
    {"Edit", "", IDC_COMMENT,
     WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN, 0,
     60, 23, 120, 40},
    {"Button", "Number of colors", -1, WS_CHILD | WS_VISIBLE | BS_GROUPBOX, 0, 7, 68, 110, 26},
    {"Button", "16 colors", IDC_MODE_16, WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 0, 14,
     79, 48, 10},
    {"Button", "256 colors", IDC_MODE_256, WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON, 0, 64, 79, 50, 10},
    {"Button", "OK", IDOK, WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_GROUP | BS_DEFPUSHBUTTON, 0, 130, 70, 50, 14},
    {"Button", "Cancel", IDCANCEL, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 130, 86, 50, 14},
};
const QlDialogTemplate kDialog = {DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 0, 188, 106,
                                  "Ｓｃｒｏｌｌｍａｒｋ（v0.03）", "ＭＳ Ｐゴシック", 9, QL_DIALOG_ITEMS(kItems),
                                  nullptr, nullptr};

// Only its address matters: it lies inside this module, which lets dladdr tell the module's file
// name.
const char kModuleAnchor = 0;

HMODULE own_module() {
    Dl_info info{};
    if (!::dladdr(&kModuleAnchor, &info) || !info.dli_fname) return nullptr;
    return GetModuleHandleA(info.dli_fname);
}

// Low byte first, with anything above 16 bits dropped: 639 (0x027F) is written as 7F 02.
void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// The MAG file of an 8-bit picture (rows bottom-up, stride (width + 3) & ~3)
// in the given mode. Pixels past the width count as 0.
std::vector<uint8_t> encode_mag(const BITMAPINFOHEADER* h, const BYTE* bits, bool colours256,
                                      const char* author, const char* comment) {
    const int64_t width = h->biWidth, height = h->biHeight, stride = (width + 3) & ~int64_t(3);
    // A flag byte describes two units, and a unit is two bytes of pixels: 4 pixels in 16 colours,
    // 2 in 256. A width of 10 gives 2 flag bytes (4 units, 16 pixels) in 16 colours and 3 (6
    // units, 12 pixels) in 256.
    const int64_t flag_bytes = colours256 ? (width - 1) / 4 + 1 : (width - 1) / 8 + 1;
    const int64_t units = 2 * flag_bytes;
    const int per_unit = colours256 ? 2 : 4;
    auto px = [&](int64_t x, int64_t y) -> uint8_t {
        return x < width ? bits[(height - 1 - y) * stride + x] : 0;
    };
    // Every unit as its two stored bytes; the units wholly inside the width
    // are read without the edge test.
    std::vector<uint16_t> cells(static_cast<size_t>(units * height));
    // For width 10 in 16 colours this is 2: unit 2 covers pixels 8 to 11 and must go through px,
    // which supplies zeros for 10 and 11.
    const int64_t whole = width / per_unit;
    for (int64_t y = 0; y < height; ++y) {
        const BYTE* in = bits + (height - 1 - y) * stride;
        uint16_t* out = cells.data() + y * units;
        for (int64_t u = 0; u < units; ++u) {
            const int64_t x = u * per_unit;
            uint8_t a, b;
            if (u < whole) {
                const BYTE* p = in + x;
                // In 16 colours only the low four bits of each index survive; the cast drops the
                // high bits of the left pixel.
                a = colours256 ? p[0] : static_cast<uint8_t>(p[0] << 4 | (p[1] & 15));
                b = colours256 ? p[1] : static_cast<uint8_t>(p[2] << 4 | (p[3] & 15));
            } else if (colours256) {
                a = px(x, y);
                b = px(x + 1, y);
            } else {
                a = static_cast<uint8_t>(px(x, y) << 4 | (px(x + 1, y) & 15));
                b = static_cast<uint8_t>(px(x + 2, y) << 4 | (px(x + 3, y) & 15));
            }
            // The first stored byte sits in the high half, so one comparison tests a whole unit
            // and the pixel output below can restore the byte order.
            out[u] = static_cast<uint16_t>(a << 8 | b);
        }
    }

    std::vector<uint8_t> flags(static_cast<size_t>(flag_bytes * height), 0), pixels;
    std::vector<int> previous(static_cast<size_t>(units), 0), current(static_cast<size_t>(units), 0);
    // Where each position's source sits in `cells`, relative to the unit coded.
    ptrdiff_t source[16];
    // With 4 units a row, position 5 becomes -(1 * 4 + 1) = -5.
    for (int k = 0; k < 16; ++k) source[k] = -static_cast<ptrdiff_t>(kAbove[k] * units + kLeft[k]);
    for (int64_t y = 0; y < height; ++y) {
        const uint16_t* row = cells.data() + y * units;
        for (int64_t u = 0; u < units; ++u) {
            // Far enough from the top and the left edge, every position lies inside.
            const bool inside_all = y >= 16 && u >= 4;
            auto inside = [&](int k) { return inside_all || (u >= kLeft[k] && y >= kAbove[k]); };
            const uint16_t here = row[u];
            // The position of the unit above is tried first, then the others in their order.
            int chosen = 0;
            const int prev = previous[static_cast<size_t>(u)];
            // Repeating the position used above makes the two flags equal, so the XOR with the row
            // above turns them into zero. A flag byte that is zero costs one bit and no byte in
            // the file.
            if (prev && inside(prev) && row[u + source[prev]] == here) {
                chosen = prev;
            } else {
                for (int step = 1; step < 16; ++step) {
                    const int k = kOrder[step];
                    if (inside(k) && row[u + source[k]] == here) {
                        chosen = k;
                        break;
                    }
                }
            }
            current[static_cast<size_t>(u)] = chosen;
            uint8_t& f = flags[static_cast<size_t>(y * flag_bytes + u / 2)];
            // The even unit takes the high half, the odd one the low half: position 4 followed by
            // position 1 gives 0x41.
            f = static_cast<uint8_t>(f | (u & 1 ? chosen : chosen << 4));
            // Only units without a copy source add pixel bytes, so a reader must take them in this
            // same order, top row first.
            if (!chosen) {
                pixels.push_back(static_cast<uint8_t>(here >> 8));
                pixels.push_back(static_cast<uint8_t>(here));
            }
        }
        // The old row's contents may stay in current, since the next row overwrites every entry.
        previous.swap(current);
    }
    // Runs from the bottom up because each row must be combined with the unchanged flags above it;
    // from the top down it would meet rows already altered. Row 0 keeps its plain flags.
    for (int64_t y = height - 1; y >= 1; --y)
        for (int64_t i = 0; i < flag_bytes; ++i)
            flags[static_cast<size_t>(y * flag_bytes + i)] ^= flags[static_cast<size_t>((y - 1) * flag_bytes + i)];
    std::vector<uint8_t> flag_a, flag_b;
    uint8_t bit_byte = 0;
    int bit_count = 0;
    for (uint8_t f : flags) {
        // One bit per flag byte, highest bit first, running on across row ends without padding.
        // Only nonzero flag bytes go into flag_b.
        bit_byte = static_cast<uint8_t>(bit_byte << 1 | (f ? 1 : 0));
        if (f) flag_b.push_back(f);
        if (++bit_count == 8) {
            flag_a.push_back(bit_byte);
            bit_byte = 0;
            bit_count = 0;
        }
    }
    // Moves the leftover bits to the top of the last byte: three bits 101 become 0xA0.
    if (bit_count) flag_a.push_back(static_cast<uint8_t>(bit_byte << (8 - bit_count)));
    // Both flag blocks are padded to an even length before the offsets are computed, so the
    // padding is counted in the offsets and in the stored size.
    if (flag_a.size() & 1) flag_a.push_back(0);
    if (flag_b.size() & 1) flag_b.push_back(0);

    std::vector<uint8_t> out = {'M', 'A', 'K', 'I', '0', '2', ' ', ' ', 'Q', 'U', 'I', 'L'};
    out.insert(out.end(), author, author + std::strlen(author));
    out.insert(out.end(), comment, comment + std::strlen(comment));
    out.push_back(0x1A);
    const uint32_t colours = colours256 ? 256 : 16;
    // Offsets count from the zero byte after 0x1A, not from the start of the file, so the length
    // of the texts does not affect them. The header takes 32 bytes and each colour 3, giving 80
    // for 16 colours and 800 for 256.
    const uint32_t flag_a_at = 32 + 3 * colours;
    const uint32_t flag_b_at = flag_a_at + static_cast<uint32_t>(flag_a.size());
    const uint32_t pixels_at = flag_b_at + static_cast<uint32_t>(flag_b.size());
    out.push_back(0);
    out.push_back(0);
    out.push_back(0);
    out.push_back(colours256 ? 0x80 : 0);
    put16(out, 0);
    put16(out, 0);
    // The right and bottom edges are inclusive: 640 pixels are stored as 639.
    put16(out, static_cast<uint32_t>(width - 1));
    put16(out, static_cast<uint32_t>(height - 1));
    put32(out, flag_a_at);
    put32(out, flag_b_at);
    put32(out, static_cast<uint32_t>(flag_b.size()));
    put32(out, pixels_at);
    put32(out, static_cast<uint32_t>(pixels.size()));
    // The colour table follows the header at biSize. As many entries are read as the mode has,
    // whatever biClrUsed says.
    const RGBQUAD* table = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const uint8_t*>(h) + h->biSize);
    for (uint32_t i = 0; i < colours; ++i) {
        // The file keeps each colour as green, red, blue.
        out.push_back(table[i].rgbGreen);
        out.push_back(table[i].rgbRed);
        out.push_back(table[i].rgbBlue);
    }
    // The order of these blocks must match the offsets written above.
    out.insert(out.end(), flag_a.begin(), flag_a.end());
    out.insert(out.end(), flag_b.begin(), flag_b.end());
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

bool write_file(const char* path, const std::vector<uint8_t>& bytes) {
    return qlrules::WriteBytesReplacing(path, bytes.data(), bytes.size()) != 0;
}

}  // namespace

// The ids here must be the ones the dialog call asks for; the empty entry ends the table.
QL_RESOURCE_TABLE{
    {RT_DIALOG, MAKEINTRESOURCEA(IDD_MAG), &kDialog, sizeof kDialog},
    {RT_GROUP_ICON, MAKEINTRESOURCEA(IDI_PLUGIN), kPluginIcon, sizeof kPluginIcon},
    {},
};

QL_PLUGIN_EXPORT int _QLGetInfo(PluginInfo* info) {
    info->flags = PLUGIN_KIND_ENCODER | (PLUGIN_INTERFACE_VERSION << PLUGIN_VERSION_SHIFT);
    info->name = "MAG Saver";
    info->file_type = "MAG File(*.mag)";
    info->extension = "mag";
    info->credit_line = "Scrollmark by Marrowick";
    info->version = "0.03";
    info->description = "ＭＡＧファイル 書き込み";
    return 1;
}

QL_PLUGIN_EXPORT int _QLEncode(const char* path, PluginImageSet* set) {
    if (!path || !set || set->count < 1 || !set->headers || !set->bits) return 0;
    const BITMAPINFOHEADER* h = set->headers[0];
    const BYTE* bits = set->bits[0];
    // The size limits keep the stored edges within 16 bits. A height of zero or less passes here
    // and is turned away by the size test below, with a message.
    if (!h || !bits || h->biBitCount != 8 || h->biWidth < 1 || h->biWidth > 32767 || h->biHeight > 32767) return 0;
    const int64_t width = h->biWidth, height = h->biHeight, stride = (width + 3) & ~int64_t(3);
    Options options;
    // The automatic mode looks at every byte of the rows.
    for (int64_t i = 0; i < stride * (height > 0 ? height : 0) && !options.colours256; ++i)
        if (bits[i] > 15) options.colours256 = true;
    // The program's window owns the dialog and the boxes.
    HWND owner = GetActiveWindow();
    // The size the mode needs, before the dialog: 16 colours code 8 pixels a
    // flag byte; and again for the mode the user chose.
    auto big_enough = [&](bool colours256) { return height >= 1 && stride >= (colours256 ? 4 : 8); };
    // The row length is the padded one, so in 16 colours a width of 5 (row of 8) passes and a
    // width of 4 does not.
    if (!big_enough(options.colours256)) {
        MessageBoxA(owner, "画像が小さすぎます！", kCaption, MB_OK);
        return 0;
    }
    // Cancel and a dialog that could not be opened both end here, with no message and no file.
    if (DialogBoxParamA(own_module(), MAKEINTRESOURCEA(IDD_MAG), owner, MagDialogProc,
                        reinterpret_cast<LPARAM>(&options)) != 1)
        return 0;
    // Needed again because the user may switch modes: a picture 4 wide with an index above 15
    // passes the first test as 256 colours, but fails here if 16 was chosen.
    if (!big_enough(options.colours256)) {
        MessageBoxA(owner, "画像が小さすぎます！", kCaption, MB_OK);
        return 0;
    }
    if (!write_file(path, encode_mag(h, bits, options.colours256, options.author, options.comment))) {
        MessageBoxA(owner, "ファイルオープンエラー", kCaption, MB_OK);
        return 0;
    }
    // The author and comment are kept only for a file that was written.
    save_settings(options);
    return 1;
}
