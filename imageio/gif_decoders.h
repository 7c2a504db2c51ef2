// gif_decoders.h -- the LZW data of a GIF's images decoded on threads of
// their own. Each image's data, gathered as the file is read, is held as a
// GIF of that image alone, which a giflib reader of its own decodes: the
// images of an animation are coded independently, only their compositing
// is in order.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace imageio {

// One image: where it lies on the screen, its data, and once decoded the
// indices of the part of it on the screen, row by row from its top.
struct GifImageData {
    uint32_t left = 0, top = 0, width = 0, height = 0;
    bool interlaced = false;
    std::vector<uint8_t> stream;  // a GIF of this image alone (startGifImageStream)
    // The part of the image on the screen, set by the reader; the decoded
    // pixels are that many indices, the rest decoded and dropped.
    uint32_t visibleWidth = 0, visibleHeight = 0;
    std::vector<uint8_t> pixels;
    int error = 0;  // giflib's code when the data does not decode
    std::exception_ptr thrown;  // running out of memory, given to the reader
    bool done = false;
};

// The GIF that holds only image's descriptor (no colour table: the indices
// are all that is decoded), then the LZW minimum code size; the caller
// appends the data's sub-blocks and their terminator, then the trailer.
void startGifImageStream(GifImageData* image, int codeSize);

// Decodes image->stream into image->pixels, or sets image->error.
void decodeGifImage(GifImageData* image);

// A queue of images decoded by up to threads threads, in the order added;
// with none, each is decoded by wait(). Every image added must be waited
// for (or the decoders destroyed) before it is freed.
class GifDecoders {
public:
    explicit GifDecoders(int threads);
    ~GifDecoders();
    GifDecoders(const GifDecoders&) = delete;
    GifDecoders& operator=(const GifDecoders&) = delete;

    void add(GifImageData* image);
    // Until image is decoded; one not yet started is decoded here.
    void wait(GifImageData* image);

private:
    void run();

    int threads_ = 0;
    std::vector<std::thread> running_;
    std::mutex mutex_;
    std::condition_variable work_;  // an image was added, or the decoders stop
    std::condition_variable done_;  // the image wait() waits for is decoded
    std::deque<GifImageData*> queue_;
    const GifImageData* awaited_ = nullptr;
    bool stop_ = false;
};

}  // namespace imageio
