// Start-up to the first painted frame, with every plug-in of the program's
// folder loaded (settings, pen shapes, the two-pass scan, the tables, the
// frame with its bars and client, painted and presented, then shut down),
// against the same run's baseline: two raw dlopen/dlclose passes over the
// same libraries plus one bare window painted. Goal: within 3x. Offscreen,
// with a scratch settings file.
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <dlfcn.h>
#include <strings.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "qlwin.h"
#include "shell/frame.h"
#include "state/globals.h"
#include "shell/window_classes.h"
#include "shell/plugin_host.h"
#include "core/ui/active_document.h"

namespace {

// The two benchmarks both pass through this one-time setup, whose result is kept so that repeated
// calls neither initialise the application again nor register the window classes twice. The
// measured one builds the tables, creates, paints and destroys the frame, and shuts the tables
// down within every iteration, so each pass pays for a full start. The other gathers its library
// paths before timing, so only loading, unloading and the plain window are counted. The
// environment is set first, before QlInitApplication runs.
bool Ready() {
    static bool ready = [] {
        if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static char folder[] = "/tmp/ql_bench_startup_XXXXXX";
        // mkdtemp rewrites the trailing X characters in place, so the template has to be a
        // writable array. If it fails, the variable keeps whatever value it had.
        if (mkdtemp(folder)) setenv("QL_REGISTRY_FILE", (std::string(folder) + "/registry").c_str(), 1);
        static int argc = 1;
        static char name[] = "bench_startup";
        static char* argv[] = {name, nullptr};
        if (!QlInitApplication(&argc, argv)) return false;
        program_instance = GetModuleHandleA(nullptr);
        InitCommonControls();
        return RegisterProgramClasses(program_instance) != 0;
    }();
    return ready;
}

// The libraries the scan tries: the program folder's shared libraries but
// the DIB engine's.
std::vector<std::string> FolderLibraries() {
    std::vector<std::string> paths;
    char self[4096] = {};
    // readlink writes no terminator, so the string is built from the returned length; on failure
    // the list is empty.
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return paths;
    std::string folder(self, size_t(n));
    folder.erase(folder.rfind('/'));
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string name = e->d_name;
            // The size test comes first because size() - 3 would wrap on shorter names. "a.so"
            // passes; ".so" and "a.so.1" do not.
            if (name.size() < 4 || name.compare(name.size() - 3, 3, ".so") != 0) continue;
            if (!strcasecmp(name.c_str(), "liblumo32ql.so") || !strcasecmp(name.c_str(), "liblumo32.so")) continue;
            paths.push_back(folder + "/" + name);
        }
        closedir(d);
    }
    return paths;
}

void DrainQuit() {
    MSG msg;
    // The filter takes only WM_QUIT, leaving other messages queued, so a quit posted while the
    // frame is destroyed cannot carry over into the next iteration.
    while (PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
}

void BM_StartupToFirstPaintedFrame(benchmark::State& state) {
    if (!Ready()) {
        state.SkipWithError("no windowing backend");
        return;
    }
    int kept = 0;
    for (auto _ : state) {
        StartupTables();
        // Read while the tables are up; the counter reports the last iteration's value.
        kept = plugin_libraries.count;
        HWND frame = CreateFrameAndClient(program_instance, CW_USEDEFAULT, CW_USEDEFAULT, 640, 480);
        if (!frame) {
            state.SkipWithError("no frame");
            ShutdownTables();
            return;
        }
        ShowWindow(frame, SW_SHOWNORMAL);
        UpdateWindow(frame);
        QlFlushWindows();
        DestroyWindow(frame);
        DrainQuit();
        // Cleared so that no handle from the destroyed frame remains for the shutdown or the next
        // pass.
        mdi_client = nullptr;
        ShutdownTables();
    }
    state.counters["plugins"] = double(kept);
}
BENCHMARK(BM_StartupToFirstPaintedFrame)->Unit(benchmark::kMillisecond);

LRESULT CALLBACK BareProc(HWND w, UINT m, WPARAM wp, LPARAM lp) { return DefWindowProcA(w, m, wp, lp); }

void BM_BaselineTwoDlopenPassesAndABareWindow(benchmark::State& state) {
    if (!Ready()) {
        state.SkipWithError("no windowing backend");
        return;
    }
    // The library may call this function several times while choosing an iteration count, and
    // registering the same class name again would fail.
    static const bool registered = [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = BareProc;
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        wc.lpszClassName = "Bench bare window";
        return RegisterClassA(&wc) != 0;
    }();
    (void)registered;
    const std::vector<std::string> libraries = FolderLibraries();
    for (auto _ : state) {
        for (int pass = 0; pass < 2; ++pass) {
            for (const std::string& path : libraries) {
                // RTLD_NOW resolves every symbol during the load, putting that cost inside the
                // timing. A library that fails to load is passed over but still counted in
                // "libraries".
                if (void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) dlclose(h);
            }
        }
        HWND w = CreateWindowExA(0, "Bench bare window", "Quillet", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                 CW_USEDEFAULT, 640, 480, nullptr, nullptr, nullptr, nullptr);
        ShowWindow(w, SW_SHOWNORMAL);
        UpdateWindow(w);
        QlFlushWindows();
        DestroyWindow(w);
    }
    state.counters["libraries"] = double(libraries.size());
}
BENCHMARK(BM_BaselineTwoDlopenPassesAndABareWindow)->Unit(benchmark::kMillisecond);

}  // namespace
