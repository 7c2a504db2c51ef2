// save_frames.cpp -- frames to pages, and pages to the writer.
#include "cli/save_frames.h"

#include <cstdio>

#include "cli/frame_pool.h"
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

// The first pass: the colours of every RGB or grey image, counted on the
// workers, into one histogram in the images' order. False when there was
// none (every image is indexed).
bool gatherPalette(imageio::FrameSource& frames, const std::string& out, const std::string& label,
                   imageio::SharedPalette* shared) {
    pages::Progress progress(label, frames.count(), "palette: image");
    bool any = false;
    int32_t n = 0;
    poolFrames(
        frames,
        [](FrameJob& job) {
            const imageio::Picture& image = job.frame.image;
            checkPageSize(job.frame.name, image.width, image.height);
            job.colors = image.indexed ? imageio::ImageColors() : imageio::colorsOf(image);
        },
        [&](FrameJob& job) {
            pages::WorkStep step(job.frame.name, "gathering its colours");
            if (!job.frame.image.indexed) {
                must(shared->add(job.colors, job.frame.name));
                any = true;
            }
            progress.update(++n);
        });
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

// The frame as a page: mapped to the shared palette, or on its own
// (*quantised tells whether it had to be).
flichost::Image pageOfFrame(const imageio::Frame& frame, const imageio::SharedPalette& shared, bool toShared,
                            bool dither, bool* quantised) {
    checkPageSize(frame.name, frame.image.width, frame.image.height);
    imageio::Picture page;
    *quantised = false;
    if (toShared) {
        must(shared.map(frame.image, frame.name, &page));
    } else {
        imageio::Conversion how = imageio::Conversion::Indexed;
        must(imageio::toPage(frame.image, frame.name, dither, &page, &how));
        *quantised = how == imageio::Conversion::Quantised;
    }
    return pageOf(std::move(page));
}

}  // namespace

int32_t saveFrames(imageio::FrameSource& frames, FlcWriter& writer, const std::string& out, const SaveFramesOptions& how) {
    const PaletteChoice& choice = how.palette;
    const std::string label = how.quiet ? std::string() : how.progressLabel;
    // The work is spread over the images (poolFrames); the shared palette's
    // own quantising, on this thread, is short.
    imageio::quantiseOnThisThread();
    imageio::SharedPalette shared(choice.dither);
    bool useShared = false;
    if (choice.mode == PaletteMode::Given) {
        useGivenPalette(choice.path, &shared);
        useShared = true;
    } else if (choice.mode == PaletteMode::Shared && !frames.allIndexed()) {
        useShared = gatherPalette(frames, out, label, &shared);
    }

    // The pages are made on the workers, and written in order.
    pages::Progress progress(label, frames.count(), "page");
    int32_t pages = 0;
    poolFrames(
        frames,
        [&](FrameJob& job) {
            bool toShared = useShared && (choice.mode == PaletteMode::Given || !job.frame.image.indexed);
            job.page = pageOfFrame(job.frame, shared, toShared, choice.dither, &job.quantised);
        },
        [&](FrameJob& job) {
            const std::string& name = job.frame.name;
            pages::WorkStep step(name, "making a page of it");
            note(how.quiet || !job.quantised, "%s: more than 256 colours, quantised to 256%s", name.c_str(),
                 choice.dither ? " with dithering" : "");
            if (writer.add(job.page, how.stamp))
                note(how.quiet, "%s: %dx%d image resized to %dx%d", name.c_str(), job.page.width, job.page.height,
                     writer.width(), writer.height());
            progress.update(++pages);
        });
    if (pages == 0) fail(out, "no image to make a page of", FLT_ERR_FORMAT);
    note(how.quiet || !shared.quantised(), "%s: more than 256 colours, quantised to one palette of 256%s", out.c_str(),
         choice.dither ? " with dithering" : "");
    return pages;
}

}  // namespace cli
