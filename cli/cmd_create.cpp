// cmd_create.cpp -- flic create OUT.flc IMAGE... [--no-stamp] [--dither]
// [--force]: a new FLC file, the first image its page 1 (with a postage
// stamp made from it), the others appended.
#include <cstdio>

#include "cli/cli_common.h"
#include "cli/commands.h"
#include "cli/page_image.h"
#include "cli/temp_sibling.h"

namespace cli {

int cmdCreate(const Args& args) {
    ParsedArgs parsed = parseArgs("create", args, {"--no-stamp", "--dither", "--force"}, {}, 2, 100000);
    const std::string& out = parsed.positional[0];
    refuseExisting(out, parsed.has("--force"));

    // Every image is read and checked before anything is written.
    std::vector<flichost::Image> pages;
    for (size_t i = 1; i < parsed.positional.size(); ++i) {
        pages.push_back(loadPageImage(parsed.positional[i], parsed.has("--dither")));
        const flichost::Image& p = pages.back();
        if (p.width != pages[0].width || p.height != pages[0].height)
            fail(parsed.positional[i],
                 "is " + std::to_string(p.width) + "x" + std::to_string(p.height) + ", the first image " +
                     std::to_string(pages[0].width) + "x" + std::to_string(pages[0].height),
                 FLT_ERR_SIZE);
    }

    // Written under a temporary name and renamed at the end, so a failure
    // leaves no half-made file and an existing OUT.flc stays until then.
    const flichost::Module& m = module();
    TempSibling temp(out, false);
    flichost::SaveOptions first;
    first.mode = flichost::SaveMode::NewFile;
    first.stampSource = parsed.has("--no-stamp") ? nullptr : &pages[0];
    check(flichost::savePage(m, temp.path(), pages[0], first), out, "page 1");
    flichost::SaveOptions append;
    append.mode = flichost::SaveMode::Append;
    for (size_t i = 1; i < pages.size(); ++i)
        check(flichost::savePage(m, temp.path(), pages[i], append), out, "page " + std::to_string(i + 1));
    temp.commit();
    std::fprintf(stderr, "flic: %s: %zu page%s written\n", out.c_str(), pages.size(), pages.size() == 1 ? "" : "s");
    return 0;
}

}  // namespace cli
