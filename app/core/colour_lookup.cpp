/*
 * Maps any colour to a nearby palette index through a table of 65536 cells, five bits of red, six
 * of green and five of blue. A build runs over the palette entry by entry, keeps the nearest one
 * per cell and then publishes the result under the thread's lock. The task delays builds on a
 * worker thread, while lookups take the same lock and wait as long as busy is set. Changing the
 * palette stops the worker but starts no build, so Restart has to follow SetPalette.
 */
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

#include "core/palette.h"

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

typedef uint32_t V8u __attribute__((vector_size(32)));
typedef uint8_t V8b __attribute__((vector_size(8)));

// The top bits are repeated at the bottom so that the range is filled: 31 gives 255 and 16 gives
// 132.
inline int Expand5(int v) { return (v << 3) | (v >> 2); }
inline int Expand6(int v) { return (v << 2) | (v >> 4); }

}  // namespace

// The squared distance splits into a red, a green and a blue term, so each
// cell costs one add and one compare; 32 blue cells of one (red, green) row
// are done as four 8-lane vectors.
void ColourTableEntryPass(uint8_t* cells, uint32_t* distance, int red, int green, int blue, uint8_t index) {
    uint32_t dr[32], dg[64];
    V8u db[4];
    for (int v = 0; v < 32; ++v) {
        int d = Expand5(v) - red;
        dr[v] = uint32_t(d * d);
        d = Expand5(v) - blue;
        db[v >> 3][v & 7] = uint32_t(d * d);
    }
    for (int v = 0; v < 64; ++v) {
        int d = Expand6(v) - green;
        dg[v] = uint32_t(d * d);
    }
    V8b fill;
    for (int k = 0; k < 8; ++k) fill[k] = index;
    for (int r5 = 0; r5 < 32; ++r5) {
        for (int g6 = 0; g6 < 64; ++g6) {
            const uint32_t base = dr[r5] + dg[g6];
            // The row start must match the index in LookupDithered: red times 2048 plus green
            // times 32.
            const size_t row = (size_t(r5) << 11) | (size_t(g6) << 5);
            uint32_t* dist = distance + row;
            uint8_t* cell = cells + row;
            for (int k = 0; k < 4; ++k) {
                V8u cur, nd = db[k] + base;
                // Copying through memcpy makes no demand on the alignment of the tables.
                std::memcpy(&cur, dist + 8 * k, sizeof(cur));
                // On a tie the cell keeps its index, so of two equal palette colours the lower
                // index wins.
                V8u take = nd < cur;   // lanes all ones where strictly nearer
                cur = (nd & take) | (cur & ~take);
                std::memcpy(dist + 8 * k, &cur, sizeof(cur));
                // Narrowing turns an all-ones 32-bit lane into 0xFF and a zero lane into 0, which
                // makes a byte mask.
                V8b mask = __builtin_convertvector(take, V8b);
                V8b old;
                std::memcpy(&old, cell + 8 * k, sizeof(old));
                old = (fill & mask) | (old & ~mask);
                std::memcpy(cell + 8 * k, &old, sizeof(old));
            }
        }
    }
}

// Returns 1 after publishing, and 0 when memory runs out or a stop is asked. In both failures the
// published cells stay as they were, because the work is done in scratch.
int ColourLookupTable::Build(WorkerThread* thread) {
    if (!index_table) {
        index_table = static_cast<uint8_t*>(std::calloc(65536, 1));
        if (!index_table) return 0;
    }
    if (!distance_table) {
        distance_table = static_cast<uint32_t*>(std::malloc(65536 * sizeof(uint32_t)));
        if (!distance_table) return 0;
    }
    uint8_t* scratch = static_cast<uint8_t*>(std::calloc(65536, 1));
    if (!scratch) return 0;
    RGBQUAD colours[256];
    if (thread) thread->Lock();
    // A private copy lets the long loop run without holding the lock.
    std::memcpy(colours, entries, sizeof(colours));
    if (thread) thread->Unlock();
    // The largest possible distance is 3 * 255 * 255 = 195075, so entry 0 takes every cell in the
    // first pass.
    for (int i = 0; i < 65536; ++i) distance_table[i] = 0xFFFFFFFFu;
    for (int j = 0; j < 256; ++j) {
        // The stop request is looked at once per palette entry, which bounds how long Terminate
        // waits.
        if (thread && thread->IsStopRequested()) {
            std::free(scratch);
            return 0;
        }
        ColourTableEntryPass(scratch, distance_table, colours[j].rgbRed, colours[j].rgbGreen, colours[j].rgbBlue,
                             uint8_t(j));
    }
    // Publish the whole table at once: readers under the lock see the old or the new one.
    if (thread) thread->Lock();
    std::memcpy(index_table, scratch, 65536);
    if (thread) thread->Unlock();
    std::free(scratch);
    return 1;
}

uint8_t ColourLookupTable::LookupDithered(int red, int green, int blue, int x, int y) const {
    if (!index_table) return 0;
    const int m = ordered_dither_4x4[(y & 3) * 4 + (x & 3)];
    auto clamp = [](int v) { return v < 0 ? 0 : v > 255 ? 255 : v; };
    const int r = clamp(red + m);
    // Green gets half the dither offset, as its cells are half as wide as those of red and blue.
    // Green 200 with m = -7 gives (-7 + 1 + 400) >> 1 = 197.
    const int g = clamp((m + (green >> 7) + 2 * green) >> 1);
    const int b = clamp(blue + m);
    return index_table[(r >> 3) * 2048 + (g >> 2) * 32 + (b >> 3)];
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
        // Terminate joins the worker, so neither this method nor Restart may be called with the
        // lock held or from the worker itself.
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
    // The first table is built on the calling thread, so lookups have one to read during the
    // worker's delay.
    if (!table.index_table) {
        if (table.Build(nullptr)) build_count_++;
    }
    thread->Start(0);
}

int ColourTableTask::Run() {
    // Each Restart ends this wait and begins a new one, so a quick series of palette changes leads
    // to one background build. Lookups use the old table meanwhile, since busy is not yet set.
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
    // Zero ends the thread's loop: one start gives at most one build.
    return 0;
}

uint8_t ColourTableTask::NearestIndexDithered(int red, int green, int blue, int x, int y) {
    if (!thread) return table.LookupDithered(red, green, blue, x, y);
    for (;;) {
        thread->Lock();
        if (busy.load() == 0) break;
        // The lock is released between looks, or the builder could never publish and clear busy.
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
        // The worker must be joined before the thread object and the tables it writes are freed.
        thread->Terminate();
        delete thread;
        thread = nullptr;
    }
    busy = 0;
    table.FreeTables();
}
