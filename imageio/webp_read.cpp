// webp_read.cpp -- WebP frames through libwebp's animation decoder, which
// keeps the whole file in memory and composites each frame over the last.
#include "imageio/webp_read.h"

#include "flic/flt_result.h"

#if FLIC_HAVE_WEBP

#include <webp/demux.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "filesafe/utf8_files.h"

namespace imageio {

namespace {

// Reads a WebP file into memory and hands out its composited frames one by one as RGBA pictures.
// webpFrames makes a WebpFile and calls open(), which must succeed before next() or rewind(), as
// both use the decoder it creates. next() copies the decoder's canvas out and turns its running
// timestamps into per-frame delays, and rewind() resets the decoder and those delays together.
// Without FLIC_HAVE_WEBP, webpFrames just returns an error.
Error readWhole(const std::string& path, std::vector<uint8_t>* bytes) {
    std::FILE* file = filesafe::openFile(path, "rb");
    if (!file) return filesafe::failure(path, "cannot open", errno, FLT_ERR_OPEN_READ);
    uint8_t block[65536];
    size_t n = 0;
    while ((n = std::fread(block, 1, sizeof block, file)) > 0) bytes->insert(bytes->end(), block, block + n);
    bool failed = std::ferror(file) != 0;
    // Saved before fclose, which may overwrite errno.
    int reason = errno;
    std::fclose(file);
    if (failed) return filesafe::failure(path, "cannot read", reason, FLT_ERR_READ);
    return Error();
}

class WebpFile : public FrameSource {
public:
    explicit WebpFile(const std::string& path) : path_(path) {}
    // The decoder is still null when open() failed early; libwebp's delete accepts that. It runs
    // before bytes_ is destroyed, so the decoder never outlives its input.
    ~WebpFile() override { WebPAnimDecoderDelete(decoder_); }
    WebpFile(const WebpFile&) = delete;
    WebpFile& operator=(const WebpFile&) = delete;

    Error open() {
        if (Error e = readWhole(path_, &bytes_)) return e;
        WebPAnimDecoderOptions options;
        if (!WebPAnimDecoderOptionsInit(&options)) return broken("the WebP library does not match its header");
        options.color_mode = MODE_RGBA;
        options.use_threads = 0;
        // WebPData only points at bytes_, so the vector must not be changed or resized while the
        // decoder lives.
        WebPData data = {bytes_.data(), bytes_.size()};
        decoder_ = WebPAnimDecoderNew(&data, &options);
        if (!decoder_) return broken("not a WebP image, or a damaged one");
        if (!WebPAnimDecoderGetInfo(decoder_, &info_)) return broken("cannot read the WebP's header");
        // Widened to 64 bits before multiplying: 65536 x 65536 would wrap to 0 in 32 bits and pass
        // the check.
        if (static_cast<uint64_t>(info_.canvas_width) * info_.canvas_height > kMaxImagePixels)
            return filesafe::failure(path_, "the WebP's canvas is larger than an image may be", 0, FLT_ERR_SIZE);
        return Error();
    }
    Error next(Frame* frame, bool* got) override {
        *got = WebPAnimDecoderHasMoreFrames(decoder_) != 0;
        // The end of the animation is not an error: *got is false and frame is left as it was.
        if (!*got) return Error();
        uint8_t* rgba = nullptr;
        int timestamp = 0;
        if (!WebPAnimDecoderGetNext(decoder_, &rgba, &timestamp))
            return broken("cannot decode frame " + std::to_string(delays_.size() + 1));
        Picture& image = frame->image;
        image = Picture();
        image.width = info_.canvas_width;
        image.height = info_.canvas_height;
        // The canvas belongs to the decoder, which reuses it for the next frame, so the pixels are
        // copied, 4 bytes each as MODE_RGBA lays them out.
        image.pixels.assign(rgba, rgba + static_cast<size_t>(image.width) * image.height * 4);
        // libwebp gives the time at which a frame ends, so the delay is the step from the previous
        // end: ends of 100, 250 and 300 give delays of 100, 150 and 50.
        delays_.push_back(static_cast<uint32_t>(timestamp - shownUntil_));
        shownUntil_ = timestamp;
        frame->name = path_ + " frame " + std::to_string(delays_.size());
        return Error();
    }
    // The delays are cleared too, since next() numbers frames by their count and would otherwise
    // append a second set.
    Error rewind() override {
        WebPAnimDecoderReset(decoder_);
        delays_.clear();
        shownUntil_ = 0;
        return Error();
    }
    int32_t count() const override { return static_cast<int32_t>(info_.frame_count); }
    // Grows by one with each next(), so it covers only the frames decoded since the start or the
    // last rewind(), whereas count() is known from open() on.
    const std::vector<uint32_t>& delaysMs() const override { return delays_; }
    uint32_t width() const { return info_.canvas_width; }
    uint32_t height() const { return info_.canvas_height; }

private:
    Error broken(const std::string& what) const { return filesafe::failure(path_, what, 0, FLT_ERR_FORMAT); }

    std::string path_;
    std::vector<uint8_t> bytes_;  // the decoder reads from here
    WebPAnimDecoder* decoder_ = nullptr;
    WebPAnimInfo info_{};
    std::vector<uint32_t> delays_;
    int shownUntil_ = 0;  // the last frame's end, in ms from the start
};

}  // namespace

// The outputs are set only on success; on an error the WebpFile is destroyed here and *source
// keeps its old value.
Error webpFrames(const std::string& path, std::unique_ptr<FrameSource>* source, uint32_t* width, uint32_t* height) {
    auto webp = std::make_unique<WebpFile>(path);
    if (Error e = webp->open()) return e;
    *width = webp->width();
    *height = webp->height();
    *source = std::move(webp);
    return Error();
}

}  // namespace imageio

#else

namespace imageio {

Error webpFrames(const std::string& path, std::unique_ptr<FrameSource>*, uint32_t*, uint32_t*) {
    return filesafe::failure(path, "WebP is not built into this flic", 0, FLT_ERR_OPEN_READ);
}

}  // namespace imageio

#endif
