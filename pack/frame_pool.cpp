// frame_pool.cpp -- the frames after the first encoded on worker threads.
// A frame depends only on the two pages it joins, so each page handed in is
// copied into a ring of slots, a worker encodes the frame from the page
// before it into its own memory file with its own line buffers, and the
// frames are written to the target in page order by whichever thread finds
// the next one ready while no other writes (mostly the worker that just
// made it, so the calling thread seldom pays for the writing). The ring's
// pages and frames bound what is in flight by bytes.
#include "pack/pack_internal.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>

#include "encode/writer_support.h"
#include "flic/flic_io.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if !defined(_WIN32)
#include <pthread.h>
#include <signal.h>
#endif

namespace {

constexpr int32_t kMaxWorkers = 8;                 // more buys little for line encoders
constexpr uint64_t kInFlightBytes = 4u << 20;      // pages and frames in the ring
constexpr int32_t kSlotsPerWorker = 4;
constexpr int64_t kClaimAtOnce = 2;           // frames a worker takes together
// How long a thread with nothing to do spins before it sleeps: pages come
// some microseconds apart, and a sleep and wake-up per page would cost as
// much as a frame, while a longer spin only burns a core that others could
// use. The last worker awake spins for a few pages' time: once all sleep,
// the calling thread pays for a wake-up with every page.
constexpr std::chrono::microseconds kSpinFor{5};
constexpr std::chrono::microseconds kLastSpinFor{30};

// A cache line each, so that a worker finishing one frame does not stall
// the threads reading its neighbours.
struct alignas(64) Slot {
    FlicDecodeRecord* page = nullptr;
    uint8_t* frame = nullptr;    // the frame from the page before, once encoded
    uint32_t frameSize = 0, frameCapacity = 0;
    int32_t rc = FLT_SUCCESS;
    std::atomic<bool> ready{false};  // frame and rc are set: the calling thread's now
};

inline void cpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

// Where threads wait for a condition another thread makes true: they spin
// a while, then sleep. Whoever makes it true calls a wake, which touches
// the lock only when it has someone to wake, and notifies once it has let
// go of it (taking it is enough to know that a sleeper which missed the
// condition now waits), so the woken thread does not block on it at once.
// The counts and the condition are all sequentially consistent, so a
// thread going to sleep either sees the condition or is seen asleep. Of
// `threads` that wait here, the last to go to sleep (counted under the
// lock) spins on to kLastSpinFor.
class Waiting {
public:
    template <class Ready>
    void until(Ready ready, int32_t threads = 0) {
        if (ready()) return;
        spinners_.fetch_add(1);
        const auto start = std::chrono::steady_clock::now();
        std::chrono::microseconds limit = kSpinFor;
        for (int32_t spins = 1; !ready(); ++spins) {
            cpuRelax();
            if ((spins & 63) != 0 || std::chrono::steady_clock::now() - start < limit) continue;
            std::unique_lock<std::mutex> hold(lock_);
            if (threads > 0 && limit < kLastSpinFor && sleepers_.load() + 1 >= threads) {
                limit = kLastSpinFor;  // the last awake: keeps watch
                continue;
            }
            sleepers_.fetch_add(1);
            spinners_.fetch_sub(1);
            wake_.wait(hold, ready);
            sleepers_.fetch_sub(1);
            return;
        }
        spinners_.fetch_sub(1);
    }

    // Wakes every sleeper.
    void wakeAll() {
        if (sleepers_.load() == 0) return;
        { std::lock_guard<std::mutex> hold(lock_); }
        wake_.notify_all();
    }
    // Wakes one sleeper when no thread spins: a spinner will see the
    // condition.
    void wakeOne() {
        if (sleepers_.load() == 0 || spinners_.load() > 0) return;
        { std::lock_guard<std::mutex> hold(lock_); }
        wake_.notify_one();
    }
    // Wakes one when all of the threads that wait here sleep: one awake
    // will see the condition before it sleeps, and wakes more itself.
    void wakeIfAllAsleep(int32_t threads) {
        if (sleepers_.load() < threads) return;
        { std::lock_guard<std::mutex> hold(lock_); }
        wake_.notify_one();
    }

private:
    std::mutex lock_;
    std::condition_variable wake_;
    std::atomic<int32_t> spinners_{0}, sleepers_{0};
};

}  // namespace

struct PackPool {
    FlicHeader size;              // the pages' width and height
    uint16_t type = FLIC_TYPE_FLC;
    Slot* slots = nullptr;
    int64_t slotCount = 0;
    PackSession* scratch = nullptr;    // one a worker: its memory file and line buffers
    std::thread* threads = nullptr;
    int32_t workers = 0;
    std::atomic<int32_t> started{0};  // read by the workers while more start
    int32_t out = -1;             // the target
    Waiting newPage, newFrame;    // workers wait for pages, the calling thread for frames
    alignas(64) std::atomic<int64_t> added{0};    // pages in; page 0 is the one frame 1 starts from
    alignas(64) std::atomic<int64_t> claimed{1};  // the next frame a worker takes (frame j: page j - 1 to page j)
    std::atomic<bool> stopping{false};
    // The thread that holds `writing` alone writes to out and sets these
    // (and the calling thread rc, for a page it could not take).
    alignas(64) std::atomic<bool> writing{false};
    std::atomic<int64_t> emitted{1};          // the next frame written to the target
    std::atomic<int32_t> rc{FLT_SUCCESS};     // the first failure in page order
    int32_t failedErrno = 0;      // errno of the write that failed, set before rc
    uint32_t oframe2 = 0;
    int64_t reported = 1;         // the calling thread's: frames told to progress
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

// The next frame to write is encoded, and nothing failed.
bool nextReady(PackPool* pool) {
    const int64_t next = pool->emitted.load();
    return pool->rc.load() == FLT_SUCCESS && next < pool->added.load() &&
           pool->slots[(size_t)(next % pool->slotCount)].ready.load();
}

// Writes the frames that are ready, in page order, stopping at the first
// failure; only the thread that holds `writing` calls it. A ready slot is
// left alone by the workers until the calling thread reuses it.
void writeFrames(PackPool* pool) {
    while (nextReady(pool)) {
        const int64_t frame = pool->emitted.load();
        Slot& slot = pool->slots[(size_t)(frame % pool->slotCount)];
        int32_t rc = slot.rc;
        if (rc == FLT_SUCCESS && frame == 1) {
            int32_t at = filePosition(pool->out);
            if (at < 0) rc = FLT_ERR_SEEK;
            pool->oframe2 = (uint32_t)at;
        }
        if (rc == FLT_SUCCESS && krnFileWrite(pool->out, slot.frame, slot.frameSize) != (int32_t)slot.frameSize) {
            pool->failedErrno = errno;
            rc = FLT_ERR_WRITE;
        }
        if (rc != FLT_SUCCESS) pool->rc.store(rc);
        else pool->emitted.store(frame + 1);
    }
}

// Writes what is ready unless another thread is writing. A frame that
// becomes ready while another writes is seen by that one when it lets go
// (it looks again), or by its own maker here.
void writeReadyFrames(PackPool* pool) {
    while (nextReady(pool) && !pool->writing.exchange(true)) {
        writeFrames(pool);
        pool->writing.store(false);
        pool->newFrame.wakeAll();
    }
}

// Until `want` frames are written, a frame failed, or the next one is
// ready with no thread writing.
void waitForFrames(PackPool* pool, int64_t want) {
    pool->newFrame.until([pool, want] {
        return !pool->writing.load() &&
               (pool->emitted.load() >= want || pool->rc.load() != FLT_SUCCESS || nextReady(pool));
    });
}

// The first failure, given to the calling thread with the errno of the
// write that failed there, which callers put in their messages as the
// system's reason.
int32_t failure(PackPool* pool) {
    const int32_t rc = pool->rc.load();
    if (rc != FLT_SUCCESS && pool->failedErrno != 0) errno = pool->failedErrno;
    return rc;
}

// Tells progress of the frames written since it last did, on the calling
// thread, as a caller's callback expects.
void reportWritten(PackPool* pool) {
    for (const int64_t written = pool->emitted.load(); pool->reported < written; ++pool->reported)
        if (pool->progress) pool->progress(pool->progressContext, (int32_t)pool->reported + 1, pool->frames);
}

// The next frames to encode, j to j + *n - 1, at most kClaimAtOnce of
// them (a page read as the end of one frame is then still at hand as the
// start of the next); -1 when the pool stops.
int64_t claimFrames(PackPool* pool, int64_t* n) {
    int64_t j = pool->claimed.load();
    for (;;) {
        if (pool->stopping.load()) return -1;
        const int64_t added = pool->added.load();
        if (j < added) {
            *n = std::min<int64_t>(kClaimAtOnce, added - j);
            if (pool->claimed.compare_exchange_weak(j, j + *n)) {
                // More pages than this worker takes: another is woken here
                // rather than by the calling thread.
                if (j + *n < pool->added.load()) pool->newPage.wakeOne();
                return j;
            }
            continue;  // j now holds the frame another worker left
        }
        pool->newPage.until([pool] { return pool->stopping.load() || pool->claimed.load() < pool->added.load(); },
                            pool->started.load());
        j = pool->claimed.load();
    }
}

void runWorker(PackPool* pool, PackSession* s) {
    const int64_t count = pool->slotCount;
    int64_t n = 0;
    for (int64_t j; (j = claimFrames(pool, &n)) >= 0;)
        for (int64_t k = j; k < j + n; ++k) {
            Slot& after = pool->slots[(size_t)(k % count)];
            Slot& before = pool->slots[(size_t)((k - 1) % count)];
            after.rc = encodeFrame(s, before.page, after.page, &after);
            after.ready.store(true);
            writeReadyFrames(pool);  // which wakes the calling thread once the frame is written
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

void stopWorkers(PackPool* pool) {
    pool->stopping.store(true);
    pool->newPage.wakeAll();
    for (int32_t i = 0; i < pool->started.load(); ++i) pool->threads[i].join();
    pool->started.store(0);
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
        pool->threads[pool->started.load()] = std::thread(runWorker, pool, s);
        return true;
    } catch (const std::exception&) {
        return false;
    }
#else
    // Built without exceptions (WebAssembly, which asks for one thread): a
    // failed start would end the process.
    pool->threads[pool->started.load()] = std::thread(runWorker, pool, s);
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
    while (pool->started.load() < workers && startWorker(pool, &pool->scratch[pool->started.load()])) ++pool->started;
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
    made->out = s->out;
    int32_t rc = openPool(made, workers);
    if (rc != FLT_SUCCESS || made->started.load() == 0) {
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

int32_t packPoolNextPage(PackPool* pool, FlicDecodeRecord** page) {
    const int64_t count = pool->slotCount;
    const int64_t p = pool->added.load();
    *page = nullptr;
    // The slot's last page, p - count, is done with once frames p - count
    // and p - count + 1 are written; the workers write them, and this
    // thread only when it would otherwise wait.
    const int64_t want = p - count + 2;
    while (pool->rc.load() == FLT_SUCCESS && pool->emitted.load() < want) {
        writeReadyFrames(pool);
        if (pool->emitted.load() < want) waitForFrames(pool, want);
    }
    reportWritten(pool);
    if (pool->rc.load() != FLT_SUCCESS) return failure(pool);
    *page = pool->slots[(size_t)(p % count)].page;
    return FLT_SUCCESS;
}

// Stores that bypass the cache: the lines go to memory rather than into
// this thread's cache, whence the worker would take them one at a time, and
// the slot's next page does not first take them back from the workers.
void* copyForWorkers(void* to, const void* from, size_t n) {
#if defined(__SSE2__)
    uint8_t* out = (uint8_t*)to;
    const uint8_t* in = (const uint8_t*)from;
    size_t head = (16 - ((uintptr_t)out & 15)) & 15;
    if (head > n) head = n;
    std::memcpy(out, in, head);
    size_t i = head;
    for (; i + 64 <= n; i += 64)
        for (size_t k = 0; k < 64; k += 16)
            _mm_stream_si128((__m128i*)(void*)(out + i + k), _mm_loadu_si128((const __m128i*)(const void*)(in + i + k)));
    std::memcpy(out + i, in + i, n - i);
    return to;
#else
    return std::memcpy(to, from, n);
#endif
}

void packPoolTakePage(PackPool* pool) {
#if defined(__SSE2__)
    _mm_sfence();  // the stores that bypassed the cache land before the page is handed over
#endif
    const int64_t p = pool->added.load();
    pool->slots[(size_t)(p % pool->slotCount)].ready.store(false);
    pool->added.store(p + 1);
    pool->newPage.wakeIfAllAsleep(pool->started.load());
}

int32_t packPoolAdd(PackPool* pool, FlicDecodeRecord* page, uint8_t* row) {
    FlicDecodeRecord* to = nullptr;
    int32_t rc = packPoolNextPage(pool, &to);
    if (rc != FLT_SUCCESS) return rc;
    std::memcpy(to->colors, page->colors, sizeof to->colors);
    rc = copyImageWith(&page->bitmap, &to->bitmap, row, copyForWorkers);
    if (rc != FLT_SUCCESS) {
        pool->rc.store(rc);
        return rc;
    }
    packPoolTakePage(pool);
    return FLT_SUCCESS;
}

FlicDecodeRecord* packPoolLastPage(PackPool* pool) {
    const int64_t added = pool->added.load();
    return added ? pool->slots[(size_t)((added - 1) % pool->slotCount)].page : nullptr;
}

int32_t finishPackPool(PackPool* pool, uint32_t* oframe2) {
    const int64_t all = pool->added.load();
    for (;;) {
        writeReadyFrames(pool);
        if (!pool->writing.load() && (pool->rc.load() != FLT_SUCCESS || pool->emitted.load() >= all)) break;
        waitForFrames(pool, all);
    }
    reportWritten(pool);
    if (pool->rc.load() == FLT_SUCCESS && all > 1) *oframe2 = pool->oframe2;
    return failure(pool);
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
