// cmd_create.cpp -- flic create OUT.flc IMAGE... [--speed MS | --fps N]
// [--no-pack] [--no-stamp] [--dither] [--force]: a new FLC file, the first
// image its page 1 (with a postage stamp made from it), the others
// appended, then packed.
#include <cstdio>

#include "cli/cli_common.h"
#include "cli/commands.h"
#include "cli/pack_file.h"
#include "cli/page_image.h"
#include "cli/png_io.h"
#include "cli/temp_sibling.h"

namespace cli {

int cmdCreate(const Args& args) {
    ParsedArgs parsed = parseArgs("create", args, {"--no-stamp", "--dither", "--force", "--no-pack"},
                                  {kSpeedOption, kFpsOption}, 2, 100000);
    PackSpeed speed = parseSpeed("create", parsed);
    const std::string& out = parsed.positional[0];
    refuseExisting(out, parsed.has("--force"));

    // Every image is checked (readable, the first one's size) before
    // anything is written; the pixels are read one image at a time after,
    // so memory holds one page however many there are.
    const std::vector<std::string> images(parsed.positional.begin() + 1, parsed.positional.end());
    uint32_t width = 0, height = 0;
    for (size_t i = 0; i < images.size(); ++i) {
        uint32_t w = 0, h = 0;
        std::string error;
        if (!readPngSize(images[i], &w, &h, &error)) fail(images[i], error, FLT_ERR_OPEN_READ);
        if (i == 0) width = w, height = h;
        if (w != width || h != height)
            fail(images[i],
                 "is " + std::to_string(w) + "x" + std::to_string(h) + ", the first image " + std::to_string(width) +
                     "x" + std::to_string(height),
                 FLT_ERR_SIZE);
    }

    // Written under a temporary name and renamed at the end, so a failure
    // leaves no half-made file and an existing OUT.flc stays until then.
    const flichost::Module& m = module();
    TempSibling temp(out, false);
    for (size_t i = 0; i < images.size(); ++i) {
        flichost::Image page = loadPageImage(images[i], parsed.has("--dither"));
        flichost::SaveOptions options;
        options.mode = i == 0 ? flichost::SaveMode::NewFile : flichost::SaveMode::Append;
        if (i == 0 && !parsed.has("--no-stamp")) options.stampSource = &page;
        check(flichost::savePage(m, temp.path(), page, options), out, "page " + std::to_string(i + 1));
    }
    finishWritten(temp, out, !parsed.has("--no-pack"), speed);
    std::fprintf(stderr, "flic: %s: %zu page%s written\n", out.c_str(), images.size(), images.size() == 1 ? "" : "s");
    return 0;
}

}  // namespace cli
