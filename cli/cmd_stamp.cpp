// cmd_stamp.cpp -- flic stamp FILE OUT.png [--force]: the postage stamp as an
// 8-bit indexed PNG in the six-cube palette.
#include <algorithm>

#include "cli/cli_common.h"
#include "cli/commands.h"
#include "cli/png_io.h"

namespace cli {

int cmdStamp(const Args& args) {
    ParsedArgs parsed = parseArgs("stamp", args, {"--force"}, {}, 2, 2);
    const std::string& path = parsed.positional[0];
    const std::string& out = parsed.positional[1];
    refuseExisting(out, parsed.has("--force"));
    flichost::Image stamp;
    check(flichost::readStamp(module(), path, &stamp), path);
    // The six-cube palette has 216 entries; a stamp using indices beyond it
    // (possible only from a malformed file) keeps the whole table.
    uint8_t highest = *std::max_element(stamp.indices.begin(), stamp.indices.end());
    int entries = highest < 216 ? 216 : 256;
    std::string error;
    if (!writeIndexedPng(out, static_cast<uint32_t>(stamp.width), static_cast<uint32_t>(stamp.height),
                         stamp.indices.data(), stamp.palette.data(), entries, &error))
        fail(out, error, 0);
    return 0;
}

}  // namespace cli
