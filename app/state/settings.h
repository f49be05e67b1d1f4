// The program's settings: globals with built-in defaults, read once from the
// registry at start-up (LoadSettings) and written once at shut-down
// (SaveSettings), and the Preferences dialog that edits seven of them.
// Values are bounded as they are read; the registry is outside input, so a
// value of the wrong size, or a text too long or without its final zero,
// keeps the default.
#pragma once

#include <cstdint>

#include "qlwin.h"

// The key every value lives under (HKEY_CURRENT_USER).
inline constexpr const char* kSettingsKey = "Software\\Halvorn!\\Quillet\\2.00";

// Frame: position (CW_USEDEFAULT lets the system place it), right and bottom edges.
extern int main_left, main_top, main_right, main_bottom;
// Tool windows and dialogs: their stored screen positions.
extern int pal_left, pal_top;
extern int palMake_left, palMake_top;
extern int zoom_left, zoom_top;
extern int pen_left, pen_top;
extern int penMake_left, penMake_top;
extern int layer_left, layer_top;
extern int scrap_left, scrap_top;
extern int font_left, font_top;
extern int intensity_left, intensity_top;
extern int tool_left, tool_top;
extern int gifanime_left, gifanime_top;
extern int mini_left, mini_top;
extern int main_size_mode;
extern int anime_left, anime_top;
// Which tool windows were open at the last exit.
extern int PaletteOn, PaletteMakeOn, PenOn, LayerOn, ScrapOn, MiniOn;
extern int zoom_ShowCurrent, zoom_ShowGrid, zoom_SizeMode, zoom_DefZoom;
extern int pal_ColorModel, pal_FitPalette;
extern char input_fontName[40];
extern int input_fontSize, input_fontType, input_fontSpace, input_fontDeg;
extern int soften_intensity, env_intensity, darken_intensity, lighten_intensity;
extern int pal_AutoApply;
extern int defaultbmp_width, defaultbmp_height;
extern int mainWnd_zoomed;
extern int ichiranRows, exportAllKeta;
extern char exportAllName[256];
extern int exportAllLayer;
extern char current_path[1024];
extern int pngInterlace, pngTransparent, pngBackground;
extern int binThreshold, binPreview, binColorSep;
extern uint32_t binColorSepColors[8];
// Dithering of full-colour images: 0 none, 1 error diffusion, 2 ordered.
extern int DecTo8;
extern int DecTo8Ask, useMMX, askSave, use_space, new_LayerMan;
extern int grid_X, grid_Y;
// The splash while initialising: read by the start-up code (LoadStartupDisp), written here.
extern int startup_disp;

// The grid, comic-panel and shape tools keep their values in the same key.
// The canvas sets these before start-up (HookToolSettings); null hooks are
// skipped.
typedef void (*SettingsKeyHook)(HKEY key);
struct ToolSettingsHooks {
    SettingsKeyHook load;
    SettingsKeyHook save;
};
extern ToolSettingsHooks grid_settings_hooks;
extern ToolSettingsHooks frame_settings_hooks;
extern ToolSettingsHooks shape_settings_hooks;

// Reads every value. 1 when values were read; 0 when the key cannot be
// opened or holds no value (every default stays). Positions are bounded by
// the screen size less 32.
int LoadSettings();
int LoadSettingsForScreen(int screen_width, int screen_height);
// Writes every value; always 1 (a failed write is silent).
int SaveSettings();
// The splash setting: 1 when the value or the key is missing. Called on the
// user-interface thread before the start-up thread, it also notes the screen
// size that LoadSettings bounds the positions with.
int LoadStartupDisp();

// Hands the settings the core reads (grid spacing, space around the image,
// default zoom) and the dither choice to the core; LoadSettings and the
// Preferences dialog call it.
void PublishCoreSettings();
// The dither method for a full-colour image: asks with the method dialog
// when DecTo8Ask is on, else DecTo8 (an unknown value is the ordered dither).
int QueryDitherMethod();

// Preferences: SETUP_DIALOG, run modally with `owner` (the frame).
INT_PTR CALLBACK SetupDlgProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
INT_PTR ShowPreferences(HWND owner);

// Control ids of SETUP_DIALOG.
enum SetupDialogId {
    IDC_SETUP_MMX = 1080,
    IDC_SETUP_ASK_DITHER = 1081,
    IDC_SETUP_DIFFUSION = 1082,
    IDC_SETUP_ORDERED = 1083,
    IDC_SETUP_NO_DITHER = 1084,
    IDC_SETUP_ASK_SAVE = 1085,
    IDC_SETUP_STARTUP_DISP = 1089,
    IDC_SETUP_USE_SPACE = 1102,
    IDC_SETUP_LAYER_MANAGER = 1103,
};
