// frame_source.cpp -- image files and GIF frames as frame sources, and a
// range of another source's frames.
#include "imageio/frame_source.h"

#include <algorithm>
#include <cstddef>

#include "imageio/image_file.h"
#if FLIC_HAVE_GIF
#include "imageio/gif_frames.h"
#endif

namespace imageio {

// Frames are pulled in order through next, which reports the end by clearing *got rather than by
// an error. A source without a cheaper way skips by reading frames and dropping them, and running
// out early is no failure. Image files can also be read by index, while GIF frames come only in
// sequence from a decoder that rewind recreates. SomeFrames wraps any source and narrows it to a
// range. Delays accumulate as frames are passed, so a delay list covers only what has been
// consumed since the last rewind.
Error FrameSource::skip(int32_t count) {
    Frame frame;
    bool got = true;
    for (int32_t i = 0; i < count && got; ++i)
        if (Error e = next(&frame, &got)) return e;
    return Error();
}

// The index counts from 0 but the message from 1: index 4 is reported as image 5. Sources with
// random access override this.
Error FrameSource::read(int32_t index, Frame* frame) const {
    frame->name.clear();
    return Error{"flic", "image " + std::to_string(index + 1) + " can only be read in order", "", 0};
}

namespace {

class ImageFiles : public FrameSource {
public:
    explicit ImageFiles(const std::vector<std::string>& paths) : paths_(paths) {}
    Error next(Frame* frame, bool* got) override {
        *got = at_ < paths_.size();
        if (!*got) return Error();
        // The position moves on before the file is decoded, so after a failed read the next call
        // goes to the following file. The name is already set then and tells which file failed.
        frame->name = paths_[at_++];
        frame->image = Picture();  // no entries of the image before
        return readImage(frame->name, &frame->image);
    }
    Error skip(int32_t count) override {
        // Stops at the end of the list: with 10 paths and at_ at 8, skipping 5 gives 10, and next
        // then reports no frame.
        at_ = std::min(paths_.size(), at_ + static_cast<size_t>(count));
        return Error();
    }
    Error rewind() override {
        at_ = 0;
        return Error();
    }
    int32_t count() const override { return static_cast<int32_t>(paths_.size()); }
    // Stays empty, which SomeFrames takes as a source without delays.
    const std::vector<uint32_t>& delaysMs() const override { return none_; }
    bool readsAnyImage() const override { return true; }
    Error read(int32_t index, Frame* frame) const override {
        // at() throws std::out_of_range for an index outside the list, negative ones included,
        // since the cast makes them huge. at_ is left alone, so this does not disturb reading in
        // order.
        frame->name = paths_.at(static_cast<size_t>(index));
        frame->image = Picture();
        return readImage(frame->name, &frame->image);
    }

private:
    std::vector<std::string> paths_;
    size_t at_ = 0;
    std::vector<uint32_t> none_;
};

#if FLIC_HAVE_GIF
// Decodes one GIF in sequence. open must succeed before any other call that uses frames_, because
// the decoder is created by rewind and is null until then. skip is inherited and goes through
// next, so skipped frames record their delays too.
class GifFile : public FrameSource {
public:
    GifFile(const std::string& path, int decoders) : path_(path), decoders_(decoders) {}
    Error open(bool* cut) {
        if (Error e = rewind()) return e;
        return countGifImages(path_, &count_, cut);
    }
    Error next(Frame* frame, bool* got) override {
        uint16_t delay = 0;
        if (Error e = frames_->next(&frame->image, &delay, got)) return e;
        if (!*got) return Error();
        // GIF delays are in hundredths of a second, so 7 becomes 70 ms. The push comes before the
        // name is built, which makes the list's size the frame's number, from 1.
        delays_.push_back(10u * delay);
        frame->name = path_ + " frame " + std::to_string(delays_.size());
        return Error();
    }
    Error rewind() override {
        // The old decoder is destroyed first, so two never exist side by side.
        frames_.reset();
        frames_.reset(new GifFrames(decoders_));
        delays_.clear();
        return frames_->open(path_);
    }
    int32_t count() const override { return count_; }
    const std::vector<uint32_t>& delaysMs() const override { return delays_; }
    uint32_t width() const { return frames_->width(); }
    uint32_t height() const { return frames_->height(); }

private:
    std::string path_;
    int decoders_ = 0;
    std::unique_ptr<GifFrames> frames_;
    int32_t count_ = 0;
    std::vector<uint32_t> delays_;
};
#endif

// Presents frames first to last of another source, both inclusive and counted from 1. The source
// is moved to the start only on the first next or skip. With 3 to 5, two frames are skipped, three
// delivered, and at_ ends at 6.
class SomeFrames : public FrameSource {
public:
    SomeFrames(std::unique_ptr<FrameSource> all, int32_t first, int32_t last)
        : all_(std::move(all)), first_(first), last_(last) {}
    Error next(Frame* frame, bool* got) override {
        *got = false;
        if (at_ == 0) {
            if (Error e = all_->skip(first_ - 1)) return e;
            at_ = first_;
        }
        if (at_ > last_) return Error();
        if (Error e = all_->next(frame, got)) return e;
        if (!*got) return Error();
        ++at_;
        // The source has just appended this frame's delay, so back() is the one that belongs to
        // it.
        if (!all_->delaysMs().empty()) delays_.push_back(all_->delaysMs().back());
        return Error();
    }
    Error skip(int32_t count) override {
        if (at_ == 0) {
            if (Error e = all_->skip(first_ - 1)) return e;
            at_ = first_;
        }
        // Never passes the range's end: with at_ at 4 and last_ at 5, a count of 10 becomes 2.
        int32_t n = std::min(count, last_ + 1 - at_);
        at_ += n;
        // Frames passed over keep their delays, as read ones do.
        const std::vector<uint32_t>& all = all_->delaysMs();
        // Measured after the move to first_, so delays ahead of the range stay out. all is a
        // reference that grows during the skip; only its new tail is copied.
        size_t before = all.size();
        Error e = all_->skip(n);
        delays_.insert(delays_.end(), all.begin() + static_cast<std::ptrdiff_t>(before), all.end());
        return e;
    }
    Error rewind() override {
        // Zero makes the next call skip to first_ again, as the source is back at its own start.
        at_ = 0;
        delays_.clear();
        return all_->rewind();
    }
    int32_t count() const override { return last_ - first_ + 1; }
    const std::vector<uint32_t>& delaysMs() const override { return delays_; }

private:
    std::unique_ptr<FrameSource> all_;
    int32_t first_, last_;
    int32_t at_ = 0;  // the next image's number; 0 before the first
    std::vector<uint32_t> delays_;
};

}  // namespace

std::unique_ptr<FrameSource> imageFiles(const std::vector<std::string>& paths) {
    return std::make_unique<ImageFiles>(paths);
}

std::unique_ptr<FrameSource> someFrames(std::unique_ptr<FrameSource> source, int32_t first, int32_t last) {
    return std::make_unique<SomeFrames>(std::move(source), first, last);
}

Error gifFrames(const std::string& path, std::unique_ptr<FrameSource>* source, uint32_t* width, uint32_t* height,
                bool* cut, int decoders) {
#if FLIC_HAVE_GIF
    auto gif = std::make_unique<GifFile>(path, decoders);
    // On failure the half-opened source is destroyed here and *source is left untouched.
    if (Error e = gif->open(cut)) return e;
    *width = gif->width();
    *height = gif->height();
    *source = std::move(gif);
    return Error();
#else
    (void)source, (void)width, (void)height, (void)cut, (void)decoders;
    return filesafe::failure(path, "this build has no GIF support");
#endif
}

}  // namespace imageio
