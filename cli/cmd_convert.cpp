// cmd_convert.cpp -- flic convert IN OUT: FLI, FLC, GIF or a numbered PNG
// sequence in; FLC (packed), FLI, GIF or a PNG sequence out, chosen by
// OUT's name. FLIC sources keep their speed, indices and palettes; images
// (PNGs, a GIF's composited frames) go through the module as flic create
// writes them, then on to OUT.
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>

#include "cli/cli_common.h"
#include "cli/commands.h"
#include "cli/file_identity.h"
#include "cli/frame_pattern.h"
#include "cli/gif_common.h"
#include "cli/gif_write.h"
#include "cli/output_file.h"
#include "cli/pack_file.h"
#include "cli/page_image.h"
#include "cli/page_walk.h"
#include "cli/png_io.h"
#include "cli/save_frames.h"
#include "cli/work_step.h"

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

// The pages of a FLIC file as numbered indexed PNGs; input, when the source
// is the user's file, is checked once its last page is read.
void writePattern(const std::string& source, const FramePattern& pattern, bool force, const InputWatch* input) {
    flichost::FlicFile file(module(), source);
    openFlic(file);
    int32_t frames = file.info().frames;
    for (int32_t n = 1; n <= frames; ++n) refuseExisting(pattern.name(n), force);
    OutputSet pages(OutputFile::existingFor(force));
    walkPages(
        file, 1, frames, [&](int32_t page, const flichost::Image& image) { writePagePng(pages.add(pattern.name(page)), image); },
        "convert");
    if (input) input->checkUnchanged();
    pages.commitAll();
}

// Temporary files that killed runs left beside a PNG pattern's files: of
// its pages, and of the FLC made on the way (named after the pattern).
void clearPatternTemps(const std::string& out) {
    // The prefix's last part, before the number, starts every such name.
    std::filesystem::path first = std::filesystem::u8path(parseFramePattern("convert", out).prefix + "0");
    std::string start = first.filename().u8string();
    start.pop_back();
    clearStaleTemps(first.has_parent_path() ? first.parent_path().u8string() : ".", start);
}

void refuseLargeFli(const std::string& in, uint32_t w, uint32_t h) {
    if (w > FLI_MAX_WIDTH || h > FLI_MAX_HEIGHT)
        fail(in, "is " + std::to_string(w) + "x" + std::to_string(h) + ", " + fliSizeLimitText(), FLT_ERR_SIZE);
}

// The FLIC file's size from its header; a file that is not one, or has no
// pages, fails.
void flicSize(const std::string& path, uint32_t* w, uint32_t* h) {
    flichost::FlicFile file(module(), path);
    openFlic(file);
    refuseNoPages(path, file.info().frames);
    *w = static_cast<uint32_t>(file.info().width);
    *h = static_cast<uint32_t>(file.info().height);
}

bool isGif(const std::string& path) {
    char magic[4] = {};
    std::ifstream file(std::filesystem::u8path(path), std::ios::binary);
    return file.read(magic, sizeof magic) && std::string(magic, sizeof magic) == "GIF8";
}

// A FLIC has one delay for every frame: the GIF's most common one. Delays of
// 0 and 1/100 s count as 1/10 s, as browsers show them.
PackSpeed gifSpeed(const std::string& in, const std::vector<uint16_t>& delaysCs) {
    std::map<uint16_t, int> counts;
    bool shortened = false;
    uint16_t chosen = 0;
    int most = 0;
    for (uint16_t cs : delaysCs) {
        if (cs < kBrowserShortestCs) cs = kBrowserShownCs, shortened = true;
        if (++counts[cs] > most) chosen = cs, most = counts[cs];
    }
    PackSpeed speed;
    speed.set = true;
    speed.ms = 10u * chosen;
    if (shortened)
        std::fprintf(stderr, "flic: %s: delays of 0 or 1/100 s count as 1/10 s, as browsers show them\n", in.c_str());
    if (counts.size() > 1)
        std::fprintf(stderr, "flic: %s: the frames' delays differ (%u to %u ms); every frame shows for %u ms, the most common\n",
                     in.c_str(), 10u * counts.begin()->first, 10u * counts.rbegin()->first, speed.ms);
    return speed;
}

// Images are saved as the pages of an FLC on the way to any output.
void refuseTooManyFrames(const std::string& in, int32_t frames) {
    if (frames > FLIC_MAX_FRAMES)
        fail(in, "has " + std::to_string(frames) + " images, and " + flcFrameLimitText(), FLT_ERR_SIZE);
}

}  // namespace

int cmdConvert(const Args& args) {
    ParsedArgs parsed = parseArgs("convert", args, {"--force", "--no-pack", kDitherFlag, "--no-stamp"},
                                  {kSpeedOption, kFpsOption, kPaletteOption}, 2, 2);
    PackSpeed speed = parseSpeed("convert", parsed);
    PaletteChoice palette = parsePaletteChoice("convert", parsed);
    const std::string& in = parsed.positional[0];
    const std::string& out = parsed.positional[1];
    bool force = parsed.has("--force");
    Kind kind = outputKind(out);
    if (kind != Kind::Pattern) refuseExisting(out, force);

    // Every size and count is known, existing outputs and an FLI too large
    // refused, before anything is written.
    std::unique_ptr<FrameSource> frames;
    // The one input file read from start to end (not a PNG sequence).
    std::optional<InputWatch> input;
    uint32_t w = 0, h = 0;
    if (isFramePattern(in)) {
        std::vector<std::string> images = listFrames(parseFramePattern("convert", in));
        if (images.empty()) fail(in, "no numbered file of this pattern exists", FLT_ERR_OPEN_READ);
        refuseTooManyFrames(in, static_cast<int32_t>(images.size()));
        ImageHeaders headers = checkImageSizes(images, false);
        w = headers.width, h = headers.height;
        frames = pngFrames(images, headers.allIndexed);
    } else {
        checkInputFile(in);
        input.emplace(in);
        if (isGif(in)) {
            frames = gifFrames(in, &w, &h);
            if (frames->count() == 0) fail(in, "holds no image to make a page of", FLT_ERR_FORMAT);
            refuseTooManyFrames(in, frames->count());
        } else {
            flicSize(in, &w, &h);
        }
    }
    if (kind == Kind::Fli) refuseLargeFli(in, w, h);
    if (kind == Kind::Pattern && frames) {
        FramePattern pattern = parseFramePattern("convert", out);
        for (int32_t n = 1; n <= frames->count(); ++n) refuseExisting(pattern.name(n), force);
    }
    // Before any temporary file of this run is made beside OUT.
    if (kind == Kind::Pattern) clearPatternTemps(out);
    else clearStaleTemps(out);
    const InputWatch* watched = input ? &*input : nullptr;

    // Images become an FLC first.
    std::unique_ptr<OutputFile> made;
    std::string source = in;
    if (frames) {
        made = std::make_unique<OutputFile>(out, OutputFile::Start::Empty, OutputFile::existingFor(force));
        SaveFramesOptions how;
        how.stamp = !parsed.has("--no-stamp");
        how.palette = palette;
        how.progressLabel = "convert";
        // An FLC is written packed in one pass (or as the module's frames
        // with --no-pack); the other outputs are made from the module's file.
        FlcWriter writer(made->tempPath(), out, kind == Kind::Flc && !parsed.has("--no-pack"));
        {
            WorkStep step(in, "reading its images");
            saveFrames(*frames, writer, out, how);
        }
        if (watched) watched->checkUnchanged();
        watched = nullptr;  // the rest reads the FLC made here
        if (!speed.set && !frames->delaysCs().empty()) speed = gifSpeed(in, frames->delaysCs());
        if (kind == Kind::Flc) {
            writer.finish(speed);
            made->commit();
            return 0;
        }
        source = made->tempPath();
    }
    if (kind == Kind::Flc || kind == Kind::Fli) {
        OutputFile target(out, OutputFile::Start::Empty, OutputFile::existingFor(force));
        noteColorRounding(
            out, packInto(source, target.tempPath(), out, kind == Kind::Fli ? FLIC_TYPE_FLI : FLIC_TYPE_FLC, speed));
        if (watched) watched->checkUnchanged();
        target.commit();
    } else if (kind == Kind::Gif) {
#if FLIC_HAVE_GIF
        flichost::FlicFile file(module(), source);
        openFlic(file);
        GifRequest how;
        how.last = file.info().frames;
        if (speed.set) how.delayMs = speed.ms;
        how.delayOption = kSpeedOption;
        how.force = force;
        how.input = watched;
        writeGif(file, out, how);
#else
        fail(out, "this build has no GIF support", 0);
#endif
    } else {
        writePattern(source, parseFramePattern("convert", out), force, watched);
    }
    return 0;
}

}  // namespace cli
