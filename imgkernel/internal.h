// internal.h -- shared pieces of the imaging kernel: call accounting and
// fault injection, the registry of bitmap storage, bitmap geometry and the
// palette pool's internal entry points.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "imgkernel/kernel_test.h"

namespace krn {

// Counters behind krnTestCounters. Live counts are atomics changed by
// locked instructions; the call counts, bumped on the hot paths (one-byte
// reads, row puts), are changed by plain relaxed loads and stores (bump),
// so a count made while several threads call the kernel at once may come
// out short. Only tests read them.
struct Stats {
    std::atomic<int32_t> openFiles{0};
    std::atomic<int32_t> liveMem{0};
    std::atomic<int32_t> liveBlocks{0};
    std::atomic<int32_t> liveBitmaps{0};
    std::atomic<int32_t> livePalettes{0};
    std::atomic<uint32_t> calls{0};
    std::atomic<uint32_t> fileReads{0};
    std::atomic<uint32_t> fileWrites{0};
    std::atomic<uint32_t> bitmapPuts{0};
    std::atomic<uint32_t> pixelViews{0};
    std::atomic<uint64_t> bytesRead{0};
    std::atomic<uint32_t> systemReads{0};
    std::atomic<uint64_t> systemBytes{0};
    std::atomic<uint32_t> systemWrites{0};
};
extern Stats g_stats;
inline Stats& stats() { return g_stats; }

template <class T>
inline void bump(std::atomic<T>& counter, T by = 1) {
    counter.store(counter.load(std::memory_order_relaxed) + by, std::memory_order_relaxed);
}

// The test hooks' countdowns (accounting.cpp); 0 when off, which is the
// case the operations check inline before taking the slow path.
extern std::atomic<uint32_t> g_failAt;
extern std::atomic<uint32_t> g_shortAt;
bool enterCounting();
int32_t rowCopyCounting(int32_t bytes);

// Counts one kernel operation; true when the injected failure falls on it.
inline bool enter() {
    bump(stats().calls, 1u);
    return g_failAt.load(std::memory_order_relaxed) != 0 && enterCounting();
}
// Counts an operation that never fails (close, free); an injected failure
// that falls on it is used up without firing.
void enterNoFail();

// The bytes a row copy of `bytes` moves: fewer when krnTestShortRowAt
// falls on this copy.
inline int32_t rowCopyBytes(int32_t bytes) {
    return g_shortAt.load(std::memory_order_relaxed) == 0 ? bytes : rowCopyCounting(bytes);
}

// Largest storage a bitmap may have.
constexpr uint64_t kMaxStorage = uint64_t(1) << 30;

// Checks a bitmap size and works out its row length and storage size.
// Returns 1, KRN_ERR_ARGUMENT (bad size or depth) or KRN_ERR_NO_MEMORY
// (storage would pass kMaxStorage).
int32_t geometry(int64_t width, int64_t height, int32_t bits, int32_t* bytesPerRow, size_t* bytes);

// Zero-filled storage known to the registry; null when out of memory.
uint8_t* allocStorage(size_t bytes);
// Frees storage if the registry knows it; unknown pointers are left alone.
void releaseStorage(uint8_t* storage);
// The registered size of storage, 0 when the registry does not know it;
// *generation (when given) receives the registry generation it was read at.
size_t storageSize(const uint8_t* storage, uint64_t* generation = nullptr);
// Changes whenever storage is registered or released.
uint64_t registryGeneration();

// Interns a palette without counting a call and gives the caller a new
// reference to it; null on a bad count or no memory.
KrnPalette* internPalette(const KrnRgbQuad* entries, int32_t count);
// One more, or one less, reference to a pooled palette (freed with its last
// one); false, and nothing changed, when the pool does not know the handle.
bool retainPalette(const KrnPalette* palette);
bool releasePalette(const KrnPalette* palette);
bool knownPalette(const KrnPalette* palette);
// Releases the bitmap's reference to its palette and clears the handle.
void dropBitmapPalette(KrnBitmap* bitmap);
// Copies a pooled palette's entries out; 0 when the handle is not in the pool.
int32_t paletteEntries(const KrnPalette* palette, KrnRgbQuad out[256]);

}  // namespace krn
