// The 256-entry colour table, the nearest-colour lookup table over a 5-6-5
// RGB cube, and the task that rebuilds it in the background.
#pragma once

#include <cstdint>

#include "core/base/worker_thread.h"
#include "qlwin.h"

// Offsets added to a colour before a lookup, indexed by (y & 3) * 4 + (x & 3).
extern const int32_t ordered_dither_4x4[16];

class Palette {
public:
    Palette();
    virtual ~Palette() = default;
    // Copies blue, green and red of all 256 entries; reserved bytes become 0.
    void CopyFrom(const Palette& other);

    RGBQUAD entries[256];
};

class ColourLookupTable : public Palette {
public:
    ColourLookupTable() = default;
    ~ColourLookupTable() override;
    ColourLookupTable(const ColourLookupTable&) = delete;
    ColourLookupTable& operator=(const ColourLookupTable&) = delete;

    void FreeTables();
    // Frees the tables, allocates a new index table and builds it (0 when
    // memory runs out).
    int Rebuild();
    // Fills the index table from `entries`, entry by entry, into a scratch
    // table; 0 when memory runs out or `thread` (when given) was asked to
    // stop (looked at between two entries). Only a complete build is copied
    // into the index table, under the thread's lock; the index table keeps
    // its address.
    int Build(WorkerThread* thread = nullptr);
    // Inline: the pens and the image commands call it for every pixel they mix.
    uint8_t LookupDithered(int red, int green, int blue, int x, int y) const {
        if (!index_table) return 0;
        const int m = ordered_dither_4x4[(y & 3) * 4 + (x & 3)];
        auto clamp = [](int v) { return v < 0 ? 0 : v > 255 ? 255 : v; };
        const int r = clamp(red + m);
        const int g = clamp((m + (green >> 7) + 2 * green) >> 1);
        const int b = clamp(blue + m);
        return index_table[(r >> 3) * 2048 + (g >> 2) * 32 + (b >> 3)];
    }

    uint8_t* index_table = nullptr;      // 65,536 cells (r5 << 11) | (g6 << 5) | b5
    uint32_t* distance_table = nullptr;  // the build's scratch (distance << 8 | index), then distances
    uint32_t reserved = 0;
};

// One pass of the build over the 65,536 cells. best[cell] holds the cell's
// best squared distance so far shifted left by 8, with its index in the low
// byte (start from kNoColourYet): a cell takes `index` when its distance to
// (red, green, blue) is strictly smaller, so with entries passed in order
// ties keep the lower index.
constexpr uint32_t kNoColourYet = 0x7FFFFFFF;
void ColourTableEntryPass(uint32_t* best, int red, int green, int blue, uint8_t index);

class ColourTableTask : public WorkerTask {
public:
    ColourTableTask();
    ~ColourTableTask() override;

    // Stops a running builder first, then copies the entries under the lock.
    void SetPalette(const RGBQUAD* colours);
    // Stops a running builder and waits for it; builds at once when there is
    // no table yet; then starts the delayed background build.
    void Restart();
    int Run() override;
    // Waits while a build runs, then looks the colour up.
    uint8_t NearestIndexDithered(int red, int green, int blue, int x, int y);
    // Stops the builder, frees the thread and the tables.
    void Shutdown();
    // The clock of the 3-second wait (tests drive their own).
    void SetClock(WorkerClock* clock);
    // Completed builds since construction (for tests and diagnostics).
    int BuildCount() const { return build_count_.load(); }

    ColourLookupTable table;
    int ready = 1;
    std::atomic<int> busy{0};
    std::atomic<int> built{0};

private:
    WorkerThread* EnsureThread();
    std::atomic<int> build_count_{0};
};
