// gif_decoders.cpp -- one image's GIF decoded from memory; the threads that
// decode the queued images.
#include "imageio/gif_decoders.h"

#if FLIC_HAVE_GIF

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <system_error>

#include "filesafe/signal_cleanup.h"

namespace imageio {

namespace {

// The four passes of an interlaced image: first row and step of each.
const uint32_t kPassStart[4] = {0, 4, 2, 1};
const uint32_t kPassStep[4] = {8, 8, 4, 2};

void putWord(std::vector<uint8_t>* s, uint32_t v) {
    s->push_back(static_cast<uint8_t>(v));
    s->push_back(static_cast<uint8_t>(v >> 8));
}

struct MemoryInput {
    const uint8_t* at;
    size_t left;
};

int readMemory(GifFileType* gif, GifByteType* to, int wanted) {
    auto* in = static_cast<MemoryInput*>(gif->UserData);
    size_t n = std::min(in->left, static_cast<size_t>(std::max(wanted, 0)));
    std::memcpy(to, in->at, n);
    in->at += n;
    in->left -= n;
    return static_cast<int>(n);
}

void decodeCaught(GifImageData* image) {
    try {
        decodeGifImage(image);
    } catch (...) {
        image->thrown = std::current_exception();
    }
}

}  // namespace

void startGifImageStream(GifImageData* image, int codeSize) {
    std::vector<uint8_t>* s = &image->stream;
    const uint8_t header[] = {'G', 'I', 'F', '8', '9', 'a'};
    s->assign(header, header + sizeof header);
    putWord(s, image->width);
    putWord(s, image->height);
    s->insert(s->end(), {0, 0, 0});  // no global table, background 0, no aspect
    s->push_back(0x2C);              // the image: at 0,0, no table, not interlaced
    putWord(s, 0);
    putWord(s, 0);
    putWord(s, image->width);
    putWord(s, image->height);
    s->push_back(0);
    s->push_back(static_cast<uint8_t>(codeSize));
}

// Rows come in the file's order (the passes of an interlaced image); each is
// kept where it lands on the screen, and the part of it off the screen is
// dropped, so that the pixels kept are never more than the screen's.
void decodeGifImage(GifImageData* image) {
    if (image->width == 0 || image->height == 0) return;
    image->pixels.assign(static_cast<size_t>(image->visibleWidth) * image->visibleHeight, 0);
    MemoryInput in = {image->stream.data(), image->stream.size()};
    int error = 0;
    GifFileType* gif = DGifOpen(&in, readMemory, &error);
    if (!gif) {
        image->error = error;
        return;
    }
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    bool ok = DGifGetRecordType(gif, &type) != GIF_ERROR && DGifGetImageDesc(gif) != GIF_ERROR;
    std::vector<GifPixelType> line(static_cast<size_t>(image->width) + 1);
    int passes = image->interlaced ? 4 : 1;
    for (int pass = 0; ok && pass < passes; ++pass) {
        uint32_t start = image->interlaced ? kPassStart[pass] : 0, step = image->interlaced ? kPassStep[pass] : 1;
        for (uint32_t y = start; ok && y < image->height; y += step) {
            ok = DGifGetLine(gif, line.data(), static_cast<int>(image->width)) != GIF_ERROR;
            if (ok && y < image->visibleHeight)
                std::memcpy(&image->pixels[static_cast<size_t>(y) * image->visibleWidth], line.data(), image->visibleWidth);
        }
    }
    if (!ok) image->error = gif->Error;
    DGifCloseFile(gif, nullptr);
}

GifDecoders::GifDecoders(int threads) : threads_(std::max(threads, 0)) {}

GifDecoders::~GifDecoders() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    work_.notify_all();
    for (std::thread& t : running_) t.join();
}

// A thread is started with each image added until there are threads_ of
// them, with the clean-up signals held (the thread keeps them so: a signal
// always finds a thread that can remove the outputs); when the system gives
// no more, the images wait() finds queued are decoded there.
void GifDecoders::add(GifImageData* image) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.push_back(image);
    }
    if (static_cast<int>(running_.size()) < threads_) {
        filesafe::SignalsHeld held;
        try {
            running_.emplace_back([this] { run(); });
        } catch (const std::system_error&) {
            threads_ = static_cast<int>(running_.size());
        }
    }
    work_.notify_one();
}

void GifDecoders::wait(GifImageData* image) {
    std::unique_lock<std::mutex> lock(mutex_);
    auto queued = std::find(queue_.begin(), queue_.end(), image);
    if (queued != queue_.end()) {
        queue_.erase(queued);
        lock.unlock();
        decodeCaught(image);
        return;
    }
    awaited_ = image;
    done_.wait(lock, [&] { return image->done; });
    awaited_ = nullptr;
}

void GifDecoders::run() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        work_.wait(lock, [&] { return stop_ || !queue_.empty(); });
        if (stop_) return;
        GifImageData* image = queue_.front();
        queue_.pop_front();
        lock.unlock();
        decodeCaught(image);
        lock.lock();
        image->done = true;
        if (image == awaited_) {
            lock.unlock();
            done_.notify_one();
            lock.lock();
        }
    }
}

}  // namespace imageio

#endif  // FLIC_HAVE_GIF
