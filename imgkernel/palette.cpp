// palette.cpp -- palette objects, counted by reference and interned by
// content: equal entries share one object, which holds one reference per
// holder (each bitmap that carries it, each creation not yet handed on) and
// is freed when the last one is released.
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "imgkernel/internal.h"

struct KrnPalette {
    int32_t count;
    KrnRgbQuad entries[256];
    uint64_t references;  // 64 bits: no run of leaked references wraps it round to a free
};

namespace krn {
namespace {

struct Pool {
    std::mutex lock;
    std::unordered_map<std::string, std::unique_ptr<KrnPalette>> byContent;
    std::unordered_map<const KrnPalette*, KrnPalette*> members;
};

Pool& pool() {
    static Pool p;
    return p;
}

std::string contentKey(const KrnRgbQuad* entries, int32_t count) {
    return std::string(reinterpret_cast<const char*>(entries), sizeof(KrnRgbQuad) * static_cast<size_t>(count));
}

// The pool's object behind a handle, null when the pool does not know it.
// The pool's lock is held.
KrnPalette* member(Pool& p, const KrnPalette* palette) {
    if (!palette) return nullptr;
    auto found = p.members.find(palette);
    return found == p.members.end() ? nullptr : found->second;
}

void publishCount(const Pool& p) { stats().livePalettes.store(static_cast<int32_t>(p.byContent.size())); }

}  // namespace

KrnPalette* internPalette(const KrnRgbQuad* entries, int32_t count) {
    if (!entries || count < 1 || count > 256) return nullptr;
    std::string key = contentKey(entries, count);
    Pool& p = pool();
    std::lock_guard<std::mutex> lock(p.lock);
    auto found = p.byContent.find(key);
    if (found != p.byContent.end()) {
        ++found->second->references;
        return found->second.get();
    }
    std::unique_ptr<KrnPalette> made(new (std::nothrow) KrnPalette());
    if (!made) return nullptr;
    made->count = count;
    made->references = 1;
    std::memcpy(made->entries, entries, key.size());
    KrnPalette* handle = made.get();
    p.members[handle] = handle;
    p.byContent.emplace(std::move(key), std::move(made));
    publishCount(p);
    return handle;
}

bool retainPalette(const KrnPalette* palette) {
    Pool& p = pool();
    std::lock_guard<std::mutex> lock(p.lock);
    KrnPalette* held = member(p, palette);
    if (held) ++held->references;
    return held != nullptr;
}

bool releasePalette(const KrnPalette* palette) {
    Pool& p = pool();
    std::lock_guard<std::mutex> lock(p.lock);
    KrnPalette* held = member(p, palette);
    if (!held) return false;
    if (--held->references > 0) return true;
    p.members.erase(held);
    p.byContent.erase(contentKey(held->entries, held->count));  // frees the object
    publishCount(p);
    return true;
}

bool knownPalette(const KrnPalette* palette) {
    Pool& p = pool();
    std::lock_guard<std::mutex> lock(p.lock);
    return member(p, palette) != nullptr;
}

int32_t paletteEntries(const KrnPalette* palette, KrnRgbQuad out[256]) {
    Pool& p = pool();
    std::lock_guard<std::mutex> lock(p.lock);
    const KrnPalette* held = member(p, palette);
    if (!held) return 0;
    std::memcpy(out, held->entries, sizeof(KrnRgbQuad) * static_cast<size_t>(held->count));
    return held->count;
}

void dropBitmapPalette(KrnBitmap* bitmap) {
    releasePalette(bitmap->paletteHandle);
    bitmap->paletteHandle = nullptr;
}

}  // namespace krn

KrnPalette* KRN_CALL krnPaletteCreate(const KrnRgbQuad* entries, int32_t count) {
    if (krn::enter()) return nullptr;
    return krn::internPalette(entries, count);
}

int32_t KRN_CALL krnPaletteRetain(KrnPalette* palette) {
    krn::enterNoFail();
    return krn::retainPalette(palette) ? int32_t{KRN_SUCCESS} : int32_t{KRN_ERR_ARGUMENT};
}

int32_t KRN_CALL krnPaletteRelease(KrnPalette* palette) {
    krn::enterNoFail();
    return krn::releasePalette(palette) ? int32_t{KRN_SUCCESS} : int32_t{KRN_ERR_ARGUMENT};
}

int32_t KRN_CALL krnBitmapSetPalette(KrnBitmap* bitmap, KrnPalette* palette) {
    krn::enterNoFail();
    if (!bitmap || (palette && !krn::knownPalette(palette))) return KRN_ERR_ARGUMENT;
    // The caller's reference becomes the bitmap's; the one the bitmap held
    // goes, even when it is the same palette.
    KrnPalette* old = bitmap->paletteHandle;
    bitmap->paletteHandle = palette;
    krn::releasePalette(old);
    return KRN_SUCCESS;
}

int32_t KRN_CALL krnPaletteGetEntries(const KrnPalette* palette, KrnRgbQuad* entries, int32_t max) {
    krn::enterNoFail();
    KrnRgbQuad all[256];
    int32_t count = krn::paletteEntries(palette, all);
    if (count == 0) return KRN_ERR_ARGUMENT;
    if (entries && max > 0) std::memcpy(entries, all, sizeof(KrnRgbQuad) * static_cast<size_t>(max < count ? max : count));
    return count;
}
