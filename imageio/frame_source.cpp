// frame_source.cpp -- PNG files and GIF frames as frame sources.
#include "imageio/frame_source.h"

#include "imageio/png_io.h"
#if FLIC_HAVE_GIF
#include "imageio/gif_frames.h"
#endif

namespace imageio {

Error FrameSource::read(int32_t index, Frame* frame) const {
    frame->name.clear();
    return Error{"flic", "image " + std::to_string(index + 1) + " can only be read in order", "", 0};
}

namespace {

class PngFiles : public FrameSource {
public:
    PngFiles(const std::vector<std::string>& paths, bool allIndexed) : paths_(paths), allIndexed_(allIndexed) {}
    Error next(Frame* frame, bool* got) override {
        *got = at_ < paths_.size();
        if (!*got) return Error();
        frame->name = paths_[at_++];
        return readPng(frame->name, &frame->image);
    }
    Error rewind() override {
        at_ = 0;
        return Error();
    }
    int32_t count() const override { return static_cast<int32_t>(paths_.size()); }
    bool allIndexed() const override { return allIndexed_; }
    const std::vector<uint16_t>& delaysCs() const override { return none_; }
    bool readsAnyImage() const override { return true; }
    Error read(int32_t index, Frame* frame) const override {
        frame->name = paths_.at(static_cast<size_t>(index));
        return readPng(frame->name, &frame->image);
    }

private:
    std::vector<std::string> paths_;
    size_t at_ = 0;
    bool allIndexed_;
    std::vector<uint16_t> none_;
};

#if FLIC_HAVE_GIF
class GifFile : public FrameSource {
public:
    explicit GifFile(const std::string& path) : path_(path) {}
    Error open(bool* cut) {
        if (Error e = rewind()) return e;
        return countGifImages(path_, &count_, cut);
    }
    Error next(Frame* frame, bool* got) override {
        uint16_t delay = 0;
        if (Error e = frames_->next(&frame->image, &delay, got)) return e;
        if (!*got) return Error();
        delays_.push_back(delay);
        frame->name = path_ + " frame " + std::to_string(delays_.size());
        return Error();
    }
    Error rewind() override {
        frames_.reset();
        frames_.reset(new GifFrames);
        delays_.clear();
        return frames_->open(path_);
    }
    int32_t count() const override { return count_; }
    bool allIndexed() const override { return false; }
    const std::vector<uint16_t>& delaysCs() const override { return delays_; }
    uint32_t width() const { return frames_->width(); }
    uint32_t height() const { return frames_->height(); }

private:
    std::string path_;
    std::unique_ptr<GifFrames> frames_;
    int32_t count_ = 0;
    std::vector<uint16_t> delays_;
};
#endif

}  // namespace

std::unique_ptr<FrameSource> pngFrames(const std::vector<std::string>& paths, bool allIndexed) {
    return std::make_unique<PngFiles>(paths, allIndexed);
}

Error gifFrames(const std::string& path, std::unique_ptr<FrameSource>* source, uint32_t* width, uint32_t* height,
                bool* cut) {
#if FLIC_HAVE_GIF
    auto gif = std::make_unique<GifFile>(path);
    if (Error e = gif->open(cut)) return e;
    *width = gif->width();
    *height = gif->height();
    *source = std::move(gif);
    return Error();
#else
    (void)source, (void)width, (void)height, (void)cut;
    return filesafe::failure(path, "this build has no GIF support");
#endif
}

}  // namespace imageio
