#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

#include "core/image/palette.h"

const int32_t ordered_dither_4x4[16] = {8, 0, 6, -2, -4, 4, -6, 2, 5, -3, 7, -1, -7, 1, -5, 3};

Palette::Palette() { std::memset(entries, 0, sizeof(entries)); }

void Palette::CopyFrom(const Palette& other) {
    for (int i = 0; i < 256; ++i) {
        entries[i].rgbBlue = other.entries[i].rgbBlue;
        entries[i].rgbGreen = other.entries[i].rgbGreen;
        entries[i].rgbRed = other.entries[i].rgbRed;
        entries[i].rgbReserved = 0;
    }
}

ColourLookupTable::~ColourLookupTable() { FreeTables(); }

void ColourLookupTable::FreeTables() {
    std::free(index_table);
    std::free(distance_table);
    index_table = nullptr;
    distance_table = nullptr;
}

int ColourLookupTable::Rebuild() {
    FreeTables();
    index_table = static_cast<uint8_t*>(std::calloc(65536, 1));
    if (!index_table) return 0;
    return Build();
}

namespace {

typedef int32_t V8i __attribute__((vector_size(32)));

inline int Expand5(int v) { return (v << 3) | (v >> 2); }
inline int Expand6(int v) { return (v << 2) | (v >> 4); }

}  // namespace

// The squared distance splits into a red, a green and a blue term, and the
// distance and index of a cell travel together in one word, so each cell
// costs one add and one minimum (keys stay below 2^31, so signed lanes
// serve); the 32 blue cells of one (red, green) row are four 8-lane vectors.
#if defined(__x86_64__) && !defined(__clang__)
__attribute__((target_clones("avx2", "default")))
#endif
void ColourTableEntryPass(uint32_t* best, int red, int green, int blue, uint8_t index) {
    int32_t dr[32], dg[64];
    V8i db[4];
    for (int v = 0; v < 32; ++v) {
        int d = Expand5(v) - red;
        dr[v] = (d * d) << 8;
        d = Expand5(v) - blue;
        db[v >> 3][v & 7] = ((d * d) << 8) | index;
    }
    for (int v = 0; v < 64; ++v) {
        int d = Expand6(v) - green;
        dg[v] = (d * d) << 8;
    }
    for (int rg = 0; rg < 32 * 64; ++rg) {
        const int32_t base = dr[rg >> 6] + dg[rg & 63];
        uint32_t* row = best + (size_t(rg) << 5);
        for (int k = 0; k < 4; ++k) {
            V8i cur, key = db[k] + base;
            std::memcpy(&cur, row + 8 * k, sizeof(cur));
            cur = key < cur ? key : cur;
            std::memcpy(row + 8 * k, &cur, sizeof(cur));
        }
    }
}

int ColourLookupTable::Build(WorkerThread* thread) {
    if (!index_table) {
        index_table = static_cast<uint8_t*>(std::calloc(65536, 1));
        if (!index_table) return 0;
    }
    if (!distance_table) {
        distance_table = static_cast<uint32_t*>(std::malloc(65536 * sizeof(uint32_t)));
        if (!distance_table) return 0;
    }
    RGBQUAD colours[256];
    if (thread) thread->Lock();
    std::memcpy(colours, entries, sizeof(colours));
    if (thread) thread->Unlock();
    uint32_t* best = distance_table;
    for (int i = 0; i < 65536; ++i) best[i] = kNoColourYet;
    for (int j = 0; j < 256; ++j) {
        if (thread && thread->IsStopRequested()) return 0;
        ColourTableEntryPass(best, colours[j].rgbRed, colours[j].rgbGreen, colours[j].rgbBlue, uint8_t(j));
    }
    // Publish the whole table at once: readers under the lock see the old or the new one.
    if (thread) thread->Lock();
    for (int i = 0; i < 65536; ++i) index_table[i] = uint8_t(best[i]);
    if (thread) thread->Unlock();
    for (int i = 0; i < 65536; ++i) best[i] >>= 8;  // leave plain distances
    return 1;
}

ColourTableTask::ColourTableTask() = default;

ColourTableTask::~ColourTableTask() { Shutdown(); }

WorkerThread* ColourTableTask::EnsureThread() {
    if (!thread) {
        thread = NewWorkerThread();
        if (thread) thread->task = this;
    }
    return thread;
}

void ColourTableTask::SetClock(WorkerClock* clock) {
    if (EnsureThread()) thread->SetClock(clock);
}

void ColourTableTask::SetPalette(const RGBQUAD* colours) {
    if (!colours) return;
    // The builder reads the entries: stop it before they change.
    if (thread) {
        thread->Terminate();
        busy = 0;
        thread->Lock();
        std::memcpy(table.entries, colours, sizeof(table.entries));
        thread->Unlock();
    } else {
        std::memcpy(table.entries, colours, sizeof(table.entries));
    }
}

void ColourTableTask::Restart() {
    if (!EnsureThread()) {
        if (!table.index_table && table.Build()) build_count_++;
        return;
    }
    thread->Terminate();
    busy = 0;
    if (!table.index_table) {
        if (table.Build(nullptr)) build_count_++;
    }
    thread->Start(0);
}

int ColourTableTask::Run() {
    if (!thread->WaitMs(3000)) return 0;
    busy = 1;
    built = 0;
    if (table.Build(thread)) {
        built = 1;
        build_count_++;
    }
    thread->Lock();
    busy = 0;
    thread->Unlock();
    return 0;
}

uint8_t ColourTableTask::NearestIndexDithered(int red, int green, int blue, int x, int y) {
    if (!thread) return table.LookupDithered(red, green, blue, x, y);
    for (;;) {
        thread->Lock();
        if (busy.load() == 0) break;
        thread->Unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Looked up under the lock, so a table being published is never read half-way.
    const uint8_t index = table.LookupDithered(red, green, blue, x, y);
    thread->Unlock();
    return index;
}

void ColourTableTask::Shutdown() {
    if (thread) {
        thread->Terminate();
        delete thread;
        thread = nullptr;
    }
    busy = 0;
    table.FreeTables();
}
