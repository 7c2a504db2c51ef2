// keep_going.h -- --keep-going: of a FLIC file's pages, those before the
// first that does not decode are written, that one is reported, and the
// command exits 1.
#pragma once

#include <cstdint>
#include <string>

namespace cli {

extern const char* const kKeepGoingFlag;

// The first page of first..last that does not decode (0: none) and why.
struct BadPage {
    int32_t page = 0;
    int code = 0;
};
// Reads pages 1..last of the file in order through the C library, as the
// module decodes them, up to the first that fails.
BadPage findBadPage(const std::string& path, int32_t first, int32_t last);

// The range's last page without the bad one and those after it; below first
// when none is left.
inline int32_t lastGoodPage(const BadPage& bad, int32_t last) { return bad.page ? bad.page - 1 : last; }

// Says on stderr which page did not decode and which were written, and
// gives the exit code: 1 when a page was left out, else 0.
int reportBadPage(const std::string& path, const BadPage& bad, int32_t first, int32_t written);

}  // namespace cli
