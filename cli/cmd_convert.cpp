// cmd_convert.cpp -- flic convert IN OUT: FLI, FLC, GIF, WebP, a PNG or
// JPEG image, a folder of them or a numbered sequence in; FLC (packed), FLI,
// GIF, WebP or a PNG sequence out, chosen by OUT's name. FLIC sources keep
// their speed, indices and palettes; images (PNGs, an animation's
// composited frames) and pages picked or scaled become an FLC as flic
// create writes one, then go on to OUT.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>

#include "cli/cli_common.h"
#include "cli/commands.h"
#include "cli/flic_frames.h"
#include "cli/flic_reader.h"
#include "cli/gif_pages.h"
#include "cli/keep_going.h"
#include "cli/made_folders.h"
#include "cli/pack_file.h"
#include "cli/page_image.h"
#include "cli/safe_files.h"
#include "cli/save_frames.h"
#include "filesafe/file_identity.h"
#include "imageio/frame_pattern.h"
#include "imageio/image_dir.h"
#include "imageio/image_file.h"
#include "imageio/prefetch.h"
#include "imageio/webp_read.h"
#include "imageio/webp_write.h"
#include "imageio/gif_common.h"
#include "pages/page_pipeline.h"
#include "pages/page_walk.h"
#include "pages/work_step.h"

namespace cli {

namespace {

enum class Kind { Flc, Fli, Gif, WebP, Pattern };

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
    if (endsWith(out, ".webp")) return Kind::WebP;
    usageError("convert", out + ": OUT ends in .flc, .fli, .gif, .webp or is a PNG pattern such as frames/%04d.png");
}

// The pages of a FLIC file as numbered indexed PNGs; input, when the source
// is the user's file, is checked once its last page is read.
// Returns the number of pages written.
int32_t writePattern(const std::string& source, const imageio::FramePattern& pattern, bool force,
                     const filesafe::InputWatch* input, const BadPage& bad, int32_t first, int32_t last,
                     const std::string& label) {
    FlicReader file(source);
    file.open();
    last = std::min(last, lastGoodPage(bad, file.info().frames));
    for (int32_t n = 1; n <= last - first + 1; ++n) refuseExisting(pattern.name(n), force);
    filesafe::OutputSet pages(filesafe::OutputFile::existingFor(force));
    must(pages::walkPages(
        file.source(), first, last,
        [&](int32_t page, const flichost::Image& image) {
            filesafe::OutputFile* output = nullptr;
            if (filesafe::Error e = pages.add(pattern.name(page - first + 1), &output)) return e;
            return writePagePng(*output, image);
        },
        label));
    if (input) must(input->checkUnchanged());
    must(pages.commitAll());
    return last - first + 1;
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

// A FLIC has one delay for every frame: the animation's most common one.
// Delays of 10 ms (1/100 s) and less count as 100 ms, as browsers show them.
PackSpeed animationSpeed(const std::string& in, const std::vector<uint32_t>& delaysMs, bool quiet) {
    std::map<uint32_t, int> counts;
    bool shortened = false;
    uint32_t chosen = 0;
    int most = 0;
    for (uint32_t ms : delaysMs) {
        if (ms <= 10u * (imageio::kBrowserShortestCs - 1)) ms = 10u * imageio::kBrowserShownCs, shortened = true;
        if (++counts[ms] > most) chosen = ms, most = counts[ms];
    }
    PackSpeed speed;
    speed.set = true;
    speed.ms = chosen;
    if (shortened) note(quiet, "%s: delays of 0 or 1/100 s count as 1/10 s, as browsers show them", in.c_str());
    if (counts.size() > 1)
        note(quiet, "%s: the frames' delays differ (%u to %u ms); every frame shows for %u ms, the most common",
             in.c_str(), counts.begin()->first, counts.rbegin()->first, speed.ms);
    return speed;
}

// Images are saved as the pages of an FLC on the way to any output.
void refuseTooManyFrames(const std::string& in, int32_t frames) {
    if (frames > FLIC_MAX_FRAMES)
        fail(in, "has " + std::to_string(frames) + " images, and " + flcFrameLimitText(), FLT_ERR_SIZE);
}

// The options convert passes on.
struct ConvertOptions {
    Kind kind = Kind::Flc;
    bool force = false, pack = true, stamp = true, quiet = false;
    PackSpeed speed;
    PaletteChoice palette;
    BadPage bad;  // with --keep-going, the FLIC's first page that does not decode
    std::string pagesText;  // --pages as typed; empty: every page
    int32_t first = 1, last = kLastPage;
    int32_t width = 0, height = 0;  // --resize WxH; 0: the source's size
    uint32_t plays = 0;  // --loop: GIF and WebP outputs play this many times; 0: for ever
    std::string label() const { return quiet ? std::string() : std::string("convert"); }
};

// What convert reads: images (still images, an animation's frames or a
// FLIC's pages made anew), or else a FLIC file, and their size.
struct Source {
    std::unique_ptr<imageio::FrameSource> frames;  // null: a FLIC file
    // The one input file read from start to end (not a sequence or folder).
    filesafe::InputWatch input;
    bool watched = false;
    uint32_t width = 0, height = 0;  // 0 for still images, whose sizes are found as they are read
    uint32_t flicDelayMs = 0;        // a FLIC source's delay
    bool flic = false;
    int32_t flicPages = 0;
};

void openImageList(const std::string& in, const std::vector<std::string>& images, Source* source) {
    refuseTooManyFrames(in, static_cast<int32_t>(images.size()));
    checkImageFiles(images);
    source->frames = imageio::imageFiles(images);
}

void openPatternSource(const std::string& in, Source* source) {
    std::vector<std::string> images = imageio::listFrames(patternOf(in));
    if (images.empty()) fail(in, "no numbered file of this pattern exists", FLT_ERR_OPEN_READ);
    openImageList(in, images, source);
}

void openGifSource(const std::string& in, Source* source) {
    bool cut = false;
    // The images' decoding runs ahead on as many threads as the pages' work,
    // none when that is one.
    int workers = 1;
    must(pages::pipelineWorkers(&workers));
    must(imageio::gifFrames(in, &source->frames, &source->width, &source->height, &cut, workers > 1 ? workers : 0));
    if (cut)
        std::fprintf(stderr, "flic: %s: the GIF ends without its trailer; the %d whole images before the end are used\n",
                     in.c_str(), source->frames->count());
    if (source->frames->count() == 0) fail(in, "holds no image to make a page of", FLT_ERR_FORMAT);
    refuseTooManyFrames(in, source->frames->count());
    source->frames = imageio::prefetched(std::move(source->frames));
}

void openWebpSource(const std::string& in, Source* source) {
    must(imageio::webpFrames(in, &source->frames, &source->width, &source->height));
    if (source->frames->count() == 0) fail(in, "holds no image to make a page of", FLT_ERR_FORMAT);
    refuseTooManyFrames(in, source->frames->count());
    source->frames = imageio::prefetched(std::move(source->frames));
}

// A FLIC source is read as frames when its pages are made anew: scaled,
// or some of them packed into an FLC or FLI.
bool flicAsFrames(const ConvertOptions& how) {
    return how.width > 0 || (!how.pagesText.empty() && (how.kind == Kind::Flc || how.kind == Kind::Fli));
}

// A FLIC file, from its header; one that is not one, or has no pages,
// fails.
void openFlicSource(const std::string& in, const ConvertOptions& how, Source* source) {
    FlicReader file(in);
    file.open();
    refuseNoPages(in, file.info().frames);
    source->width = static_cast<uint32_t>(file.info().width);
    source->height = static_cast<uint32_t>(file.info().height);
    source->flicDelayMs = file.delayMs();
    source->flicPages = file.info().frames;
    source->flic = true;
    if (flicAsFrames(how)) source->frames = flicFrames(in);
}

// Every count is known before anything is written, and every size but
// those of still images.
void openSource(const std::string& in, const ConvertOptions& how, Source* source) {
    if (imageio::isFramePattern(in)) return openPatternSource(in, source);
    std::error_code ec;
    if (std::filesystem::is_directory(std::filesystem::u8path(in), ec)) {
        std::vector<std::string> images;
        must(imageio::listImageDir(in, &images));
        if (images.empty()) fail(in, "holds no PNG or JPEG image", FLT_ERR_OPEN_READ);
        return openImageList(in, images, source);
    }
    // A still image is opened only to be read; anything else is checked
    // first, as every input file is.
    const imageio::FileKind kind = imageio::fileKindOf(in);
    if (kind == imageio::FileKind::Png || kind == imageio::FileKind::Jpeg) return openImageList(in, {in}, source);
    checkInputFile(in);
    must(source->input.start(in));
    source->watched = true;
    if (kind == imageio::FileKind::Gif) return openGifSource(in, source);
    if (kind == imageio::FileKind::WebP) return openWebpSource(in, source);
    openFlicSource(in, how, source);
}

// The pages picked by --pages, once the count is known.
void pickPages(const std::string& in, ConvertOptions& how, Source* source) {
    int32_t count = source->frames ? source->frames->count() : source->flicPages;
    if (how.pagesText.empty()) {
        how.first = 1, how.last = count;
        return;
    }
    fitPageRange(in, how.pagesText, count, &how.first, &how.last);
    if (source->frames && (how.first != 1 || how.last != count))
        source->frames = imageio::someFrames(std::move(source->frames), how.first, how.last);
    if (source->frames) {
        how.last = how.last - how.first + 1;
        how.first = 1;
    }
}

// Existing outputs and an FLI too large are refused, and temporaries that
// killed runs left beside OUT cleared, before any of this run is made.
void prepareOutput(const std::string& in, const std::string& out, const ConvertOptions& how, const Source& source,
                   MadeFolders* folders) {
    uint32_t w = how.width > 0 ? static_cast<uint32_t>(how.width) : source.width;
    uint32_t h = how.width > 0 ? static_cast<uint32_t>(how.height) : source.height;
    if (how.kind == Kind::Fli) refuseLargeFli(in, w, h);
    if (how.kind == Kind::Pattern) {
        imageio::FramePattern pattern = patternOf(out);
        for (int32_t n = 1; n <= how.last - how.first + 1; ++n) refuseExisting(pattern.name(n), how.force);
        folders->makeFor(pattern.name(1));
        clearPatternTemps(out);
    } else {
        clearStaleTemps(out);
    }
}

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
    save.quiet = how.quiet;
    save.progressLabel = "convert";
    save.resize = how.width > 0;
    save.width = how.width, save.height = how.height;
    // An FLC or FLI is written packed in one pass (an FLC as the module's
    // frames with --no-pack); the other outputs are made from a packed FLC.
    FlcWriter writer(tempPathOf(made), out, how.kind != Kind::Flc || how.pack,
                     how.kind == Kind::Fli ? FLIC_FLI : FLIC_FLC);
    {
        pages::WorkStep step(in, "reading its images");
        pages = saveFrames(*source.frames, writer, out, save);
    }
    if (source.watched) must(source.input.checkUnchanged());
    source.watched = false;  // the rest reads the FLC made here
    const std::vector<uint32_t>& delays = source.frames->delaysMs();
    if (!how.speed.set && source.flic) how.speed.set = true, how.speed.ms = source.flicDelayMs;
    if (!how.speed.set && !delays.empty()) how.speed = animationSpeed(in, delays, how.quiet);
    how.speed = orDefaultSpeed(how.speed);  // still images have no timing of their own
    how.first = 1, how.last = writer.pages();
    writer.finish(how.speed);
    if (how.kind != Kind::Flc && how.kind != Kind::Fli) return tempPathOf(made);
    must(made.commit());
    notePagesWritten(out, pages, how);
    return std::string();
}

// The pages as an animated WebP, each shown for the file's delay or the
// one asked for.
void writeWebp(const std::string& source, const std::string& out, const ConvertOptions& how,
               const filesafe::InputWatch* input) {
    FlicReader file(source);
    file.open();
    const int32_t last = std::min(how.last, lastGoodPage(how.bad, file.info().frames));
    uint32_t delay = how.speed.set ? how.speed.ms : file.delayMs();
    if (delay == 0) delay = kDefaultDelayMs;
    imageio::WebpWriter webp(out, static_cast<uint32_t>(file.info().width), static_cast<uint32_t>(file.info().height),
                             how.plays);
    must(webp.start());
    std::vector<uint8_t> rgb;
    must(pages::walkPages(
        file.source(), how.first, last,
        [&](int32_t, const flichost::Image& page) {
            rgb.resize(3 * page.indices.size());
            for (size_t p = 0; p < page.indices.size(); ++p)
                std::memcpy(&rgb[3 * p], &page.palette[3 * page.indices[p]], 3);
            return webp.add(rgb.data(), delay);
        },
        how.label()));
    if (input) must(input->checkUnchanged());
    filesafe::OutputFile target;
    must(target.open(out, filesafe::OutputFile::Start::Empty, filesafe::OutputFile::existingFor(how.force)));
    std::FILE* stream = nullptr;
    must(target.stream(&stream));
    must(webp.finish(stream));
    must(target.close());
    must(target.commit());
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
        gif.first = how.first;
        gif.last = std::min(how.last, lastGoodPage(how.bad, file.info().frames));
        gif.fileDelayMs = file.delayMs();
        if (how.speed.set) gif.delayMs = how.speed.ms;
        gif.delayOption = kSpeedOption;
        gif.force = how.force;
        gif.quiet = how.quiet;
        gif.plays = how.plays;
        gif.input = watched;
        writeGif(file.source(), out, gif);
#else
        fail(out, "this build has no GIF support", 0);
#endif
    } else if (how.kind == Kind::WebP) {
        writeWebp(source, out, how, watched);
    } else {
        notePagesWritten(out,
                         writePattern(source, patternOf(out), how.force, watched, how.bad, how.first, how.last,
                                      how.label()),
                         how);
    }
}

// --resize WxH (or --size): every page scaled to that size.
void parseResize(const ParsedArgs& parsed, ConvertOptions* how) {
    auto value = parsed.values.find("--resize");
    auto size = parsed.values.find("--size");
    if (value != parsed.values.end() && size != parsed.values.end())
        usageError("convert", "give --resize or --size, not both");
    if (value == parsed.values.end()) value = size;
    if (value == parsed.values.end()) return;
    const std::string& text = value->second;
    size_t x = text.find('x');
    if (x == std::string::npos) usageError("convert", value->first + " must be WxH, such as 320x200, not \"" + text + "\"");
    how->width = parseCount("convert", "width", text.substr(0, x), 65536);
    how->height = parseCount("convert", "height", text.substr(x + 1), 65536);
    if (how->width < 1 || how->height < 1) usageError("convert", value->first + " must be at least 1x1, not \"" + text + "\"");
}

ConvertOptions parseConvert(const ParsedArgs& parsed) {
    ConvertOptions how;
    how.speed = parseSpeed("convert", parsed);
    how.palette = parsePaletteChoice("convert", parsed);
    how.force = parsed.has("--force");
    how.pack = !parsed.has("--no-pack");
    how.stamp = !parsed.has("--no-stamp");
    how.quiet = parsed.has("--quiet");
    how.kind = outputKind(parsed.positional[1]);
    auto pages = parsed.values.find("--pages");
    if (pages != parsed.values.end()) {
        how.pagesText = pages->second;
        parsePageRange("convert", how.pagesText, &how.first, &how.last);
    }
    parseResize(parsed, &how);
    auto loop = parsed.values.find("--loop");
    if (loop != parsed.values.end()) {
        if (how.kind != Kind::Gif && how.kind != Kind::WebP) usageError("convert", "--loop is for GIF and WebP outputs");
        how.plays = static_cast<uint32_t>(parseCount("convert", "--loop", loop->second, 65536));
    }
    return how;
}

}  // namespace

int cmdConvert(const Args& args) {
    ParsedArgs parsed = parseArgs("convert", args,
                                  {"--force", "--no-pack", kDitherFlag, "--no-stamp", kKeepGoingFlag, "--quiet"},
                                  {kSpeedOption, kFpsOption, kPaletteOption, "--pages", "--resize", "--size", "--loop"},
                                  2, 2);
    ConvertOptions how = parseConvert(parsed);
    const std::string& in = parsed.positional[0];
    const std::string& out = parsed.positional[1];
    // An FLC or FLI is packed from the whole source; pages are left out
    // only of GIF, WebP and PNG outputs.
    const bool keepGoing = parsed.has(kKeepGoingFlag);
    if (keepGoing && (how.kind == Kind::Flc || how.kind == Kind::Fli || how.width > 0))
        usageError("convert", "--keep-going is for GIF, WebP and PNG outputs of a FLIC file, unscaled");
    if (how.kind != Kind::Pattern) refuseExisting(out, how.force);

    Source source;
    openSource(in, how, &source);
    pickPages(in, how, &source);
    if (keepGoing && source.frames) usageError("convert", "--keep-going is for a FLIC file's pages");
    MadeFolders folders;
    prepareOutput(in, out, how, source, &folders);
    if (!source.frames) {
        if (keepGoing) how.bad = findBadPage(in, how.first, how.last);
        if (how.bad.page == how.first) return reportBadPage(in, how.bad, how.first, 0);
        writeOutput(in, out, how, source.watched ? &source.input : nullptr);
        folders.keep();
        return reportBadPage(in, how.bad, how.first, how.bad.page - how.first);
    }
    filesafe::OutputFile made;
    std::string flc = imagesToFlc(source, in, out, how, made);
    if (!flc.empty()) writeOutput(flc, out, how, nullptr);
    folders.keep();
    return 0;
}

}  // namespace cli
