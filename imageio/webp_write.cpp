// webp_write.cpp -- the animation encoder of libwebp, lossless frames.
#include "imageio/webp_write.h"

#include "flic/flt_result.h"

#if FLIC_HAVE_WEBP

#include <webp/encode.h>
#include <webp/mux.h>

#include <cerrno>

namespace imageio {

namespace {

// libwebp's lossless effort (0 fastest to 9 smallest): its default.
const int kLosslessLevel = 6;

}  // namespace

// Only stores the settings. The encoder is made by start(), which must succeed before add() is
// called for each frame in order and finish() once at the end.
WebpWriter::WebpWriter(const std::string& name, uint32_t width, uint32_t height, uint32_t loops)
    : name_(name), width_(width), height_(height), loops_(loops) {}

WebpWriter::~WebpWriter() { WebPAnimEncoderDelete(encoder_); }

Error WebpWriter::start() {
    WebPAnimEncoderOptions options;
    if (!WebPAnimEncoderOptionsInit(&options))
        return filesafe::failure(name_, "the WebP library does not match its header");
    options.anim_params.loop_count = static_cast<int>(loops_);
    encoder_ = WebPAnimEncoderNew(static_cast<int>(width_), static_cast<int>(height_), &options);
    if (!encoder_) return filesafe::failure(name_, "cannot start the WebP encoder", 0, FLT_ERR_NO_MEMORY);
    return Error();
}

// The encoder takes start times, not durations, so delayMs only moves the start of what follows:
// delays of 100 and 50 put the frames at 0 and 100 and leave timestamp_ at 150 for finish().
Error WebpWriter::add(const uint8_t* rgb, uint32_t delayMs) {
    WebPConfig config;
    if (!WebPConfigInit(&config) || !WebPConfigLosslessPreset(&config, kLosslessLevel))
        return filesafe::failure(name_, "cannot set up the WebP encoder");
    // Without this, libwebp may change the colour values of fully transparent pixels.
    config.exact = 1;
    WebPPicture picture;
    if (!WebPPictureInit(&picture)) return filesafe::failure(name_, "cannot set up the WebP encoder");
    // Set before the import, so that the RGB goes into ARGB samples; the default would convert it
    // to YUV and lose colour.
    picture.use_argb = 1;
    picture.width = static_cast<int>(width_);
    picture.height = static_cast<int>(height_);
    bool ok = WebPPictureImportRGB(&picture, rgb, static_cast<int>(3 * width_)) &&
              WebPAnimEncoderAdd(encoder_, &picture, timestamp_, &config);
    // The import allocated the picture's samples, so they are freed here whether or not the
    // encoding worked.
    WebPPictureFree(&picture);
    if (!ok) return filesafe::failure(name_, std::string("cannot encode a WebP frame: ") + WebPAnimEncoderGetError(encoder_));
    timestamp_ += static_cast<int>(delayMs);
    return Error();
}

Error WebpWriter::finish(std::FILE* file) {
    WebPData data;
    WebPDataInit(&data);
    // The null frame marks the end of the animation; its timestamp is what gives the last frame
    // its duration.
    if (!WebPAnimEncoderAdd(encoder_, nullptr, timestamp_, nullptr) || !WebPAnimEncoderAssemble(encoder_, &data))
        return filesafe::failure(name_, std::string("cannot make the WebP: ") + WebPAnimEncoderGetError(encoder_));
    // Cleared so that a failed write can't report a stale error; if fwrite sets none, EIO stands
    // in.
    errno = 0;
    bool written = std::fwrite(data.bytes, 1, data.size, file) == data.size;
    WebPDataClear(&data);
    if (!written) return filesafe::failure(name_, "cannot write it", errno != 0 ? errno : EIO);
    return Error();
}

}  // namespace imageio

#else

namespace imageio {

WebpWriter::WebpWriter(const std::string& name, uint32_t width, uint32_t height, uint32_t loops)
    : name_(name), width_(width), height_(height), loops_(loops) {}
WebpWriter::~WebpWriter() = default;
Error WebpWriter::start() { return filesafe::failure(name_, "WebP is not built into this flic", 0, FLT_ERR_OPEN_READ); }
// add() and finish() repeat start()'s error, so a caller gets the same message whichever it calls.
Error WebpWriter::add(const uint8_t*, uint32_t) { return start(); }
Error WebpWriter::finish(std::FILE*) { return start(); }

}  // namespace imageio

#endif
