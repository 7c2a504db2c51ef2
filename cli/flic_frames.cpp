// flic_frames.cpp -- a FLIC file's pages, one at a time.
#include "cli/flic_frames.h"

#include "cli/cli_common.h"
#include "cli/flic_reader.h"

namespace cli {

namespace {

// Hands out a FLIC file's pages in order as indexed pictures, opening the file on construction so
// that a failure to open shows before a page is asked for. next, skip and rewind share page_, the
// 1-based number of the page to come: with 3 pages, skip(2) leaves it at 3, next reads page 3, and
// the call after that sets got to false.
class FlicFrames : public imageio::FrameSource {
public:
    explicit FlicFrames(const std::string& path) : file_(path) { file_.open(); }
    imageio::Error next(imageio::Frame* frame, bool* got) override {
        *got = page_ <= count();
        if (!*got) return imageio::Error();
        check(file_.loadPage(page_, &image_), file_.path(), "page " + std::to_string(page_));
        imageio::Picture& p = frame->image;
        p.width = static_cast<uint32_t>(image_.width);
        p.height = static_cast<uint32_t>(image_.height);
        p.indexed = true;
        // Swapped rather than copied: the frame's old buffer goes to image_, where loadPage
        // resizes it for the next page.
        p.pixels.swap(image_.indices);
        p.palette = image_.palette;
        p.paletteCount = 256;
        frame->name = file_.path() + " page " + std::to_string(page_++);
        return imageio::Error();
    }
    imageio::Error skip(int32_t count) override {
        page_ += count;
        return imageio::Error();
    }
    imageio::Error rewind() override {
        page_ = 1;
        return imageio::Error();
    }
    int32_t count() const override { return file_.info().frames; }
    const std::vector<uint32_t>& delaysMs() const override { return none_; }

private:
    FlicReader file_;
    flichost::Image image_;
    int32_t page_ = 1;
    std::vector<uint32_t> none_;
};

}  // namespace

std::unique_ptr<imageio::FrameSource> flicFrames(const std::string& path) {
    return std::make_unique<FlicFrames>(path);
}

}  // namespace cli
