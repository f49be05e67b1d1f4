// Global and local memory over one heap. Every block carries a small header
// before its bytes; moveable blocks are reached through a handle table.
#include "qlwin/memory.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>

namespace {

constexpr uint64_t kBlockMagic = 0x51'4C'47'4D'45'4D'00'01ull;   // "QLGMEM"

// The 16-byte alignment pads the header to a multiple of 16, so the caller's bytes behind it keep
// the alignment malloc gave the block. The assertion below guards this when fields change.
struct alignas(16) BlockHeader {
    uint64_t magic;
    size_t size;
    UINT flags;
    uint32_t locks;
    uintptr_t handle;   // the moveable handle, 0 for fixed blocks
    uint64_t pad;
};
static_assert(sizeof(BlockHeader) % 16 == 0);

std::mutex g_lock;
std::unordered_map<uintptr_t, BlockHeader*>& handles() {
    static auto* table = new std::unordered_map<uintptr_t, BlockHeader*>();
    return *table;
}
uintptr_t g_next_handle = 0;

// Moveable handles are odd values far from any heap address; they are never
// dereferenced, only looked up.
uintptr_t new_handle_value() {
    // The counter moves in twos and the low bit is set, so each value is odd and new: the first
    // handle ends in 3, the next in 5. Caller holds g_lock.
    g_next_handle += 2;
    return (uintptr_t(0x7ff0) << 44) | g_next_handle | 1;
}

BlockHeader* header_of_pointer(const void* p) {
    if (!p) return nullptr;
    // Reads the bytes just before p, so p must be the start of a block's data for the answer to
    // mean anything.
    auto* h = reinterpret_cast<BlockHeader*>(const_cast<char*>(static_cast<const char*>(p)) - sizeof(BlockHeader));
    return h->magic == kBlockMagic ? h : nullptr;
}

// Finds the header of a handle (moveable or fixed). Caller holds g_lock.
BlockHeader* header_of(HGLOBAL mem) {
    if (!mem) return nullptr;
    auto it = handles().find(reinterpret_cast<uintptr_t>(mem));
    if (it != handles().end()) return it->second;
    // An odd value missing from the table is a moveable handle already freed. It must be refused
    // before the pointer path below, which would dereference it.
    if (reinterpret_cast<uintptr_t>(mem) & 1) return nullptr;
    BlockHeader* h = header_of_pointer(mem);
    // The handle test refuses the data pointer of a moveable block, as returned by GlobalLock:
    // such a block is named by its handle only.
    return (h && h->handle == 0) ? h : nullptr;
}

void* data_of(BlockHeader* h) { return reinterpret_cast<char*>(h) + sizeof(BlockHeader); }

HGLOBAL alloc_block(UINT flags, SIZE_T bytes) {
    // The limit also keeps the addition of the header size from overflowing.
    if (bytes > (SIZE_T(1) << 40)) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    void* raw = (flags & GMEM_ZEROINIT) ? std::calloc(1, sizeof(BlockHeader) + bytes)
                                         : std::malloc(sizeof(BlockHeader) + bytes);
    if (!raw) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    auto* h = new (raw) BlockHeader{kBlockMagic, bytes, flags, 0, 0, 0};
    // A fixed block's handle is its data pointer. It needs no table entry, and so no lock.
    if (!(flags & GMEM_MOVEABLE)) return data_of(h);
    std::lock_guard<std::mutex> guard(g_lock);
    h->handle = new_handle_value();
    // No room in the handle table: the block is not made.
    try {
        handles()[h->handle] = h;
    } catch (const std::bad_alloc&) {
        std::free(raw);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    return reinterpret_cast<HGLOBAL>(h->handle);
}

HGLOBAL realloc_block(HGLOBAL mem, SIZE_T bytes, UINT flags) {
    std::lock_guard<std::mutex> guard(g_lock);
    BlockHeader* h = header_of(mem);
    if (!h || bytes > (SIZE_T(1) << 40)) {
        SetLastError(h ? ERROR_NOT_ENOUGH_MEMORY : ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // A fixed block or a locked moveable block may move only if allowed.
    bool may_move = h->handle != 0 ? h->locks == 0 : (flags & GMEM_MOVEABLE) != 0;
    size_t old_size = h->size;
    // Shrinking only lowers the recorded size, so the address stays the same even for locked
    // blocks. If the block grows again with GMEM_ZEROINIT, the clearing starts at this smaller
    // size.
    if (bytes <= old_size) {
        h->size = bytes;
        return mem;
    }
    // A moveable block may grow only while its lock count is 0, since a locked one has its address
    // in use. A fixed block may grow only when the caller passes GMEM_MOVEABLE.
    if (!may_move) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    void* raw = std::realloc(h, sizeof(BlockHeader) + bytes);
    if (!raw) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    h = static_cast<BlockHeader*>(raw);
    if (flags & GMEM_ZEROINIT) std::memset(static_cast<char*>(data_of(h)) + old_size, 0, bytes - old_size);
    h->size = bytes;
    if (h->handle) {
        // The header may have moved, so the table must point at the new address. The handle the
        // caller holds stays valid; a fixed block gets a new pointer instead.
        handles()[h->handle] = h;
        return mem;
    }
    return data_of(h);
}

}  // namespace

extern "C" {

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) { return alloc_block(flags, bytes); }

HGLOBAL GlobalReAlloc(HGLOBAL mem, SIZE_T bytes, UINT flags) { return realloc_block(mem, bytes, flags); }

LPVOID GlobalLock(HGLOBAL mem) {
    std::lock_guard<std::mutex> guard(g_lock);
    BlockHeader* h = header_of(mem);
    if (!h) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // Only moveable blocks count their locks; locking a fixed block just returns its pointer.
    if (h->handle) ++h->locks;
    return data_of(h);
}

BOOL GlobalUnlock(HGLOBAL mem) {
    std::lock_guard<std::mutex> guard(g_lock);
    BlockHeader* h = header_of(mem);
    if (!h || !h->handle || h->locks == 0) return FALSE;
    // TRUE means still locked. The last unlock therefore returns FALSE, as does a call on a fixed
    // or unlocked block.
    return --h->locks != 0;
}

SIZE_T GlobalSize(HGLOBAL mem) {
    std::lock_guard<std::mutex> guard(g_lock);
    BlockHeader* h = header_of(mem);
    return h ? h->size : 0;
}

HGLOBAL GlobalFree(HGLOBAL mem) {
    if (!mem) return nullptr;
    std::lock_guard<std::mutex> guard(g_lock);
    BlockHeader* h = header_of(mem);
    if (!h) {
        SetLastError(ERROR_INVALID_HANDLE);
        return mem;
    }
    if (h->handle) handles().erase(h->handle);
    // Clearing the magic before the free keeps the old header from passing for a live block.
    h->magic = 0;
    std::free(h);
    return nullptr;
}

HGLOBAL GlobalHandle(LPCVOID address) {
    std::lock_guard<std::mutex> guard(g_lock);
    BlockHeader* h = header_of_pointer(address);
    if (!h) return nullptr;
    // Maps a data pointer back to its handle; for a fixed block the two are the same value.
    return h->handle ? reinterpret_cast<HGLOBAL>(h->handle) : const_cast<void*>(address);
}

UINT GlobalFlags(HGLOBAL mem) {
    std::lock_guard<std::mutex> guard(g_lock);
    BlockHeader* h = header_of(mem);
    return h ? (h->locks & 0xff) : 0x8000;   // GMEM_INVALID_HANDLE
}

HLOCAL LocalAlloc(UINT flags, SIZE_T bytes) { return alloc_block(flags, bytes); }
HLOCAL LocalReAlloc(HLOCAL mem, SIZE_T bytes, UINT flags) { return realloc_block(mem, bytes, flags); }
LPVOID LocalLock(HLOCAL mem) { return GlobalLock(mem); }
BOOL LocalUnlock(HLOCAL mem) { return GlobalUnlock(mem); }
SIZE_T LocalSize(HLOCAL mem) { return GlobalSize(mem); }
HLOCAL LocalFree(HLOCAL mem) { return GlobalFree(mem); }

}  // extern "C"
