// Tonesift: palette sort and colour reduction. The setup asks for the
// settings; the first filter call of a run works out the new palette and
// the renumbering of every old pixel value from its source image, and every
// call of the run (the other layers in all-layers mode) applies that same
// palette and renumbering to its target.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "plugin_kit.h"
#include "quillet_plugin.h"
#include "qlwin.h"
#include "tonesift_rows.h"

#define IDD_TONESIFT 129
#define IDC_COLORS_FIRST 1000   // radios 1000 + colors, colors 0..7
#define IDC_COLORS_LAST 1007
#define IDC_DELETE 1008
#define IDC_TILE 1009
#define IDC_KEYCOLOR 1010
#define IDC_SPACE 1011

// The flags and texts of _QLGetInfo.
constexpr plugkit::FilterInfo kInfo = {plugkit::CurrentFlags(PLUGIN_KIND_FILTER), "Palette sort ",
                                       "Tonesift by Marrowick", "0.06", "パレットの色を並べ替える"};

namespace {

const char kSettingsKey[] = "Software\\Marrowick\\Tonesift\\DialogBox";

// The dialog's settings, read from the registry when it opens.
struct Settings {
    DWORD colors = 0;       // 0: no reduction; n = 1..7: reduce to 2^n colours
    DWORD remove = 1;       // "delete": unused entries become black
    DWORD tile = 1;         // imitate removed colours with a dither of two
    DWORD key_color = 1;    // the transparent index is never merged, moved or blanked
    DWORD space = 1;        // sort the palette
};
Settings settings;

// The run's mapping, worked out on its first call.
struct RunState {
    bool first_call = false;
    bool ready = false;             // a mapping exists (false until a first call after a setup)
    RGBQUAD palette[256];
    BYTE new_index[256];            // old pixel value -> its new index
    BYTE partner_index[256];        // old pixel value -> the second index of its dither
    BYTE dither_level[256];         // old pixel value -> dither level 0..8
};
RunState run;

// The nine ordered-dither levels; bit (3 - x mod 4) of row y mod 4 marks a
// cell that takes the partner index. Level L sets 2L cells.
const uint8_t kDither[9][4] = {
    {0b0000, 0b0000, 0b0000, 0b0000}, {0b0001, 0b0000, 0b0100, 0b0000}, {0b0101, 0b0000, 0b0101, 0b0000},
    {0b0101, 0b0010, 0b0101, 0b1000}, {0b0101, 0b1010, 0b0101, 0b1010}, {0b0111, 0b1010, 0b1101, 0b1010},
    {0b1111, 0b1010, 0b1111, 0b1010}, {0b1111, 0b1011, 0b1111, 0b1110}, {0b1111, 0b1111, 0b1111, 0b1111},
};

int distance(const RGBQUAD& a, const RGBQUAD& b) {
    const int db = a.rgbBlue - b.rgbBlue, dg = a.rgbGreen - b.rgbGreen, dr = a.rgbRed - b.rgbRed;
    return std::abs(db) + std::abs(dg) + std::abs(dr) + std::abs(db - dg) + std::abs(dg - dr) + std::abs(db - dr);
}

// 64-bit sums: weights are pixel counts, which can pass 2^31 / 255.
RGBQUAD mixture(const RGBQUAD& a, int64_t wa, const RGBQUAD& b, int64_t wb) {
    const int64_t w = wa + wb;
    if (w <= 0) return a;
    RGBQUAD m;
    m.rgbBlue = static_cast<BYTE>((wa * a.rgbBlue + wb * b.rgbBlue) / w);
    m.rgbGreen = static_cast<BYTE>((wa * a.rgbGreen + wb * b.rgbGreen) / w);
    m.rgbRed = static_cast<BYTE>((wa * a.rgbRed + wb * b.rgbRed) / w);
    m.rgbReserved = 0;
    return m;
}

// The mixture of a and b with the weights 8 - level and level: the weights
// add up to 8, so the division is a shift (the gradient makes thousands).
RGBQUAD eighths(const RGBQUAD& a, const RGBQUAD& b, int level) {
    auto mix = [&](BYTE x, BYTE y) { return static_cast<BYTE>(((8 - level) * x + level * y) >> 3); };
    return RGBQUAD{mix(a.rgbBlue, b.rgbBlue), mix(a.rgbGreen, b.rgbGreen), mix(a.rgbRed, b.rgbRed), 0};
}

bool image_ok(const BITMAPINFO* info, const BYTE* bits) {
    return info && bits && info->bmiHeader.biBitCount == 8 && info->bmiHeader.biWidth > 0 &&
           info->bmiHeader.biHeight > 0;
}

// The pair of used, unprotected indexes to merge: into stays, from goes.
struct Merge {
    int into = -1, from = -1;
};

// Finds the merges of the reduction. The closest pair is the first pair met
// in the order j < k with the smallest distance; each row j keeps its
// nearest later index (the first on ties), so after a merge only the rows
// that named one of the two colours are looked at again.
class MergeSearch {
public:
    MergeSearch(const RGBQUAD* palette, const int64_t* count, int protect) : palette_(palette), count_(count) {
        for (int i = 0; i < 256; ++i) usable_[i] = count[i] > 0 && i != protect;
        for (int j = 0; j < 256; ++j)
            if (usable_[j]) scan_row(j);
    }

    Merge next() const {
        int best = INT32_MAX, bj = -1;
        for (int j = 0; j < 256; ++j)
            if (usable_[j] && best_k_[j] >= 0 && best_d_[j] < best) {
                best = best_d_[j];
                bj = j;
            }
        Merge m;
        if (bj < 0) return m;
        const int bk = best_k_[bj];
        if (best <= 24) {
            // The larger count remains; with equal counts the lower index.
            m.into = count_[bj] >= count_[bk] ? bj : bk;
            m.from = m.into == bj ? bk : bj;
            return m;
        }
        // Too far apart: the least-used colour takes in its nearest colour.
        int into = -1;
        for (int i = 0; i < 256; ++i)
            if (usable_[i] && (into < 0 || count_[i] < count_[into])) into = i;
        int nearest = INT32_MAX, from = -1;
        for (int i = 0; i < 256; ++i) {
            if (!usable_[i] || i == into) continue;
            const int d = distance(palette_[into], palette_[i]);
            if (d < nearest) {
                nearest = d;
                from = i;
            }
        }
        m.into = into;
        m.from = from;
        return m;
    }

    // After `into` took a new colour and `from` was emptied.
    void merged(const Merge& m) {
        usable_[m.from] = false;
        for (int j = 0; j < 256; ++j) {
            if (!usable_[j] || j == m.into) continue;
            if (best_k_[j] == m.from || best_k_[j] == m.into) {
                scan_row(j);
            } else if (j < m.into) {
                const int d = distance(palette_[j], palette_[m.into]);
                if (best_k_[j] < 0 || d < best_d_[j] || (d == best_d_[j] && m.into < best_k_[j])) {
                    best_d_[j] = d;
                    best_k_[j] = m.into;
                }
            }
        }
        scan_row(m.into);
    }

private:
    void scan_row(int j) {
        best_d_[j] = INT32_MAX;
        best_k_[j] = -1;
        for (int k = j + 1; k < 256; ++k) {
            if (!usable_[k]) continue;
            const int d = distance(palette_[j], palette_[k]);
            if (d < best_d_[j]) {
                best_d_[j] = d;
                best_k_[j] = k;
            }
        }
    }

    const RGBQUAD* palette_;
    const int64_t* count_;
    bool usable_[256];
    int best_d_[256];
    int best_k_[256];
};

// Works out the run's palette and renumbering from the first call's
// request.
void work_out_mapping(const FilterRequest* request) {
    const int protect = settings.key_color ? request->transparent_index : -1;
    RGBQUAD* palette = run.palette;
    RGBQUAD old_palette[256];
    int64_t count[256];
    std::memcpy(palette, request->target_info->bmiColors, sizeof(RGBQUAD) * 256);
    std::memcpy(old_palette, palette, sizeof old_palette);
    for (int i = 0; i < 256; ++i) {
        run.new_index[i] = static_cast<BYTE>(i);
        run.partner_index[i] = static_cast<BYTE>(i);
        run.dither_level[i] = 0;
        count[i] = 0;
    }
    RGBQUAD previous = palette[request->primary_colour & 0xFF];

    // Every pixel of the source, whatever the selection and the mask.
    if (image_ok(request->source_info, request->source_bits)) {
        const BITMAPINFOHEADER& h = request->source_info->bmiHeader;
        const int64_t stride = (static_cast<int64_t>(h.biWidth) + 3) & ~int64_t(3);
        tonesift::PixelCounter counter;
        for (int32_t y = 0; y < h.biHeight; ++y) counter.add_row(request->source_bits + y * stride, h.biWidth);
        counter.totals(count);
    }

    const int colors = static_cast<int>(settings.colors);
    if (colors >= 1 && colors <= 7) {
        int used = 0;
        for (int i = 0; i < 256; ++i) used += count[i] > 0;
        MergeSearch search(palette, count, protect);
        while ((1 << colors) < used) {
            const Merge m = search.next();
            if (m.into < 0 || m.from < 0) break;
            palette[m.into] = mixture(palette[m.into], count[m.into], palette[m.from], count[m.from]);
            for (int i = 0; i < 256; ++i)
                if (run.new_index[i] == m.from) run.new_index[i] = static_cast<BYTE>(m.into);
            count[m.into] += count[m.from];
            count[m.from] = 0;
            search.merged(m);
            --used;
        }
        if (settings.tile) {
            for (int j = 0; j < 256; ++j) {
                const int into = run.new_index[j];
                if (into == j || j == protect) continue;
                int best = INT32_MAX;
                for (int k = 0; k < 256; ++k) {
                    if (k == into || count[k] <= 0 || k == protect) continue;
                    const int far = distance(old_palette[j], palette[k]);
                    for (int level = 0; level <= 8; ++level) {
                        const int cost = distance(old_palette[j], eighths(palette[into], palette[k], level)) + far;
                        if (cost < best) {
                            best = cost;
                            run.partner_index[j] = static_cast<BYTE>(k);
                            run.dither_level[j] = static_cast<BYTE>(level);
                        }
                    }
                }
            }
        }
    }

    if (settings.remove) {
        for (int i = 0; i < 256; ++i)
            if (count[i] == 0 && i != protect) palette[i] = RGBQUAD{0, 0, 0, 0};
    }

    if (settings.space) {
        for (int j = 0; j < 255; ++j) {
            // The protected entry keeps its place: nothing is exchanged into it.
            if (j == protect) continue;
            int best = INT32_MAX, k_best = -1;
            for (int k = j; k < 256; ++k) {
                if ((settings.remove && count[k] < 1) || k == protect) continue;
                const int d = distance(palette[k], previous);
                if (d < best) {
                    best = d;
                    k_best = k;
                }
            }
            if (k_best < 0) continue;
            const int k = k_best;
            const RGBQUAD t = palette[j];
            palette[j] = palette[k];
            palette[k] = t;
            for (int i = 0; i < 256; ++i) {
                if (run.new_index[i] == j) run.new_index[i] = static_cast<BYTE>(k);
                else if (run.new_index[i] == k) run.new_index[i] = static_cast<BYTE>(j);
                if (run.partner_index[i] == j) run.partner_index[i] = static_cast<BYTE>(k);
                else if (run.partner_index[i] == k) run.partner_index[i] = static_cast<BYTE>(j);
            }
            const int64_t c = count[j];
            count[j] = count[k];
            count[k] = c;
            previous = palette[j];
        }
    }
}

// Writes the run's palette into the target and renumbers every pixel.
void apply_mapping(FilterRequest* request) {
    std::memcpy(request->target_info->bmiColors, run.palette, sizeof(RGBQUAD) * 256);
    tonesift::DitherMap map;
    std::memcpy(map.new_index, run.new_index, 256);
    std::memcpy(map.partner, run.partner_index, 256);
    for (int y = 0; y < 4; ++y)
        for (int v = 0; v < 256; ++v) map.cells[y][v] = kDither[run.dither_level[v]][y];
    const BITMAPINFOHEADER& h = request->target_info->bmiHeader;
    const int64_t stride = (static_cast<int64_t>(h.biWidth) + 3) & ~int64_t(3);
    tonesift::DitherImage(request->target_bits, stride, h.biWidth, h.biHeight, map);
}

// ---- Settings and the dialog ----

void load_settings() {
    settings = Settings{};
    HKEY key = plugkit::OpenKey(kSettingsKey);
    if (!key) return;
    // Only a REG_DWORD counts: the stored settings are read as flags.
    auto read = [&](const char* name, DWORD* value) {
        DWORD v = 0, type = 0, size = sizeof v;
        if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&v), &size) == ERROR_SUCCESS &&
            type == REG_DWORD && size == sizeof v)
            *value = v;
    };
    read("colors", &settings.colors);
    read("delete", &settings.remove);
    read("Tile", &settings.tile);
    read("KeyColor", &settings.key_color);
    read("Space", &settings.space);
    RegCloseKey(key);
}

void save_settings() {
    const plugkit::SettingsKey key(kSettingsKey);
    if (!key) return;
    key.write("colors", static_cast<int32_t>(settings.colors));
    key.write("delete", static_cast<int32_t>(settings.remove));
    key.write("Tile", static_cast<int32_t>(settings.tile));
    key.write("KeyColor", static_cast<int32_t>(settings.key_color));
    key.write("Space", static_cast<int32_t>(settings.space));
}

INT_PTR CALLBACK TonesiftDialogProc(HWND dialog, UINT message, WPARAM wparam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG: {
        load_settings();
        const int radio = settings.colors >= 1 && settings.colors <= 7 ? static_cast<int>(settings.colors) : 0;
        CheckRadioButton(dialog, IDC_COLORS_FIRST, IDC_COLORS_LAST, IDC_COLORS_FIRST + radio);
        CheckDlgButton(dialog, IDC_DELETE, settings.remove ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(dialog, IDC_TILE, settings.tile ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(dialog, IDC_KEYCOLOR, settings.key_color ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(dialog, IDC_SPACE, settings.space ? BST_CHECKED : BST_UNCHECKED);
        return TRUE;
    }
    case WM_COMMAND:
        return plugkit::OkOrCancel(dialog, wparam, 1, 2, [dialog] {
            settings.colors = 0;
            for (int id = IDC_COLORS_FIRST; id <= IDC_COLORS_LAST; ++id)
                if (IsDlgButtonChecked(dialog, id) == BST_CHECKED)
                    settings.colors = static_cast<DWORD>(id - IDC_COLORS_FIRST);
            settings.remove = IsDlgButtonChecked(dialog, IDC_DELETE) == BST_CHECKED;
            settings.tile = IsDlgButtonChecked(dialog, IDC_TILE) == BST_CHECKED;
            settings.key_color = IsDlgButtonChecked(dialog, IDC_KEYCOLOR) == BST_CHECKED;
            settings.space = IsDlgButtonChecked(dialog, IDC_SPACE) == BST_CHECKED;
            save_settings();
            return true;
        });
    }
    return FALSE;
}

const DWORD kRadio = WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON;
const DWORD kCheck = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX;
const QlDialogItem kItems[] = {
    {"Button", "Number of Colors", -1, WS_CHILD | WS_VISIBLE | BS_GROUPBOX, 0, 7, 4, 96, 124},
    {"Button", "No soustractive", 1000, kRadio | WS_GROUP | WS_TABSTOP, 0, 14, 16, 84, 10},
    {"Button", "2 colors", 1001, kRadio, 0, 14, 29, 84, 10},
    {"Button", "4 colors", 1002, kRadio, 0, 14, 42, 84, 10},
    {"Button", "8 colors", 1003, kRadio, 0, 14, 55, 84, 10},
    {"Button", "16 colors", 1004, kRadio, 0, 14, 68, 84, 10},
    {"Button", "32 colors", 1005, kRadio, 0, 14, 81, 84, 10},
    {"Button", "64 colors", 1006, kRadio, 0, 14, 94, 84, 10},
    {"Button", "128 colors", 1007, kRadio, 0, 14, 107, 84, 10},
    {"Button", "Delete unused colors", IDC_DELETE, kCheck | WS_GROUP, 0, 112, 10, 130, 10},
    {"Button", "Use a gradient", IDC_TILE, kCheck, 0, 112, 24, 130, 10},
    {"Button", "Don't use the transparency color", IDC_KEYCOLOR, kCheck, 0, 112, 38, 130, 10},
    {"Button", "Sort the palette", IDC_SPACE, kCheck, 0, 112, 52, 130, 10},
    plugkit::OkButton(132, 96),
    plugkit::CancelButton("Cancel", 190, 96),
};
constexpr QlDialogTemplate kDialog = plugkit::ModalDialog(250, 134, "Palette sort (v0.06)", "arial", 9, kItems);

}  // namespace

PLUGKIT_RESOURCES_AND_INFO(kInfo, PLUGKIT_DIALOG_ROW(MAKEINTRESOURCEA(IDD_TONESIFT), kDialog))

// The frame is not used: the dialog's owner is a top-level window of class
// "Quillet", which the host does not make, so it has none.
QL_PLUGIN_EXPORT int _QLFilterSetup(HWND) {
    HWND owner = FindWindowA("Quillet", nullptr);
    const INT_PTR result =
        DialogBoxParamA(plugkit::OwnModule(), MAKEINTRESOURCEA(IDD_TONESIFT), owner, TonesiftDialogProc, 0);
    if (result != 1) return 0;
    run.first_call = true;
    return 1;
}

QL_PLUGIN_EXPORT int _QLFilter(FilterRequest* request) {
    if (!request || !image_ok(request->target_info, request->target_bits)) return 1;
    if (run.first_call) {
        run.first_call = false;
        work_out_mapping(request);
        run.ready = true;
    }
    // Without a set-up run there is no palette to write: leave the image.
    if (!run.ready) return 1;
    apply_mapping(request);
    request->flags = FILTER_PALETTE_CHANGED;
    return 1;
}
