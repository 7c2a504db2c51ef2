// memory.cpp -- working memory and the decode-record block, counted.
#include <cstdlib>

#include "imgkernel/internal.h"

namespace {

void* allocate(uint32_t bytes, std::atomic<int32_t>& live) {
    // enter() comes first in the test, so a request for 0 bytes passes through it too before
    // getting null.
    if (krn::enter() || bytes == 0) return nullptr;
    void* p = std::calloc(1, bytes);
    if (p) live.fetch_add(1);
    return p;
}

// The counter must be the one the block was allocated under: freeing through the other pair would
// leave both live counts wrong.
void release(void* pointer, std::atomic<int32_t>& live) {
    krn::enterNoFail();
    if (!pointer) return;
    std::free(pointer);
    live.fetch_sub(1);
}

}  // namespace

void* KRN_CALL krnMemAlloc(uint32_t bytes) { return allocate(bytes, krn::stats().liveMem); }
void KRN_CALL krnMemFree(void* pointer) { release(pointer, krn::stats().liveMem); }
void* KRN_CALL krnBlockAlloc(uint32_t bytes) { return allocate(bytes, krn::stats().liveBlocks); }
void KRN_CALL krnBlockFree(void* pointer) { release(pointer, krn::stats().liveBlocks); }
