// Colour separation: the map, the preview task and the dialog.
#include "windows/colour_separation.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <thread>
#include <vector>

#include "core/doc/layers.h"
#include "core/doc/undo.h"
#include "core/render/renderer.h"
#include "state/globals.h"
#include "state/settings.h"
#include "windows/remap_copy.h"

namespace {

constexpr RGBQUAD kResultColours[8] = {
    {0, 0, 0, 0},   {0, 0, 255, 0},   {0, 255, 0, 0},   {0, 255, 255, 0},
    {255, 0, 0, 0}, {255, 0, 255, 0}, {255, 255, 0, 0}, {255, 255, 255, 0},
};  // blue, green, red: black, red, green, yellow, blue, magenta, cyan, white

uint8_t ColourResult(const RGBQUAD& e, int threshold, const uint32_t switches[8]) {
    // Doubles as the rule is written: the thresholds compare against 255 L
    // and 510 L, where rounding differences would move sector edges.
    const double r = e.rgbRed / 255.0, g = e.rgbGreen / 255.0, b = e.rgbBlue / 255.0;
    const double mx = r > g ? (r > b ? r : b) : (g > b ? g : b);
    const double mn = r < g ? (r < b ? r : b) : (g < b ? g : b);
    const double l = (mx + mn) / 2, d = mx - mn;
    if (d == 0) return threshold >= 255 * l ? 0 : 7;
    const double s = l > 0.5 ? d / (2 - mx - mn) : d / (mx + mn);
    double h;
    if (r >= g && r >= b)
        h = 60 * (g - b) / d;
    else if (b >= g)
        h = 60 * (r - g) / d + 240;
    else
        h = 60 * (b - r) / d + 120;
    if (h < 0) h += 360;
    int c;
    if (h <= 30 || h >= 330)
        c = 1;
    else if (h < 90)
        c = 3;
    else if (h <= 150)
        c = 2;
    else if (h < 210)
        c = 6;
    else if (h <= 270)
        c = 4;
    else
        c = 5;
    if (!switches[c]) c = 7;  // candidate c is switched by word c
    if (s < 0.5) return threshold >= 255 * l ? 0 : 7;
    if (l < 0.5) return threshold >= 510 * l ? 0 : uint8_t(c);
    return threshold < 510 * (l - 0.5) ? 7 : uint8_t(c);
}

template <typename F>
void ForEachLayer(ImageDocument* d, F f) {
    for (LayerNode* node = d->layers->next; node != d->layers; node = node->next)
        if (node->layer && SurfaceReady(node->layer->image)) f(node->layer);
}

void RestoreTables(ImageDocument* d, const Palette& saved) {
    ForEachLayer(d, [&](LayerRecord* layer) {
        std::memcpy(SurfaceColours(layer->image), saved.entries, kSurfaceTableBytes);
        LayerSyncPalette(layer);
    });
}

// One layer's OK step: its undo copy (null when the backup is not of its
// size) and its pixels.
struct RemapJob {
    DibSurface* image;
    DibSurface* keep;
};

// The pixels of every layer are copied to its undo copy and renumbered,
// p := map[p], in one pass, row padding included (its bytes are never shown).
// The 64-lane lookup keeps up with memory on one core; the plain loop does
// not, so it takes several layers at once when the machine has the cores:
// the helpers touch only the pixel rows of their own layers and are joined
// before anything else reads them. A helper that cannot be started leaves
// its layers to this thread.
void RemapLayers(const std::vector<RemapJob>& jobs, const uint8_t map[256]) {
    const size_t cores =
        RemapRoutineAvailable(RemapRoutine::kPermute64) ? 1 : std::max(1u, std::thread::hardware_concurrency());
    const size_t helpers = std::min(jobs.size(), cores) - (jobs.empty() ? 0 : 1);
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t i = next++; i < jobs.size(); i = next++) {
            const DibSurface* image = jobs[i].image;
            const int64_t bytes = SurfaceStride(SurfaceWidth(image)) * SurfaceHeight(image);
            CopyAndRemap(jobs[i].keep ? jobs[i].keep->bits : nullptr, image->bits, bytes, map);
        }
    };
    std::vector<std::thread> threads;
    for (size_t t = 0; t < helpers; ++t) {
        try {
            threads.emplace_back(work);
        } catch (const std::exception&) {
            break;
        }
    }
    work();
    for (std::thread& t : threads) t.join();
}

// The command in progress, for StartSeparationPreview.
SeparationPreviewTask* active_task = nullptr;

}  // namespace

int SeparationMap(RGBQUAD* palette, uint8_t map[256], int threshold, int colour_mode, const uint32_t switches[8]) {
    for (int i = 0; i < 256; ++i) {
        const RGBQUAD& e = palette[i];
        if (colour_mode)
            map[i] = ColourResult(e, threshold, switches);
        else
            map[i] = (e.rgbRed + e.rgbGreen + e.rgbBlue) / 3 >= threshold ? 1 : 0;
    }
    for (int i = 0; i < 256; ++i) palette[i] = RGBQUAD{0, 0, 0, 0};
    if (colour_mode)
        for (int i = 0; i < 8; ++i) palette[i] = kResultColours[i];
    else
        palette[1] = kResultColours[7];
    return 1;
}

SeparationPreviewTask::~SeparationPreviewTask() {
    WaitIdle();
    delete thread;  // joins the ended thread
    thread = nullptr;
}

int SeparationPreviewTask::Start(int interval) {
    if (!thread) {
        thread = NewWorkerThread();
        if (!thread) return 0;
        thread->task = this;
        thread->user = this;
        thread->callback = &SeparationPreviewTask::Ended;
    }
    return thread->Start(interval);
}

// Called on the worker once its loop has ended, so a new start after this
// always gets a new thread.
void SeparationPreviewTask::Ended(int, WorkerThread*, void* self) {
    auto* task = static_cast<SeparationPreviewTask*>(self);
    {
        std::lock_guard<std::mutex> g(task->mutex_);
        task->in_progress_ = false;
    }
    task->idle_.notify_all();
}

int SeparationPreviewTask::Run() {
    RGBQUAD colours[256];
    uint8_t map[256];
    int threshold, colour_mode;
    uint32_t switches[8];
    {
        std::lock_guard<std::mutex> g(mutex_);
        std::memcpy(colours, saved.entries, sizeof colours);
        threshold = threshold_;
        colour_mode = colour_mode_;
        std::memcpy(switches, switches_, sizeof switches);
    }
    SeparationMap(colours, map, threshold, colour_mode, switches);
    if (restart.load()) return 0;
    {
        std::lock_guard<std::mutex> g(mutex_);
        std::memcpy(map_, map, sizeof map_);
        std::memcpy(result_, colours, sizeof result_);
        has_result_ = true;
    }
    if (notify) PostMessageA(notify, kSeparationPreviewReady, 0, 0);
    return 0;
}

void SeparationPreviewTask::WaitIdle() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!in_progress_) return;
    restart = 1;
    idle_.wait(lock, [this] { return !in_progress_; });
}

void SeparationPreviewTask::Restart() {
    WaitIdle();
    {
        std::lock_guard<std::mutex> g(mutex_);
        restart = 0;
        in_progress_ = true;
        threshold_ = binThreshold;
        colour_mode_ = binColorSep;
        std::memcpy(switches_, binColorSepColors, sizeof switches_);
    }
    Start(0);
    if (!thread || !thread->handle) {
        // No thread could be made: the run is not coming.
        {
            std::lock_guard<std::mutex> g(mutex_);
            in_progress_ = false;
        }
        idle_.notify_all();
    }
}

bool SeparationPreviewTask::TakeResult(uint8_t map[256], RGBQUAD result[256]) {
    std::lock_guard<std::mutex> g(mutex_);
    if (!has_result_) return false;
    std::memcpy(map, map_, sizeof map_);
    std::memcpy(result, result_, sizeof result_);
    has_result_ = false;
    return true;
}

int SeparationApply(ImageDocument* d, const Palette& saved, int threshold, int colour_mode,
                    const uint32_t switches[8]) {
    RGBQUAD result_palette[256];
    std::memcpy(result_palette, saved.entries, sizeof result_palette);
    uint8_t map[256];
    SeparationMap(result_palette, map, threshold, colour_mode, switches);
    const int white = colour_mode ? kSeparationColourWhite : kSeparationWhite;
    std::vector<RemapJob> jobs;
    ForEachLayer(d, [&](LayerRecord* layer) {
        std::memcpy(SurfaceColours(layer->image), saved.entries, kSurfaceTableBytes);
        LayerSyncPalette(layer);
        // The undo copy's header and table here, its pixels with the remap.
        DibSurface* keep = SurfaceSameSize(layer->backup, layer->image) ? layer->backup : nullptr;
        if (keep) {
            std::memcpy(keep->header, layer->image->header, kSurfaceHeaderBytes);
            SurfaceSyncPalette(keep);
        }
        jobs.push_back(RemapJob{layer->image, keep});
    });
    RemapLayers(jobs, map);
    ForEachLayer(d, [&](LayerRecord* layer) {
        std::memcpy(SurfaceColours(layer->image), result_palette, kSurfaceTableBytes);
        layer->transparent = white;
        layer->background = white;
        LayerSyncPalette(layer);
    });
    return 1;
}

void StartSeparationPreview() {
    if (active_task) active_task->Restart();
}

void ApplySeparationPreview(SeparationPreviewTask* task) {
    uint8_t map[256];
    RGBQUAD result[256];
    if (!task || !task->document || !task->TakeResult(map, result)) return;
    ImageDocument* d = task->document;
    ForEachLayer(d, [&](LayerRecord* layer) {
        RGBQUAD* colours = SurfaceColours(layer->image);
        for (int i = 0; i < 256; ++i) {
            colours[i].rgbRed = result[map[i]].rgbRed;
            colours[i].rgbGreen = result[map[i]].rgbGreen;
            colours[i].rgbBlue = result[map[i]].rgbBlue;
        }
        LayerSyncPalette(layer);
    });
    DocumentPaletteChanged(d, 0);
    RenderView(d);
}

namespace {

constexpr int kThresholdBar = 1146, kPreviewBox = 1147, kColourBox = 1148;
struct SwitchBox {
    int id, word;
};
constexpr SwitchBox kSwitchBoxes[6] = {{1149, 1}, {1150, 2}, {1152, 3}, {1151, 4}, {1153, 5}, {1154, 6}};

void OnInit(HWND dialog) {
    HWND bar = GetDlgItem(dialog, kThresholdBar);
    SendMessageA(bar, TBM_SETRANGE, TRUE, MAKELONG(0, 255));
    SendMessageA(bar, TBM_SETTICFREQ, 16, 0);
    SendMessageA(bar, TBM_SETPOS, TRUE, binThreshold);
    CheckDlgButton(dialog, kPreviewBox, binPreview ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dialog, kColourBox, binColorSep ? BST_CHECKED : BST_UNCHECKED);
    for (const SwitchBox& s : kSwitchBoxes)
        CheckDlgButton(dialog, s.id, binColorSepColors[s.word] ? BST_CHECKED : BST_UNCHECKED);
}

// A setting changed: a preview follows when previews are on.
void Changed() {
    if (binPreview) StartSeparationPreview();
}

void OnCommand(HWND dialog, int id) {
    const bool ticked = IsDlgButtonChecked(dialog, id) == BST_CHECKED;
    switch (id) {
    case IDOK: EndDialog(dialog, 1); return;
    case IDCANCEL: EndDialog(dialog, 0); return;
    case kPreviewBox:
        binPreview = ticked ? 1 : 0;
        if (binPreview) StartSeparationPreview();
        return;
    case kColourBox:
        binColorSep = ticked ? 1 : 0;
        Changed();
        return;
    default:
        for (const SwitchBox& s : kSwitchBoxes)
            if (s.id == id) {
                binColorSepColors[s.word] = ticked ? 1 : 0;
                Changed();
            }
    }
}

// Every window of the program but the dialog is disabled while it runs,
// so no tool window can change the document under the preview.
class OtherWindowsDisabled {
public:
    OtherWindowsDisabled() {
        EnumThreadWindows(GetCurrentThreadId(), &Collect, reinterpret_cast<LPARAM>(this));
        for (HWND w : disabled_) EnableWindow(w, FALSE);
    }
    ~OtherWindowsDisabled() {
        for (HWND w : disabled_)
            if (IsWindow(w)) EnableWindow(w, TRUE);
    }
    OtherWindowsDisabled(const OtherWindowsDisabled&) = delete;
    OtherWindowsDisabled& operator=(const OtherWindowsDisabled&) = delete;

private:
    static BOOL CALLBACK Collect(HWND w, LPARAM self) {
        // The frame is the dialog's owner: the dialog disables and enables it.
        if (w != frame_window && IsWindowEnabled(w))
            reinterpret_cast<OtherWindowsDisabled*>(self)->disabled_.push_back(w);
        return TRUE;
    }
    std::vector<HWND> disabled_;
};

}  // namespace

INT_PTR CALLBACK BinaryDlgProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_INITDIALOG:
        if (active_task) active_task->notify = dialog;
        OnInit(dialog);
        return TRUE;
    case WM_HSCROLL:
        if (reinterpret_cast<HWND>(lparam) == GetDlgItem(dialog, kThresholdBar)) {
            binThreshold = static_cast<int>(SendMessageA(GetDlgItem(dialog, kThresholdBar), TBM_GETPOS, 0, 0));
            Changed();
        }
        return TRUE;
    case WM_COMMAND: OnCommand(dialog, LOWORD(wparam)); return TRUE;
    case kSeparationPreviewReady: ApplySeparationPreview(active_task); return TRUE;
    }
    return FALSE;
}

int ColourSeparationCommand(ImageDocument* d) {
    LayerRecord* current = d ? DocumentCurrentLayerReady(d) : nullptr;
    if (!current || active_task) return 0;
    SeparationPreviewTask task;
    task.document = d;
    std::memcpy(task.saved.entries, SurfaceColours(current->image), kSurfaceTableBytes);
    Palette own;  // the table exactly, reserved bytes too, for Cancel
    std::memcpy(own.entries, task.saved.entries, sizeof own.entries);
    active_task = &task;
    INT_PTR result;
    {
        OtherWindowsDisabled blocked;
        result = DialogBoxParamA(program_instance, "BINARY_DIALOG", frame_window, BinaryDlgProc, 0);
    }
    // The last run publishes nothing, and the worker is gone before the
    // layers are touched.
    task.WaitIdle();
    task.Terminate();
    task.notify = nullptr;
    active_task = nullptr;
    if (result != 1) {
        RestoreTables(d, own);
        return 0;
    }
    return SeparationApply(d, own, binThreshold, binColorSep, binColorSepColors);
}
