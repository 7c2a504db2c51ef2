// save_frames.cpp -- frames to pages, and pages to the writer.
#include "cli/save_frames.h"

#include <cstdio>

#include "cli/page_image.h"
#include "cli/progress.h"
#include "cli/quantize.h"
#include "cli/work_step.h"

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

// The first pass: every RGB or grey image into one histogram. False when
// there was none (every image is indexed).
bool gatherPalette(FrameSource& frames, const std::string& out, const std::string& label, SharedPalette* shared) {
    Progress progress(label, frames.count(), "palette: image");
    Frame frame;
    bool any = false;
    std::string error;
    for (int32_t n = 1; frames.next(&frame); ++n) {
        WorkStep step(frame.name, "gathering its colours");
        checkPageSize(frame.name, frame.image.width, frame.image.height);
        if (!frame.image.indexed) {
            if (!shared->add(frame.image, &error)) fail(frame.name, error, FLT_ERR_FORMAT);
            any = true;
        }
        progress.update(n);
    }
    frames.rewind();
    if (any && !shared->make(&error)) fail(out, error, FLT_ERR_FORMAT);
    return any;
}

void useGivenPalette(const std::string& path, SharedPalette* shared) {
    checkInputFile(path);
    PngImage png;
    std::string error;
    if (!readPng(path, &png, &error)) fail(path, error, FLT_ERR_OPEN_READ);
    if (!shared->use(png, &error)) fail(path, error, FLT_ERR_FORMAT);
}

}  // namespace

int32_t saveFrames(FrameSource& frames, FlcWriter& writer, const std::string& out, const SaveFramesOptions& how) {
    const PaletteChoice& choice = how.palette;
    const std::string label = how.quiet ? std::string() : how.progressLabel;
    SharedPalette shared(choice.dither);
    bool useShared = false;
    if (choice.mode == PaletteMode::Given) {
        useGivenPalette(choice.path, &shared);
        useShared = true;
    } else if (choice.mode == PaletteMode::Shared && !frames.allIndexed()) {
        useShared = gatherPalette(frames, out, label, &shared);
    }

    Progress progress(label, frames.count(), "page");
    Frame frame;
    int32_t pages = 0;
    while (frames.next(&frame)) {
        WorkStep step(frame.name, "making a page of it");
        flichost::Image page;
        bool toShared = useShared && (choice.mode == PaletteMode::Given || !frame.image.indexed);
        if (toShared) {
            checkPageSize(frame.name, frame.image.width, frame.image.height);
            std::string error;
            if (!shared.map(frame.image, &page, &error)) fail(frame.name, error, FLT_ERR_FORMAT);
        } else {
            page = pageFromImage(frame.image, frame.name, choice.dither);
        }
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
