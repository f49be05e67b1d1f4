// The fifteen built-in tool slots and their procedures. The shell copies this
// table into the tool tables (state/tables.h) when it builds them; slots past
// 14 belong to pens.
#pragma once
#include "qlwin/types.h"
#include "state/tables.h"

// The empty tool procedure: ignores every message and returns 0.
int ToolNoop(HWND view, UINT message, WPARAM wparam, LPARAM lparam, void* context);

int ToolZoom(HWND view, UINT message, WPARAM wparam, LPARAM lparam, void* context);
int ToolHand(HWND view, UINT message, WPARAM wparam, LPARAM lparam, void* context);
int ToolSelect(HWND view, UINT message, WPARAM wparam, LPARAM lparam, void* context);
int ToolPencil(HWND view, UINT message, WPARAM wparam, LPARAM lparam, void* context);
int ToolBrush(HWND view, UINT message, WPARAM wparam, LPARAM lparam, void* context);
int ToolFill(HWND view, UINT message, WPARAM wparam, LPARAM lparam, void* context);
int ToolCopyLower(HWND view, UINT message, WPARAM wparam, LPARAM lparam, void* context);
int ToolSwapColor(HWND view, UINT message, WPARAM wparam, LPARAM lparam, void* context);

constexpr int kBuiltinToolCount = 15;
// The flag of the tools whose strokes the canvas stamps into the work surface.
constexpr unsigned kBuiltinHostShapes = 0x10000;
// First "Outils" menu command; slot n is command kToolMenuFirst + n.
constexpr int kToolMenuFirst = 500;

struct BuiltinTool {
    ToolProcedure procedure;
    int menu_command;        // item of the "Outils" popup
    const char* menu_text;   // its text ("\t" separates the accelerator)
    const char* help_text;   // status part 0 while the tool is current (fits 64 bytes)
    const char* button;      // bitmap resource name
    const char* cursor;      // cursor resource name, null for the standard arrow
    unsigned flags;          // tool flag word
    int uses_pen_shape;      // 1: the canvas previews and stamps the pen shape
};

extern const BuiltinTool builtin_tools[kBuiltinToolCount];

// Points the settings' tool hooks (state/settings.h) at the grid, comic-panel
// and shape tools, whose values live in the settings' key; start-up calls it
// before the settings are read.
void HookToolSettings();
