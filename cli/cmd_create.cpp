// cmd_create.cpp -- flic create OUT.flc IMAGE... [--speed MS | --fps N]
// [--palette per-page | FILE.png] [--no-pack] [--no-stamp] [--dither]
// [--resize] [--force] [--quiet]: a new FLC file from PNG and JPEG images
// and folders of them (in the order of their names), the first image its page 1
// (with a postage stamp made from it), the others after it: packed in one
// pass, or with --no-pack saved through the module as a new file and appends.
#include <cstdio>

#include "cli/cli_common.h"
#include "cli/commands.h"
#include "cli/flc_writer.h"
#include "cli/pack_file.h"
#include "cli/page_image.h"
#include "cli/safe_files.h"
#include "cli/save_frames.h"

namespace cli {

int cmdCreate(const Args& args) {
    ParsedArgs parsed =
        parseArgs("create", args, {"--no-stamp", kDitherFlag, "--force", "--no-pack", "--resize", "--quiet"},
                  {kSpeedOption, kFpsOption, kPaletteOption}, 2, 100000);
    PackSpeed speed = orDefaultSpeed(parseSpeed("create", parsed));
    SaveFramesOptions how;
    how.palette = parsePaletteChoice("create", parsed);
    const std::string& out = parsed.positional[0];
    const std::vector<std::string> images =
        expandImageDirs(std::vector<std::string>(parsed.positional.begin() + 1, parsed.positional.end()));
    if (images.size() > FLIC_MAX_FRAMES)
        usageError("create", std::to_string(images.size()) + " images given; " + flcFrameLimitText());
    refuseOtherFormat("create", out, ".flc");
    refuseExisting(out, parsed.has("--force"));
    checkImageFiles(images);

    const bool quiet = parsed.has("--quiet");
    clearStaleTemps(out);
    filesafe::OutputFile temp;
    must(temp.open(out, filesafe::OutputFile::Start::Empty, filesafe::OutputFile::existingFor(parsed.has("--force"))));
    std::unique_ptr<imageio::FrameSource> frames = imageio::imageFiles(images);
    how.stamp = !parsed.has("--no-stamp");
    how.quiet = quiet;
    how.progressLabel = "create";
    how.resize = parsed.has("--resize");
    FlcWriter writer(tempPathOf(temp), out, !parsed.has("--no-pack"));
    saveFrames(*frames, writer, out, how);
    writer.finish(speed);
    must(temp.commit());
    const int pages = static_cast<int>(images.size());
    note(quiet, "%s: %d page%s written", out.c_str(), pages, pages == 1 ? "" : "s");
    return 0;
}

}  // namespace cli
