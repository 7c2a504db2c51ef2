// frame_pool.cpp -- images claimed in order by the workers, taken in order.
//
// Job i lives in slot i % slots; a worker claims the next job only while it
// is fewer than slots ahead of the calling thread, so no slot is reused
// before it was taken, and only while the images in flight, each as large
// as the largest read so far, fit kFlightBytes (one image always may be).
//
// A source read in order is read by the workers in turn, outside the pool's
// lock: the calling thread and the other workers go on while one decodes.
// Each wake-up goes to the one thread it concerns (the calling thread for
// the job it waits for, the next reader for its turn, one worker for a
// freed slot): waking every thread for every image made them queue on the
// lock, which cost more than the images' decoding.
#include "cli/frame_pool.h"

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "cli/cli_common.h"
#include "pages/page_pipeline.h"

namespace cli {

namespace {

// Images read ahead of the calling thread besides one per worker.
const int32_t kAhead = 2;
// The pixels of the images in flight, at most (large images keep some
// workers idle rather than take the memory).
const uint64_t kFlightBytes = uint64_t(64) << 20;

struct Slot {
    FrameJob job;
    bool got = false;    // false: the source had no more images
    bool ready = false;  // the worker is done with it
    std::exception_ptr thrown;
    std::condition_variable turn;  // its worker's turn to read, in order
};

class FramePool {
public:
    FramePool(imageio::FrameSource& frames, const std::function<void(FrameJob&)>& work, int workers, int32_t from)
        : frames_(frames), work_(work), slots_(static_cast<size_t>(workers + kAhead)), claimed_(from), taken_(from),
          readTurn_(from) {}
    ~FramePool() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        {
            std::lock_guard<std::mutex> lock(readMutex_);
            readOver_ = true;  // readers still waiting for a turn read nothing
        }
        workers_.notify_all();
        for (Slot& slot : slots_) slot.turn.notify_all();
        for (std::thread& t : threads_) t.join();
    }

    void start(int workers) { must(pages::startWorkers(workers, [this] { run(); }, &threads_)); }

    // Job index once its worker is done with it; false after the last.
    bool take(int32_t index, const std::function<void(FrameJob&)>& takeJob) {
        std::unique_lock<std::mutex> lock(mutex_);
        Slot& slot = slotOf(index);
        taker_.wait(lock, [&] { return claimed_ > index && slot.ready; });
        if (slot.thrown) std::rethrow_exception(slot.thrown);
        if (!slot.got) return false;
        lock.unlock();
        takeJob(slot.job);
        slot.job = FrameJob();  // its memory back
        lock.lock();
        taken_ = index + 1;
        lock.unlock();
        workers_.notify_one();  // a slot is free: one more job may start
        return true;
    }

private:
    Slot& slotOf(int32_t index) { return slots_[static_cast<size_t>(index) % slots_.size()]; }

    void run() {
        imageio::quantiseOnThisThread();
        const int32_t count = frames_.count();
        const int32_t window = static_cast<int32_t>(slots_.size());
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            workers_.wait(lock, [&] { return stop_ || ended_ || claimed_ >= count || mayClaim(window); });
            if (stop_ || ended_ || claimed_ >= count) return;
            const int32_t index = claimed_++;
            Slot& slot = slotOf(index);
            slot.ready = false;
            slot.got = true;
            slot.thrown = nullptr;
            lock.unlock();
            try {
                if (frames_.readsAnyImage())
                    must(frames_.read(index, &slot.job.frame));
                else
                    readInTurn(index, slot);
                noteSize(slot.job.frame.image.pixels.size());
                if (slot.got) work_(slot.job);
            } catch (...) {
                slot.thrown = std::current_exception();
            }
            lock.lock();
            if (slot.thrown || !slot.got) {
                ended_ = true;
                workers_.notify_all();  // no job after this one
            }
            slot.ready = true;
            if (index == taken_) taker_.notify_one();
        }
    }

    // Under the mutex: whether one more job may start.
    bool mayClaim(int32_t window) const {
        const int32_t inFlight = claimed_ - taken_;
        if (inFlight == 0) return true;
        return inFlight < window && largest_ > 0 && (static_cast<uint64_t>(inFlight) + 1) * largest_ <= kFlightBytes;
    }

    // The size of an image read, for the jobs waiting to start.
    void noteSize(uint64_t bytes) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (bytes <= largest_) return;
            largest_ = bytes;
        }
        workers_.notify_all();
    }

    // The source's next image, once the images before it are read; after
    // the last, or a failure, no image is read and the job has none.
    void readInTurn(int32_t index, Slot& slot) {
        std::unique_lock<std::mutex> lock(readMutex_);
        slot.turn.wait(lock, [&] { return readTurn_ == index || readOver_; });
        bool got = false;
        std::exception_ptr thrown;
        if (!readOver_) {
            try {
                must(frames_.next(&slot.job.frame, &got));
            } catch (...) {
                thrown = std::current_exception();
            }
            readOver_ = !got;
        }
        slot.got = got;
        readTurn_ = index + 1;
        lock.unlock();
        slotOf(index + 1).turn.notify_one();
        if (thrown) std::rethrow_exception(thrown);
    }

    imageio::FrameSource& frames_;
    const std::function<void(FrameJob&)>& work_;
    std::vector<Slot> slots_;
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable workers_;  // a job may be claimed, or the run ends
    std::condition_variable taker_;    // the job the calling thread waits for is done
    int32_t claimed_ = 0;  // jobs claimed by workers
    int32_t taken_ = 0;    // jobs taken by the calling thread
    uint64_t largest_ = 0;  // the bytes of the largest image read
    bool ended_ = false;   // no job after the last claimed
    bool stop_ = false;
    // The reading of a source read in order: whose turn it is, and whether
    // the source has ended or failed.
    std::mutex readMutex_;
    int32_t readTurn_ = 0;
    bool readOver_ = false;
};

}  // namespace

void poolFrames(imageio::FrameSource& frames, const std::function<void(FrameJob&)>& work,
                const std::function<void(FrameJob&)>& done, int32_t from) {
    int workers = 1;
    must(pages::pipelineWorkers(&workers));
    const int32_t count = frames.count();
    if (count <= from) return;
    workers = std::min(workers, count - from);
    FramePool pool(frames, work, workers, from);
    pool.start(workers);
    for (int32_t i = from; i < count && pool.take(i, done); ++i) {
    }
}

}  // namespace cli
