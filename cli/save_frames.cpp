// save_frames.cpp -- frames to pages, and pages to the writer.
#include "cli/save_frames.h"

#include <cstdio>

#include "cli/page_image.h"
#include "imageio/png_io.h"
#include "imageio/quantize.h"
#include "pages/progress.h"
#include "pages/work_step.h"

namespace cli {

const char* const kPaletteOption = "--palette";
const char* const kDitherFlag = "--dither";

PaletteChoice parsePaletteChoice(const std::string& command, const ParsedArgs& parsed) {
    PaletteChoice choice;
    choice.dither = parsed.has(kDitherFlag);
    auto value = parsed.values.find(kPaletteOption);
    if (value == parsed.values.end()) return choice;
    if (value->second == "per-page") {
        choice.mode = PaletteMode::PerPage;
    } else if (value->second == "shared") {
        choice.mode = PaletteMode::Shared;
    } else if (!value->second.empty()) {
        choice.mode = PaletteMode::Given;
        choice.path = value->second;
    } else {
        usageError(command, "--palette takes per-page, shared or a PNG file");
    }
    return choice;
}

namespace {

// The next frame; false after the last.
bool nextFrame(imageio::FrameSource& frames, imageio::Frame* frame) {
    bool got = false;
    must(frames.next(frame, &got));
    return got;
}

// The first pass: every RGB or grey image into one histogram. False when
// there was none (every image is indexed).
bool gatherPalette(imageio::FrameSource& frames, const std::string& out, const std::string& label,
                   imageio::SharedPalette* shared) {
    pages::Progress progress(label, frames.count(), "palette: image");
    imageio::Frame frame;
    bool any = false;
    for (int32_t n = 1; nextFrame(frames, &frame); ++n) {
        pages::WorkStep step(frame.name, "gathering its colours");
        checkPageSize(frame.name, frame.image.width, frame.image.height);
        if (!frame.image.indexed) {
            must(shared->add(frame.image, frame.name));
            any = true;
        }
        progress.update(n);
    }
    must(frames.rewind());
    if (any) must(shared->make(out));
    return any;
}

void useGivenPalette(const std::string& path, imageio::SharedPalette* shared) {
    checkInputFile(path);
    imageio::Picture png;
    must(imageio::readPng(path, &png));
    must(shared->use(png, path));
}

// The frame as a page: mapped to the shared palette, or on its own.
flichost::Image pageOfFrame(const imageio::Frame& frame, const imageio::SharedPalette& shared, bool toShared,
                            bool dither) {
    if (!toShared) return pageFromImage(frame.image, frame.name, dither);
    checkPageSize(frame.name, frame.image.width, frame.image.height);
    imageio::Picture page;
    must(shared.map(frame.image, frame.name, &page));
    return pageOf(std::move(page));
}

}  // namespace

int32_t saveFrames(imageio::FrameSource& frames, FlcWriter& writer, const std::string& out, const SaveFramesOptions& how) {
    const PaletteChoice& choice = how.palette;
    const std::string label = how.quiet ? std::string() : how.progressLabel;
    imageio::SharedPalette shared(choice.dither);
    bool useShared = false;
    if (choice.mode == PaletteMode::Given) {
        useGivenPalette(choice.path, &shared);
        useShared = true;
    } else if (choice.mode == PaletteMode::Shared && !frames.allIndexed()) {
        useShared = gatherPalette(frames, out, label, &shared);
    }

    pages::Progress progress(label, frames.count(), "page");
    imageio::Frame frame;
    int32_t pages = 0;
    while (nextFrame(frames, &frame)) {
        pages::WorkStep step(frame.name, "making a page of it");
        bool toShared = useShared && (choice.mode == PaletteMode::Given || !frame.image.indexed);
        flichost::Image page = pageOfFrame(frame, shared, toShared, choice.dither);
        if (writer.add(page, how.stamp))
            note(how.quiet, "%s: %dx%d image resized to %dx%d", frame.name.c_str(), page.width, page.height,
                 writer.width(), writer.height());
        progress.update(++pages);
    }
    if (pages == 0) fail(out, "no image to make a page of", FLT_ERR_FORMAT);
    if (shared.quantised())
        std::fprintf(stderr, "flic: %s: more than 256 colours, quantised to one palette of 256%s\n", out.c_str(),
                     choice.dither ? " with dithering" : "");
    return pages;
}

}  // namespace cli
