// cmd_framehash.cpp -- flic framehash [--palette-shift N] FILE: per page, the
// SHA-256 of the index plane and of the 768-byte palette.
#include <cstdio>

#include "cli/cli_common.h"
#include "cli/commands.h"
#include "filesafe/file_identity.h"
#include "pages/page_walk.h"
#include "cli/sha256.h"

namespace cli {

int cmdFramehash(const Args& args) {
    ParsedArgs parsed = parseArgs("framehash", args, {}, {"--palette-shift"}, 1, 1);
    int32_t shift = 0;
    auto v = parsed.values.find("--palette-shift");
    if (v != parsed.values.end()) shift = parseCount("framehash", "--palette-shift", v->second, 8);
    filesafe::InputWatch input;
    must(input.start(parsed.positional[0]));
    flichost::FlicFile file(module(), parsed.positional[0]);
    openFlic(file);
    must(pages::walkPages(file, 1, file.info().frames, [&](int32_t page, const flichost::Image& image) {
        flichost::Palette palette = image.palette;
        for (uint8_t& c : palette) c = static_cast<uint8_t>(c >> shift);
        std::printf("%d %s %s\n", page, sha256Hex(image.indices.data(), image.indices.size()).c_str(),
                    sha256Hex(palette.data(), palette.size()).c_str());
        return filesafe::Error();
    }));
    must(input.checkUnchanged());
    return 0;
}

}  // namespace cli
