// The animation preview's player and window. The user-interface thread
// changes the document, the index and the buffers only while the thread is
// not drawing (hand-over) and frees them only after it has ended (stop).
// The thread composes into `work_` outside the player's lock and copies the
// finished frame to `shown_` under it, so that presenting never waits for a
// frame being drawn and the thread never waits for a present.
#include "windows/animation_preview.h"

#include <algorithm>

#include "core/doc/layer_list.h"
#include "core/doc/layers.h"
#include "core/ui/active_document.h"
#include "lumo32/copy.h"
#include "lumo32/draw.h"
#include "lumo32/palette.h"
#include "quillet_plugin.h"
#include "state/frame_links.h"
#include "state/globals.h"
#include "state/settings.h"

namespace {

// GIF delays reach 655.35 s; nothing longer is waited for.
constexpr int kLongestDelay = 655350;

class SteadyClock : public PreviewClock {
public:
    // The wait gives up `lock` while it sleeps, so the user-interface thread can take the player's
    // mutex during a delay. A delay of 0 returns at once.
    void wait(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, int ms,
              const std::function<bool()>& woken) override {
        cv.wait_for(lock, std::chrono::milliseconds(ms), woken);
    }
};

// The list is a ring closed by its head node, which is not counted; an empty list gives 0. The
// caller holds LayerListMutex(), or the ring could change during the walk.
int count_layers(const ImageDocument* d) {
    int n = 0;
    for (LayerNode* node = d->layers->next; node != d->layers; node = node->next) ++n;
    return n;
}

}  // namespace

PreviewClock* SteadyPreviewClock() {
    static SteadyClock clock;
    return &clock;
}

PreviewPlayer::PreviewPlayer(PreviewClock* clock, std::function<void()> frame_ready)
    : clock_(clock ? clock : SteadyPreviewClock()), frame_ready_(std::move(frame_ready)) {}

// The thread composes into `work_`, so it has to be joined before the buffers go.
PreviewPlayer::~PreviewPlayer() {
    Stop();
    free_buffers();
}

void PreviewPlayer::free_buffers() {
    SurfaceDelete(work_, 1);
    SurfaceDelete(shown_, 1);
    work_ = shown_ = nullptr;
    shown_width_ = shown_height_ = 0;
}

// The size comes from the bottom layer, the palette and the first fill from the current one. The
// new pair is complete before the old one is freed, so a failure leaves the old buffers in place.
// Call it only while the thread is not drawing.
bool PreviewPlayer::build_buffers(ImageDocument* d) {
    std::lock_guard<std::recursive_mutex> layers(LayerListMutex());
    LayerRecord* bottom = DocumentBottomLayer(d);
    LayerRecord* current = DocumentCurrentLayerReady(d);
    if (!bottom || !current || !SurfaceReady(bottom->image)) return false;
    const int w = SurfaceWidth(bottom->image), h = SurfaceHeight(bottom->image);
    DibSurface* work = SurfaceNewSized(w, h);
    DibSurface* shown = SurfaceNewSized(w, h);
    if (!work || !shown) {
        SurfaceDelete(work, 1);
        SurfaceDelete(shown, 1);
        return false;
    }
    for (DibSurface* s : {work, shown}) {
        _LumoCopyPalette(s->header, current->image->header);
        SurfaceSyncPalette(s);
        _LumoFillDIB(s->header, s->bits, current->transparent);
    }
    free_buffers();
    work_ = work;
    shown_ = shown;
    return true;
}

bool PreviewPlayer::Start(ImageDocument* d) {
    Stop();
    if (!d || !d->layers || !build_buffers(d)) return false;
    // No lock is needed here: Stop() has joined the old thread, and the new one starts only after
    // the last of these fields is set.
    document_ = d;
    frame_index_ = 0;
    paused_ = false;
    stop_ = false;
    pending_ = false;
    thread_ = std::thread([this] { run(); });
    return true;
}

bool PreviewPlayer::HandOver(ImageDocument* d) {
    if (!thread_.joinable()) {
        if (!Start(d)) return false;
        // The player's mutex comes first and the layer lock second. run() gives up the mutex
        // before it takes the layer lock, so the two threads do not wait for each other in this
        // order.
        std::lock_guard<std::mutex> lock(mutex_);
        std::lock_guard<std::recursive_mutex> hold(LayerListMutex());
        paused_ = count_layers(d) < 2;
        return true;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    // Pausing first keeps the thread from beginning another frame. The wait below releases the
    // mutex, so that a frame in progress can finish and clear `drawing_`.
    paused_ = true;
    ++generation_;
    cv_.notify_all();
    cv_.wait(lock, [this] { return !drawing_; });
    if (!d || !d->layers || !build_buffers(d)) {
        // Stop() locks the same non-recursive mutex, and the thread needs it to end, so it is
        // given up first.
        lock.unlock();
        Stop();
        return false;
    }
    document_ = d;
    frame_index_ = 0;
    pending_ = false;
    int layers = 0;
    {
        std::lock_guard<std::recursive_mutex> hold(LayerListMutex());
        layers = count_layers(d);
    }
    paused_ = layers < 2;
    cv_.notify_all();
    return true;
}

void PreviewPlayer::Continue() {
    std::lock_guard<std::mutex> lock(mutex_);
    paused_ = false;
    cv_.notify_all();
}

// The lock is dropped before the join because the thread must take it to see `stop_`. A second
// call finds nothing to join. It must not run on the playback thread, which would then join
// itself.
void PreviewPlayer::Stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
        paused_ = false;
        ++generation_;
        cv_.notify_all();
    }
    if (thread_.joinable()) thread_.join();
}

int PreviewPlayer::frame_index() {
    std::lock_guard<std::mutex> lock(mutex_);
    return frame_index_;
}

int PreviewPlayer::width() const { return work_ ? SurfaceWidth(work_) : 0; }
int PreviewPlayer::height() const { return work_ ? SurfaceHeight(work_) : 0; }

bool PreviewPlayer::TakeFrame(const std::function<void(const DibSurface*, int, int)>& present) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!pending_ || !shown_) return false;
    pending_ = false;
    present(shown_, shown_width_, shown_height_);
    return true;
}

void PreviewPlayer::ShowLastFrame(const std::function<void(const DibSurface*, int, int)>& present) {
    std::lock_guard<std::mutex> lock(mutex_);
    // free_buffers() sets the width to 0 and it stays so until a frame is finished, so the bare
    // fill of new buffers is not shown.
    if (shown_ && shown_width_ > 0) present(shown_, shown_width_, shown_height_);
}

// Called by run() with the layer lock held and `drawing_` set. `work_` still holds what earlier
// frames left. False means there is no frame at all; true with width 0 means this layer has
// nothing to show and is passed over.
bool PreviewPlayer::draw_frame(ImageDocument* d, int index, Frame* out) {
    // The list may have changed since the last frame: count it again and
    // keep the index inside it.
    const int total = count_layers(d);
    if (total == 0 || !SurfaceReady(work_)) return false;
    if (index >= total || index < 0) index = 0;
    // List positions count from 1 here. With 3 layers, index 0 takes position 1, has position 3 as
    // its previous layer and goes on to index 1; index 2 takes position 3, has position 2 before
    // it and goes back to 0.
    LayerRecord* layer = LayerListAt(d->layers, index + 1)->layer;
    LayerRecord* previous = LayerListAt(d->layers, index == 0 ? total : index)->layer;
    out->next_index = (index + 1) % total;
    out->wait = false;
    out->delay = 0;
    out->width = out->height = 0;
    if (!layer || !SurfaceReady(layer->image)) return true;
    DibSurface* image = layer->image;
    // Disposal 2 and 3 wipe the whole buffer with the layer's transparent index; 3 then puts back
    // the previous layer's rectangle, so only those pixels lie beneath the new frame. Other values
    // draw over what is there.
    if (layer->disposal == 2 || layer->disposal == 3) {
        _LumoFillDIB(work_->header, work_->bits, layer->transparent);
        if (layer->disposal == 3 && previous && SurfaceReady(previous->image)) {
            const BoxRect r = ClampFrameRect(previous->frame_rect, SurfaceWidth(previous->image),
                                             SurfaceHeight(previous->image));
            _LumoCopyDIBBits(work_->header, work_->bits, r.x, r.y, r.width, r.height, previous->image->header,
                             previous->image->bits, r.x, r.y);
        }
    }
    // The engine clips only the destination: the rectangle is cut to the layer first.
    const BoxRect r = ClampFrameRect(layer->frame_rect, SurfaceWidth(image), SurfaceHeight(image));
    if (layer->flags & LAYER_FRAME_TRANSPARENT)
        _LumoTransparentDIBBits(work_->header, work_->bits, r.x, r.y, r.width, r.height, image->header, image->bits,
                                r.x, r.y, layer->transparent);
    else
        _LumoCopyDIBBits(work_->header, work_->bits, r.x, r.y, r.width, r.height, image->header, image->bits, r.x,
                         r.y);
    // A layer larger than the bottom one is cut to the buffer: 300 x 200 on a 200 x 200 buffer
    // shows 200 x 200.
    out->width = std::min(SurfaceWidth(image), SurfaceWidth(work_));
    out->height = std::min(SurfaceHeight(image), SurfaceHeight(work_));
    out->wait = (layer->flags & LAYER_WAIT_INPUT) != 0;
    out->delay = std::clamp(layer->delay_ms, 0, kLongestDelay);
    return true;
}

void PreviewPlayer::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stop_) {
        // Paused, or no document: wait without drawing.
        cv_.wait(lock, [this] { return stop_ || (!paused_ && document_); });
        if (stop_) break;
        // Copied under the lock; `drawing_` then makes HandOver() leave the document and the
        // buffers alone until the frame is done.
        ImageDocument* d = document_;
        const int index = frame_index_;
        drawing_ = true;
        lock.unlock();
        Frame frame{};
        bool drawn = false;
        {
            std::lock_guard<std::recursive_mutex> layers(LayerListMutex());
            drawn = draw_frame(d, index, &frame);
        }
        lock.lock();
        drawing_ = false;
        cv_.notify_all();
        if (!drawn) {
            // No layer left to show: wait as if paused.
            paused_ = true;
            continue;
        }
        if (d != document_) continue;  // handed over meanwhile: the frame is stale
        frame_index_ = frame.next_index;
        bool tell = false;
        if (frame.width > 0) {
            SurfaceCopy(shown_, work_);
            shown_width_ = frame.width;
            shown_height_ = frame.height;
            // Only the first untaken frame is announced. If two frames finish before the window
            // takes one, the first posts a message and the second just replaces it in `shown_`, so
            // messages do not pile up.
            tell = !pending_;
            pending_ = true;
        }
        frames_drawn_.fetch_add(1);
        if (frame.wait) paused_ = true;
        if (tell && frame_ready_) {
            lock.unlock();
            frame_ready_();
            lock.lock();
        }
        // A hand-over or stop after this read changes the number and ends the delay. Continue()
        // does not, so a click leaves the delay at its full length.
        const unsigned generation = generation_;
        clock_->wait(lock, cv_, frame.delay, [this, generation] { return stop_ || generation_ != generation; });
    }
}

// ---- The window ----

namespace {

constexpr UINT kPresentMessage = WM_USER + 40;

struct PreviewWindow {
    PreviewPlayer* player = nullptr;
    HDC dc = nullptr;
    HPALETTE palette = nullptr, saved = nullptr;
};
PreviewWindow preview;
PreviewClock* next_clock = nullptr;

void release_palette() {
    if (preview.dc && preview.saved) SelectPalette(preview.dc, preview.saved, FALSE);
    if (preview.palette) DeleteObject(preview.palette);
    preview.palette = preview.saved = nullptr;
}

void realise_palette(ImageDocument* d) {
    release_palette();
    LayerRecord* layer = DocumentCurrentLayerReady(d);
    if (!preview.dc || !layer || !layer->image->logpal) return;
    preview.palette = CreatePalette(layer->image->logpal);
    if (!preview.palette) return;
    preview.saved = SelectPalette(preview.dc, preview.palette, FALSE);
    RealizePalette(preview.dc);
}

// Borders and caption are the outer size minus the client size and stay as they are. An outer 116
// x 139 with a client area of 100 x 100, fitted to 200 x 150, becomes 216 x 189.
void fit_client(HWND window, int cx, int cy) {
    RECT client{}, outer{};
    GetClientRect(window, &client);
    GetWindowRect(window, &outer);
    if (client.right == cx && client.bottom == cy) return;
    SetWindowPos(window, nullptr, 0, 0, outer.right - outer.left + cx - client.right,
                 outer.bottom - outer.top + cy - client.bottom, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Runs under the player's lock, as the `present` of TakeFrame() and ShowLastFrame(), so it must
// not call player methods that lock.
void blit(const DibSurface* buffer, int width, int height) {
    if (preview.dc && buffer && buffer->dc) BitBlt(preview.dc, 0, 0, width, height, buffer->dc, 0, 0, SRCCOPY);
}

LRESULT on_create(HWND window) {
    preview.dc = GetDC(window);
    ImageDocument* d = GetImageDocument(nullptr);
    // Posted, not sent: a sent message would make the playback thread wait for this one, which may
    // itself be in Stop() waiting for the join.
    preview.player = new PreviewPlayer(next_clock, [window] { PostMessageA(window, kPresentMessage, 0, 0); });
    if (!d || !preview.player->Start(d)) {
        // Nothing to play: the window goes at once.
        PostMessageA(window, WM_CLOSE, 0, 0);
        return 0;
    }
    realise_palette(d);
    fit_client(window, preview.player->width(), preview.player->height());
    return 0;
}

void on_document_changed(HWND window) {
    ImageDocument* d = GetImageDocument(nullptr);
    if (!preview.player) return;
    if (!d || !preview.player->HandOver(d)) {
        DestroyWindow(window);
        return;
    }
    realise_palette(d);
    fit_client(window, preview.player->width(), preview.player->height());
}

void on_destroy(HWND window) {
    if (preview.player) preview.player->Stop();
    RECT r{};
    GetWindowRect(window, &r);
    gifanime_left = r.left;
    gifanime_top = r.top;
    delete preview.player;
    preview.player = nullptr;
    release_palette();
    if (preview.dc) ReleaseDC(window, preview.dc);
    preview.dc = nullptr;
    if (animation_window == window) animation_window = nullptr;
    if (frame_window)
        if (HMENU menu = GetMenu(frame_window)) CheckMenuItem(menu, 162, MF_BYCOMMAND | MF_UNCHECKED);
    if (main_toolbar) SendMessageA(main_toolbar, TB_CHECKBUTTON, 162, 0);
}

}  // namespace

PreviewPlayer* AnimationPreviewPlayer() { return preview.player; }

void SetAnimationPreviewClock(PreviewClock* clock) { next_clock = clock; }

void AnimationPreviewDocumentClosing(const ImageDocument* d) {
    if (!animation_window || !IsWindow(animation_window) || !preview.player) return;
    // DestroyWindow returns only after on_destroy() has joined the thread, so the thread no longer
    // reads the document when this function returns.
    if (preview.player->document() == d) DestroyWindow(animation_window);
}

LRESULT CALLBACK AnimationPreviewWndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_CREATE: return on_create(window);
    case kPresentMessage:
        if (preview.player) preview.player->TakeFrame(blit);
        return 0;
    case WM_PAINT: {
        // This pair only validates the window, without which WM_PAINT would keep coming. The
        // picture goes through the DC kept since creation, so it is not clipped to the update
        // region.
        PAINTSTRUCT ps;
        BeginPaint(window, &ps);
        EndPaint(window, &ps);
        if (preview.player) preview.player->ShowLastFrame(blit);
        return 0;
    }
    case WM_LBUTTONDOWN:
        if (preview.player) preview.player->Continue();
        return 0;
    case UM_DOCUMENT_CHANGED: on_document_changed(window); return 0;
    case WM_DESTROY: on_destroy(window); return 0;
    }
    return DefWindowProcA(window, message, wparam, lparam);
}
