// pack_file.h -- the packer as the tool's commands use it: a speed to set
// from --speed MS or --fps N, progress on a terminal, failures that end the
// command.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "cli/cli_common.h"
#include "pack/pack.h"

namespace cli {

// A delay asked for on the command line, in milliseconds.
struct PackSpeed {
    bool set = false;
    uint32_t ms = 0;
};
// The delay given to animations made from sources without timing of their
// own (PNGs, the built-in sample), and shown for files of speed 0: 10 fps.
constexpr uint32_t kDefaultDelayMs = 100;
// --speed MS or --fps N of parsed (at most one of them); none: not set.
PackSpeed parseSpeed(const std::string& command, const ParsedArgs& parsed);
// speed, or kDefaultDelayMs when it was not set.
PackSpeed orDefaultSpeed(PackSpeed speed);
// The two options, for parseArgs' list of options with values.
extern const char* const kSpeedOption;
extern const char* const kFpsOption;

// Packs source into target (FLIC_TYPE_FLC, FLIC_TYPE_FLI or 0 for the
// source's own variant), showing
// progress when stderr is a terminal; says on stderr when the speed was
// rounded, naming the target as name, as a failure to write it does. With
// neverLarger, a result larger than the source is the source's bytes.
FlicPackReport packInto(const std::string& source, const std::string& target, const std::string& name, uint16_t type,
                        const PackSpeed& speed, bool neverLarger = false);

// Say on stderr that an FLI's speed field could not hold the delay exactly,
// and that colours were rounded to an FLI's 6 bits.
void noteSpeedRounding(const std::string& path, const FlicPackReport& report);
void noteColorRounding(const std::string& path, const FlicPackReport& report);

}  // namespace cli
