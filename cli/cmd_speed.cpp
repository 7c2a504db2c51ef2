// cmd_speed.cpp -- flic speed FILE MS | flic speed FILE --fps N: the delay
// between frames changed in place (on a copy renamed over the file), in the
// file's own unit: milliseconds in an FLC, 1/70 s in an FLI.
#include <cerrno>
#include <cstdio>

#include "cli/cli_common.h"
#include "cli/commands.h"
#include "cli/pack_file.h"
#include "cli/safe_files.h"

namespace cli {

int cmdSpeed(const Args& args) {
    ParsedArgs parsed = parseArgs("speed", args, {kNoWaitFlag}, {kFpsOption}, 1, 2);
    if (parsed.positional.size() == 2) {
        if (parsed.values.count(kFpsOption)) usageError("speed", "give MS or --fps, not both");
        parsed.values[kSpeedOption] = parsed.positional[1];
    }
    PackSpeed speed = parseSpeed("speed", parsed);
    if (!speed.set) usageError("speed", "give the delay in milliseconds or --fps N");
    const std::string& path = parsed.positional[0];
    filesafe::EditLock lock;
    lockForEdit(lock, path, !parsed.has(kNoWaitFlag));
    {
        flichost::FlicFile file(module(), path);
        openFlic(file);
    }
    clearStaleTemps(path);
    filesafe::OutputFile copy;
    must(copy.open(path, filesafe::OutputFile::Start::CopyOfTarget));
    const std::string temp = tempPathOf(copy);
    FlicPackReport report{};
    errno = 0;
    int32_t result = setFlicSpeed(temp.c_str(), speed.ms, &report);
    check(result, path, "", errno);
    must(copy.commit());
    noteSpeedRounding(path, report);
    return 0;
}

}  // namespace cli
