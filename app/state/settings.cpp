// Settings: one table gives every value its name, type, default and bound,
// in the order the values are read and written.
#include "state/settings.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>

#include "core/image/dib_image.h"
#include "core/doc/document.h"
#include "core/image/quantizer.h"
#include "core/ui/active_document.h"
#include "core/ui/dither_dialog.h"
#include "lumo32/copy.h"

// Keeps the program's settings in plain globals and moves them to and from the registry through
// one table, whose rows pair a value name with the address of its global. Defaults go in during
// static initialisation; LoadSettingsForScreen then resets them, reads and bounds each row it may
// read, runs the tool hooks and hands copies to the core. SaveSettings writes the same rows back.
// LoadStartupDisp belongs before LoadSettings, because it reads the one row the load skips and
// notes the screen size. The Preferences dialog changes the globals directly on OK, and they reach
// the registry with the next SaveSettings.
int main_left, main_top, main_right, main_bottom;
int pal_left, pal_top;
int palMake_left, palMake_top;
int zoom_left, zoom_top;
int pen_left, pen_top;
int penMake_left, penMake_top;
int layer_left, layer_top;
int scrap_left, scrap_top;
int font_left, font_top;
int intensity_left, intensity_top;
int tool_left, tool_top;
int gifanime_left, gifanime_top;
int mini_left, mini_top;
int main_size_mode;
int anime_left, anime_top;
int PaletteOn, PaletteMakeOn, PenOn, LayerOn, ScrapOn, MiniOn;
int zoom_ShowCurrent, zoom_ShowGrid, zoom_SizeMode, zoom_DefZoom;
int pal_ColorModel, pal_FitPalette;
char input_fontName[40];
int input_fontSize, input_fontType, input_fontSpace, input_fontDeg;
int soften_intensity, env_intensity, darken_intensity, lighten_intensity;
int pal_AutoApply;
int defaultbmp_width, defaultbmp_height;
int mainWnd_zoomed;
int ichiranRows, exportAllKeta;
char exportAllName[256];
int exportAllLayer;
char current_path[1024];
int pngInterlace, pngTransparent, pngBackground;
int binThreshold, binPreview, binColorSep;
uint32_t binColorSepColors[8];
int DecTo8;
int DecTo8Ask, useMMX, askSave, use_space, new_LayerMan;
int grid_X, grid_Y;
int startup_disp;

// Static storage leaves both pointers null until they are set, and the load and save loops test
// each pointer before calling it.
ToolSettingsHooks grid_settings_hooks;
ToolSettingsHooks frame_settings_hooks;
ToolSettingsHooks shape_settings_hooks;

namespace {

// Selects the registry type on writing (REG_DWORD, REG_SZ or REG_BINARY) and the way `target` is
// cast, so it has to agree with the variable behind the row.
enum class Kind { Dword, Text, Binary };
// How a value is bounded right after it is read (S, T: screen size less 32).
enum class Bound {
    // No screen limit; the lo..hi, truth or choice rule of the row still applies.
    None,
    FrameX,   // above S: CW_USEDEFAULT
    FrameY,   // above T: CW_USEDEFAULT
    WindowX,  // above S or negative: 0
    WindowY,  // above T or negative: 0
    AnimeX,   // above S: 0
    AnimeY,   // above T: 0
};
// Which earlier read a value depends on.
enum class Gate { None, DecTo8, GridX, NotRead };

// One row of the table. `target` carries no type, so `kind` and `size` must describe the variable
// exactly: the copies in read_value and set_default rely on them.
struct Setting {
    const char* name;
    Kind kind;
    void* target;
    // Bytes at `target`. For a text this is the whole array including the final zero; for the
    // other kinds it is the exact size a stored value must have.
    uint32_t size;
    // For a Binary row this number is written to each 32-bit word of the array.
    int number;            // default of a DWORD
    const char* text;      // default of a text
    Bound bound;
    Gate gate;
    // The full int range makes the clamp do nothing, which rows built by dword() need:
    // CW_USEDEFAULT is the lowest int and must pass unchanged.
    int lo = INT_MIN, hi = INT_MAX;  // a DWORD read is clamped to lo..hi
    bool truth = false;              // an on/off value: any non-zero is 1
    bool choice = false;             // one of lo..hi: any other value is the default
};

// An int on Windows and a REG_DWORD are both four bytes, so values are copied without conversion.
constexpr uint32_t kDword = 4;

// A window position: bounded by the screen (`bound`), as wide as a coordinate.
Setting dword(const char* name, int* target, int number, Bound bound = Bound::None, Gate gate = Gate::None) {
    return {name, Kind::Dword, target, kDword, number, nullptr, bound, gate};
}
// A number used as a count, size, level or choice: clamped to lo..hi.
Setting ranged(const char* name, int* target, int number, int lo, int hi, Gate gate = Gate::None) {
    return {name, Kind::Dword, target, kDword, number, nullptr, Bound::None, gate, lo, hi};
}
// One of a few values, lo..hi: another value means what the default does.
Setting choice(const char* name, int* target, int number, int lo, int hi) {
    // Keeps lo..hi from ranged(), but apply_bound then uses them as a test for membership and not
    // as a clamp.
    Setting s = ranged(name, target, number, lo, hi);
    s.choice = true;
    return s;
}
// The 0..1 range is not what normalises a flag: `truth` is tested first, so a stored -1 becomes 1
// where a clamp would give 0.
Setting flag(const char* name, int* target, int number, Gate gate = Gate::None) {
    Setting s = ranged(name, target, number, 0, 1, gate);
    s.truth = true;
    return s;
}
// `size` counts the final zero, and `value` must not be null because set_default copies from it.
Setting text(const char* name, char* target, uint32_t size, const char* value) {
    return {name, Kind::Text, target, size, 0, value, Bound::None, Gate::None};
}

// Coordinates of the frame's far corner; screens are far smaller.
constexpr int kCoordinate = 32767;

// Names are matched case-insensitively, so "decTo8", "decTo8Ask" and
// "miniOn" in older files read as the names below.
const Setting kSettings[] = {
    dword("main_left", &main_left, CW_USEDEFAULT, Bound::FrameX),
    dword("main_top", &main_top, CW_USEDEFAULT, Bound::FrameY),
    ranged("main_right", &main_right, 640, -kCoordinate, kCoordinate),
    ranged("main_bottom", &main_bottom, 480, -kCoordinate, kCoordinate),
    dword("pal_left", &pal_left, 0, Bound::WindowX),
    dword("pal_top", &pal_top, 0, Bound::WindowY),
    dword("palMake_left", &palMake_left, 0, Bound::WindowX),
    dword("palMake_top", &palMake_top, 0, Bound::WindowY),
    dword("zoom_left", &zoom_left, 0, Bound::WindowX),
    dword("zoom_top", &zoom_top, 0, Bound::WindowY),
    dword("pen_left", &pen_left, 0, Bound::WindowX),
    dword("pen_top", &pen_top, 0, Bound::WindowY),
    dword("penMake_left", &penMake_left, 0, Bound::WindowX),
    dword("penMake_top", &penMake_top, 0, Bound::WindowY),
    dword("layer_left", &layer_left, 0, Bound::WindowX),
    dword("layer_top", &layer_top, 0, Bound::WindowY),
    dword("scrap_left", &scrap_left, 0, Bound::WindowX),
    dword("scrap_top", &scrap_top, 0, Bound::WindowY),
    dword("font_left", &font_left, 0, Bound::WindowX),
    dword("font_top", &font_top, 0, Bound::WindowY),
    dword("intensity_left", &intensity_left, 0, Bound::WindowX),
    dword("intensity_top", &intensity_top, 0, Bound::WindowY),
    dword("tool_left", &tool_left, 0, Bound::WindowX),
    dword("tool_top", &tool_top, 0, Bound::WindowY),
    dword("gifanime_left", &gifanime_left, 0, Bound::WindowX),
    dword("gifanime_top", &gifanime_top, 0, Bound::WindowY),
    dword("mini_left", &mini_left, 0, Bound::WindowX),
    dword("mini_top", &mini_top, 0, Bound::WindowY),
    choice("main_size_mode", &main_size_mode, 0, 0, 4),
    dword("anime_left", &anime_left, 100, Bound::AnimeX),
    dword("anime_top", &anime_top, 100, Bound::AnimeY),
    flag("PaletteOn", &PaletteOn, 0),
    flag("PaletteMakeOn", &PaletteMakeOn, 0),
    flag("PenOn", &PenOn, 0),
    flag("LayerOn", &LayerOn, 0),
    flag("ScrapOn", &ScrapOn, 0),
    flag("MiniOn", &MiniOn, 0),
    flag("zoom_ShowCurrent", &zoom_ShowCurrent, 1),
    flag("zoom_ShowGrid", &zoom_ShowGrid, 1),
    choice("zoom_SizeMode", &zoom_SizeMode, 146, 146, 148),
    ranged("zoom_DefZoom", &zoom_DefZoom, 10, 1, 32),
    choice("pal_ColorModel", &pal_ColorModel, 1, 1, 3),
    flag("pal_FitPalette", &pal_FitPalette, 0),
    text("input_fontName", input_fontName, sizeof input_fontName, "MS UI Gothic"),
    ranged("input_fontSize", &input_fontSize, 16, 1, 1024),
    ranged("input_fontType", &input_fontType, 0, 0, 3),
    ranged("input_fontSpace", &input_fontSpace, 0, 0, 1024),
    ranged("input_fontDeg", &input_fontDeg, 0, -360, 360),
    ranged("soften_intensity", &soften_intensity, 100, 0, 100),
    ranged("env_intensity", &env_intensity, 100, 0, 100),
    ranged("darken_intensity", &darken_intensity, 10, 0, 100),
    ranged("lighten_intensity", &lighten_intensity, 10, 0, 100),
    flag("pal_AutoApply", &pal_AutoApply, 1),
    ranged("defaultbmp_width", &defaultbmp_width, 640, 1, kSurfaceMaxSide),
    ranged("defaultbmp_height", &defaultbmp_height, 480, 1, kSurfaceMaxSide),
    flag("mainWnd_zoomed", &mainWnd_zoomed, 0),
    ranged("ichiranRows", &ichiranRows, 3, 1, kSurfaceMaxSide),
    ranged("exportAllKeta", &exportAllKeta, 3, 0, 10),
    text("exportAllName", exportAllName, sizeof exportAllName, ""),
    flag("exportAllLayer", &exportAllLayer, 1),
    text("current_path", current_path, sizeof current_path, ""),
    flag("pngInterlace", &pngInterlace, 0),
    flag("pngTransparent", &pngTransparent, 0),
    flag("pngBackground", &pngBackground, 0),
    ranged("binThreshold", &binThreshold, 128, 0, 255),
    flag("binPreview", &binPreview, 1),
    flag("binColorSep", &binColorSep, 0),
    {"binColorSepColors", Kind::Binary, binColorSepColors, sizeof binColorSepColors, 1, nullptr, Bound::None,
     Gate::None},
    choice("DecTo8", &DecTo8, 2, 0, 2),
    flag("DecTo8Ask", &DecTo8Ask, 1, Gate::DecTo8),
    flag("useMMX", &useMMX, 0, Gate::DecTo8),
    flag("askSave", &askSave, 1, Gate::DecTo8),
    flag("use_space", &use_space, 1, Gate::DecTo8),
    flag("new_LayerMan", &new_LayerMan, 1, Gate::DecTo8),
    ranged("grid_X", &grid_X, 16, 1, kSurfaceMaxSide),
    ranged("grid_Y", &grid_Y, 16, 1, kSurfaceMaxSide, Gate::GridX),
    flag("startup_disp", &startup_disp, 1, Gate::NotRead),
};

// Overwrites the whole variable from its row, so it serves both for the first fill and for the
// reset before a load.
void set_default(const Setting& s) {
    switch (s.kind) {
    case Kind::Dword:
        *static_cast<int*>(s.target) = s.number;
        break;
    case Kind::Text: {
        char* out = static_cast<char*>(s.target);
        // strncpy pads the rest with zeros, so nothing of an earlier, longer text remains. A
        // default that fills the array gets no zero from it, hence the next line.
        std::strncpy(out, s.text, s.size - 1);
        out[s.size - 1] = '\0';
        break;
    }
    case Kind::Binary: {
        auto* words = static_cast<uint32_t*>(s.target);
        // For binColorSepColors, 32 bytes make 8 words, each set to 1.
        for (uint32_t i = 0; i < s.size / 4; ++i) words[i] = static_cast<uint32_t>(s.number);
        break;
    }
    }
}

// The globals hold their defaults before anything reads them.
const bool kDefaultsSet = [] {
    // Runs before main, and after kSettings is ready because objects in one source file are
    // initialised in order. Initialisers in other source files may run earlier and would still see
    // zeros.
    for (const Setting& s : kSettings) set_default(s);
    return true;
}();

void read_current_directory() {
    // A result of 0 means failure and leaves an empty path.
    if (!GetCurrentDirectoryA(sizeof current_path, current_path)) current_path[0] = '\0';
    // When the path is too long the call returns the length it needs, not 0, so the array is
    // closed here in any case.
    current_path[sizeof current_path - 1] = '\0';
}

// Reads one value into its variable; false (variable unchanged) when it is
// missing, of another size, or a text that does not fit with its zero.
bool read_value(HKEY key, const Setting& s) {
    // As large as the biggest row, current_path. A row with a larger `size` would let the registry
    // call write past this buffer.
    BYTE buffer[1024];
    // Goes in as the room allowed and comes back as the bytes stored. Longer data makes the call
    // fail, so it is refused and not cut.
    DWORD size = s.size;
    DWORD type = 0;
    if (RegQueryValueExA(key, s.name, nullptr, &type, buffer, &size) != ERROR_SUCCESS) return false;
    switch (s.kind) {
    case Kind::Dword:
    case Kind::Binary:
        // A shorter value would leave part of the variable filled from unset buffer bytes, so only
        // an exact match is copied.
        if (size != s.size) return false;
        std::memcpy(s.target, buffer, s.size);
        return true;
    case Kind::Text:
        // The zero must lie within the stored bytes: "abc" in 4 bytes is accepted, in 3 bytes it
        // is refused, and so is an empty value of 0 bytes.
        if (!std::memchr(buffer, 0, size)) return false;
        std::memcpy(s.target, buffer, size);
        return true;
    }
    return false;
}

// Corrects a value in place, first by the row's own range and then by the screen. It is called
// only after a successful read, so defaults do not pass through it.
void apply_bound(const Setting& s, int screen_x, int screen_y) {
    // Text and Binary targets are not ints and must not reach the cast below.
    if (s.kind != Kind::Dword) return;
    int& v = *static_cast<int*>(s.target);
    // Order matters: truth, then choice, then clamp. A flag stored as 7 becomes 1; zoom_SizeMode
    // 200 is outside 146..148 and returns to 146; binThreshold 300 is cut to 255.
    if (s.truth)
        v = v != 0;
    else if (s.choice && (v < s.lo || v > s.hi))
        v = s.number;
    else
        v = std::clamp(v, s.lo, s.hi);
    // On a screen 1920 wide, screen_x is 1888: a stored 1900 turns main_left into CW_USEDEFAULT
    // and pal_left into 0.
    switch (s.bound) {
    case Bound::None:
        break;
    // Only the upper side is tested, so a negative frame position is kept, and so is
    // CW_USEDEFAULT, itself negative.
    case Bound::FrameX:
        if (v > screen_x) v = CW_USEDEFAULT;
        break;
    case Bound::FrameY:
        if (v > screen_y) v = CW_USEDEFAULT;
        break;
    case Bound::WindowX:
        if (v > screen_x || v < 0) v = 0;
        break;
    case Bound::WindowY:
        if (v > screen_y || v < 0) v = 0;
        break;
    // Unlike WindowX, a negative position stays as stored.
    case Bound::AnimeX:
        if (v > screen_x) v = 0;
        break;
    case Bound::AnimeY:
        if (v > screen_y) v = 0;
        break;
    }
}

// Writes in the form read_value accepts: exact size for numbers and binary data, a final zero for
// texts.
void write_value(HKEY key, const Setting& s) {
    DWORD size = s.size;
    DWORD type = s.kind == Kind::Dword ? REG_DWORD : s.kind == Kind::Text ? REG_SZ : REG_BINARY;
    // Stores only the used part plus its zero: "abc" takes 4 bytes. Counting stops at size - 1, so
    // the result is at most `size` and fits when read back.
    if (s.kind == Kind::Text) size = static_cast<DWORD>(strnlen(static_cast<const char*>(s.target), s.size - 1) + 1);
    RegSetValueExA(key, s.name, 0, type, static_cast<const BYTE*>(s.target), size);
}

// Gives exactly 0 or 1, as the flag rows hold; an indeterminate box counts as 0.
int checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED ? 1 : 0; }

}  // namespace

int LoadSettingsForScreen(int screen_width, int screen_height) {
    const int screen_x = screen_width - 32;
    const int screen_y = screen_height - 32;
    // Every value starts from its default (the splash setting excepted: the
    // start-up code read it before), so what the key lacks is the default.
    for (const Setting& s : kSettings)
        if (s.gate != Gate::NotRead) set_default(s);
    // A fallback: a current_path stored in the key replaces it in the loop below.
    read_current_directory();

    HKEY key = nullptr;
    // Opens the key or creates it, so on a first run this succeeds with an empty key, which the
    // next test detects.
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, const_cast<char*>("Software"), REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return 0;
    char first[256];
    DWORD first_size = sizeof first;
    // Asks for the first value only to learn whether there is one. Any other result, even a name
    // too long for the buffer, counts as a key with values.
    if (RegEnumValueA(key, 0, first, &first_size, nullptr, nullptr, nullptr, nullptr) == ERROR_NO_MORE_ITEMS) {
        RegCloseKey(key);
        return 0;
    }
    // These two record whether the row that opens a gate was read. Without a usable DecTo8 the
    // five rows behind it keep their defaults even if they are stored.
    bool dec_to_8_read = false;
    bool grid_x_read = false;
    // Table order is part of the logic: DecTo8 must come before the rows it gates, and grid_X
    // before grid_Y, or the gate would still be closed when they are reached.
    for (const Setting& s : kSettings) {
        if (s.gate == Gate::NotRead) continue;
        if (s.gate == Gate::DecTo8 && !dec_to_8_read) continue;
        if (s.gate == Gate::GridX && !grid_x_read) continue;
        bool read = read_value(key, s);
        if (read) apply_bound(s, screen_x, screen_y);
        if (s.target == &DecTo8) dec_to_8_read = read;
        if (s.target == &grid_X) grid_x_read = read;
    }
    // A frame placed at one stored coordinate and one system-chosen one
    // would open off-screen: the system places it unless both are stored.
    if (main_left == CW_USEDEFAULT || main_top == CW_USEDEFAULT) main_left = main_top = CW_USEDEFAULT;
    // Has to follow the loop, since useMMX may still be the default until its row has been read.
    _LumoUseMMX(useMMX != 0);
    // The hooks read from the same open key, so they must run before RegCloseKey.
    for (const ToolSettingsHooks* hooks : {&grid_settings_hooks, &frame_settings_hooks, &shape_settings_hooks})
        if (hooks->load) hooks->load(key);
    RegCloseKey(key);
    // Comes last so that the core receives values already read and bounded.
    PublishCoreSettings();
    return 1;
}

namespace {
// The screen size as the user-interface thread saw it: LoadSettings may run
// on the start-up thread, where the display cannot be asked.
std::atomic<int> noted_screen_width{0}, noted_screen_height{0};

// Both sizes are atomic because one thread may store them and another load them.
void note_screen_size() {
    noted_screen_width.store(GetSystemMetrics(SM_CXSCREEN));
    noted_screen_height.store(GetSystemMetrics(SM_CYSCREEN));
}
}  // namespace

int LoadSettings() {
    // Zero means no size was noted yet, and then it is measured on the calling thread. A size
    // noted by LoadStartupDisp is kept.
    if (noted_screen_width.load() <= 0 || noted_screen_height.load() <= 0) note_screen_size();
    return LoadSettingsForScreen(noted_screen_width.load(), noted_screen_height.load());
}

int SaveSettings() {
    // The stored current_path is therefore the working directory at the moment of saving, not the
    // path that was loaded.
    read_current_directory();
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, const_cast<char*>("Software"), REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return 1;
    // Gates do not apply to writing: startup_disp and the gated rows are stored too, and DecTo8
    // and grid_X with them, which opens the gates for the next load.
    for (const Setting& s : kSettings) write_value(key, s);
    for (const ToolSettingsHooks* hooks : {&grid_settings_hooks, &frame_settings_hooks, &shape_settings_hooks})
        if (hooks->save) hooks->save(key);
    RegCloseKey(key);
    return 1;
}

int LoadStartupDisp() {
    note_screen_size();
    // Set first, so every early exit and a failed read return 1.
    startup_disp = 1;
    HKEY key = nullptr;
    // Opens for reading only and does not create the key, unlike LoadSettings.
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return startup_disp;
    // Finds its row by the variable's address. The INT_MAX limits have no effect on a flag; the
    // call only turns the value into 0 or 1.
    for (const Setting& s : kSettings)
        if (s.target == &startup_disp && read_value(key, s)) apply_bound(s, INT_MAX, INT_MAX);
    RegCloseKey(key);
    return startup_disp;
}

// The core gets copies, so a later change to one of these globals needs another call.
void PublishCoreSettings() {
    CoreSettings& core = GetCoreSettings();
    core.grid_x = grid_X;
    core.grid_y = grid_Y;
    core.use_space = use_space;
    core.zoom_def_zoom = zoom_DefZoom;
    // The dither choice is passed as a function, not a value: DecTo8 and DecTo8Ask are looked up
    // each time it is called.
    SetQuantDitherMethodQuery(QueryDitherMethod);
}

int QueryDitherMethod() {
    const int preset = DecTo8 == DITHER_NONE || DecTo8 == DITHER_DIFFUSION ? DecTo8 : DITHER_ORDERED;
    if (!DecTo8Ask) return preset;
    // The preset is what the dialog is given to start from; the answer is returned without being
    // stored in DecTo8 here.
    return AskDitherMethod(GetModuleHandleA(nullptr), GetActiveWindow(), preset);
}

// Edits stay in the controls until OK, so Cancel has nothing to undo.
INT_PTR CALLBACK SetupDlgProc(HWND dialog, UINT message, WPARAM wparam, LPARAM) {
    struct Box {
        int id;
        int* value;
    };
    // Filling the dialog and reading it back both walk this list, so a further check box needs one
    // row here besides its control.
    static const Box kBoxes[] = {
        {IDC_SETUP_ASK_DITHER, &DecTo8Ask}, {IDC_SETUP_ASK_SAVE, &askSave},
        {IDC_SETUP_USE_SPACE, &use_space},  {IDC_SETUP_STARTUP_DISP, &startup_disp},
        {IDC_SETUP_LAYER_MANAGER, &new_LayerMan}, {IDC_SETUP_MMX, &useMMX},
    };
    switch (message) {
    case WM_INITDIALOG: {
        // Must mirror the mapping under IDOK: 0 is no dither, 1 diffusion, anything else ordered.
        int radio = DecTo8 == 0 ? IDC_SETUP_NO_DITHER : DecTo8 == 1 ? IDC_SETUP_DIFFUSION : IDC_SETUP_ORDERED;
        // Clears every id from the first to the last before checking one, so the three radio ids
        // must stay consecutive with these two at the ends.
        CheckRadioButton(dialog, IDC_SETUP_DIFFUSION, IDC_SETUP_NO_DITHER, radio);
        for (const Box& b : kBoxes) CheckDlgButton(dialog, b.id, *b.value ? BST_CHECKED : BST_UNCHECKED);
        // TRUE lets the system give the focus to the first control.
        return TRUE;
    }
    case WM_COMMAND:
        switch (LOWORD(wparam)) {
        case IDOK:
            // With neither of the two radio buttons checked the result is 0, no dither.
            DecTo8 = checked(dialog, IDC_SETUP_DIFFUSION) ? 1 : checked(dialog, IDC_SETUP_ORDERED) ? 2 : 0;
            for (const Box& b : kBoxes) *b.value = checked(dialog, b.id);
            // Applies the new choices at once, in the same way as a load does.
            _LumoUseMMX(useMMX != 0);
            PublishCoreSettings();
            EndDialog(dialog, IDOK);
            return TRUE;
        case IDCANCEL:
            EndDialog(dialog, 0);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

// Returns IDOK after OK and 0 after Cancel; -1 means the dialog could not be created.
INT_PTR ShowPreferences(HWND owner) {
    return DialogBoxParamA(GetModuleHandleA(nullptr), "SETUP_DIALOG", owner, SetupDlgProc, 0);
}
