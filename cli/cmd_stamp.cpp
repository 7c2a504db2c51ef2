// cmd_stamp.cpp -- flic stamp FILE OUT.png [--force]: the postage stamp as an
// 8-bit indexed PNG in the six-cube palette; OUT.png "-" is standard output.
#include <algorithm>

#include "cli/cli_common.h"
#include "cli/commands.h"
#include "cli/flic_reader.h"
#include "cli/safe_files.h"
#include "imageio/png_io.h"

namespace cli {

int cmdStamp(const Args& args) {
    ParsedArgs parsed = parseArgs("stamp", args, {"--force", "--quiet"}, {}, 2, 2);
    const std::string& path = parsed.positional[0];
    const std::string& out = parsed.positional[1];
    refuseOtherFormat("stamp", out, ".png");
    refuseExisting(out, parsed.has("--force"));
    FlicReader reader(path);
    reader.open();
    refuseNoPages(path, reader.info().frames);
    clearStaleTemps(out);
    flichost::Image stamp;
    check(reader.loadStamp(&stamp), path);
    // The six-cube palette has 216 entries; a stamp using indices beyond it
    // (possible only from a malformed file) keeps the whole table.
    uint8_t highest = *std::max_element(stamp.indices.begin(), stamp.indices.end());
    int entries = highest < 216 ? 216 : 256;
    filesafe::OutputFile file;
    must(file.open(out, filesafe::OutputFile::Start::Empty, filesafe::OutputFile::existingFor(parsed.has("--force"))));
    must(imageio::writeIndexedPng(streamOf(file), out, static_cast<uint32_t>(stamp.width),
                                  static_cast<uint32_t>(stamp.height), stamp.indices.data(), stamp.palette.data(),
                                  entries));
    must(file.commit());
    return 0;
}

}  // namespace cli
