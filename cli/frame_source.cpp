// frame_source.cpp -- PNG files and GIF frames as frame sources.
#include "cli/frame_source.h"

#include "cli/cli_common.h"
#if FLIC_HAVE_GIF
#include "cli/gif_frames.h"
#endif

namespace cli {

namespace {

// Gives a list of PNG files, or the images of one GIF, as the same kind of frame source, read one
// by one with next until it returns false. Both know their count before the first read and can be
// rewound to start again. PNG files carry no delays, while a GIF's delays are gathered as its
// frames are read, so that list is complete only after the last frame.
class PngFiles : public FrameSource {
public:
    PngFiles(const std::vector<std::string>& paths, bool allIndexed) : paths_(paths), allIndexed_(allIndexed) {}
    bool next(Frame* frame) override {
        if (at_ == paths_.size()) return false;
        frame->name = paths_[at_++];
        std::string error;
        if (!readPng(frame->name, &frame->image, &error)) fail(frame->name, error, FLT_ERR_OPEN_READ);
        return true;
    }
    void rewind() override { at_ = 0; }
    int32_t count() const override { return static_cast<int32_t>(paths_.size()); }
    // The caller's word from construction, not something found by reading the files.
    bool allIndexed() const override { return allIndexed_; }
    const std::vector<uint16_t>& delaysCs() const override { return none_; }

private:
    std::vector<std::string> paths_;
    size_t at_ = 0;
    bool allIndexed_;
    std::vector<uint16_t> none_;
};

#if FLIC_HAVE_GIF
class GifFile : public FrameSource {
public:
    explicit GifFile(const std::string& path)
        : path_(path), frames_(new GifFrames(path)), count_(countGifImages(path)) {}
    bool next(Frame* frame) override {
        uint16_t delay = 0;
        if (!frames_->next(&frame->image, &delay)) return false;
        // Pushed before the name is made, so the list's new size is the frame's 1-based number:
        // the first frame read is "frame 1".
        delays_.push_back(delay);
        frame->name = path_ + " frame " + std::to_string(delays_.size());
        return true;
    }
    void rewind() override {
        // The old reader is destroyed before the new one opens the path, so the two never exist
        // together.
        frames_.reset();
        frames_.reset(new GifFrames(path_));
        // Without this a second pass would append to the first's delays, and after 10 frames the
        // next would be named frame 11.
        delays_.clear();
    }
    int32_t count() const override { return count_; }
    bool allIndexed() const override { return false; }
    const std::vector<uint16_t>& delaysCs() const override { return delays_; }
    uint32_t width() const { return frames_->width(); }
    uint32_t height() const { return frames_->height(); }

private:
    std::string path_;
    std::unique_ptr<GifFrames> frames_;
    int32_t count_;
    std::vector<uint16_t> delays_;
};
#endif

}  // namespace

std::unique_ptr<FrameSource> pngFrames(const std::vector<std::string>& paths, bool allIndexed) {
    return std::make_unique<PngFiles>(paths, allIndexed);
}

std::unique_ptr<FrameSource> gifFrames(const std::string& path, uint32_t* width, uint32_t* height) {
#if FLIC_HAVE_GIF
    // Kept as the concrete type until the size is read, since width and height are not overrides
    // of FrameSource's.
    auto gif = std::make_unique<GifFile>(path);
    *width = gif->width();
    *height = gif->height();
    return gif;
#else
    (void)width, (void)height;
    fail(path, "this build has no GIF support", 0);
#endif
}

}  // namespace cli
