// pack_file.cpp -- the packer behind pack, create, sample and convert.
#include "cli/pack_file.h"

#include <cerrno>
#include <cstdio>

#include "pages/progress.h"
#include "pages/work_step.h"

namespace cli {

// Turns the speed options into a delay in milliseconds and runs the packer with it, reporting on
// stderr. parseSpeed() leaves the speed unset when neither option is given; a caller may then
// apply orDefaultSpeed(), or pass it on to packInto(), which tells the packer that no speed was
// set. packInto() ends the command on failure, naming the source or the output, and otherwise
// notes a rounded speed and returns the report.
const char* const kSpeedOption = "--speed";
const char* const kFpsOption = "--fps";

namespace {

const int32_t kMaxMs = 1000000;  // 1000 s between frames
const int32_t kMaxFps = 1001;

}  // namespace

PackSpeed parseSpeed(const std::string& command, const ParsedArgs& parsed) {
    PackSpeed speed;
    auto ms = parsed.values.find(kSpeedOption);
    auto fps = parsed.values.find(kFpsOption);
    if (ms != parsed.values.end() && fps != parsed.values.end())
        usageError(command, "give --speed or --fps, not both");
    if (ms != parsed.values.end()) {
        speed.set = true;
        speed.ms = static_cast<uint32_t>(parseCount(command, "--speed", ms->second, kMaxMs + 1));
    } else if (fps != parsed.values.end()) {
        int32_t n = parseCount(command, "--fps", fps->second, kMaxFps);
        // Also keeps the division below from dividing by zero.
        if (n < 1) usageError(command, "--fps must be at least 1");
        speed.set = true;
        // Adding half of n rounds to the nearest millisecond: 60 fps gives (1000 + 30) / 60 = 17,
        // where plain division would give 16.
        speed.ms = static_cast<uint32_t>((MS_PER_SECOND + n / 2) / n);
    }
    return speed;
}

// A speed that was set passes through unchanged, an explicit 0 included.
PackSpeed orDefaultSpeed(PackSpeed speed) {
    if (!speed.set) {
        speed.set = true;
        speed.ms = kDefaultDelayMs;
    }
    return speed;
}

namespace {

// The packer counts the source's frames itself; the line takes its total from it.
void showProgress(void* context, int32_t done, int32_t frames) {
    static_cast<pages::Progress*>(context)->update(done, frames);
}

}  // namespace

FlicPackReport packInto(const std::string& source, const std::string& target, const std::string& name, uint16_t type,
                        const PackSpeed& speed, bool neverLarger) {
    pages::WorkStep step(name, "packing it");
    pages::Progress progress(source, 0, "frame");
    FlicPackOptions options = {type, speed.set ? 1 : 0, speed.ms, showProgress, &progress, neverLarger ? 1 : 0};
    FlicPackReport report;
    // Cleared so that a failure which sets no errno is not explained by one left from an earlier
    // call.
    errno = 0;
    int32_t rc = packFlic(source.c_str(), target.c_str(), &options, &report);
    // Taken before anything else runs that could change it.
    int error = errno;
    if (rc == FLT_ERR_SIZE && type != FLIC_TYPE_FLC)
        fail(source, fliSizeLimitText(), rc);
    // Creating and writing concern the output; the rest, the source.
    bool output = rc == FLT_ERR_WRITE || rc == FLT_ERR_OPEN;
    check(rc, output ? name : source, "packing", error);
    noteSpeedRounding(name, report);
    return report;
}

void noteColorRounding(const std::string& path, const FlicPackReport& report) {
    if (report.colorsRounded)
        std::fprintf(stderr, "flic: %s: %u palette components rounded to multiples of 4 (6 bits)\n", path.c_str(),
                     report.colorsRounded);
}

void noteSpeedRounding(const std::string& path, const FlicPackReport& report) {
    // Prints the stored ticks along with the milliseconds they come to, which may differ from the
    // delay asked for.
    if (report.speedRounded)
        std::fprintf(stderr, "flic: %s: the delay is rounded to %u/%d s (%u ms)\n", path.c_str(), report.speed,
                     FLI_TICKS_PER_SECOND, flicSpeedToMs(FLIC_TYPE_FLI, report.speed));
}

}  // namespace cli
