// cmd_convert.cpp -- flic convert IN OUT: FLI, FLC or a numbered PNG
// sequence in; FLC (packed), FLI, GIF or a PNG sequence out, chosen by
// OUT's name. FLIC sources keep their speed, indices and palettes; images go
// through the module as flic create writes them, then on to OUT.
#include <cctype>
#include <memory>

#include "cli/cli_common.h"
#include "cli/commands.h"
#include "cli/frame_pattern.h"
#include "cli/pack_file.h"
#include "cli/page_image.h"
#include "cli/page_walk.h"
#include "cli/png_io.h"
#include "cli/output_file.h"

namespace cli {

namespace {

enum class Kind { Flc, Fli, Gif, Pattern };

bool endsWith(const std::string& s, const std::string& end) {
    if (s.size() < end.size()) return false;
    std::string tail = s.substr(s.size() - end.size());
    for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tail == end;
}

Kind outputKind(const std::string& out) {
    if (isFramePattern(out)) {
        if (!endsWith(out, ".png")) usageError("convert", out + ": a numbered sequence is of PNG files");
        return Kind::Pattern;
    }
    if (endsWith(out, ".flc")) return Kind::Flc;
    if (endsWith(out, ".fli")) return Kind::Fli;
    if (endsWith(out, ".gif")) return Kind::Gif;
    usageError("convert", out + ": OUT ends in .flc, .fli, .gif or is a PNG pattern such as frames/%04d.png");
}

// The pages of a FLIC file as numbered indexed PNGs.
void writePattern(const std::string& source, const FramePattern& pattern, bool force) {
    flichost::FlicFile file(module(), source);
    openFlic(file);
    int32_t frames = file.info().frames;
    for (int32_t n = 1; n <= frames; ++n) refuseExisting(pattern.name(n), force);
    OutputSet pages;
    walkPages(
        file, 1, frames, [&](int32_t page, const flichost::Image& image) { writePagePng(pages.add(pattern.name(page)), image); },
        "convert");
    pages.commitAll();
}

void refuseLargeFli(const std::string& in, uint32_t w, uint32_t h) {
    if (w > FLI_MAX_WIDTH || h > FLI_MAX_HEIGHT)
        fail(in, "is " + std::to_string(w) + "x" + std::to_string(h) + ", larger than 320x200, the most an FLI holds",
             FLT_ERR_SIZE);
}

// The FLIC file's size from its header; a file that is not one fails.
void flicSize(const std::string& path, uint32_t* w, uint32_t* h) {
    flichost::FlicFile file(module(), path);
    openFlic(file);
    *w = static_cast<uint32_t>(file.info().width);
    *h = static_cast<uint32_t>(file.info().height);
}

}  // namespace

int cmdConvert(const Args& args) {
    ParsedArgs parsed = parseArgs("convert", args, {"--force", "--no-pack", "--dither", "--no-stamp"},
                                  {kSpeedOption, kFpsOption}, 2, 2);
    PackSpeed speed = parseSpeed("convert", parsed);
    const std::string& in = parsed.positional[0];
    const std::string& out = parsed.positional[1];
    bool force = parsed.has("--force");
    Kind kind = outputKind(out);
    if (kind != Kind::Pattern) refuseExisting(out, force);

    // Every size is known, and an FLI refused, before anything is written.
    std::vector<std::string> images;
    uint32_t w = 0, h = 0;
    if (isFramePattern(in)) {
        images = listFrames(parseFramePattern("convert", in));
        if (images.empty()) fail(in, "no numbered file of this pattern exists", FLT_ERR_OPEN_READ);
        checkImageSizes(images, false, &w, &h);
    } else {
        flicSize(in, &w, &h);
    }
    if (kind == Kind::Fli) refuseLargeFli(in, w, h);

    // Images become an FLC through the module first.
    std::unique_ptr<OutputFile> made;
    std::string source = in;
    if (!images.empty()) {
        made = std::make_unique<OutputFile>(kind == Kind::Pattern ? images[0] : out);
        SaveImagesOptions how;
        how.stamp = !parsed.has("--no-stamp");
        how.dither = parsed.has("--dither");
        how.progressLabel = "convert";
        saveImages(images, made->tempPath(), out, how);
        source = made->tempPath();
        if (kind == Kind::Flc && parsed.has("--no-pack")) {
            finishWritten(*made, out, false, speed);
            return 0;
        }
    }
    if (kind == Kind::Flc || kind == Kind::Fli) {
        OutputFile target(out);
        packInto(source, target.tempPath(), out, kind == Kind::Fli ? FLIC_TYPE_FLI : FLIC_TYPE_FLC, speed);
        target.commit();
    } else if (kind == Kind::Gif) {
#if FLIC_HAVE_GIF
        Args gif = {source, out};
        if (force) gif.push_back("--force");
        if (speed.set) gif.insert(gif.end(), {"--delay", std::to_string(speed.ms)});
        return cmdGif(gif);
#else
        fail(out, "this build has no GIF support", 0);
#endif
    } else {
        writePattern(source, parseFramePattern("convert", out), force);
    }
    return 0;
}

}  // namespace cli
