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
#include "cli/flic_reader.h"
#include "cli/gif_pages.h"
#include "cli/keep_going.h"
#include "cli/pack_file.h"
#include "cli/page_image.h"
#include "cli/safe_files.h"
#include "cli/save_frames.h"
#include "filesafe/file_identity.h"
#include "imageio/frame_pattern.h"
#include "imageio/gif_common.h"
#include "pages/page_walk.h"
#include "pages/work_step.h"

namespace cli {

namespace {

enum class Kind { Flc, Fli, Gif, Pattern };

bool endsWith(const std::string& s, const std::string& end) {
    if (s.size() < end.size()) return false;
    std::string tail = s.substr(s.size() - end.size());
    for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return tail == end;
}

imageio::FramePattern patternOf(const std::string& text) {
    imageio::FramePattern pattern;
    if (filesafe::Error e = imageio::parseFramePattern(text, &pattern)) usageError("convert", e.what);
    return pattern;
}

Kind outputKind(const std::string& out) {
    if (imageio::isFramePattern(out)) {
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
// Returns the number of pages written.
int32_t writePattern(const std::string& source, const imageio::FramePattern& pattern, bool force,
                     const filesafe::InputWatch* input, const BadPage& bad) {
    FlicReader file(source);
    file.open();
    int32_t frames = lastGoodPage(bad, file.info().frames);
    for (int32_t n = 1; n <= frames; ++n) refuseExisting(pattern.name(n), force);
    filesafe::OutputSet pages(filesafe::OutputFile::existingFor(force));
    must(pages::walkPages(
        file.source(), 1, frames,
        [&](int32_t page, const flichost::Image& image) {
            filesafe::OutputFile* output = nullptr;
            if (filesafe::Error e = pages.add(pattern.name(page), &output)) return e;
            return writePagePng(*output, image);
        },
        "convert"));
    if (input) must(input->checkUnchanged());
    must(pages.commitAll());
    return frames;
}

// Temporary files that killed runs left beside a PNG pattern's files: of
// its pages, and of the FLC made on the way (named after the pattern).
void clearPatternTemps(const std::string& out) {
    // The prefix's last part, before the number, starts every such name.
    std::filesystem::path first = std::filesystem::u8path(patternOf(out).prefix + "0");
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
    FlicReader file(path);
    file.open();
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
        if (cs < imageio::kBrowserShortestCs) cs = imageio::kBrowserShownCs, shortened = true;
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

// What convert reads: images (a PNG sequence or a GIF's frames), or else a
// FLIC file, and their size.
struct Source {
    std::unique_ptr<imageio::FrameSource> frames;  // null: a FLIC file
    // The one input file read from start to end (not a PNG sequence).
    filesafe::InputWatch input;
    bool watched = false;
    uint32_t width = 0, height = 0;
};

void openPatternSource(const std::string& in, Source* source) {
    std::vector<std::string> images = imageio::listFrames(patternOf(in));
    if (images.empty()) fail(in, "no numbered file of this pattern exists", FLT_ERR_OPEN_READ);
    refuseTooManyFrames(in, static_cast<int32_t>(images.size()));
    ImageHeaders headers = checkImageSizes(images, false);
    source->width = headers.width, source->height = headers.height;
    source->frames = imageio::pngFrames(images, headers.allIndexed);
}

void openGifSource(const std::string& in, Source* source) {
    bool cut = false;
    must(imageio::gifFrames(in, &source->frames, &source->width, &source->height, &cut));
    if (cut)
        std::fprintf(stderr, "flic: %s: the GIF ends without its trailer; the %d whole images before the end are used\n",
                     in.c_str(), source->frames->count());
    if (source->frames->count() == 0) fail(in, "holds no image to make a page of", FLT_ERR_FORMAT);
    refuseTooManyFrames(in, source->frames->count());
}

// Every size and count is known before anything is written.
void openSource(const std::string& in, Source* source) {
    if (imageio::isFramePattern(in)) return openPatternSource(in, source);
    checkInputFile(in);
    must(source->input.start(in));
    source->watched = true;
    if (isGif(in)) return openGifSource(in, source);
    flicSize(in, &source->width, &source->height);
}

// Existing outputs and an FLI too large are refused, and temporaries that
// killed runs left beside OUT cleared, before any of this run is made.
void prepareOutput(const std::string& in, const std::string& out, Kind kind, bool force, const Source& source) {
    if (kind == Kind::Fli) refuseLargeFli(in, source.width, source.height);
    if (kind == Kind::Pattern && source.frames) {
        imageio::FramePattern pattern = patternOf(out);
        for (int32_t n = 1; n <= source.frames->count(); ++n) refuseExisting(pattern.name(n), force);
    }
    if (kind == Kind::Pattern) clearPatternTemps(out);
    else clearStaleTemps(out);
}

// The options convert passes on.
struct ConvertOptions {
    Kind kind = Kind::Flc;
    bool force = false, pack = true, stamp = true;
    PackSpeed speed;
    PaletteChoice palette;
    BadPage bad;  // with --keep-going, the FLIC's first page that does not decode
    bool quiet = false;  // no closing summary
};

// The closing summary of an FLC, FLI or PNG output (a GIF's says more).
void notePagesWritten(const std::string& out, int32_t pages, const ConvertOptions& how) {
    note(how.quiet, "%s: %d page%s written", out.c_str(), pages, pages == 1 ? "" : "s");
}

// Images become an FLC first, under OUT's temporary name: OUT itself, or
// the source of the rest, whose path is returned.
std::string imagesToFlc(Source& source, const std::string& in, const std::string& out, ConvertOptions& how,
                        filesafe::OutputFile& made) {
    int32_t pages = 0;
    must(made.open(out, filesafe::OutputFile::Start::Empty, filesafe::OutputFile::existingFor(how.force)));
    SaveFramesOptions save;
    save.stamp = how.stamp;
    save.palette = how.palette;
    save.progressLabel = "convert";
    // An FLC is written packed in one pass (or as the module's frames
    // with --no-pack); the other outputs are made from the module's file.
    FlcWriter writer(tempPathOf(made), out, how.kind == Kind::Flc && how.pack);
    {
        pages::WorkStep step(in, "reading its images");
        pages = saveFrames(*source.frames, writer, out, save);
    }
    if (source.watched) must(source.input.checkUnchanged());
    source.watched = false;  // the rest reads the FLC made here
    const std::vector<uint16_t>& delays = source.frames->delaysCs();
    if (!how.speed.set && !delays.empty()) how.speed = gifSpeed(in, delays);
    how.speed = orDefaultSpeed(how.speed);  // PNGs have no timing of their own
    if (how.kind != Kind::Flc) return tempPathOf(made);
    writer.finish(how.speed);
    must(made.commit());
    notePagesWritten(out, pages, how);
    return std::string();
}

// OUT made from the FLIC file at source.
void writeOutput(const std::string& source, const std::string& out, const ConvertOptions& how,
                 const filesafe::InputWatch* watched) {
    if (how.kind == Kind::Flc || how.kind == Kind::Fli) {
        filesafe::OutputFile target;
        must(target.open(out, filesafe::OutputFile::Start::Empty, filesafe::OutputFile::existingFor(how.force)));
        uint16_t type = how.kind == Kind::Fli ? FLIC_TYPE_FLI : FLIC_TYPE_FLC;
        noteColorRounding(out, packInto(source, tempPathOf(target), out, type, how.speed));
        if (watched) must(watched->checkUnchanged());
        must(target.commit());
        FlicReader written(out);
        written.open();
        notePagesWritten(out, written.info().frames, how);
    } else if (how.kind == Kind::Gif) {
#if FLIC_HAVE_GIF
        FlicReader file(source);
        file.open();
        GifRequest gif;
        gif.last = lastGoodPage(how.bad, file.info().frames);
        gif.fileDelayMs = file.delayMs();
        if (how.speed.set) gif.delayMs = how.speed.ms;
        gif.delayOption = kSpeedOption;
        gif.force = how.force;
        gif.input = watched;
        writeGif(file.source(), out, gif);
#else
        fail(out, "this build has no GIF support", 0);
#endif
    } else {
        notePagesWritten(out, writePattern(source, patternOf(out), how.force, watched, how.bad), how);
    }
}

}  // namespace

int cmdConvert(const Args& args) {
    ParsedArgs parsed = parseArgs("convert", args, {"--force", "--no-pack", kDitherFlag, "--no-stamp", kKeepGoingFlag},
                                  {kSpeedOption, kFpsOption, kPaletteOption}, 2, 2);
    ConvertOptions how;
    how.speed = parseSpeed("convert", parsed);
    how.palette = parsePaletteChoice("convert", parsed);
    const std::string& in = parsed.positional[0];
    const std::string& out = parsed.positional[1];
    how.force = parsed.has("--force");
    how.pack = !parsed.has("--no-pack");
    how.stamp = !parsed.has("--no-stamp");
    how.kind = outputKind(out);
    // An FLC or FLI is packed from the whole source; pages are left out
    // only of GIF and PNG outputs.
    if (parsed.has(kKeepGoingFlag) && (how.kind == Kind::Flc || how.kind == Kind::Fli))
        usageError("convert", "--keep-going is for GIF and PNG outputs of a FLIC file");
    if (how.kind != Kind::Pattern) refuseExisting(out, how.force);

    Source source;
    openSource(in, &source);
    prepareOutput(in, out, how.kind, how.force, source);
    if (!source.frames) {
        int32_t frames = FLIC_MAX_FRAMES;
        if (parsed.has(kKeepGoingFlag)) how.bad = findBadPage(in, 1, frames);
        if (how.bad.page == 1) return reportBadPage(in, how.bad, 1, 0);
        writeOutput(in, out, how, source.watched ? &source.input : nullptr);
        return reportBadPage(in, how.bad, 1, how.bad.page - 1);
    }
    filesafe::OutputFile made;
    std::string flc = imagesToFlc(source, in, out, how, made);
    if (how.kind != Kind::Flc) writeOutput(flc, out, how, nullptr);
    return 0;
}

}  // namespace cli
