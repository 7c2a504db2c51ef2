// storage.cpp -- bitmap geometry and the registry of bitmap storage, so a
// record holding a garbage or foreign pointer is never freed by the kernel.
#include <cstdlib>
#include <mutex>
#include <unordered_map>

#include "imgkernel/internal.h"

namespace krn {
namespace {

std::mutex g_lock;

// Changed by every registration and release, so an answer taken from the
// registry can be trusted until it changes (bitmap.cpp keeps one per thread).
std::atomic<uint64_t> g_registryGen{1};

std::unordered_map<const uint8_t*, size_t>& registry() {
    static auto* r = new std::unordered_map<const uint8_t*, size_t>;  // outlives static destructors
    return *r;
}

}  // namespace

int32_t geometry(int64_t width, int64_t height, int32_t bits, int32_t* bytesPerRow, size_t* bytes) {
    if (width < 1 || height < 1 || (bits != 8 && bits != 24)) return KRN_ERR_ARGUMENT;
    int64_t row = (width * bits + 31) / 32 * 4;
    if (row > INT32_MAX || static_cast<uint64_t>(row) * static_cast<uint64_t>(height) > kMaxStorage)
        return KRN_ERR_NO_MEMORY;
    if (bytesPerRow) *bytesPerRow = static_cast<int32_t>(row);
    if (bytes) *bytes = static_cast<size_t>(row) * static_cast<size_t>(height);
    return 1;
}

uint8_t* allocStorage(size_t bytes) {
    if (bytes == 0 || bytes > kMaxStorage) return nullptr;
    auto* p = static_cast<uint8_t*>(std::calloc(1, bytes));
    if (!p) return nullptr;
    std::lock_guard<std::mutex> lock(g_lock);
    registry()[p] = bytes;
    g_registryGen.fetch_add(1, std::memory_order_release);
    stats().liveBitmaps.fetch_add(1);
    return p;
}

void releaseStorage(uint8_t* storage) {
    if (!storage) return;
    {
        std::lock_guard<std::mutex> lock(g_lock);
        if (registry().erase(storage) == 0) return;
        g_registryGen.fetch_add(1, std::memory_order_release);
        stats().liveBitmaps.fetch_sub(1);
    }
    std::free(storage);
}

size_t storageSize(const uint8_t* storage, uint64_t* generation) {
    if (!storage) return 0;
    std::lock_guard<std::mutex> lock(g_lock);
    auto it = registry().find(storage);
    if (generation) *generation = g_registryGen.load(std::memory_order_relaxed);
    return it == registry().end() ? 0 : it->second;
}

uint64_t registryGeneration() { return g_registryGen.load(std::memory_order_acquire); }

}  // namespace krn
