// keep_going.cpp -- finding the first page that does not decode, and saying
// what was kept.
#include "cli/keep_going.h"

#include <cstdio>
#include <vector>

#include <flicfilter/flic.h>

namespace cli {

const char* const kKeepGoingFlag = "--keep-going";

BadPage findBadPage(const std::string& path, int32_t first, int32_t last) {
    BadPage bad;
    flic_file* f = nullptr;
    int rc = flic_open(path.c_str(), &f);
    if (rc != FLIC_OK) {
        bad.page = first;
        bad.code = rc;
        return bad;
    }
    flic_info info;
    flic_get_info(f, &info);
    std::vector<uint8_t> indices(static_cast<size_t>(info.width) * static_cast<size_t>(info.height));
    // Every page decodes on from the one before, so the pages before the
    // range are read as well.
    for (int32_t page = 1; page <= last && page <= info.frames && bad.page == 0; ++page) {
        rc = flic_read_page(f, page, indices.data(), info.width, nullptr);
        if (rc != FLIC_OK) bad.page = page < first ? first : page, bad.code = rc;
    }
    flic_close(f);
    return bad;
}

int reportBadPage(const std::string& path, const BadPage& bad, int32_t first, int32_t written) {
    if (bad.page == 0) return 0;
    if (written == 0)
        std::fprintf(stderr, "flic: %s: page %d does not decode (%s); no page written\n", path.c_str(), bad.page,
                     flic_strerror(bad.code));
    else
        std::fprintf(stderr, "flic: %s: page %d does not decode (%s); pages %d to %d written, the rest left out\n",
                     path.c_str(), bad.page, flic_strerror(bad.code), first, first + written - 1);
    return 1;
}

}  // namespace cli
