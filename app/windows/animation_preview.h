// The animation preview: plays the active image's layers as the frames of
// an animation (bottom layer first) with each layer's frame rectangle,
// delay, disposal, transparent colour and wait-for-click. Frames are drawn
// by a playback thread of the preview's own into a frame buffer; each
// finished frame is handed to the user-interface thread, which presents it.
// The thread never touches a window and never waits on the user-interface
// thread; it reads the layers only while it holds LayerListMutex().
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "core/doc/document.h"
#include "qlwin.h"

// Time for the playback thread: the delay after a frame. Tests put in a
// clock of their own.
class PreviewClock {
public:
    virtual ~PreviewClock() = default;
    // Called with `lock` held (the lock of `cv`); returns once `ms`
    // milliseconds have passed or `woken()` is true, whichever is first.
    virtual void wait(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, int ms,
                      const std::function<bool()>& woken) = 0;
};
PreviewClock* SteadyPreviewClock();

// The frames of one preview and its playback thread.
class PreviewPlayer {
public:
    // `frame_ready` is called on the playback thread (with no lock held)
    // when a frame is waiting to be presented and none was before.
    PreviewPlayer(PreviewClock* clock, std::function<void()> frame_ready);
    ~PreviewPlayer();
    PreviewPlayer(const PreviewPlayer&) = delete;
    PreviewPlayer& operator=(const PreviewPlayer&) = delete;

    // Takes the document and plays it from its bottom layer; false (nothing
    // started) when the frame buffers cannot be made.
    bool Start(ImageDocument* document);
    // Pauses, waits for the frame being drawn, then takes the document and
    // starts again from its bottom layer; with one layer it stays paused
    // until Continue. False when the frame buffers cannot be made (the
    // player is then stopped).
    bool HandOver(ImageDocument* document);
    // A click: playback goes on after a frame that waits.
    void Continue();
    // Ends the thread at once (a delay or a wait is cut short).
    void Stop();

    // Gives the last finished frame (its buffer and the size to show) to
    // `present`, under the player's lock; false when none is pending.
    bool TakeFrame(const std::function<void(const DibSurface* buffer, int width, int height)>& present);
    // Shows the last finished frame again (a repaint), pending or not.
    void ShowLastFrame(const std::function<void(const DibSurface* buffer, int width, int height)>& present);

    ImageDocument* document() const { return document_; }
    bool paused() const { return paused_.load(); }
    int frame_index();
    int frames_drawn() const { return frames_drawn_.load(); }
    // The width and height of the frame buffer (the bottom layer's when taken).
    int width() const;
    int height() const;
    // The lock and condition the thread waits on (a test clock waits on them).
    std::mutex& mutex() { return mutex_; }
    std::condition_variable& cv() { return cv_; }

private:
    struct Frame {
        int next_index, delay, width, height;
        bool wait;
    };
    bool build_buffers(ImageDocument* document);
    void free_buffers();
    void run();
    bool draw_frame(ImageDocument* document, int index, Frame* out);

    PreviewClock* clock_;
    std::function<void()> frame_ready_;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::thread thread_;
    ImageDocument* document_ = nullptr;
    int frame_index_ = 0;
    std::atomic<bool> paused_{false};
    std::atomic<bool> stop_{false};
    std::atomic<int> frames_drawn_{0};
    bool drawing_ = false;
    bool pending_ = false;
    unsigned generation_ = 0;  // bumped by every hand-over and stop: ends a delay
    DibSurface* work_ = nullptr;   // the frame buffer the thread composes into
    DibSurface* shown_ = nullptr;  // the last finished frame, for the UI thread
    int shown_width_ = 0, shown_height_ = 0;
};

LRESULT CALLBACK AnimationPreviewWndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
// The open preview's player (null while closed), for tests.
PreviewPlayer* AnimationPreviewPlayer();
// The clock the next preview window plays with (null: real time).
void SetAnimationPreviewClock(PreviewClock* clock);
// Called before a document is freed (its image window is destroyed, the
// image is reloaded or the program quits): a preview showing it closes.
void AnimationPreviewDocumentClosing(const ImageDocument* document);
