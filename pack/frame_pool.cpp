// frame_pool.cpp -- the frames after the first encoded on worker threads.
// A frame depends only on the two pages it joins, so each page handed in is
// copied into a ring of slots, a worker encodes the frame from the page
// before it into its own memory file with its own line buffers, and the
// calling thread writes the frames to the target in page order. The ring's
// pages and frames bound what is in flight by bytes.
#include "pack/pack_internal.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

#include "encode/writer_support.h"
#include "flic/flic_io.h"

#if !defined(_WIN32)
#include <pthread.h>
#include <signal.h>
#endif

namespace {

constexpr int32_t kMaxWorkers = 8;                 // more buys little for line encoders
constexpr uint64_t kInFlightBytes = 4u << 20;      // pages and frames in the ring
constexpr int32_t kSlotsPerWorker = 4;
// Pages handed in before a sleeping worker is woken: fewer wake-ups, each
// worker encoding a run of frames.
constexpr int64_t kWakeAfter = 4;

struct Slot {
    FlicDecodeRecord* page = nullptr;
    uint8_t* frame = nullptr;    // the frame from the page before, once encoded
    uint32_t frameSize = 0, frameCapacity = 0;
    int32_t rc = FLT_SUCCESS;
    bool ready = false;
};

}  // namespace

struct PackPool {
    FlicHeader size;              // the pages' width and height
    uint16_t type = FLIC_TYPE_FLC;
    Slot* slots = nullptr;
    int64_t slotCount = 0;
    PackSession* scratch = nullptr;    // one a worker: its memory file and line buffers
    std::thread* threads = nullptr;
    int32_t workers = 0, started = 0;
    std::mutex lock;
    std::condition_variable work, done;
    int64_t added = 0;            // pages in; page 0 is the one frame 1 starts from
    int64_t claimed = 1;          // the next frame a worker takes (frame j: page j - 1 to page j)
    int64_t emitted = 1;          // the next frame written to the target
    bool stopping = false;
    int32_t rc = FLT_SUCCESS;     // the first failure in page order
    uint32_t oframe2 = 0;
    FlicPackProgress progress = nullptr;
    void* progressContext = nullptr;
    int32_t frames = 0;
};

namespace {

// The frame from before to after, written at the start of the worker's
// memory file and copied out.
int32_t encodeFrame(PackSession* s, FlicDecodeRecord* before, FlicDecodeRecord* after, Slot* slot) {
    if (krnFileSeek(s->out, 0, KRN_SEEK_SET) != 0) return FLT_ERR_SEEK;
    int32_t rc = writePackedFrame(s, PACK_NEXT, before, after, 0);
    if (rc != FLT_SUCCESS) return rc;
    int32_t end = filePosition(s->out);
    if (end < 0) return FLT_ERR_SEEK;
    if ((uint32_t)end > slot->frameCapacity) {
        krnMemFree(slot->frame);
        slot->frameCapacity = 0;
        slot->frame = (uint8_t*)krnMemAlloc((uint32_t)end);
        if (!slot->frame) return FLT_ERR_NO_MEMORY;
        slot->frameCapacity = (uint32_t)end;
    }
    slot->frameSize = (uint32_t)end;
    if (krnFileSeek(s->out, 0, KRN_SEEK_SET) != 0) return FLT_ERR_SEEK;
    return krnFileRead(s->out, slot->frame, (uint32_t)end) == end ? FLT_SUCCESS : FLT_ERR_READ;
}

void runWorker(PackPool* pool, PackSession* s) {
    const int64_t count = pool->slotCount;
    for (;;) {
        int64_t j;
        {
            std::unique_lock<std::mutex> hold(pool->lock);
            pool->work.wait(hold, [pool] { return pool->stopping || pool->claimed < pool->added; });
            if (pool->stopping) return;
            j = pool->claimed++;
        }
        Slot& after = pool->slots[(size_t)(j % count)];
        Slot& before = pool->slots[(size_t)((j - 1) % count)];
        int32_t rc = encodeFrame(s, before.page, after.page, &after);
        {
            std::lock_guard<std::mutex> hold(pool->lock);
            after.rc = rc;
            after.ready = true;
        }
        pool->done.notify_all();
    }
}

// FLIC_THREADS when it is a number from 1 on, else one a core; at most
// kMaxWorkers.
int32_t workerCount() {
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
    return 1;  // no threads to start
#endif
    const char* text = std::getenv("FLIC_THREADS");
    int32_t n = 0;
    if (text && *text && std::strlen(text) <= 3 && std::strspn(text, "0123456789") == std::strlen(text))
        n = std::atoi(text);
    if (n < 1) n = (int32_t)std::min<unsigned>(std::thread::hardware_concurrency(), kMaxWorkers);
    return std::max<int32_t>(1, std::min<int32_t>(n, kMaxWorkers));
}

// Writes the frames that are ready, in page order, stopping at the first
// failure. Called with the lock held, which is let go while a frame is
// written: only the calling thread writes, and a ready slot is left alone
// by the workers.
void emitReady(PackPool* pool, int32_t out, std::unique_lock<std::mutex>& hold) {
    const int64_t count = pool->slotCount;
    while (pool->rc == FLT_SUCCESS && pool->emitted < pool->added) {
        Slot& slot = pool->slots[(size_t)(pool->emitted % count)];
        if (!slot.ready) return;
        int64_t frame = pool->emitted;
        int32_t rc = slot.rc;
        hold.unlock();
        if (rc == FLT_SUCCESS && frame == 1) {
            int32_t at = filePosition(out);
            if (at < 0) rc = FLT_ERR_SEEK;
            pool->oframe2 = (uint32_t)at;
        }
        if (rc == FLT_SUCCESS && krnFileWrite(out, slot.frame, slot.frameSize) != (int32_t)slot.frameSize)
            rc = FLT_ERR_WRITE;
        if (rc == FLT_SUCCESS && pool->progress) pool->progress(pool->progressContext, (int32_t)frame + 1, pool->frames);
        hold.lock();
        pool->rc = rc;
        if (rc == FLT_SUCCESS) ++pool->emitted;
    }
}

// Wakes the workers before the calling thread waits for them.
void waitForWorkers(PackPool* pool, std::unique_lock<std::mutex>& hold) {
    pool->work.notify_all();
    pool->done.wait(hold);
}

void stopWorkers(PackPool* pool) {
    {
        std::lock_guard<std::mutex> hold(pool->lock);
        pool->stopping = true;
    }
    pool->work.notify_all();
    for (int32_t i = 0; i < pool->started; ++i) pool->threads[i].join();
    pool->started = 0;
}

// The signals that end a program, held while the workers start so that
// they keep them held: such a signal then finds a thread of the caller's,
// whose handler and held sections see it as they would without workers.
class TerminationHeld {
public:
#if !defined(_WIN32)
    TerminationHeld() {
        sigset_t set;
        sigemptyset(&set);
        for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, sig);
        held_ = pthread_sigmask(SIG_BLOCK, &set, &before_) == 0;
    }
    ~TerminationHeld() {
        if (held_) pthread_sigmask(SIG_SETMASK, &before_, nullptr);
    }

private:
    sigset_t before_;
    bool held_ = false;
#else
    TerminationHeld() {}  // Windows has no signal masks to hold
#endif
};

// False when the system starts no more threads.
bool startWorker(PackPool* pool, PackSession* s) {
#if defined(__cpp_exceptions)
    try {
        pool->threads[pool->started] = std::thread(runWorker, pool, s);
        return true;
    } catch (const std::exception&) {
        return false;
    }
#else
    // Built without exceptions (WebAssembly, which asks for one thread): a
    // failed start would end the process.
    pool->threads[pool->started] = std::thread(runWorker, pool, s);
    return true;
#endif
}

int32_t openScratch(PackPool* pool, PackSession* s) {
    s->out = krnFileOpenMemory();
    s->type = pool->type;
    s->source = pool->size;
    if (s->out < 0) return FLT_ERR_NO_MEMORY;
    return openPackScratch(s);
}

int32_t openPool(PackPool* pool, int32_t workers) {
    uint64_t pageBytes = (uint64_t)pool->size.width * pool->size.height;
    uint64_t fit = kInFlightBytes / (2u * (pageBytes ? pageBytes : 1u));
    int64_t count = std::max<int64_t>(2, std::min<int64_t>((int64_t)fit, (int64_t)kSlotsPerWorker * workers));
    pool->slots = new (std::nothrow) Slot[(size_t)count];
    pool->scratch = new (std::nothrow) PackSession[(size_t)workers];
    pool->threads = new (std::nothrow) std::thread[(size_t)workers];
    if (!pool->slots || !pool->scratch || !pool->threads) return FLT_ERR_NO_MEMORY;
    pool->slotCount = count;
    pool->workers = workers;
    for (int32_t i = 0; i < workers; ++i) {
        std::memset(&pool->scratch[i], 0, sizeof pool->scratch[i]);
        pool->scratch[i].in = pool->scratch[i].out = -1;  // nothing to close yet
    }
    for (int64_t i = 0; i < count; ++i) {
        int32_t rc = openDecodeRecord(&pool->size, &pool->slots[i].page);
        if (rc != FLT_SUCCESS) return rc;
    }
    for (int32_t i = 0; i < workers; ++i) {
        int32_t rc = openScratch(pool, &pool->scratch[i]);
        if (rc != FLT_SUCCESS) return rc;
    }
    TerminationHeld held;
    while (pool->started < workers && startWorker(pool, &pool->scratch[pool->started])) ++pool->started;
    return FLT_SUCCESS;  // with fewer workers than asked, those there are
}

}  // namespace

int32_t openPackPool(const PackSession* s, PackPool** pool) {
    *pool = nullptr;
    int32_t workers = workerCount();
    if (workers < 2) return FLT_SUCCESS;  // one thread: the frames are written as they come
    PackPool* made = new (std::nothrow) PackPool;
    if (!made) return FLT_ERR_NO_MEMORY;
    std::memset(&made->size, 0, sizeof made->size);
    made->size.width = s->source.width;
    made->size.height = s->source.height;
    made->type = s->type;
    int32_t rc = openPool(made, workers);
    if (rc != FLT_SUCCESS || made->started == 0) {
        closePackPool(made);
        return rc;  // no thread started: one thread does it all
    }
    *pool = made;
    return FLT_SUCCESS;
}

void setPackPoolProgress(PackPool* pool, FlicPackProgress progress, void* context, int32_t frames) {
    pool->progress = progress;
    pool->progressContext = context;
    pool->frames = frames;
}

int32_t packPoolNextPage(PackPool* pool, int32_t out, FlicDecodeRecord** page) {
    const int64_t count = pool->slotCount;
    std::unique_lock<std::mutex> hold(pool->lock);
    int64_t p = pool->added;
    *page = nullptr;
    // The slot's last page, p - count, is done with once frames p - count
    // and p - count + 1 are written.
    for (;;) {
        emitReady(pool, out, hold);
        if (pool->rc != FLT_SUCCESS) return pool->rc;
        if (pool->emitted > p - count + 1) break;
        waitForWorkers(pool, hold);
    }
    *page = pool->slots[(size_t)(p % count)].page;
    return FLT_SUCCESS;
}

void packPoolTakePage(PackPool* pool) {
    std::unique_lock<std::mutex> hold(pool->lock);
    pool->slots[(size_t)(pool->added % pool->slotCount)].ready = false;
    ++pool->added;
    bool wake = pool->added - pool->claimed >= kWakeAfter;
    hold.unlock();
    if (wake) pool->work.notify_one();
}

int32_t packPoolAdd(PackPool* pool, FlicDecodeRecord* page, int32_t out, uint8_t* row) {
    FlicDecodeRecord* to = nullptr;
    int32_t rc = packPoolNextPage(pool, out, &to);
    if (rc != FLT_SUCCESS) return rc;
    std::memcpy(to->colors, page->colors, sizeof to->colors);
    rc = copyImage(&page->bitmap, &to->bitmap, row);
    if (rc != FLT_SUCCESS) {
        std::lock_guard<std::mutex> hold(pool->lock);
        return pool->rc = rc;
    }
    packPoolTakePage(pool);
    return FLT_SUCCESS;
}

FlicDecodeRecord* packPoolLastPage(PackPool* pool) {
    std::lock_guard<std::mutex> hold(pool->lock);
    return pool->added ? pool->slots[(size_t)((pool->added - 1) % pool->slotCount)].page : nullptr;
}

int32_t finishPackPool(PackPool* pool, int32_t out, uint32_t* oframe2) {
    std::unique_lock<std::mutex> hold(pool->lock);
    for (;;) {
        emitReady(pool, out, hold);
        if (pool->rc != FLT_SUCCESS || pool->emitted >= pool->added) break;
        waitForWorkers(pool, hold);
    }
    if (pool->rc == FLT_SUCCESS && pool->added > 1) *oframe2 = pool->oframe2;
    return pool->rc;
}

void closePackPool(PackPool* pool) {
    if (!pool) return;
    stopWorkers(pool);
    for (int64_t i = 0; pool->slots && i < pool->slotCount; ++i) {
        closeDecodeRecord(pool->slots[i].page);
        krnMemFree(pool->slots[i].frame);
    }
    for (int32_t i = 0; pool->scratch && i < pool->workers; ++i) closePackSession(&pool->scratch[i]);
    delete[] pool->slots;
    delete[] pool->scratch;
    delete[] pool->threads;
    delete pool;
}
