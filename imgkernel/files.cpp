// files.cpp -- file handles: a table of open files, each with a read-ahead
// buffer, and the line cache shared by the handles of one file.
//
// Sequential small reads (the decoders read 1, 2 and 16 bytes at a time)
// are served from a per-handle buffer filled by one system read at the
// position asked for; large reads go straight into the caller's buffer. A
// small read that does not continue where the last read ended (a walk over
// frame headers, seeking from one to the next) goes through the line cache
// (file_cache.h), so walking the same headers again costs no system call,
// on this handle or on the next one opened on the file. Writes go to the
// system at once (so a failed write is reported by the call that made it),
// patch the bytes they overlap in this handle's buffer and in the cached
// lines, and make other handles of the file drop their buffers.
#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>

#include "imgkernel/file_cache.h"
#include "imgkernel/internal.h"
#include "imgkernel/os_file.h"

namespace {

namespace cache = krn::cache;

// Read-ahead starts small after a seek and doubles while reads run on.
constexpr uint32_t kFirstFill = 4096;
constexpr uint32_t kBufferSize = 64 * 1024;
constexpr uint32_t kJumpRead = 256;  // larger reads after a seek are not worth caching by line
constexpr int32_t kMaxHandles = 1024;

struct File {
    krn::os::Fd fd = krn::os::kNoFile;
    cache::Entry* lines = nullptr;
    const std::atomic<uint32_t>* gen = nullptr;  // the lines' generation counter
    int64_t position = 0;
    int64_t lastEnd = -1;       // where the last read or write ended
    int64_t bufferStart = 0;    // file offset of buffer[0]
    uint32_t bufferLength = 0;  // valid bytes in buffer
    bool bufferAtEnd = false;   // the fill stopped at the end of the file
    uint32_t bufferGen = 0;     // the file's generation when the buffer was filled
    uint32_t fillSize = kFirstFill;
    uint8_t buffer[kBufferSize];
};

std::mutex g_tableLock;
std::atomic<File*> g_table[kMaxHandles];

File* lookup(int32_t handle) {
    if (handle < 0 || handle >= kMaxHandles) return nullptr;
    return g_table[handle].load(std::memory_order_acquire);
}

// Copies what the buffer holds at the file's position; returns the count.
uint32_t takeBuffered(File* f, uint8_t* out, uint32_t count) {
    int64_t offset = f->position - f->bufferStart;
    if (offset < 0 || offset >= f->bufferLength) return 0;
    uint32_t n = std::min<uint32_t>(count, f->bufferLength - static_cast<uint32_t>(offset));
    std::memcpy(out, f->buffer + offset, n);
    f->position += n;
    return n;
}

// Drops the buffer when a write through another handle may have changed
// what it holds.
void checkBuffer(File* f) {
    if (f->bufferLength && f->bufferGen != cache::generation(f->lines)) f->bufferLength = 0;
}

// One system read into the buffer at a position; false when it failed.
bool fillBuffer(File* f, int64_t at) {
    uint32_t gen = cache::generation(f->lines);
    // Reads that run on, or skip ahead by less than a buffer (a first walk
    // over frame headers), are served best by fewer, larger system reads.
    int64_t end = f->bufferStart + f->bufferLength;
    bool onward = f->bufferLength && at >= end && at - end < kBufferSize;
    f->fillSize = onward ? std::min(f->fillSize * 2, kBufferSize) : kFirstFill;
    int32_t got = krn::os::readAt(f->fd, at, f->buffer, f->fillSize);
    if (got < 0) {
        f->bufferLength = 0;
        return false;
    }
    f->bufferStart = at;
    f->bufferLength = static_cast<uint32_t>(got);
    f->bufferAtEnd = static_cast<uint32_t>(got) < f->fillSize;
    f->bufferGen = gen;
    return true;
}

// Reads count bytes at the position, in as few system reads as it takes:
// small requests through the buffer, large ones directly. Returns the bytes
// read, or -1 when a system read failed before any byte arrived.
int32_t readSequential(File* f, uint8_t* out, uint32_t count) {
    uint32_t done = takeBuffered(f, out, count);
    while (done < count) {
        uint32_t left = count - done;
        if (left >= kBufferSize) {
            int32_t got = krn::os::readAt(f->fd, f->position, out + done, left);
            if (got < 0) return done ? static_cast<int32_t>(done) : -1;
            if (got == 0) break;
            f->position += got;
            done += static_cast<uint32_t>(got);
            continue;
        }
        if (!fillBuffer(f, f->position)) return done ? static_cast<int32_t>(done) : -1;
        if (f->bufferLength == 0) break;
        done += takeBuffered(f, out + done, left);
    }
    return static_cast<int32_t>(done);
}

// Puts the line at lineStart into the cache, from the buffer when it holds
// the line (or holds the end of the file inside it), else after one system
// read there. False when there is nothing to cache (end of file, failure).
bool cacheLine(File* f, int64_t lineStart) {
    int64_t end = f->bufferStart + f->bufferLength;
    bool held = f->bufferLength && lineStart >= f->bufferStart &&
                (lineStart + cache::kLineSize <= end || (f->bufferAtEnd && lineStart < end));
    if (!held) {
        if (!fillBuffer(f, lineStart)) return false;
        end = f->bufferStart + f->bufferLength;
    }
    if (lineStart >= end) return false;
    uint32_t valid = static_cast<uint32_t>(std::min<int64_t>(cache::kLineSize, end - lineStart));
    cache::insert(f->lines, lineStart, f->buffer + (lineStart - f->bufferStart), valid);
    return true;
}

// A small read after a seek: from the cached lines, filling the missing ones
// first; through the buffer when they cannot be cached.
int32_t readJump(File* f, uint8_t* out, uint32_t count) {
    int32_t got = cache::lookup(f->lines, f->position, out, count);
    if (got < 0) {
        int64_t first = f->position / cache::kLineSize * cache::kLineSize;
        for (int64_t at = first; at < f->position + count; at += cache::kLineSize)
            if (!cacheLine(f, at)) break;
        got = cache::lookup(f->lines, f->position, out, count);
        if (got < 0) return readSequential(f, out, count);
    }
    f->position += got;
    return got;
}

// The common case: a small read that goes on from the last one and lies in
// the current buffer. False when the read needs the full path.
bool readFromBuffer(File* f, uint8_t* out, uint32_t count) {
    if (f->position != f->lastEnd || (f->gen && f->bufferGen != f->gen->load(std::memory_order_relaxed)))
        return false;
    int64_t offset = f->position - f->bufferStart;
    if (offset < 0 || offset + count > f->bufferLength) return false;
    const uint8_t* from = f->buffer + offset;
    if (count <= 16) {
        for (uint32_t i = 0; i < count; ++i) out[i] = from[i];
    } else {
        std::memcpy(out, from, count);
    }
    f->position += count;
    f->lastEnd = f->position;
    return true;
}

int32_t readFile(File* f, uint8_t* out, uint32_t count) {
    if (readFromBuffer(f, out, count)) return static_cast<int32_t>(count);
    checkBuffer(f);
    bool jump = f->position != f->lastEnd;
    int32_t got = jump && count <= kJumpRead && f->lines ? readJump(f, out, count) : readSequential(f, out, count);
    f->lastEnd = f->position;
    return got;
}

// Writes at the position and patches the overlapping buffered bytes.
int32_t writeFile(File* f, const uint8_t* in, uint32_t count) {
    checkBuffer(f);
    uint32_t done = 0;
    while (done < count) {
        int32_t put = krn::os::writeAt(f->fd, f->position + done, in + done, count - done);
        if (put <= 0) break;
        done += static_cast<uint32_t>(put);
    }
    int64_t lo = std::max(f->position, f->bufferStart);
    int64_t hi = std::min(f->position + done, f->bufferStart + f->bufferLength);
    if (lo < hi) std::memcpy(f->buffer + (lo - f->bufferStart), in + (lo - f->position), static_cast<size_t>(hi - lo));
    if (done) {
        cache::noteWrite(f->lines, f->position, in, done);
        f->bufferGen = cache::generation(f->lines);
        // The buffer knew the old end of the file; bytes written past it
        // are not in the buffer.
        if (f->bufferAtEnd && f->position + done > f->bufferStart + f->bufferLength) f->bufferAtEnd = false;
    }
    f->position += done;
    f->lastEnd = f->position;
    return done ? static_cast<int32_t>(done) : -1;
}

// Ends the file at the position; buffered bytes beyond it are dropped.
int32_t truncateFile(File* f) {
    checkBuffer(f);
    if (!krn::os::truncate(f->fd, f->position)) return -1;
    if (f->bufferStart + f->bufferLength > f->position)
        f->bufferLength = f->position > f->bufferStart ? static_cast<uint32_t>(f->position - f->bufferStart) : 0;
    // A cut past the buffer's end of file leaves zeros there the buffer lacks.
    if (f->bufferAtEnd && f->position > f->bufferStart + f->bufferLength) f->bufferAtEnd = false;
    cache::noteTruncate(f->lines, f->position);
    f->bufferGen = cache::generation(f->lines);
    return 0;
}

}  // namespace

int32_t KRN_CALL krnFileOpen(const char* path, int32_t flags, int32_t permission) {
    (void)permission;  // new files get the usual read/write mode
    if (krn::enter() || !path) return -1;
    krn::os::Mode mode;
    switch (flags) {
    case KRN_OPEN_READ: mode = krn::os::Mode::Read; break;
    case KRN_OPEN_READWRITE: mode = krn::os::Mode::ReadWrite; break;
    case KRN_OPEN_CREATE: mode = krn::os::Mode::Create; break;
    default: return -1;
    }
    File* f = new (std::nothrow) File;
    if (!f) return -1;
    f->fd = krn::os::open(path, mode);
    if (f->fd == krn::os::kNoFile) {
        delete f;
        return -1;
    }
    f->lines = cache::attach(f->fd);  // without it (no memory) every read takes the buffer
    f->gen = cache::generationCounter(f->lines);
    std::lock_guard<std::mutex> lock(g_tableLock);
    for (int32_t h = 0; h < kMaxHandles; ++h) {
        if (g_table[h].load(std::memory_order_relaxed)) continue;
        g_table[h].store(f, std::memory_order_release);
        krn::stats().openFiles.fetch_add(1);
        return h;
    }
    cache::detach(f->lines);
    krn::os::close(f->fd);
    delete f;
    return -1;
}

int32_t KRN_CALL krnFileClose(int32_t handle) {
    krn::enterNoFail();
    File* f = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_tableLock);
        f = lookup(handle);
        if (!f) return -1;
        g_table[handle].store(nullptr, std::memory_order_release);
        krn::stats().openFiles.fetch_sub(1);
    }
    cache::detach(f->lines);
    krn::os::close(f->fd);
    delete f;
    return 0;
}

int32_t KRN_CALL krnFileRead(int32_t handle, void* buffer, uint32_t count) {
    bool fault = krn::enter();
    krn::bump(krn::stats().fileReads, 1u);
    File* f = lookup(handle);
    if (!f || (!buffer && count)) return -1;
    if (count == 0) return fault ? -1 : 0;
    count = std::min<uint32_t>(count, INT32_MAX);
    int64_t start = f->position;
    int32_t got = readFile(f, static_cast<uint8_t*>(buffer), count);
    if (fault) {
        // An injected failure: half of what the read would have given, or -1
        // when that would have been nothing; the position follows the result.
        got = got > 0 ? got / 2 : -1;
        f->position = start + std::max(got, 0);
    }
    if (got > 0) krn::bump(krn::stats().bytesRead, static_cast<uint64_t>(got));
    return got;
}

int32_t KRN_CALL krnFileWrite(int32_t handle, const void* buffer, uint32_t count) {
    bool fault = krn::enter();
    krn::bump(krn::stats().fileWrites, 1u);
    File* f = lookup(handle);
    if (!f) return -1;
    if (count == 0) return fault ? -1 : truncateFile(f);
    if (!buffer) return -1;
    count = std::min<uint32_t>(count, INT32_MAX);
    if (fault) count /= 2;  // an injected short write stores only what it reports
    if (count == 0) return 0;
    return writeFile(f, static_cast<const uint8_t*>(buffer), count);
}

int32_t KRN_CALL krnFileSeek(int32_t handle, int32_t offset, int32_t origin) {
    if (krn::enter()) return -1;
    File* f = lookup(handle);
    if (!f) return -1;
    int64_t base;
    switch (origin) {
    case KRN_SEEK_SET: base = 0; break;
    case KRN_SEEK_CUR: base = f->position; break;
    case KRN_SEEK_END: base = krn::os::size(f->fd); break;
    default: return -1;
    }
    if (base < 0) return -1;
    int64_t target = base + offset;
    if (target < 0 || target > INT32_MAX) return -1;
    f->position = target;
    return static_cast<int32_t>(target);
}
