// cmd_gif.cpp -- flic gif FILE OUT.gif [--delay MS] [--pages A-B] [--keep-going]
// [--force] [--quiet]: the pages as an animated GIF (see gif_write.h).
#include "cli/commands.h"
#include "cli/flic_reader.h"

#if FLIC_HAVE_GIF

#include "cli/cli_common.h"
#include "cli/gif_pages.h"
#include "cli/keep_going.h"
#include "cli/safe_files.h"

namespace cli {

int cmdGif(const Args& args) {
    ParsedArgs parsed = parseArgs("gif", args, {"--force", "--quiet", kKeepGoingFlag}, {"--delay", "--pages"}, 2, 2);
    GifRequest how;
    auto d = parsed.values.find("--delay");
    if (d != parsed.values.end()) how.delayMs = parseCount("gif", "--delay", d->second, 655360);
    // Holds the end of the range until the file is open and its frame count is known.
    int32_t last = kLastPage;
    auto range = parsed.values.find("--pages");
    if (range != parsed.values.end()) parsePageRange("gif", range->second, &how.first, &last);
    how.quiet = parsed.has("--quiet");
    how.force = parsed.has("--force");
    const std::string& path = parsed.positional[0];
    const std::string& out = parsed.positional[1];
    refuseOtherFormat("gif", out, ".gif");
    refuseExisting(out, parsed.has("--force"));
    filesafe::InputWatch input;
    must(input.start(path));
    // The request keeps only a pointer, so input has to outlive the writeGif call. The watch
    // starts before the file is opened, so it covers the whole read.
    how.input = &input;
    FlicReader file(path);
    file.open();
    how.fileDelayMs = file.delayMs();
    // Comes before the range is settled: without --pages, last is simply the frame count, which
    // would be 0 here.
    refuseNoPages(path, file.info().frames);
    if (range != parsed.values.end()) fitPageRange(path, range->second, file.info().frames, &how.first, &last);
    else last = file.info().frames;
    BadPage bad;
    if (parsed.has(kKeepGoingFlag)) bad = findBadPage(path, how.first, last);
    how.last = lastGoodPage(bad, last);
    // With no page left to write, the command ends here with a count of 0, before stale temporary
    // files are cleared or the GIF is begun.
    if (how.last < how.first) return reportBadPage(path, bad, how.first, 0);
    clearStaleTemps(out);
    writeGif(file.source(), out, how);
    // Both ends count: pages 3 to 6 are reported as 6 - 3 + 1 = 4.
    return reportBadPage(path, bad, how.first, how.last - how.first + 1);
}

}  // namespace cli

#endif  // FLIC_HAVE_GIF
