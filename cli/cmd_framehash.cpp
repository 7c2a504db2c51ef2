// cmd_framehash.cpp -- flic framehash [--palette-shift N] [--module] [--quiet] FILE: per
// page, the SHA-256 of the index plane and of the 768-byte palette. The pages
// come from the C library, or with --module from fltLoad through the host:
// the same lines either way.
#include <cstdio>
#include <string>

#include "cli/cli_common.h"
#include "cli/commands.h"
#include "cli/flic_reader.h"
#include "filesafe/file_identity.h"
#include "pages/page_walk.h"
#include "cli/sha256.h"

namespace cli {

namespace {

pages::PageVisit hashLine(int32_t shift) {
    return [shift](int32_t page, const flichost::Image& image) {
        flichost::Palette palette = image.palette;
        for (uint8_t& c : palette) c = static_cast<uint8_t>(c >> shift);
        std::printf("%d %s %s\n", page, sha256Hex(image.indices.data(), image.indices.size()).c_str(),
                    sha256Hex(palette.data(), palette.size()).c_str());
        return filesafe::Error();
    };
}

}  // namespace

int cmdFramehash(const Args& args) {
    ParsedArgs parsed = parseArgs("framehash", args, {"--module", "--quiet"}, {"--palette-shift"}, 1, 1);
    const std::string& path = parsed.positional[0];
    int32_t shift = 0;
    auto v = parsed.values.find("--palette-shift");
    if (v != parsed.values.end()) shift = parseCount("framehash", "--palette-shift", v->second, 8);
    const std::string label = parsed.has("--quiet") ? std::string() : "framehash";
    filesafe::InputWatch input;
    must(input.start(path));
    if (parsed.has("--module")) {
        flichost::FlicFile file(module(), path);
        openFlic(file);
        must(pages::walkPages(file, 1, file.info().frames, hashLine(shift), label));
    } else {
        FlicReader file(path);
        file.open();
        must(pages::walkPages(file.source(), 1, file.info().frames, hashLine(shift), label));
    }
    must(input.checkUnchanged());
    return 0;
}

}  // namespace cli
