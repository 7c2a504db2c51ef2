// webp_write.h -- pages as the frames of an animated WebP (libwebp's
// animation encoder), every frame lossless, so each reads back exactly.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "imageio/picture.h"

struct WebPAnimEncoder;

namespace imageio {

class WebpWriter {
public:
    // An animation of width x height pixels that plays loops times (0: for
    // ever); errors name the file as name. A build without libwebp says it
    // has none at start().
    WebpWriter(const std::string& name, uint32_t width, uint32_t height, uint32_t loops);
    ~WebpWriter();
    WebpWriter(const WebpWriter&) = delete;
    WebpWriter& operator=(const WebpWriter&) = delete;

    Error start();
    // The next frame: width x height RGB pixels (3 bytes each, top row
    // first), shown for delayMs.
    Error add(const uint8_t* rgb, uint32_t delayMs);
    // The whole animation into file, which the caller flushes and closes.
    Error finish(std::FILE* file);

private:
    std::string name_;
    uint32_t width_, height_, loops_;
    WebPAnimEncoder* encoder_ = nullptr;
    int timestamp_ = 0;  // the next frame's start, in ms
};

}  // namespace imageio
