// Settings: what LoadSettings makes of a stored key (bounds, gates, damaged
// values), a save-load round trip, and the Preferences dialog.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <climits>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "core/doc/document.h"
#include "core/ui/active_document.h"
#include "lumo32/copy.h"
#include "qlwin.h"
#include "registry_scratch.h"
#include "state/settings.h"
#include "testutil.h"

// Records the engine's SIMD switch and passes it on to the engine.
namespace {
std::vector<int> mmx_calls;
}
// This definition has the name of the engine's exported function, so calls that the dynamic linker
// resolves to the test program land here first.
extern "C" LUMO_API void _LumoUseMMX(int32_t flag) {
    mmx_calls.push_back(flag);
    using Switch = void (*)(int32_t);
    // RTLD_NEXT finds the next definition after this one, which is the engine's; a plain lookup
    // could return this function and recurse. It is looked up once, and if there is none the call
    // is just recorded.
    static auto real = reinterpret_cast<Switch>(::dlsym(RTLD_NEXT, "_LumoUseMMX"));
    if (real) real(flag);
}

namespace {

// Screen of 1056 x 800: positions above 1024 (x) or 768 (y) are off-screen.
constexpr int kScreenW = 1056, kScreenH = 800;

// The registry file opens with a header line and then the key; the values the helpers below
// produce are appended behind it and so belong to that key.
const std::string kHead = "Quillet registry 1\n[Software\\Halvorn!\\Quillet\\2.00]\n";

std::string dw(const char* name, int value) {
    char text[128];
    // The cast writes a negative number as its 32-bit pattern: -5 becomes fffffffb.
    std::snprintf(text, sizeof text, "\"%s\"=dword:%08x\n", name, static_cast<unsigned>(value));
    return text;
}
std::string str(const char* name, const std::string& value) { return "\"" + std::string(name) + "\"=\"" + value + "\"\n"; }

// The pointer leads to the global itself, so the value is read when the check runs, after loading,
// and not when the table is built.
struct Expect {
    const char* what;
    int* variable;
    int value;
};

std::string cwd() {
    char buffer[1024];
    return GetCurrentDirectoryA(sizeof buffer, buffer) ? buffer : "";
}

TEST(Settings, LoadTable) {
    // The three defaults describe a load in which no text was accepted. A null export_name stands
    // for the one case where the 255-character name is expected back.
    struct Case {
        const char* name;
        std::string file;
        int result;
        std::vector<Expect> expect;
        const char* font = "MS UI Gothic";
        const char* export_name = "";
        bool cwd_path = true;
    };
    // The terminating zero takes a place too: 39 characters fit the font name and 40 do not, and
    // 255 fit the export name and 256 do not.
    const std::string long39(39, 'f'), long40(40, 'f');
    const std::string long255(255, 'e'), long256(256, 'e');
    // The result is 0 when there is no key or the key is empty, and 1 once a value is stored, even
    // if that value is refused. Left and top of the frame count as a pair: with left at 1025 the
    // valid top of 10 is dropped as well. For refused numbers the size decides, not the type: four
    // bytes of hex 07,00,00,00 are read as 7, while two or five bytes are not. Value names ignore
    // case, so "decTo8" sets DecTo8.
    const std::vector<Case> cases = {
        {"no key at all", "", 0,
         {{"main_left", &main_left, CW_USEDEFAULT}, {"useMMX", &useMMX, 0}, {"DecTo8", &DecTo8, 2},
          {"anime_left", &anime_left, 100}, {"zoom_SizeMode", &zoom_SizeMode, 146}}},
        {"empty key keeps every default", kHead, 0,
         {{"main_right", &main_right, 640}, {"useMMX", &useMMX, 0}, {"askSave", &askSave, 1},
          {"grid_Y", &grid_Y, 16}, {"DecTo8Ask", &DecTo8Ask, 1}}},
        {"frame position beyond the screen: the system places the frame",
         kHead + dw("main_left", 1025) + dw("main_top", 10), 1,
         {{"main_left", &main_left, CW_USEDEFAULT}, {"main_top", &main_top, CW_USEDEFAULT}}},
        {"frame position at the edge and negative stays",
         kHead + dw("main_left", -5) + dw("main_top", 768) + dw("main_right", 300), 1,
         {{"main_left", &main_left, -5}, {"main_top", &main_top, 768}, {"main_right", &main_right, 300}}},
        {"one stored frame coordinate: the system places the frame", kHead + dw("main_left", 100), 1,
         {{"main_left", &main_left, CW_USEDEFAULT}, {"main_top", &main_top, CW_USEDEFAULT}}},
        {"tool windows: negative or beyond the screen become 0",
         kHead + dw("pal_left", -5) + dw("pal_top", 769) + dw("tool_left", 1024) + dw("tool_top", 768) +
             dw("mini_left", 1025) + dw("layer_top", 12),
         1,
         {{"pal_left", &pal_left, 0}, {"pal_top", &pal_top, 0}, {"tool_left", &tool_left, 1024},
          {"tool_top", &tool_top, 768}, {"mini_left", &mini_left, 0}, {"layer_top", &layer_top, 12}}},
        {"animation test: only an upper bound", kHead + dw("anime_left", -5) + dw("anime_top", 769), 1,
         {{"anime_left", &anime_left, -5}, {"anime_top", &anime_top, 0}}},
        {"without decTo8 its followers are not read",
         kHead + dw("askSave", 0) + dw("use_space", 0) + dw("decTo8Ask", 0) + dw("new_LayerMan", 0) +
             dw("useMMX", 1),
         1,
         {{"askSave", &askSave, 1}, {"use_space", &use_space, 1}, {"DecTo8Ask", &DecTo8Ask, 1},
          {"new_LayerMan", &new_LayerMan, 1}, {"useMMX", &useMMX, 0}}},
        {"with decTo8 they are",
         kHead + dw("decTo8", 0) + dw("askSave", 0) + dw("use_space", 0) + dw("decTo8Ask", 0) +
             dw("new_LayerMan", 0) + dw("useMMX", 1),
         1,
         {{"DecTo8", &DecTo8, 0}, {"askSave", &askSave, 0}, {"use_space", &use_space, 0},
          {"DecTo8Ask", &DecTo8Ask, 0}, {"new_LayerMan", &new_LayerMan, 0}, {"useMMX", &useMMX, 1}}},
        {"grid_Y only with grid_X", kHead + dw("grid_Y", 8), 1, {{"grid_Y", &grid_Y, 16}}},
        {"grid_X opens grid_Y", kHead + dw("grid_X", 4) + dw("grid_Y", 8), 1,
         {{"grid_X", &grid_X, 4}, {"grid_Y", &grid_Y, 8}}},
        {"miniOn", kHead + dw("miniOn", 1) + dw("PenOn", 1), 1, {{"MiniOn", &MiniOn, 1}, {"PenOn", &PenOn, 1}}},
        {"values of another size keep the default",
         kHead + "\"zoom_DefZoom\"=hex(4):05,00\n\"binThreshold\"=hex:01,02,03,04,05\n\"ichiranRows\"=hex:07,00,00,00\n",
         1,
         {{"zoom_DefZoom", &zoom_DefZoom, 10}, {"binThreshold", &binThreshold, 128}, {"ichiranRows", &ichiranRows, 7}}},
        {"texts that fit are read", kHead + str("input_fontName", long39) + str("exportAllName", long255), 1, {},
         "fffffffffffffffffffffffffffffffffffffff", nullptr},
        {"long texts keep the default",
         kHead + str("input_fontName", long40) + str("exportAllName", long256) +
             str("current_path", std::string(1024, 'p')),
         1, {}},
        {"unterminated texts keep the default",
         kHead + "\"input_fontName\"=hex(1):41,42\n\"exportAllName\"=hex(1):41\n\"current_path\"=hex(1):2f\n", 1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qltest::ScratchRegistry reg;
        // An empty text means that no file is written at all, which differs from kHead alone,
        // where the key exists without values.
        if (!c.file.empty()) {
            ASSERT_TRUE(reg.write(c.file));
        }
        // Values left over from the case before must not show through.
        DecTo8 = 9, askSave = 9, grid_Y = 9, MiniOn = 9, main_left = 9;
        std::strcpy(input_fontName, "left over");
        // The screen size is passed in, so the bounds do not depend on the display the test runs
        // on.
        EXPECT_EQ(LoadSettingsForScreen(kScreenW, kScreenH), c.result);
        for (const Expect& e : c.expect) EXPECT_EQ(*e.variable, e.value) << e.what;
        EXPECT_STREQ(input_fontName, c.font);
        if (c.export_name) EXPECT_STREQ(exportAllName, c.export_name);
        else EXPECT_EQ(std::string(exportAllName), long255);
        // The current folder is expected in each case: the table stores a path just twice, once
        // too long with 1024 characters and once without its terminating zero.
        EXPECT_EQ(std::string(current_path), cwd());
    }
}

// Every number read is kept in its range where it is read: counts and
// levels clamped, on/off values 0 or 1, choices outside their few values
// taken as the default's meaning.
TEST(Settings, NumbersAreClampedToTheirRangesWhereTheyAreRead) {
    struct Case {
        const char* name;
        int* variable;
        int stored, read;
    };
    // Numbers move to the nearer end of their range: zoom_DefZoom 0 becomes 1 and 99 becomes 32,
    // while 200 lies inside 0 to 255 and stays. For on/off values anything but 0 is on, so 5 and
    // -2 both read as 1. Choices do not move to the nearest value: zoom_SizeMode 150 falls back to
    // its default 146.
    const Case cases[] = {
        {"binThreshold", &binThreshold, 1000, 255},
        {"binThreshold", &binThreshold, -5, 0},
        {"binThreshold", &binThreshold, 200, 200},
        {"soften_intensity", &soften_intensity, 500, 100},
        {"darken_intensity", &darken_intensity, -1, 0},
        {"zoom_DefZoom", &zoom_DefZoom, 0, 1},
        {"zoom_DefZoom", &zoom_DefZoom, 99, 32},
        {"defaultbmp_width", &defaultbmp_width, 0, 1},
        {"defaultbmp_height", &defaultbmp_height, 99999, 32767},
        {"grid_X", &grid_X, -3, 1},
        {"input_fontSize", &input_fontSize, 5000, 1024},
        {"input_fontDeg", &input_fontDeg, -720, -360},
        {"ichiranRows", &ichiranRows, 0, 1},
        {"MiniOn", &MiniOn, 5, 1},
        {"pngInterlace", &pngInterlace, -2, 1},
        {"zoom_SizeMode", &zoom_SizeMode, 150, 146},
        {"pal_ColorModel", &pal_ColorModel, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.stored));
        qltest::ScratchRegistry reg;
        // One value is stored at a time, so these names must be ones that are read without another
        // value beside them.
        ASSERT_TRUE(reg.write(kHead + dw(c.name, c.stored)));
        ASSERT_EQ(LoadSettingsForScreen(kScreenW, kScreenH), 1);
        EXPECT_EQ(*c.variable, c.read);
    }
    // The dithering choice: another value is ordered dithering, as the
    // default (its other settings are read with it).
    for (int stored : {-1, 7}) {
        SCOPED_TRACE(stored);
        qltest::ScratchRegistry reg;
        ASSERT_TRUE(reg.write(kHead + dw("DecTo8", stored) + dw("askSave", 3)));
        ASSERT_EQ(LoadSettingsForScreen(kScreenW, kScreenH), 1);
        EXPECT_EQ(DecTo8, 2);
        EXPECT_EQ(askSave, 1);
    }
}

TEST(Settings, BinaryColoursAndTheEngineSwitch) {
    qltest::ScratchRegistry reg;
    std::string colours = "\"binColorSepColors\"=hex:";
    // This writes 32 bytes as eight little-endian numbers: byte i is i / 4 where i is a multiple
    // of 4, otherwise 0. Bytes 20 to 23 are 05,00,00,00, so entry 5 becomes 5. The leading '0'
    // makes two digits, which works because i / 4 is at most 7.
    for (int i = 0; i < 32; ++i) {
        if (i) colours += ',';
        colours += '0';
        colours += i % 4 == 0 ? std::to_string(i / 4) : std::string("0");
    }
    // DecTo8 has to be in the file, because useMMX is not read without it.
    ASSERT_TRUE(reg.write(kHead + colours + "\n" + dw("DecTo8", 1) + dw("useMMX", 1)));
    mmx_calls.clear();
    ASSERT_EQ(LoadSettingsForScreen(kScreenW, kScreenH), 1);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(binColorSepColors[i], static_cast<uint32_t>(i)) << i;
    EXPECT_EQ(mmx_calls, std::vector<int>{1});

    // Four bytes instead of 32 are refused as a whole: the first entry does not become 5, and all
    // eight go back to 1. With useMMX missing, the engine is still told once, with 0, so an
    // earlier 1 does not stay in force.
    ASSERT_TRUE(reg.write(kHead + "\"binColorSepColors\"=hex:05,00,00,00\n" + dw("DecTo8", 1)));
    mmx_calls.clear();
    ASSERT_EQ(LoadSettingsForScreen(kScreenW, kScreenH), 1);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(binColorSepColors[i], 1u) << i;
    EXPECT_EQ(mmx_calls, std::vector<int>{0});
}

// Settings the core reads follow the loaded values.
TEST(Settings, CoreSettingsFollowTheLoadedValues) {
    qltest::ScratchRegistry reg;
    // DecTo8 and grid_X are more than values here: use_space is read only with the first, grid_Y
    // only with the second.
    ASSERT_TRUE(reg.write(kHead + dw("zoom_DefZoom", 3) + dw("DecTo8", 2) + dw("use_space", 0) + dw("grid_X", 5) +
                          dw("grid_Y", 7)));
    ASSERT_EQ(LoadSettingsForScreen(kScreenW, kScreenH), 1);
    const CoreSettings& core = GetCoreSettings();
    EXPECT_EQ(core.zoom_def_zoom, 3);
    EXPECT_EQ(core.use_space, 0);
    EXPECT_EQ(core.grid_x, 5);
    EXPECT_EQ(core.grid_y, 7);
}

TEST(Settings, DitherQueryUsesTheStoredChoiceWhenNotAsking) {
    struct Case {
        int stored, expected;
    } cases[] = {{0, 0}, {1, 1}, {2, 2}, {7, 2}, {-1, 2}};
    // With asking switched off the function has to answer from DecTo8 alone. The variable is set
    // directly, past the range check of the load, so 7 and -1 test that the query itself turns
    // them into 2.
    DecTo8Ask = 0;
    for (const auto& c : cases) {
        DecTo8 = c.stored;
        EXPECT_EQ(QueryDitherMethod(), c.expected) << c.stored;
    }
}

// Every value written comes back; the tools' hooks get the open key.
HKEY hook_key;
// The hook writes into the key it is handed while SaveSettings has it open. The handle is kept
// just to show that it was not null; it is not used afterwards.
void save_hook(HKEY key) {
    hook_key = key;
    DWORD v = 42;
    RegSetValueExA(key, "grid_editmode", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4);
}
int hook_loaded = -1;
void load_hook(HKEY key) {
    DWORD v = 0, size = 4;
    // -1 stands for a value that is missing or could not be read, which keeps it apart from the 42
    // that save_hook stores.
    hook_loaded = RegQueryValueExA(key, "grid_editmode", nullptr, nullptr, reinterpret_cast<BYTE*>(&v), &size) ==
                          ERROR_SUCCESS
                      ? static_cast<int>(v)
                      : -1;
}

TEST(Settings, SaveLoadRoundTrip) {
    qltest::ScratchRegistry reg;
    // Loading from the empty scratch registry first puts the settings at their defaults, so what
    // earlier tests left in the globals is not saved along.
    LoadSettingsForScreen(kScreenW, kScreenH);
    struct Value {
        const char* name;
        int* variable;
        int value;
    };
    // The numbers lie inside the ranges the load enforces, otherwise they would come back changed.
    // Main left and top are both present because one alone is ignored, and anime_left may be -7
    // because it has just an upper bound.
    const std::vector<Value> values = {
        {"main_left", &main_left, 12},       {"main_top", &main_top, 34},        {"main_right", &main_right, 812},
        {"main_bottom", &main_bottom, 634},  {"pal_left", &pal_left, 5},         {"mini_top", &mini_top, 6},
        {"anime_left", &anime_left, -7},     {"PaletteOn", &PaletteOn, 1},       {"MiniOn", &MiniOn, 1},
        {"zoom_DefZoom", &zoom_DefZoom, 4},  {"input_fontDeg", &input_fontDeg, 90},
        {"darken_intensity", &darken_intensity, 3}, {"defaultbmp_width", &defaultbmp_width, 320},
        {"mainWnd_zoomed", &mainWnd_zoomed, 1}, {"exportAllKeta", &exportAllKeta, 5}, {"pngBackground", &pngBackground, 1},
        {"binColorSep", &binColorSep, 1},    {"DecTo8", &DecTo8, 0},             {"DecTo8Ask", &DecTo8Ask, 0},
        {"useMMX", &useMMX, 1},              {"askSave", &askSave, 0},           {"use_space", &use_space, 0},
        {"new_LayerMan", &new_LayerMan, 0},  {"grid_X", &grid_X, 24},            {"grid_Y", &grid_Y, 12},
    };
    for (const auto& v : values) *v.variable = v.value;
    std::strcpy(input_fontName, "Noto Sans CJK JP");
    std::strcpy(exportAllName, "calque_é");
    binColorSepColors[3] = 0;
    startup_disp = 0;
    // The hooks must be in place before SaveSettings, which calls the second one; the first is
    // called by the loads further down.
    grid_settings_hooks = {load_hook, save_hook};
    EXPECT_EQ(SaveSettings(), 1);
    EXPECT_NE(hook_key, nullptr);

    // Another, empty registry gives the defaults back ...
    qltest::ScratchRegistry empty;
    LoadSettingsForScreen(kScreenW, kScreenH);
    // 0 was saved and is still in the variable, so reading 2 shows that the load replaces old
    // values instead of keeping them.
    EXPECT_EQ(DecTo8, 2);
    EXPECT_EQ(hook_loaded, -1);
    // ... and the saved one every value.
    qltest::ScratchRegistry::point_at(reg.path());
    // Set back, so that the 42 checked below can come only from the load that follows.
    hook_loaded = -1;
    ASSERT_EQ(LoadSettingsForScreen(kScreenW, kScreenH), 1);
    // The hooks are global; emptied here, they are not called by the loads of later tests.
    grid_settings_hooks = {};
    for (const auto& v : values) EXPECT_EQ(*v.variable, v.value) << v.name;
    EXPECT_STREQ(input_fontName, "Noto Sans CJK JP");
    EXPECT_STREQ(exportAllName, "calque_é");
    // Entry 3 was changed and entry 2 was not: together they show that the table is stored entry
    // by entry in its order.
    EXPECT_EQ(binColorSepColors[3], 0u);
    EXPECT_EQ(binColorSepColors[2], 1u);
    EXPECT_EQ(hook_loaded, 42);
    EXPECT_EQ(LoadStartupDisp(), 0);

    // The stored text is checked as well, because a misspelt name used for both saving and loading
    // would still pass the round trip. For current_path just the beginning is compared, since the
    // folder depends on where the test runs.
    const std::string text = reg.text();
    for (const char* line : {"\"DecTo8\"=dword:00000000", "\"DecTo8Ask\"=dword:00000000", "\"MiniOn\"=dword:00000001",
                             "\"startup_disp\"=dword:00000000", "\"current_path\"=\""})
        EXPECT_NE(text.find(line), std::string::npos) << line;
}

TEST(Settings, StartupDispIsOnWithoutTheValue) {
    qltest::ScratchRegistry reg;
    // The variable starts at 0, so the 1 expected next must come from the default and not from
    // what was there. The default applies both without a key and with a key that lacks the value.
    startup_disp = 0;
    EXPECT_EQ(LoadStartupDisp(), 1);
    ASSERT_TRUE(reg.write(kHead + dw("main_left", 3)));
    EXPECT_EQ(LoadStartupDisp(), 1);
    ASSERT_TRUE(reg.write(kHead + dw("startup_disp", 0)));
    EXPECT_EQ(LoadStartupDisp(), 0);
    // LoadSettings leaves it as the start-up code read it.
    EXPECT_EQ(LoadSettingsForScreen(kScreenW, kScreenH), 1);
    EXPECT_EQ(startup_disp, 0);
}

bool AppReady() { return qltest::start_application("test_app_state"); }

// Preferences, on the program's own template: the controls show the
// settings, OK stores them (and switches the engine at once), Annuler
// changes nothing.
TEST(Settings, PreferencesDialog) {
    if (!AppReady()) GTEST_SKIP() << "no display backend";
    struct Case {
        const char* name;
        int dec_to_8;      // stored before
        int shown_radio;   // checked when the dialog opens
        int click;         // radio chosen
        int mmx;           // "Utiliser les instructions MMX" ticked
        int button;        // IDOK or IDCANCEL
        int stored_dec;    // DecTo8 after
    };
    // The stored 7 is shown as ordered dithering, the same reading that the load and the query
    // give it. In the last row a different radio is chosen and then cancelled, so DecTo8 must stay
    // 2.
    const Case cases[] = {
        {"Erreur diffusion", 0, IDC_SETUP_NO_DITHER, IDC_SETUP_DIFFUSION, 1, IDOK, 1},
        {"Trame", 1, IDC_SETUP_DIFFUSION, IDC_SETUP_ORDERED, 0, IDOK, 2},
        {"Rien", 7, IDC_SETUP_ORDERED, IDC_SETUP_NO_DITHER, 1, IDOK, 0},
        {"Annuler", 2, IDC_SETUP_ORDERED, IDC_SETUP_NO_DITHER, 1, IDCANCEL, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DecTo8 = c.dec_to_8;
        // useMMX starts as the opposite of what will be ticked, so OK has to change it and Annuler
        // has to leave it visibly unchanged.
        DecTo8Ask = 1, askSave = 0, use_space = 1, startup_disp = 1, new_LayerMan = 0, useMMX = 1 - c.mmx;
        GetCoreSettings().use_space = 1;
        // Created modeless, the dialog returns control at once and the test can work its controls;
        // for the same reason the test destroys it itself at the end of the case.
        HWND dialog = CreateDialogParamA(GetModuleHandleA(nullptr), "SETUP_DIALOG", nullptr, SetupDlgProc, 0);
        ASSERT_NE(dialog, nullptr);
        char caption[64] = {};
        GetWindowTextA(dialog, caption, sizeof caption);
        EXPECT_STREQ(caption, "Préférences");
        for (int id : {IDC_SETUP_DIFFUSION, IDC_SETUP_ORDERED, IDC_SETUP_NO_DITHER})
            EXPECT_EQ(IsDlgButtonChecked(dialog, id), id == c.shown_radio ? BST_CHECKED : BST_UNCHECKED) << id;
        const struct {
            int id;
            int shown;
        } boxes[] = {{IDC_SETUP_ASK_DITHER, 1}, {IDC_SETUP_ASK_SAVE, 0},      {IDC_SETUP_USE_SPACE, 1},
                     {IDC_SETUP_STARTUP_DISP, 1}, {IDC_SETUP_LAYER_MANAGER, 0}, {IDC_SETUP_MMX, 1 - c.mmx}};
        for (const auto& b : boxes)
            EXPECT_EQ(IsDlgButtonChecked(dialog, b.id), b.shown ? BST_CHECKED : BST_UNCHECKED) << b.id;

        CheckRadioButton(dialog, IDC_SETUP_DIFFUSION, IDC_SETUP_NO_DITHER, c.click);
        // Each box is set to the opposite of what it showed, so after OK the settings are the
        // reverse of their start values: DecTo8Ask goes from 1 to 0, askSave from 0 to 1.
        for (const auto& b : boxes) CheckDlgButton(dialog, b.id, b.shown ? BST_UNCHECKED : BST_CHECKED);
        CheckDlgButton(dialog, IDC_SETUP_MMX, c.mmx ? BST_CHECKED : BST_UNCHECKED);
        mmx_calls.clear();
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(c.button, BN_CLICKED), 0);
        const bool ok = c.button == IDOK;
        // OK must tell the engine exactly once, and Annuler not at all.
        EXPECT_EQ(mmx_calls, ok ? std::vector<int>{c.mmx} : std::vector<int>{});
        EXPECT_EQ(DecTo8, c.stored_dec);
        EXPECT_EQ(useMMX, ok ? c.mmx : 1 - c.mmx);
        EXPECT_EQ(DecTo8Ask, ok ? 0 : 1);
        EXPECT_EQ(askSave, ok ? 1 : 0);
        EXPECT_EQ(use_space, ok ? 0 : 1);
        // The core keeps its own copy of use_space, so OK has to update both.
        EXPECT_EQ(GetCoreSettings().use_space, ok ? 0 : 1);
        EXPECT_EQ(startup_disp, ok ? 0 : 1);
        EXPECT_EQ(new_LayerMan, ok ? 1 : 0);
        DestroyWindow(dialog);
    }
}

// ShowPreferences runs the dialog modally over its owner: the owner is
// disabled meanwhile, and the button pressed inside decides the result.
struct ModalScript {
    int radio;
    int button;
    bool owner_disabled = false;
};
ModalScript* modal_script;

LRESULT CALLBACK OwnerProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // A modal dialog disables its owner, which reaches the owner as WM_ENABLE with wParam 0. That
    // is the moment when the test gets control inside ShowPreferences. The later enabling has
    // wParam 1 and is passed over.
    if (message == WM_ENABLE && !wparam && modal_script) {
        modal_script->owner_disabled = true;
        HWND dialog = FindWindowA(QL_DIALOG_CLASS, "Préférences");
        if (dialog) {
            CheckRadioButton(dialog, IDC_SETUP_DIFFUSION, IDC_SETUP_NO_DITHER, modal_script->radio);
            // The button is posted, not sent, so that it is handled by the dialog's own message
            // loop once this procedure has returned. Without it nothing would press a button and
            // ShowPreferences would keep waiting.
            PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(modal_script->button, BN_CLICKED), 0);
        }
    }
    return DefWindowProcA(window, message, wparam, lparam);
}

TEST(Settings, ShowPreferencesIsModal) {
    if (!AppReady()) GTEST_SKIP() << "no display backend";
    WNDCLASSA wc{};
    wc.lpfnWndProc = OwnerProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "SettingsTestOwner";
    RegisterClassA(&wc);
    HWND owner = CreateWindowExA(0, "SettingsTestOwner", "owner", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr,
                                 nullptr, wc.hInstance, nullptr);
    ASSERT_NE(owner, nullptr);
    // The cases build on each other: OK with diffusion turns DecTo8 from 2 into 1, and the
    // cancelled choice of no dithering must leave that 1. Cancelling is reported as 0, not as
    // IDCANCEL.
    struct Case {
        int radio, button;
        INT_PTR result;
        int dec_to_8;
    } cases[] = {{IDC_SETUP_DIFFUSION, IDOK, IDOK, 1}, {IDC_SETUP_NO_DITHER, IDCANCEL, 0, 1}};
    DecTo8 = 2;
    for (const auto& c : cases) {
        ModalScript script{c.radio, c.button};
        modal_script = &script;
        EXPECT_EQ(ShowPreferences(owner), c.result);
        // The script is a local of this loop pass, so the pointer is cleared before it ends; a
        // later WM_ENABLE then finds no script to act on.
        modal_script = nullptr;
        EXPECT_TRUE(script.owner_disabled);
        // The owner must be usable again afterwards, otherwise the program's main window would
        // stay dead to input.
        EXPECT_TRUE(IsWindowEnabled(owner));
        EXPECT_EQ(DecTo8, c.dec_to_8);
        EXPECT_EQ(FindWindowA(QL_DIALOG_CLASS, "Préférences"), nullptr);
    }
    DestroyWindow(owner);
}

// LoadSettings may run on the start-up thread: the positions are bounded by
// the screen the user-interface thread saw when it read the splash setting.
TEST(Settings, PositionsAreBoundedByTheScreenSeenOnTheInterfaceThread) {
    if (!AppReady()) GTEST_SKIP() << "no display backend";
    const int width = GetSystemMetrics(SM_CXSCREEN);
    if (width <= 0 || width >= 1800) GTEST_SKIP() << "screen too wide to tell";
    qltest::ScratchRegistry reg;
    // The two values lie on either side of the limit of width - 32. On a screen 1024 wide, 993 is
    // one too far and becomes 0, while 992 is kept.
    ASSERT_TRUE(reg.write(kHead + dw("pal_left", width - 31) + dw("tool_left", width - 32)));
    // This call has to come first and on this thread, because it notes the screen size that
    // LoadSettings then uses on the other one.
    LoadStartupDisp();
    // The join comes before the checks, so the globals are read after the thread has finished
    // writing them.
    std::thread([] { LoadSettings(); }).join();
    EXPECT_EQ(pal_left, 0);
    EXPECT_EQ(tool_left, width - 32);
}

}  // namespace
