// palette.cpp -- palette objects, owned by a pool that interns them by
// content: the module creates one per colour chunk and never frees them,
// so equal entries must share one object. The pool is released at exit.
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "imgkernel/internal.h"

struct KrnPalette {
    int32_t count;
    KrnRgbQuad entries[256];
};

namespace krn {
namespace {

struct Pool {
    std::mutex lock;
    std::unordered_map<std::string, std::unique_ptr<KrnPalette>> byContent;
    std::unordered_map<const KrnPalette*, bool> members;
};

Pool& pool() {
    static Pool p;
    return p;
}

}  // namespace

KrnPalette* internPalette(const KrnRgbQuad* entries, int32_t count) {
    if (!entries || count < 1 || count > 256) return nullptr;
    std::string key(reinterpret_cast<const char*>(entries), sizeof(KrnRgbQuad) * static_cast<size_t>(count));
    Pool& p = pool();
    std::lock_guard<std::mutex> lock(p.lock);
    auto found = p.byContent.find(key);
    if (found != p.byContent.end()) return found->second.get();
    std::unique_ptr<KrnPalette> made(new (std::nothrow) KrnPalette());
    if (!made) return nullptr;
    made->count = count;
    std::memcpy(made->entries, entries, key.size());
    KrnPalette* handle = made.get();
    p.members[handle] = true;
    p.byContent.emplace(std::move(key), std::move(made));
    stats().livePalettes.store(static_cast<int32_t>(p.byContent.size()));
    return handle;
}

int32_t paletteEntries(const KrnPalette* palette, KrnRgbQuad out[256]) {
    Pool& p = pool();
    std::lock_guard<std::mutex> lock(p.lock);
    if (!palette || !p.members.count(palette)) return 0;
    std::memcpy(out, palette->entries, sizeof(KrnRgbQuad) * static_cast<size_t>(palette->count));
    return palette->count;
}

}  // namespace krn

#if defined(IMGKERNEL_TEST_HOOKS)
void KRN_CALL krnTestReleasePalettes(void) {
    krn::Pool& p = krn::pool();
    std::lock_guard<std::mutex> lock(p.lock);
    p.members.clear();
    p.byContent.clear();
    krn::stats().livePalettes.store(0);
}
#endif

KrnPalette* KRN_CALL krnPaletteCreate(const KrnRgbQuad* entries, int32_t count) {
    if (krn::enter()) return nullptr;
    return krn::internPalette(entries, count);
}

int32_t KRN_CALL krnPaletteGetEntries(const KrnPalette* palette, KrnRgbQuad* entries, int32_t max) {
    krn::enterNoFail();
    KrnRgbQuad all[256];
    int32_t count = krn::paletteEntries(palette, all);
    if (count == 0) return KRN_ERR_ARGUMENT;
    if (entries && max > 0) std::memcpy(entries, all, sizeof(KrnRgbQuad) * static_cast<size_t>(max < count ? max : count));
    return count;
}
