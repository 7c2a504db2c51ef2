// cmd_create.cpp -- flic create OUT.flc IMAGE... [--speed MS | --fps N]
// [--palette per-page | FILE.png] [--no-pack] [--no-stamp] [--dither]
// [--force]: a new FLC file, the first image its page 1 (with a postage
// stamp made from it), the others appended, then packed.
#include <cstdio>

#include "cli/cli_common.h"
#include "cli/commands.h"
#include "cli/pack_file.h"
#include "cli/page_image.h"
#include "cli/save_frames.h"
#include "cli/temp_sibling.h"

namespace cli {

int cmdCreate(const Args& args) {
    ParsedArgs parsed = parseArgs("create", args, {"--no-stamp", kDitherFlag, "--force", "--no-pack"},
                                  {kSpeedOption, kFpsOption, kPaletteOption}, 2, 100000);
    PackSpeed speed = parseSpeed("create", parsed);
    PaletteChoice palette = parsePaletteChoice("create", parsed);
    const std::string& out = parsed.positional[0];
    refuseExisting(out, parsed.has("--force"));

    const std::vector<std::string> images(parsed.positional.begin() + 1, parsed.positional.end());
    checkImageSizes(images);
    // Written under a temporary name and renamed at the end, so a failure
    // leaves no half-made file and an existing OUT.flc stays until then.
    TempSibling temp(out, false);
    std::unique_ptr<FrameSource> frames = pngFrames(images);
    saveFrames(*frames, temp.path(), out, !parsed.has("--no-stamp"), palette);
    finishWritten(temp, out, !parsed.has("--no-pack"), speed);
    std::fprintf(stderr, "flic: %s: %zu page%s written\n", out.c_str(), images.size(), images.size() == 1 ? "" : "s");
    return 0;
}

}  // namespace cli
