// accounting.cpp -- call counting and fault injection behind kernel_test.h.
#include <mutex>

#include "imgkernel/internal.h"

namespace krn {
namespace {

std::atomic<int32_t> g_fired{0};
std::mutex g_faultLock;
std::atomic<int32_t> g_shortBytes{0};

// Steps the countdown; true when this call is the n-th.
bool countDown() {
    if (g_failAt.load(std::memory_order_relaxed) == 0) return false;
    std::lock_guard<std::mutex> lock(g_faultLock);
    uint32_t left = g_failAt.load(std::memory_order_relaxed);
    if (left == 0) return false;
    g_failAt.store(left - 1, std::memory_order_relaxed);
    return left == 1;
}

}  // namespace

Stats g_stats;
std::atomic<uint32_t> g_failAt{0};   // calls left until the injected failure; 0 = off
std::atomic<uint32_t> g_shortAt{0};  // row copies left until the short one; 0 = off

bool enterCounting() {
    if (!countDown()) return false;
    g_fired.store(1);
    return true;
}

int32_t rowCopyCounting(int32_t bytes) {
    std::lock_guard<std::mutex> lock(g_faultLock);
    uint32_t left = g_shortAt.load(std::memory_order_relaxed);
    if (left == 0) return bytes;
    g_shortAt.store(left - 1, std::memory_order_relaxed);
    int32_t shortBytes = g_shortBytes.load(std::memory_order_relaxed);
    if (left != 1 || shortBytes >= bytes) return bytes;
    g_fired.store(1);
    return shortBytes;
}

void enterNoFail() {
    bump(stats().calls, 1u);
    countDown();
}

}  // namespace krn

// The hooks are exported by test builds only; the counting above runs in
// every build, so a kernel behaves alike with and without them.
#if defined(IMGKERNEL_TEST_HOOKS)
void KRN_CALL krnTestCounters(KrnCounters* out) {
    if (!out) return;
    krn::Stats& s = krn::stats();
    out->openFiles = s.openFiles.load();
    out->liveMem = s.liveMem.load();
    out->liveBlocks = s.liveBlocks.load();
    out->liveBitmaps = s.liveBitmaps.load();
    out->livePalettes = s.livePalettes.load();
    out->calls = s.calls.load();
    out->fileReads = s.fileReads.load();
    out->fileWrites = s.fileWrites.load();
    out->bitmapPuts = s.bitmapPuts.load();
    out->pixelViews = s.pixelViews.load();
    out->bytesRead = s.bytesRead.load();
    out->systemReads = s.systemReads.load();
    out->systemBytes = s.systemBytes.load();
    out->systemWrites = s.systemWrites.load();
}

void KRN_CALL krnTestResetCalls(void) {
    krn::Stats& s = krn::stats();
    s.calls = 0;
    s.fileReads = 0;
    s.fileWrites = 0;
    s.bitmapPuts = 0;
    s.pixelViews = 0;
    s.bytesRead = 0;
    s.systemReads = 0;
    s.systemBytes = 0;
    s.systemWrites = 0;
}

void KRN_CALL krnTestFailAt(uint32_t n) {
    std::lock_guard<std::mutex> lock(krn::g_faultLock);
    krn::g_failAt.store(n);
    krn::g_fired.store(0);
}

int32_t KRN_CALL krnTestFaultFired(void) { return krn::g_fired.load(); }

void KRN_CALL krnTestShortRowAt(uint32_t n, int32_t bytes) {
    std::lock_guard<std::mutex> lock(krn::g_faultLock);
    krn::g_shortBytes.store(bytes < 0 ? 0 : bytes);
    krn::g_shortAt.store(n);
    krn::g_fired.store(0);
}
#endif
