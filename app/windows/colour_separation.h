// "Séparation des couleurs...": every layer of the document becomes black
// and white by a brightness threshold, or eight result colours. While the
// dialog is open a worker computes the colour map from the settings and the
// user-interface thread shows it by rewriting the layers' colour tables;
// OK remaps the pixels, Cancel puts the tables back.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "core/base/worker_thread.h"
#include "core/doc/document.h"
#include "core/image/palette.h"
#include "qlwin.h"

// The result palettes' indexes.
constexpr int kSeparationBlack = 0, kSeparationWhite = 1, kSeparationColourWhite = 7;

// Computes map[old index] := result index from the 256 colours and replaces
// the colours with the result palette (entries past the result colours
// black). `switches` words 1..6 turn the red, green, yellow, blue, magenta
// and cyan sectors on. Returns 1.
int SeparationMap(RGBQUAD* palette, uint8_t map[256], int threshold, int colour_mode, const uint32_t switches[8]);

// The OK step: every layer gets `saved` back, its undo copy, its pixels
// remapped to the result indexes and the result palette; transparent and
// background become white (7 in colour, 1 in black and white). Returns 1.
int SeparationApply(ImageDocument* document, const Palette& saved, int threshold, int colour_mode,
                    const uint32_t switches[8]);

// The preview's worker task: each run computes one map from the palette
// saved when the command started and the settings taken at its start, and
// hands it to `notify` (posted kSeparationPreviewReady); the user-interface
// thread applies it. A run never touches the document.
class SeparationPreviewTask : public WorkerTask {
public:
    SeparationPreviewTask() = default;
    ~SeparationPreviewTask() override;

    int Start(int interval) override;
    int Run() override;
    // Stops a run in progress from publishing, waits until it has ended,
    // then starts one with the present settings.
    void Restart();
    // Waits until no run is in progress; a run still going publishes nothing.
    void WaitIdle();
    // Takes the last published map and result palette; false when none.
    bool TakeResult(uint8_t map[256], RGBQUAD result[256]);

    ImageDocument* document = nullptr;
    Palette saved;          // written only while no run is in progress
    HWND notify = nullptr;  // the dialog
    std::atomic<int> restart{0};

private:
    static void Ended(int code, WorkerThread* thread, void* self);

    std::mutex mutex_;
    std::condition_variable idle_;
    bool in_progress_ = false;  // under mutex_
    int threshold_ = 128, colour_mode_ = 0;
    uint32_t switches_[8] = {};
    bool has_result_ = false;  // under mutex_
    uint8_t map_[256] = {};
    RGBQUAD result_[256] = {};
};

// Posted by the worker to the dialog when a map is ready.
constexpr UINT kSeparationPreviewReady = WM_APP + 0x108;

// Restarts the preview of the command in progress (nothing without one).
void StartSeparationPreview();
// Shows the last computed map: every layer's colour i takes the result
// colour map[i]; the palette is spread and the view repainted.
void ApplySeparationPreview(SeparationPreviewTask* task);
INT_PTR CALLBACK BinaryDlgProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
// Runs the dialog over the document: 1 after OK (pixels remapped, result
// palette in every layer), 0 after Cancel (tables as they were).
int ColourSeparationCommand(ImageDocument* document);
