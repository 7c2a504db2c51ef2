// cmd_decode.cpp -- flic decode FILE [--quiet]: every page in order through the C
// library, one frame's work each, as a viewer stepping through the animation;
// writes nothing.
#include <cstdio>

#include "cli/cli_common.h"
#include "cli/commands.h"
#include "cli/flic_reader.h"
#include "filesafe/file_identity.h"
#include "pages/page_walk.h"

namespace cli {

int cmdDecode(const Args& args) {
    ParsedArgs parsed = parseArgs("decode", args, {"--quiet"}, {}, 1, 1);
    filesafe::InputWatch input;
    must(input.start(parsed.positional[0]));
    FlicReader file(parsed.positional[0]);
    file.open();
    const flichost::FileInfo& info = file.info();
    int32_t pages = 0;
    must(pages::walkPages(
        file.source(), 1, info.frames,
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
