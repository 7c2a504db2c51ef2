// prefetch.cpp -- one reader thread ahead of the caller, a short queue
// between them.
#include "imageio/prefetch.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <exception>
#include <thread>

namespace imageio {

namespace {

// Frames decoded ahead: enough to keep the reader busy, few enough to keep
// memory at a handful of images.
const size_t kAhead = 3;

class Prefetched : public FrameSource {
public:
    explicit Prefetched(std::unique_ptr<FrameSource> source) : source_(std::move(source)) {}
    ~Prefetched() override { stop(); }
    Prefetched(const Prefetched&) = delete;
    Prefetched& operator=(const Prefetched&) = delete;

    Error next(Frame* frame, bool* got) override {
        std::unique_lock<std::mutex> lock(mutex_);
        if (!reader_.joinable() && !ended_) start();
        changed_.wait(lock, [this] { return !ready_.empty() || ended_; });
        if (ready_.empty()) {  // after the end or an error, as the source says again
            *got = false;
            return Error();
        }
        Slot slot = std::move(ready_.front());
        ready_.pop_front();
        changed_.notify_all();
        lock.unlock();
        if (slot.thrown) std::rethrow_exception(slot.thrown);
        if (slot.delayed) delays_.push_back(slot.delayMs);
        *got = slot.got;
        if (slot.got) *frame = std::move(slot.frame);
        return slot.error;
    }
    Error rewind() override {
        stop();
        delays_.clear();
        ended_ = false;
        return source_->rewind();
    }
    int32_t count() const override { return source_->count(); }
    const std::vector<uint32_t>& delaysMs() const override { return delays_; }

private:
    struct Slot {
        Frame frame;
        Error error;
        bool got = false;
        bool delayed = false;  // the source gave the frame a delay
        uint32_t delayMs = 0;
        std::exception_ptr thrown;
    };

    void start() {
        quit_ = false;
        reader_ = std::thread([this] { readAhead(); });
    }
    // The reader: frames until the end, an error or a stop.
    void readAhead() {
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(mutex_);
                changed_.wait(lock, [this] { return quit_ || ready_.size() < kAhead; });
                if (quit_) return;
            }
            Slot slot;
            size_t before = source_->delaysMs().size();
            try {
                slot.error = source_->next(&slot.frame, &slot.got);
            } catch (...) {  // such as running out of memory: thrown again to the caller
                slot.thrown = std::current_exception();
            }
            if (source_->delaysMs().size() > before) slot.delayed = true, slot.delayMs = source_->delaysMs().back();
            bool last = !slot.got || slot.error || slot.thrown;
            std::lock_guard<std::mutex> lock(mutex_);
            ready_.push_back(std::move(slot));
            if (last) ended_ = true;
            changed_.notify_all();
            if (last) return;
        }
    }
    void stop() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            quit_ = true;
            changed_.notify_all();
        }
        if (reader_.joinable()) reader_.join();
        ready_.clear();
    }

    std::unique_ptr<FrameSource> source_;
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Slot> ready_;
    bool quit_ = false;
    bool ended_ = false;  // the reader has put its last slot
    std::vector<uint32_t> delays_;  // of the frames handed out
};

}  // namespace

std::unique_ptr<FrameSource> prefetched(std::unique_ptr<FrameSource> source) {
    return std::make_unique<Prefetched>(std::move(source));
}

}  // namespace imageio
