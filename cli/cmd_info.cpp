// cmd_info.cpp -- flic info [--json] FILE...: what fltInfo says of each file,
// its frame delay (from loading page 1) and its postage stamp; with --json
// one object per line. A file that cannot be described is reported and the
// others still are (exit 1).
#include <cstdio>

#include "cli/cli_common.h"
#include "cli/commands.h"

namespace cli {

namespace {

std::string jsonString(const std::string& s) {
    std::string out = "\"";
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// Frames a second at the delay, to two decimals; none for a delay of 0.
std::string fpsText(uint32_t delayMs, const char* none) {
    if (delayMs == 0) return none;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", 1000.0 / delayMs);
    return buf;
}

void describe(const std::string& path, bool json) {
    flichost::FlicFile file(module(), path);
    openFlic(file);
    const flichost::FileInfo& info = file.info();

    // The module states the delay when it loads a page; it sets it before
    // decoding, so a page that then fails to decode still gives it.
    flichost::Image first;
    int32_t loaded = file.loadPage(1, &first);
    bool delayKnown = first.delayMs != flichost::kNoDelay;

    flichost::Image stamp;
    // A file without pages has no first frame to hold a stamp.
    int32_t stampResult = info.frames == 0 ? FLT_ERR_NO_STAMP : flichost::readStamp(module(), path, &stamp);
    bool hasStamp = stampResult == FLT_SUCCESS;

    if (json) {
        std::printf("{\"file\": %s, \"format\": \"%s\", \"width\": %d, \"height\": %d, \"depth\": %d, "
                    "\"frames\": %d, \"speed\": %u, \"delay_ms\": ",
                    jsonString(path).c_str(), info.formatName(), info.width, info.height, info.depth, info.frames,
                    info.speed);
        if (delayKnown)
            std::printf("%u", first.delayMs);
        else
            std::printf("null");
        std::printf(", \"fps\": %s", delayKnown ? fpsText(first.delayMs, "null").c_str() : "null");
        std::printf(", \"size_bytes\": %d, \"compression\": %s, \"has_stamp\": %s", info.sizeInBytes,
                    jsonString(info.compression).c_str(), hasStamp ? "true" : "false");
        if (hasStamp)
            std::printf(", \"stamp_width\": %d, \"stamp_height\": %d", stamp.width, stamp.height);
        else
            std::printf(", \"stamp_width\": null, \"stamp_height\": null");
        if (!hasStamp && stampResult != FLT_ERR_NO_STAMP)
            std::printf(", \"stamp_error\": %s", jsonString(flichost::resultName(stampResult)).c_str());
        std::printf("}\n");
        return;
    }

    std::printf("file:         %s\n", path.c_str());
    std::printf("format:       %s\n", info.formatName());
    std::printf("width:        %d\n", info.width);
    std::printf("height:       %d\n", info.height);
    std::printf("depth:        %d\n", info.depth);
    std::printf("frames:       %d\n", info.frames);
    std::printf("speed:        %u (%s)\n", info.speed, info.format == FLT_FORMAT_FLI ? "1/70 s" : "ms");
    if (delayKnown)
        std::printf("delay:        %u ms (%s fps)\n", first.delayMs, fpsText(first.delayMs, "no").c_str());
    else
        std::printf("delay:        unknown (%s)\n", flichost::resultName(loaded).c_str());
    std::printf("decoded size: %d bytes\n", info.sizeInBytes);
    std::printf("compression:  %s\n", info.compression.c_str());
    if (hasStamp)
        std::printf("stamp:        %dx%d\n", stamp.width, stamp.height);
    else if (stampResult == FLT_ERR_NO_STAMP)
        std::printf("stamp:        none\n");
    else
        std::printf("stamp:        unreadable (%s)\n", flichost::resultName(stampResult).c_str());
    if (loaded != FLT_SUCCESS)
        std::printf("page 1:       does not decode (%s)\n", flichost::resultName(loaded).c_str());
}

}  // namespace

int cmdInfo(const Args& args) {
    ParsedArgs parsed = parseArgs("info", args, {"--json"}, {}, 1, 100000);
    int status = 0;
    for (size_t i = 0; i < parsed.positional.size(); ++i) {
        if (i > 0 && !parsed.has("--json")) std::printf("\n");
        try {
            describe(parsed.positional[i], parsed.has("--json"));
        } catch (const Failure& f) {
            // The other files are still described; this one is reported as
            // every failure is.
            std::fflush(stdout);
            reportFailure(f);
            status = 1;
        }
    }
    return status;
}

}  // namespace cli
