// resident_memory.cpp -- the process's resident memory, for tests that
// check a long loop stays flat.
#include "support/test_support.h"

#if defined(_WIN32)
#include <windows.h>
#include <psapi.h>
#else
#include <unistd.h>
#include <fstream>
#endif

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TS_ASAN 1
#endif
#elif defined(__SANITIZE_ADDRESS__)
#define TS_ASAN 1
#endif

namespace testsupport {

uint64_t residentBytes() {
#if defined(TS_ASAN)
    return 0;  // the sanitizer's quarantine holds on to freed memory
#elif defined(_WIN32)
    PROCESS_MEMORY_COUNTERS counters;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) return 0;
    return counters.WorkingSetSize;
#else
    std::ifstream statm("/proc/self/statm");
    uint64_t size = 0, resident = 0;
    if (!(statm >> size >> resident)) return 0;
    return resident * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
#endif
}

}  // namespace testsupport
