// random_bits.h -- 64 bits from the system's generator, for the names of
// temporary files and directories: getrandom on Linux (a read of the
// kernel's pool, no file to open), std::random_device elsewhere and where
// getrandom is refused. Header only: the C library uses it too.
#pragma once

#include <cerrno>
#include <cstdint>
#include <random>

#if defined(__linux__)
#include <sys/random.h>
#endif

namespace filesafe {

inline uint64_t randomBits() {
#if defined(__linux__)
    uint64_t bits = 0;
    ssize_t got;
    do {
        got = getrandom(&bits, sizeof bits, 0);
    } while (got < 0 && errno == EINTR);
    if (got == static_cast<ssize_t>(sizeof bits)) return bits;
#endif
    std::random_device device;
    return (static_cast<uint64_t>(device()) << 32) ^ device();
}

}  // namespace filesafe
