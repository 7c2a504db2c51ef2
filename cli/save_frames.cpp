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

std::string sizeText(uint32_t w, uint32_t h) { return std::to_string(w) + "x" + std::to_string(h); }

// Pages to the writer, in order, each image's size checked against the
// first's.
class PageSaver {
public:
    PageSaver(FlcWriter& writer, const SaveFramesOptions& how, const std::string& label, int32_t total)
        : writer_(writer), how_(how), progress_(label, total, "page") {}

    // The image may be of another size than the first only with resize.
    void checkSize(const FrameJob& job) {
        const std::string& name = job.frame.name;
        if (first_.empty()) {
            first_ = name, width_ = job.width, height_ = job.height;
        } else if (!how_.resize && (job.width != width_ || job.height != height_)) {
            fail(name,
                 "is " + sizeText(job.width, job.height) + ", but the first image, " + first_ + ", is " +
                     sizeText(width_, height_) + "; give --resize to scale every image to " + sizeText(width_, height_),
                 FLT_ERR_SIZE);
        }
    }

    void save(FrameJob& job) {
        const std::string& name = job.frame.name;
        pages::WorkStep step(name, "making a page of it");
        note(how_.quiet || !job.quantised, "%s: more than 256 colours, quantised to 256%s", name.c_str(),
             how_.palette.dither ? " with dithering" : "");
        flichost::Image& page = job.page;
        if (how_.width > 0 && (page.width != how_.width || page.height != how_.height))
            page = scaledPage(page, how_.width, how_.height);
        if (writer_.add(page, how_.stamp))
            note(how_.quiet, "%s: %dx%d image resized to %dx%d", name.c_str(), page.width, page.height,
                 writer_.width(), writer_.height());
        progress_.update(++pages_);
    }
    int32_t pages() const { return pages_; }

private:
    FlcWriter& writer_;
    const SaveFramesOptions& how_;
    pages::Progress progress_;
    std::string first_;
    uint32_t width_ = 0, height_ = 0;
    int32_t pages_ = 0;
};

// The job's size and kind, kept before its pixels go to a page.
void noteImage(FrameJob& job) {
    const imageio::Picture& image = job.frame.image;
    checkPageSize(job.frame.name, image.width, image.height);
    job.width = image.width, job.height = image.height, job.indexed = image.indexed;
}

// The frame as a page: mapped to the shared palette, or on its own (an
// indexed one as it stands, its pixels taken over; job.quantised tells
// whether another had to be quantised).
void makePage(FrameJob& job, const imageio::SharedPalette& shared, bool toShared, bool dither) {
    imageio::Frame& frame = job.frame;
    imageio::Picture page;
    job.quantised = false;
    if (toShared) {
        must(shared.map(frame.image, frame.name, &page));
    } else if (frame.image.indexed) {
        page = std::move(frame.image);
    } else {
        imageio::Conversion how = imageio::Conversion::Indexed;
        must(imageio::toPage(frame.image, frame.name, dither, &page, &how));
        job.quantised = how == imageio::Conversion::Quantised;
    }
    job.page = pageOf(std::move(page));
}

void useGivenPalette(const std::string& path, imageio::SharedPalette* shared) {
    checkInputFile(path);
    imageio::Picture png;
    must(imageio::readPng(path, &png));
    must(shared->use(png, path));
}

// Every image from from on, made into a page on the workers and saved in
// order: mapped to the shared palette when toShared says so.
void saveRest(imageio::FrameSource& frames, PageSaver& saver, const imageio::SharedPalette& shared,
              bool (*toShared)(const FrameJob&), bool dither, int32_t from) {
    poolFrames(
        frames,
        [&](FrameJob& job) {
            noteImage(job);
            makePage(job, shared, toShared(job), dither);
        },
        [&](FrameJob& job) {
            saver.checkSize(job);
            saver.save(job);
        },
        from);
}

bool always(const FrameJob&) { return true; }
bool never(const FrameJob&) { return false; }
bool unlessIndexed(const FrameJob& job) { return !job.indexed; }

// The shared palette: indexed images are saved as they come until the
// first other one; it and every RGB or grey one after it have their colours
// counted on the workers into one histogram, in the images' order; from
// there on the images are read again and mapped.
void saveShared(imageio::FrameSource& frames, PageSaver& saver, const std::string& out, const std::string& label,
                imageio::SharedPalette* shared, bool dither) {
    bool other = false;  // an image not indexed was seen
    int32_t saved = 0;
    pages::Progress progress(label, frames.count(), "palette: image");
    int32_t n = 0;
    poolFrames(
        frames,
        [&](FrameJob& job) {
            noteImage(job);
            if (job.indexed)
                makePage(job, *shared, false, dither);
            else
                job.colors = imageio::colorsOf(job.frame.image);
        },
        [&](FrameJob& job) {
            saver.checkSize(job);
            if (!other && job.indexed) {
                saver.save(job);
                saved = saver.pages();
                return;
            }
            other = true;
            pages::WorkStep step(job.frame.name, "gathering its colours");
            if (!job.indexed) must(shared->add(job.colors, job.frame.name));
            progress.update(++n);
        });
    if (!other) return;
    must(shared->make(out));
    must(frames.rewind());
    must(frames.skip(saved));
    saveRest(frames, saver, *shared, unlessIndexed, dither, saved);
}

}  // namespace

int32_t saveFrames(imageio::FrameSource& frames, FlcWriter& writer, const std::string& out, const SaveFramesOptions& how) {
    const PaletteChoice& choice = how.palette;
    const std::string label = how.quiet ? std::string() : how.progressLabel;
    // The work is spread over the images (poolFrames); the shared palette's
    // own quantising, on this thread, is short.
    imageio::quantiseOnThisThread();
    imageio::SharedPalette shared(choice.dither);
    PageSaver saver(writer, how, label, frames.count());
    if (choice.mode == PaletteMode::Given) {
        useGivenPalette(choice.path, &shared);
        saveRest(frames, saver, shared, always, choice.dither, 0);
    } else if (choice.mode == PaletteMode::PerPage) {
        saveRest(frames, saver, shared, never, choice.dither, 0);
    } else {
        saveShared(frames, saver, out, label, &shared, choice.dither);
    }
    if (saver.pages() == 0) fail(out, "no image to make a page of", FLT_ERR_FORMAT);
    note(how.quiet || !shared.quantised(), "%s: more than 256 colours, quantised to one palette of 256%s", out.c_str(),
         choice.dither ? " with dithering" : "");
    return saver.pages();
}

}  // namespace cli
