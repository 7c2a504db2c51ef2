// cmd_check.cpp -- flic check [--json] [--quiet] FILE...: what the C library's check
// finds wrong in each file and where, one line a finding; exit 1 when
// anything but a harmless note is found, or a file cannot be checked.
#include <cstdio>
#include <vector>

#include <flicfilter/flic.h>

#include "cli/cli_common.h"
#include "cli/commands.h"
#include "cli/json_text.h"
#include "cli/list_all.h"

namespace cli {

namespace {

// The kinds by the names --json gives them, in the order of their codes.
const char* const kKindNames[] = {
    "short_header", "not_flic",   "frame_count",       "depth",      "image_size",        "first_frame",
    "short_file",   "frames_missing", "frame_header_cut", "frame_size", "frame_cut",       "chunk_header_cut",
    "chunk_size",   "chunk_past_frame", "chunk_type",    "decode",
};

const char* kindName(int kind) {
    size_t i = static_cast<size_t>(kind - FLIC_DAMAGE_SHORT_HEADER);
    return i < sizeof kKindNames / sizeof kKindNames[0] ? kKindNames[i] : "unknown";
}

std::string damageText(const flic_damage& d) {
    std::vector<char> text(flic_damage_text(&d, nullptr, 0) + 1);
    flic_damage_text(&d, text.data(), text.size());
    return text.data();
}

// Every damage of the file; a failure to check it ends this file.
std::vector<flic_damage> checkFile(const std::string& path) {
    checkInputFile(path);
    // Room for what a damaged file mostly has.
    std::vector<flic_damage> found;
    int rc = listAll(found, 64, [&](flic_damage* d, int capacity, int* count) {
        return flic_check(path.c_str(), d, capacity, count);
    });
    if (rc != FLIC_OK) fail(path, std::string("cannot check it: ") + flic_strerror(rc), 0);
    return found;
}

std::string numberOrNull(int64_t value) { return value ? std::to_string(value) : "null"; }

void printJson(const std::string& path, const std::vector<flic_damage>& found, bool damaged) {
    std::printf("{\"file\": %s, \"damaged\": %s, \"damage\": [", jsonString(path).c_str(), damaged ? "true" : "false");
    for (size_t i = 0; i < found.size(); ++i) {
        const flic_damage& d = found[i];
        std::printf("%s{\"kind\": \"%s\", \"frame\": %s, \"page\": %s, \"offset\": %lld, \"chunk_type\": %s, "
                    "\"declared\": %lld, \"held\": %lld, \"harmless\": %s, \"text\": %s}",
                    i ? ", " : "", kindName(d.kind), d.frame < 0 ? "null" : std::to_string(d.frame).c_str(),
                    numberOrNull(d.page).c_str(), static_cast<long long>(d.offset), numberOrNull(d.chunk_type).c_str(),
                    static_cast<long long>(d.declared), static_cast<long long>(d.held), d.harmless ? "true" : "false",
                    jsonString(damageText(d)).c_str());
    }
    std::printf("]}\n");
}

// quiet: only the damage, nothing for a sound file.
void printText(const std::string& path, const std::vector<flic_damage>& found, bool quiet) {
    if (found.empty() && !quiet) std::printf("%s: no damage found\n", path.c_str());
    for (const flic_damage& d : found)
        if (!quiet || !d.harmless)
            std::printf("%s: %s%s\n", path.c_str(), d.harmless ? "note: " : "", damageText(d).c_str());
}

// Whether the file is damaged: anything found that keeps a page from reading.
bool report(const std::string& path, bool json, bool quiet) {
    std::vector<flic_damage> found = checkFile(path);
    bool damaged = false;
    for (const flic_damage& d : found) damaged = damaged || !d.harmless;
    if (json)
        printJson(path, found, damaged);
    else
        printText(path, found, quiet);
    return damaged;
}

}  // namespace

int cmdCheck(const Args& args) {
    ParsedArgs parsed = parseArgs("check", args, {"--json", "--quiet"}, {}, 1, 100000);
    const bool json = parsed.has("--json"), quiet = parsed.has("--quiet");
    return eachFile(parsed.positional, [&](size_t, const std::string& path) { return !report(path, json, quiet); });
}

}  // namespace cli
