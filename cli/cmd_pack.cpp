// cmd_pack.cpp -- flic pack FILE [--no-wait] [--quiet]: the file rewritten compactly in its own
// variant (an FLI stays an FLI, for the engines that read only FLI), on a
// copy that replaces it only when the whole file was packed.
#include <cstdio>

#include "cli/cli_common.h"
#include "cli/commands.h"
#include "cli/pack_file.h"
#include "cli/safe_files.h"
#include "filesafe/file_identity.h"

namespace cli {

int cmdPack(const Args& args) {
    ParsedArgs parsed = parseArgs("pack", args, {kNoWaitFlag, "--quiet"}, {}, 1, 1);
    const std::string& path = parsed.positional[0];
    filesafe::EditLock lock;
    lockForEdit(lock, path, !parsed.has(kNoWaitFlag));
    std::error_code ec;
    checkInputFile(path);
    filesafe::InputWatch input;
    must(input.start(path));
    uintmax_t before = std::filesystem::file_size(std::filesystem::u8path(path), ec);
    if (ec) fail(path, "cannot read it: " + ec.message(), FLT_ERR_OPEN_READ);
    clearStaleTemps(path);
    filesafe::OutputFile packed;
    must(packed.open(path, filesafe::OutputFile::Start::AccessOfTarget));
    FlicPackReport report = packInto(path, tempPathOf(packed), path, 0, PackSpeed(), true);
    // An FLI holds 6-bit colours; one whose chunks carry finer ones would not
    // keep its pages, so it is left as it was.
    if (report.colorsRounded)
        fail(path, "an FLI with colours that are not multiples of 4: packing it would round " +
                       std::to_string(report.colorsRounded) + " palette components; left as it was (convert it to .flc)",
             FLT_ERR_FORMAT);
    must(input.checkUnchanged());
    must(packed.commit());
    note(parsed.has("--quiet"), "%s: %llu bytes packed to %u", path.c_str(), static_cast<unsigned long long>(before),
         report.size);
    return 0;
}

}  // namespace cli
