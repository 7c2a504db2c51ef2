// page_pipeline.cpp -- in-order loads, parallel encoding, in-order emits.
//
// Every page travels in a slot: the calling thread loads it into a free slot,
// queues it for the workers, and emits slots in page order once encoded,
// which frees them again. A page can wait for a free slot only behind the
// oldest page in flight, so the slots bound the memory and nothing deadlocks.
#include "pages/page_pipeline.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "filesafe/signal_cleanup.h"
#include "pages/page_walk.h"

namespace pages {

namespace {

// Pages in flight, per worker: enough that a worker held up (by a slow page,
// or by the scheduler on a busy machine) does not stall the others behind
// the oldest page, whose slot frees only in page order.
const size_t kSlotsPerWorker = 16;
// Fewer slots for large pages, but always two: one loading, one encoding.
const uint64_t kFlightBytes = uint64_t(64) << 20;
const size_t kMinSlots = 2;

const int32_t kNoFailure = std::numeric_limits<int32_t>::max();

// Runs stage on job, keeping how it failed.
Failure runStage(const PageStages::Stage& stage, PageJob& job) {
    Failure failure;
    try {
        failure.error = stage(job);
    } catch (...) {
        failure.exception = std::current_exception();
    }
    return failure;
}

// The failure's error, or what it threw, thrown again.
Error raised(const Failure& failure) {
    if (failure.exception) std::rethrow_exception(failure.exception);
    return failure.error;
}

struct Slot {
    PageJob job;
    bool encoded = false;  // under the mutex
};

class Pipeline {
public:
    Pipeline(const PageStages& stages, size_t slots) : stages_(stages) {
        for (size_t i = 0; i < slots; ++i) {
            slots_.push_back(std::make_unique<Slot>());
            free_.push_back(slots_.back().get());
        }
    }
    // Starts the workers (see startWorkers).
    Error start(int workers) {
        return startWorkers(workers, [this] { work(); }, &threads_);
    }
    ~Pipeline() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        workReady_.notify_all();
        for (std::thread& t : threads_) t.join();
    }
    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;

    bool failed() const { return failedPage_.load() != kNoFailure; }

    // Takes the loaded page (swapping in a spare image) and queues it.
    void dispatch(int32_t page, flichost::Image& image) {
        while (free_.empty()) emitOldest(true);
        Slot* slot = free_.back();
        free_.pop_back();
        PageJob& job = slot->job;
        job.page = page;
        std::swap(job.image, image);
        if (stages_.withPrevious) {
            // The job takes the copy of the page before and leaves its
            // storage for the copy of this one.
            std::swap(job.previous, lastLoaded_);
            lastLoaded_ = job.image;
        }
        job.bytes.clear();
        job.failure = Failure();
        slot->encoded = false;
        inFlight_.push_back(slot);
        if (stages_.loaded) {
            job.failure = runStage(stages_.loaded, job);
            if (job.failure) markFailed(page);
        }
        bool queued = false;
        if (!job.failure) {
            try {
                std::lock_guard<std::mutex> lock(mutex_);
                todo_.push_back(slot);
                queued = true;
            } catch (...) {
                job.failure.exception = std::current_exception();
                markFailed(page);
            }
        }
        if (queued) {
            workReady_.notify_one();
        } else {
            std::lock_guard<std::mutex> lock(mutex_);
            slot->encoded = true;
        }
        while (!inFlight_.empty() && emitOldest(false)) {
        }
    }

    // Emits every page in flight, then gives the failure of the lowest
    // page, or else loadFailure, the failure that stopped the loads.
    Error finish(const Failure& loadFailure) {
        while (!inFlight_.empty()) emitOldest(true);
        return raised(firstFailure_ ? firstFailure_ : loadFailure);
    }

private:
    void markFailed(int32_t page) {
        int32_t seen = failedPage_.load();
        while (page < seen && !failedPage_.compare_exchange_weak(seen, page)) {
        }
    }

    // The oldest page in flight, once encoded: emitted unless a page before
    // it failed, then its slot freed. False when it is not encoded yet and
    // wait is false.
    bool emitOldest(bool wait) {
        Slot* slot = inFlight_.front();
        {
            std::unique_lock<std::mutex> lock(mutex_);
            if (!wait && !slot->encoded) return false;
            jobDone_.wait(lock, [slot] { return slot->encoded; });
        }
        inFlight_.pop_front();
        PageJob& job = slot->job;
        if (!firstFailure_ && !job.failure && stages_.emit) {
            job.failure = runStage(stages_.emit, job);
            if (job.failure) markFailed(job.page);
        }
        if (!firstFailure_ && job.failure) firstFailure_ = job.failure;
        job.failure = Failure();
        free_.push_back(slot);
        return true;
    }

    void work() {
        for (;;) {
            Slot* slot;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                workReady_.wait(lock, [this] { return stopping_ || !todo_.empty(); });
                if (stopping_) return;
                slot = todo_.front();
                todo_.pop_front();
            }
            // Pages after a failed one are never emitted: no need to encode them.
            if (stages_.encode && slot->job.page < failedPage_.load()) {
                slot->job.failure = runStage(stages_.encode, slot->job);
                if (slot->job.failure) markFailed(slot->job.page);
            }
            {
                std::lock_guard<std::mutex> lock(mutex_);
                slot->encoded = true;
            }
            jobDone_.notify_one();
        }
    }

    const PageStages& stages_;
    std::vector<std::unique_ptr<Slot>> slots_;
    std::vector<std::thread> threads_;
    std::atomic<int32_t> failedPage_{kNoFailure};

    std::mutex mutex_;
    std::condition_variable workReady_, jobDone_;
    std::deque<Slot*> todo_;  // queued for a worker
    bool stopping_ = false;

    // The calling thread's own.
    std::vector<Slot*> free_;
    std::deque<Slot*> inFlight_;  // loaded, not yet emitted, in page order
    flichost::Image lastLoaded_;  // with withPrevious
    Failure firstFailure_;
};

size_t slotCount(const flichost::FileInfo& info, int workers, bool withPrevious) {
    uint64_t pageBytes = static_cast<uint64_t>(std::max(info.width, 1)) * static_cast<uint64_t>(std::max(info.height, 1));
    if (withPrevious) pageBytes *= 2;
    uint64_t fit = kFlightBytes / pageBytes;
    uint64_t most = static_cast<uint64_t>(workers) * kSlotsPerWorker;
    return static_cast<size_t>(std::max<uint64_t>(kMinSlots, std::min(fit, most)));
}

}  // namespace

Error startWorkers(int count, const std::function<void()>& run, std::vector<std::thread>* threads) {
    filesafe::SignalsHeld held;
    for (int i = 0; i < count; ++i) {
        try {
            threads->emplace_back(run);
        } catch (const std::system_error& e) {
            if (threads->empty()) return Error{"flic", std::string("cannot start a thread: ") + e.what(), "", 0};
            break;
        }
    }
    return Error();
}

Error pipelineWorkers(int* workers) {
    const char* text = std::getenv("FLIC_THREADS");
    if (text && *text) {
        std::string s(text);
        if (s.size() > 3 || s.find_first_not_of("0123456789") != std::string::npos || std::stoi(s) < 1 ||
            std::stoi(s) > kMaxWorkers)
            return Error{"FLIC_THREADS", "must be a number of threads from 1 to " + std::to_string(kMaxWorkers) + ": " + s,
                         "", 0};
        *workers = std::stoi(s);
        return Error();
    }
    unsigned cores = std::thread::hardware_concurrency();
    *workers = cores == 0 ? 1 : static_cast<int>(std::min<unsigned>(cores, kMaxWorkers));
    return Error();
}

Error pipePages(const PageSource& source, int32_t first, int32_t last, const PageStages& stages,
                const std::string& progressLabel) {
    int workers = 1;
    if (Error e = pipelineWorkers(&workers)) return e;
    int64_t pages = static_cast<int64_t>(last) - first + 1;
    if (pages < workers) workers = static_cast<int>(std::max<int64_t>(pages, 1));
    Pipeline pipeline(stages, slotCount(source.info, workers, stages.withPrevious));
    if (Error e = pipeline.start(workers)) return e;
    // Loading stops once a page has failed; that failure is the one given.
    bool stopped = false;
    Failure loadFailure;
    try {
        loadFailure.error = walkPages(source, first, last, [&](int32_t page, flichost::Image& image) {
            stopped = pipeline.failed();
            if (stopped) return Error{source.path, "stopped", "", 0};
            pipeline.dispatch(page, image);
            return Error();
        }, progressLabel);
    } catch (...) {
        loadFailure.exception = std::current_exception();
    }
    if (stopped) loadFailure = Failure();
    return pipeline.finish(loadFailure);
}

Error pipePages(flichost::FlicFile& file, int32_t first, int32_t last, const PageStages& stages,
                const std::string& progressLabel) {
    return pipePages(sourceOf(file), first, last, stages, progressLabel);
}

}  // namespace pages
