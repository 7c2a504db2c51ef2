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

std::string sizeText(uint32_t w, uint32_t h) { return std::to_string(w) + "x" + std::to_string(h); }

// Pages to the writer, each image's size checked against the first's.
class PageSaver {
public:
    PageSaver(FlcWriter& writer, const SaveFramesOptions& how, const std::string& label, int32_t total)
        : writer_(writer), how_(how), progress_(label, total, "page") {}

    // The image may be of another size than the first only with resize.
    void checkSize(const imageio::Frame& frame) {
        const imageio::Picture& image = frame.image;
        checkPageSize(frame.name, image.width, image.height);
        if (first_.empty()) {
            first_ = frame.name, width_ = image.width, height_ = image.height;
        } else if (!how_.resize && (image.width != width_ || image.height != height_)) {
            fail(frame.name,
                 "is " + sizeText(image.width, image.height) + ", but the first image, " + first_ + ", is " +
                     sizeText(width_, height_) + "; give --resize to scale every image to " + sizeText(width_, height_),
                 FLT_ERR_SIZE);
        }
    }

    void save(const imageio::Frame& frame, flichost::Image page) {
        if (how_.width > 0 && (page.width != how_.width || page.height != how_.height))
            page = scaledPage(page, how_.width, how_.height);
        if (writer_.add(page, how_.stamp))
            note(how_.quiet, "%s: %dx%d image resized to %dx%d", frame.name.c_str(), page.width, page.height,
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

// The frame as a page on its own: an indexed one as it stands, its pixels
// taken over.
flichost::Image ownPage(imageio::Frame& frame, bool dither) {
    if (!frame.image.indexed) return pageFromImage(frame.image, frame.name, dither);
    return pageOf(std::move(frame.image));
}

// The frame as a page: mapped to the shared palette, or on its own.
flichost::Image pageOfFrame(imageio::Frame& frame, const imageio::SharedPalette& shared, bool toShared,
                            bool dither) {
    if (!toShared) return ownPage(frame, dither);
    imageio::Picture page;
    must(shared.map(frame.image, frame.name, &page));
    return pageOf(std::move(page));
}

void useGivenPalette(const std::string& path, imageio::SharedPalette* shared) {
    checkInputFile(path);
    imageio::Picture png;
    must(imageio::readPng(path, &png));
    must(shared->use(png, path));
}

// Every frame from the current one on, made into a page as toShared says.
void saveRest(imageio::FrameSource& frames, PageSaver& saver, const imageio::SharedPalette& shared,
              bool (*toShared)(const imageio::Frame&), bool dither) {
    imageio::Frame frame;
    while (nextFrame(frames, &frame)) {
        pages::WorkStep step(frame.name, "making a page of it");
        saver.checkSize(frame);
        saver.save(frame, pageOfFrame(frame, shared, toShared(frame), dither));
    }
}

bool always(const imageio::Frame&) { return true; }
bool never(const imageio::Frame&) { return false; }
bool unlessIndexed(const imageio::Frame& frame) { return !frame.image.indexed; }

// The shared palette: indexed frames are saved as they come until the
// first other one, frame; it and every other one after it go into one
// histogram, and from there on the frames are read again and mapped.
void saveShared(imageio::FrameSource& frames, PageSaver& saver, const std::string& out, const std::string& label,
                imageio::SharedPalette* shared, bool dither) {
    imageio::Frame frame;
    bool got = nextFrame(frames, &frame);
    for (; got && frame.image.indexed; got = nextFrame(frames, &frame)) {
        pages::WorkStep step(frame.name, "making a page of it");
        saver.checkSize(frame);
        saver.save(frame, ownPage(frame, dither));
    }
    if (!got) return;
    const int32_t saved = saver.pages();
    {
        pages::Progress progress(label, frames.count() - saved, "palette: image");
        int32_t n = 0;
        for (; got; got = nextFrame(frames, &frame)) {
            pages::WorkStep step(frame.name, "gathering its colours");
            saver.checkSize(frame);
            if (!frame.image.indexed) must(shared->add(frame.image, frame.name));
            progress.update(++n);
        }
    }
    must(shared->make(out));
    must(frames.rewind());
    must(frames.skip(saved));
    saveRest(frames, saver, *shared, unlessIndexed, dither);
}

}  // namespace

int32_t saveFrames(imageio::FrameSource& frames, FlcWriter& writer, const std::string& out, const SaveFramesOptions& how) {
    const PaletteChoice& choice = how.palette;
    const std::string label = how.quiet ? std::string() : how.progressLabel;
    imageio::SharedPalette shared(choice.dither);
    PageSaver saver(writer, how, label, frames.count());
    if (choice.mode == PaletteMode::Given) {
        useGivenPalette(choice.path, &shared);
        saveRest(frames, saver, shared, always, choice.dither);
    } else if (choice.mode == PaletteMode::PerPage) {
        saveRest(frames, saver, shared, never, choice.dither);
    } else {
        saveShared(frames, saver, out, label, &shared, choice.dither);
    }
    if (saver.pages() == 0) fail(out, "no image to make a page of", FLT_ERR_FORMAT);
    if (shared.quantised())
        std::fprintf(stderr, "flic: %s: more than 256 colours, quantised to one palette of 256%s\n", out.c_str(),
                     choice.dither ? " with dithering" : "");
    return saver.pages();
}

}  // namespace cli
