// Start-up: one copy per user, the window classes, the initialisation
// (behind the splash or not), the frame, the main loop and shut-down.
#include "shell/startup.h"

#include <cstring>

#include "files/file_commands.h"
#include "files/pac_dialogs.h"
#include "files/pac_file.h"
#include "files/scanner_import.h"
#include "quillet_plugin.h"
#include "shell/about.h"
#include "shell/filter_run.h"
#include "shell/frame.h"
#include "state/globals.h"
#include "shell/window_classes.h"
#include "shell/plugin_host.h"
#include "shell/recent_files.h"
#include "state/settings.h"
#include "core/ui/active_document.h"
#include "windows/image_commands.h"

namespace {

const char kFrameClass[] = "Quillet frame window";
constexpr DWORD kSplashMinimumMs = 1000;
// How long a second copy waits for the running copy's frame (a start behind
// the splash, with its plug-in scan, takes a few seconds), and how often it looks.
constexpr DWORD kHandOverWaitMs = 10000;
constexpr DWORD kHandOverPollMs = 50;

bool IsAbsolute(const std::string& path) { return !path.empty() && path[0] == '/'; }

// Ends a splash pump: the start-up thread has set `startup_done`.
constexpr UINT kStartupFinished = WM_NULL;

// The splash's client area is 320 x 240 (picture and start-up line), the
// About box's 320 x 200.
void FitVersionWindow(HWND window) {
    const int height = startup_done.load() ? kVersionHeight : kSplashHeight;
    RECT client{}, outer{};
    GetClientRect(window, &client);
    if (client.right == kVersionWidth && client.bottom == height) return;
    GetWindowRect(window, &outer);
    const int extra_x = (outer.right - outer.left) - client.right;
    const int extra_y = (outer.bottom - outer.top) - client.bottom;
    SetWindowPos(window, nullptr, 0, 0, kVersionWidth + extra_x, height + extra_y,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

std::vector<std::string> BuildCommandNames(int argc, const char* const* argv, const std::string& cwd) {
    std::vector<std::string> names;
    for (int i = 1; i < argc; ++i) {
        if (!argv[i] || !*argv[i]) continue;
        std::string name = argv[i];
        if (!IsAbsolute(name) && !cwd.empty()) name = (cwd.back() == '/' ? cwd : cwd + "/") + name;
        names.push_back(std::move(name));
    }
    return names;
}

void HandOverToRunningCopy(HWND frame, const std::vector<std::string>& names) {
    SetForegroundWindow(frame);
    if (names.empty()) return;
    std::string block;
    for (const std::string& name : names) block.append(name).push_back('\0');
    COPYDATASTRUCT data{};
    data.dwData = kHandOverNameList;
    data.cbData = static_cast<DWORD>(block.size());
    data.lpData = block.data();
    SendMessageA(frame, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
}

bool BecomeTheRunningCopy(const std::vector<std::string>& names, DWORD wait_ms) {
    const DWORD start = GetTickCount();
    for (;;) {
        // The lock first, atomically: of two copies started at once, one runs.
        if (QlTakeInstanceLock()) return true;
        // The running copy may still be starting (behind its splash): its
        // frame is looked for until it shows or the wait is over.
        if (HWND running = FindWindowA(kFrameClass, nullptr)) {
            HandOverToRunningCopy(running, names);
            return false;
        }
        if (GetTickCount() - start >= wait_ms) return false;
        Sleep(kHandOverPollMs);
    }
}

void InitThreadMain(HWND splash) {
    const DWORD start = timeGetTime();
    StartupTables();
    const DWORD elapsed = timeGetTime() - start;
    if (elapsed < kSplashMinimumMs) Sleep(kSplashMinimumMs - elapsed);
    startup_done.store(1);
    // Wakes the splash pump, which waits for messages rather than spinning.
    PostMessageA(splash, kStartupFinished, 0, 0);
}

LRESULT CALLBACK VersionWndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_CREATE:
        if (!startup_done.load() && !startup_thread.joinable()) startup_thread = std::thread(InitThreadMain, window);
        return 0;
    case WM_SIZE:
        if (wparam == SIZE_RESTORED) FitVersionWindow(window);
        return 0;
    case WM_PAINT:
        PaintVersionWindow(window, !startup_done.load());
        return 0;
    case WM_LBUTTONDOWN:
        // The splash ignores clicks; the About box closes on one.
        if (startup_done.load()) DestroyWindow(window);
        return 0;
    }
    return DefWindowProcA(window, message, wparam, lparam);
}

void RunInitialisation(bool with_splash) {
    if (with_splash) {
        RECT desktop{};
        GetWindowRect(GetDesktopWindow(), &desktop);
        splash_window = CreateWindowExA(WS_EX_WINDOWEDGE | WS_EX_TOPMOST, "Quillet Version Info", nullptr,
                                        WS_POPUP | WS_VISIBLE | WS_DLGFRAME, (desktop.right - 320) / 2,
                                        (desktop.bottom - 240) / 2, 320, 240, GetDesktopWindow(), nullptr,
                                        program_instance, nullptr);
    }
    if (splash_window) {
        UpdateWindow(splash_window);
        bool ended = false;
        while (!ended && !startup_done.load()) {
            MSG msg;
            if (PeekMessageA(&msg, splash_window, 0, 0, PM_REMOVE)) {
                if (msg.message == WM_QUIT || msg.message == WM_DESTROY) ended = true;
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
                continue;
            }
            // Nothing queued: wait for the next message (the start-up thread
            // posts one when it is done) instead of spinning.
            if (!startup_done.load()) WaitMessage();
        }
    }
    // The tables are used from here on: the start-up thread must be done.
    if (startup_thread.joinable()) startup_thread.join();
    if (!startup_done.load()) {
        // No splash: initialise here.
        StartupTables();
        startup_done.store(1);
    }
    if (splash_window && IsWindow(splash_window)) DestroyWindow(splash_window);
    splash_window = nullptr;
}

void WireFrameServices() {
    InstallImageWindowCommands();
    frame_services.find_open_format = [](const char* path) {
        int row = -1;
        return FindFormatByExtension(path, &row, nullptr, 0) ? row : -1;
    };
    frame_services.open_document = OpenDocumentByType;
    frame_services.save_document = SaveDocument;
    frame_services.new_image = NewImageCommand;
    frame_services.open_dialog = OpenDocumentDialog;
    frame_services.new_from_template = NewFromTemplate;
    frame_services.save_template = [](HWND frame, ImageDocument* document) { SaveTemplate(frame, document); };
    frame_services.add_recent_file = AddRecentFile;
    file_format_hooks.pac_import = PacImport;
    file_format_hooks.pac_export_room = PacExportRoom;
    file_format_hooks.pac_export_snack = PacExportSnack;
    frame_services.show_preferences = [](HWND frame) { ShowPreferences(frame); };
    frame_services.run_filter = [](HWND, int index) { RunFilter(index); };
    frame_services.filter_count = [] { return filter_table.count; };
    frame_services.filter_name = [](int i) -> const char* {
        return i >= 0 && i < filter_table.count && filter_table.names ? filter_table.names[i] : "";
    };
}

int RunMainLoop() {
    MSG msg{};
    for (;;) {
        BOOL got = GetMessageA(&msg, nullptr, 0, 0);
        if (got == 0 || got == -1) break;
        if (msg.message <= 0x8000) {
            if (mdi_client && TranslateMDISysAccel(mdi_client, &msg)) continue;
            if (frame_window && main_accelerators && TranslateAcceleratorA(frame_window, main_accelerators, &msg))
                continue;
        } else if (twain_session.ProcessEvent(&msg)) {
            continue;  // an event of the open scanner source
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    return static_cast<int>(msg.wParam);
}

int QuilletMain(HINSTANCE instance, const std::vector<std::string>& names, int show) {
    program_instance = instance;
    if (!BecomeTheRunningCopy(names, kHandOverWaitMs)) return 0;
    HDC screen = GetDC(nullptr);
    screen_bits_per_pixel = GetDeviceCaps(screen, BITSPIXEL);
    ReleaseDC(nullptr, screen);
    if (screen_bits_per_pixel < 8) {
        MessageBoxA(nullptr, "You need display that can render over 256 colors", "Error", MB_ICONWARNING);
        return 0;
    }
    if (!RegisterProgramClasses(instance)) return 0;
    InitCommonControls();
    wheel_message = RegisterWindowMessageA("MSWHEEL_ROLLMSG");

    RunInitialisation(LoadStartupDisp() != 0);

    for (UINT i = 0; i < 512; ++i) menu_help_ids[i] = i;
    main_accelerators = LoadAcceleratorsA(instance, "QUILLET_MENU");
    WireFrameServices();
    HWND frame = CreateFrameAndClient(instance, main_left, main_top, main_right, main_bottom);
    if (!frame) {
        // No frame or MDI client: nothing to run; shut down cleanly.
        ShutdownTables();
        return 0;
    }
    // A copy started from now on finds this frame, whole with its MDI
    // client, and hands its names to it.
    QlServeWindowLookups();
    ShowWindow(frame, mainWnd_zoomed ? SW_SHOWMAXIMIZED : show);
    UpdateWindow(frame);
    // The names as they came, not as a text to split: any name opens.
    OpenFileNames(names);
    int code = RunMainLoop();
    ShutdownTables();
    return code;
}
