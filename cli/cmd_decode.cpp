// cmd_decode.cpp -- flic decode FILE [--quiet]: every page through fltLoad into the
// host's image, as a viewer stepping through the animation; writes nothing.
#include <cstdio>

#include "cli/cli_common.h"
#include "cli/commands.h"
#include "filesafe/file_identity.h"
#include "pages/page_walk.h"

namespace cli {

int cmdDecode(const Args& args) {
    ParsedArgs parsed = parseArgs("decode", args, {"--quiet"}, {}, 1, 1);
    filesafe::InputWatch input;
    must(input.start(parsed.positional[0]));
    flichost::FlicFile file(module(), parsed.positional[0]);
    openFlic(file);
    const flichost::FileInfo& info = file.info();
    int32_t pages = 0;
    must(pages::walkPages(
        file, 1, info.frames,
        [&](int32_t, const flichost::Image&) {
            ++pages;
            return filesafe::Error();
        },
        parsed.has("--quiet") ? "" : "decode"));
    must(input.checkUnchanged());
    std::printf("%d page%s, %dx%d\n", pages, pages == 1 ? "" : "s", info.width, info.height);
    return 0;
}

}  // namespace cli
