// kernel_fixtures.h -- small helpers for the kernel's tests.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "imgkernel/kernel_test.h"
#include "support/test_support.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KT_LEAK_CHECK 1
#endif
#elif defined(__SANITIZE_ADDRESS__)
#define KT_LEAK_CHECK 1
#endif
#if defined(KT_LEAK_CHECK) && !defined(_WIN32)
#include <sanitizer/lsan_interface.h>
#else
#undef KT_LEAK_CHECK
#endif

namespace kt {

using testsupport::Bytes;

inline KrnCounters counters() {
    KrnCounters c;
    krnTestCounters(&c);
    return c;
}

// Bytes 0, 1, 2, ... (mod 251, so no period lines up with a buffer).
inline Bytes pattern(size_t n, uint8_t salt = 0) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>((i + salt) % 251);
    return b;
}

// A bitmap with storage whose rows are given (each at most bytesPerRow).
struct Bitmap {
    KrnBitmap bm{};
    Bitmap(int32_t w, int32_t h, int32_t bits, const std::vector<Bytes>& rows = {}) {
        if (krnBitmapInit(&bm, w, h, bits) != 1 || krnBitmapAllocate(&bm, 1) != 1) return;
        for (size_t r = 0; r < rows.size(); ++r)
            krnBitmapPutRow(&bm, rows[r].data(), static_cast<int32_t>(r), static_cast<int32_t>(rows[r].size()));
    }
    ~Bitmap() { krnBitmapFree(&bm); }
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;
    // The first `bytes` bytes of a row (the whole stored row by default).
    Bytes row(int32_t r, int32_t bytes = -1) {
        Bytes out(static_cast<size_t>(bytes < 0 ? bm.bytesPerRow : bytes));
        int32_t got = krnBitmapGetRow(&bm, out.data(), r, static_cast<int32_t>(out.size()));
        if (got != static_cast<int32_t>(out.size())) out.clear();
        return out;
    }
};

// Whether this build runs the leak sanitizer, and its count of leaks found
// now (it reports them), without ending the process.
inline bool leakCheckAvailable() {
#ifdef KT_LEAK_CHECK
    return true;
#else
    return false;
#endif
}
inline int leaksNow() {
#ifdef KT_LEAK_CHECK
    return __lsan_do_recoverable_leak_check();
#else
    return 0;
#endif
}

inline KrnRgbQuad bgr(uint8_t b, uint8_t g, uint8_t r) { return KrnRgbQuad{b, g, r, 0}; }

}  // namespace kt
