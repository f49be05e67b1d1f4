// The sixteen window classes and the procedure of the classes whose windows
// come with later work.
#include "shell/window_classes.h"

#include "canvas/canvas.h"
#include "canvas/image_window.h"
#include "core/doc/document.h"
#include "quillet_plugin.h"
#include "resources/shell_resources.h"
#include "shell/frame.h"
#include "shell/startup.h"
#include "shell/tool_palette.h"
#include "windows/animation_preview.h"
#include "windows/mini_zoom.h"
#include "windows/palette_window.h"
#include "windows/pen_window.h"
#include "windows/sprite_anime.h"
#include "windows/zoom_window.h"

// Builds the table of window classes and registers it with the window system, so that windows can
// later be created by class name. RegisterProgramClasses lets GetProgramClasses fill a local array
// and passes it to RegisterProgramClassList, which stops at the first failure. Start-up must call
// it before the splash and the frame, since both are windows of these classes, and it ends the
// program on FALSE.
LRESULT CALLBACK PlaceholderWndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    return DefWindowProcA(window, message, wparam, lparam);
}

namespace {

// A class background may be a system colour number plus one in place of a brush handle; the one
// keeps colour 0 from reading as null. The result is not a real brush and must not be deleted.
HBRUSH SysBrush(int colour) { return reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(colour + 1)); }

}  // namespace

void GetProgramClasses(ProgramClass (&c)[kProgramClassCount]) {
    const UINT kAlign = CS_BYTEALIGNCLIENT, kRedraw = CS_HREDRAW | CS_VREDRAW;
    const HBRUSH face = SysBrush(COLOR_BTNFACE), window = SysBrush(COLOR_WINDOW);
    const HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    // The frame has to stay in row 0, because registration gives the icon to that index. The names
    // are repeated as text where windows are created, such as "Quillet pen window" in the tool
    // window, so a renamed row must be changed there too. CS_DBLCLKS stands on the rows whose
    // windows are to receive double-click messages.
    ProgramClass table[kProgramClassCount] = {
        {"Quillet frame window", kAlign | kRedraw, window, IDC_ARROW, "QUILLET_MENU", MainFrameWndProc},
        {"Quillet DIB window", kAlign | kRedraw, face, IDC_ARROW, nullptr, ImageWndProc},
        {"Quillet DIB disp window", kAlign | CS_OWNDC | CS_DBLCLKS | kRedraw, window, nullptr, nullptr,
         CanvasWndProc},
        {"Quillet palette window", kAlign | CS_OWNDC | kRedraw, face, IDC_ARROW, "PALETTE_MENU", PaletteWndProc},
        {"Quillet palette disp window", kAlign | CS_OWNDC | CS_DBLCLKS | kRedraw, black, IDC_ARROW, nullptr,
         PaletteViewWndProc},
        {"Quillet zoom window", kRedraw, face, IDC_ARROW, "ZOOM_WINDOW_MENU", ZoomWndProc},
        {"Quillet zoom disp window", CS_OWNDC | CS_DBLCLKS | kRedraw, window, IDC_ARROW, nullptr,
         ZoomViewWndProc},
        {"Quillet tool window", kAlign | CS_DBLCLKS | kRedraw, face, IDC_ARROW, nullptr, ToolPaletteWndProc},
        {"Quillet pen window", kAlign | CS_DBLCLKS | kRedraw, face, IDC_ARROW, nullptr, PenWndProc},
        {"Quillet pen make window", kRedraw, window, IDC_ARROW, nullptr, PenEditorWndProc},
        {"Quillet tile-view window", kAlign | kRedraw, window, IDC_ARROW, nullptr, TileViewWndProc},
        {"Quillet anime test window", kAlign | CS_OWNDC | kRedraw, window, IDC_ARROW, nullptr,
         AnimeTestWndProc},
        {"Quillet DialogBar", kAlign | kRedraw, face, IDC_ARROW, nullptr, DialogBarWndProc},
        {"Quillet GIF Animation", kAlign | CS_OWNDC | kRedraw, window, IDC_ARROW, nullptr,
         AnimationPreviewWndProc},
        {"Quillet Mini Zoom", kAlign | CS_OWNDC | kRedraw, window, IDC_CROSS, nullptr, MiniZoomWndProc},
        {"Quillet Version Info", kAlign | CS_OWNDC | kRedraw, face, IDC_ARROW, nullptr, VersionWndProc},
    };
    for (int i = 0; i < kProgramClassCount; ++i) c[i] = table[i];
}

// Classes registered before a failing row stay registered; nothing is undone here.
BOOL RegisterProgramClassList(HINSTANCE instance, const ProgramClass* classes, int count) {
    for (int i = 0; i < count; ++i) {
        WNDCLASSA wc{};
        wc.style = classes[i].style;
        wc.lpfnWndProc = classes[i].procedure;
        wc.hInstance = instance;
        // Only the frame has an icon.
        wc.hIcon = i == 0 ? LoadIconA(instance, "QUILLET_ICON") : nullptr;
        // With a null class cursor the system sets none as the mouse moves over the window, so the
        // window's own procedure has to; the "Quillet DIB disp window" row is such a case.
        wc.hCursor = classes[i].cursor ? LoadCursorA(nullptr, classes[i].cursor) : nullptr;
        wc.hbrBackground = classes[i].background;
        wc.lpszMenuName = classes[i].menu;
        wc.lpszClassName = classes[i].name;
        if (!RegisterClassA(&wc)) return FALSE;
    }
    return TRUE;
}

BOOL RegisterProgramClasses(HINSTANCE instance) {
    ProgramClass classes[kProgramClassCount];
    GetProgramClasses(classes);
    return RegisterProgramClassList(instance, classes, kProgramClassCount);
}
