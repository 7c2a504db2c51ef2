// files.cpp -- file handles: a table of open files (the system's, read-only
// ones whose bytes a caller's reader supplies, or scratch files held in
// memory), each with a read-ahead
// buffer for sequential reads and the records of its small reads after seeks.
//
// Reads that continue where the last one ended (the decoders read 1, 2 and
// 16 bytes at a time) are served from the handle's buffer, filled by one
// system read at the position asked for and growing while the reads run
// on; large reads go straight into the caller's buffer. A read after a seek
// reads exactly the bytes asked for, never a block: a walk over frame
// headers (read 16 bytes, seek to the next frame) costs 16 bytes a header,
// however large the frames. Those small reads are remembered (read_memo.h),
// so walking the same headers again on the handle costs no system read.
// Writes go to the system at once (so a failed write is reported by the
// call that made it), or on a write-behind handle collect in its pending
// block until they stop following one another (the packer's many small
// writes and patched sizes cost a system write a block); either way they
// patch the bytes they overlap in this handle's buffer and records, and
// every other handle drops its own. The file's length
// is kept the same way (taken at the open, moved by this handle's writes),
// so a seek from the end costs no system call.
#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "imgkernel/internal.h"
#include "imgkernel/os_file.h"
#include "imgkernel/read_memo.h"

namespace {

namespace memo = krn::memo;

// Read-ahead starts small and doubles while the reads run on.
constexpr uint32_t kFirstFill = 4096;
constexpr uint32_t kBufferSize = KRN_VIEW_LIMIT;  // a view lies inside the buffer
constexpr int32_t kMaxHandles = 1024;

// Changed by every write and truncation through any handle. A handle whose
// buffer and records were made under another value drops them: the write
// may have gone to its file through another handle.
std::atomic<uint32_t> g_writes{0};

struct File {
    krn::os::Fd fd = krn::os::kNoFile;
    KrnFileReader reader{};     // the caller's bytes, when readAt is set (no fd then)
    bool inMemory = false;      // a memory file: its bytes are memory (no fd then)
    std::vector<uint8_t> memory;
    int64_t position = 0;
    int64_t lastEnd = 0;        // where the last read or write ended (a file is read on from its start)
    int64_t bufferStart = 0;    // file offset of buffer[0]
    uint32_t bufferLength = 0;  // valid bytes in buffer
    uint32_t fillSize = kFirstFill;
    uint32_t seenWrites = 0;    // g_writes when the buffer, records and length were known current
    int64_t length = -1;        // the file's length, -1 when not known
    memo::Memo memo;
    std::unique_ptr<uint8_t[]> pending;  // write-behind handles: kBufferSize bytes not yet written
    int64_t pendingStart = 0;            // file offset of pending[0]
    uint32_t pendingLength = 0;
    uint8_t buffer[kBufferSize];
};

std::mutex g_tableLock;
std::atomic<File*> g_table[kMaxHandles];

// One read at a position from the system, or from the caller's reader.
// A reader that claims more than it was asked for is held to the count.
int32_t sourceReadAt(File* f, int64_t at, uint8_t* out, uint32_t count) {
    if (f->inMemory) {
        if (at >= static_cast<int64_t>(f->memory.size())) return 0;
        uint32_t n = static_cast<uint32_t>(std::min<int64_t>(count, static_cast<int64_t>(f->memory.size()) - at));
        std::memcpy(out, f->memory.data() + at, n);
        return static_cast<int32_t>(n);
    }
    if (!f->reader.readAt) return krn::os::readAt(f->fd, at, out, count);
    int32_t got = f->reader.readAt(f->reader.context, at, out, count);
    return got < 0 ? -1 : static_cast<int32_t>(std::min<uint32_t>(static_cast<uint32_t>(got), count));
}

File* lookup(int32_t handle) {
    if (handle < 0 || handle >= kMaxHandles) return nullptr;
    return g_table[handle].load(std::memory_order_acquire);
}

void dropCopies(File* f) {
    f->bufferLength = 0;
    f->length = -1;
    memo::forget(f->memo);
}

// Drops the buffer and records when a write through another handle may
// have changed what they hold.
void checkCurrent(File* f) {
    uint32_t now = g_writes.load(std::memory_order_relaxed);
    if (f->seenWrites == now) return;
    dropCopies(f);
    f->seenWrites = now;
}

// Counts a write of this handle, whose own copies it has patched (a
// memory file's writes reach no other handle).
void noteOwnWrite(File* f) {
    if (f->inMemory) return;
    uint32_t before = g_writes.fetch_add(1, std::memory_order_relaxed);
    if (before != f->seenWrites) dropCopies(f);
    f->seenWrites = before + 1;
}

// A memory file's write: the bytes between its end and at are zeros, as
// the system leaves them; 0 when memory ran out.
uint32_t writeMemory(File* f, int64_t at, const uint8_t* in, uint32_t count) {
    size_t end = static_cast<size_t>(at) + count;
    try {
        if (end > f->memory.size()) f->memory.resize(end);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    std::memcpy(f->memory.data() + at, in, count);
    return count;
}

// Writes count bytes at the position to the system; returns how many went.
uint32_t writeThrough(File* f, int64_t at, const uint8_t* in, uint32_t count) {
    if (f->inMemory) return writeMemory(f, at, in, count);
    uint32_t done = 0;
    while (done < count) {
        int32_t put = krn::os::writeAt(f->fd, at + done, in + done, count - done);
        if (put <= 0) break;
        done += static_cast<uint32_t>(put);
    }
    return done;
}

// Writes the pending block to the system; false when not all of it went
// (it is dropped either way, and the length is asked again).
bool flushPending(File* f) {
    if (f->pendingLength == 0) return true;
    bool whole = writeThrough(f, f->pendingStart, f->pending.get(), f->pendingLength) == f->pendingLength;
    f->pendingLength = 0;
    if (!whole) f->length = -1;
    return whole;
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

// Reads count bytes at the position straight into out. Returns the bytes
// read, or -1 when a system read failed before any byte arrived.
int32_t readDirect(File* f, uint8_t* out, uint32_t count) {
    uint32_t done = 0;
    while (done < count) {
        int32_t got = sourceReadAt(f, f->position, out + done, count - done);
        if (got < 0) return done ? static_cast<int32_t>(done) : -1;
        if (got == 0) break;
        f->position += got;
        done += static_cast<uint32_t>(got);
    }
    return static_cast<int32_t>(done);
}

// One system read into the buffer at a position; false when it failed.
bool fillBuffer(File* f, int64_t at) {
    bool runsOn = f->bufferLength && at == f->bufferStart + f->bufferLength;
    f->fillSize = runsOn ? std::min(f->fillSize * 2, kBufferSize) : kFirstFill;
    int32_t got = sourceReadAt(f, at, f->buffer, f->fillSize);
    if (got < 0) {
        f->bufferLength = 0;
        return false;
    }
    f->bufferStart = at;
    f->bufferLength = static_cast<uint32_t>(got);
    return true;
}

// A read that continues the last one: small requests through the buffer,
// large ones directly. Returns the bytes read, or -1 when a system read
// failed before any byte arrived.
int32_t readSequential(File* f, uint8_t* out, uint32_t count) {
    uint32_t done = takeBuffered(f, out, count);
    while (done < count) {
        uint32_t left = count - done;
        if (left >= kBufferSize) {
            int32_t got = readDirect(f, out + done, left);
            if (got < 0) return done ? static_cast<int32_t>(done) : -1;
            done += static_cast<uint32_t>(got);
            break;
        }
        if (!fillBuffer(f, f->position)) return done ? static_cast<int32_t>(done) : -1;
        if (f->bufferLength == 0) break;
        done += takeBuffered(f, out + done, left);
    }
    return static_cast<int32_t>(done);
}

// A read after a seek: from the buffer when it holds all of it, from the
// records when a small read was made here before, else exactly the bytes
// asked for.
int32_t readAfterSeek(File* f, uint8_t* out, uint32_t count) {
    int64_t at = f->position, offset = at - f->bufferStart;
    if (offset >= 0 && offset + count <= f->bufferLength) return static_cast<int32_t>(takeBuffered(f, out, count));
    if (count <= memo::kRecordBytes && memo::recall(f->memo, at, out, count)) {
        f->position += count;
        return static_cast<int32_t>(count);
    }
    int32_t got = readDirect(f, out, count);
    if (got == static_cast<int32_t>(count)) memo::remember(f->memo, at, out, count);
    return got;
}

// The common case: a small read that goes on from the last one and lies in
// the current buffer. False when the read needs the full path.
bool readFromBuffer(File* f, uint8_t* out, uint32_t count) {
    if (f->position != f->lastEnd || f->seenWrites != g_writes.load(std::memory_order_relaxed)) return false;
    int64_t offset = f->position - f->bufferStart;
    if (offset < 0 || offset + count > f->bufferLength) return false;
    const uint8_t* from = f->buffer + offset;
    // The decoders' one- and two-byte fields, without a call to memcpy.
    if (count == 1) {
        out[0] = from[0];
    } else if (count == 2) {
        std::memcpy(out, from, 2);
    } else {
        std::memcpy(out, from, count);
    }
    f->position += count;
    f->lastEnd = f->position;
    return true;
}

// The buffer filled at the position for a view: with at least need bytes
// unless the file ends first, reading want bytes or more, and more again
// (up to the whole buffer) while the views run on from the last fill. What
// the buffer already holds from the position on is kept, not read again.
// False when a system read failed before need bytes arrived.
bool fillForView(File* f, uint32_t need, uint32_t want) {
    int64_t at = f->position, end = f->bufferStart + f->bufferLength;
    bool runsOn = f->bufferLength && at >= f->bufferStart && at <= end;
    f->fillSize = runsOn ? std::min(f->fillSize * 2, kBufferSize) : kFirstFill;
    uint32_t n = std::min(std::max({f->fillSize, want, need}), kBufferSize);
    uint32_t kept = runsOn ? static_cast<uint32_t>(end - at) : 0;
    if (kept) std::memmove(f->buffer, f->buffer + (at - f->bufferStart), kept);
    f->bufferStart = at;
    f->bufferLength = kept;
    do {
        int32_t got = sourceReadAt(f, at + f->bufferLength, f->buffer + f->bufferLength, n - f->bufferLength);
        if (got < 0) return false;
        if (got == 0) break;
        f->bufferLength += static_cast<uint32_t>(got);
    } while (f->bufferLength < need);
    return true;
}

// The bytes at the position as the buffer holds them, filled for need.
int32_t viewFile(File* f, uint32_t need, uint32_t want, const uint8_t** bytes) {
    checkCurrent(f);
    if (!flushPending(f)) return -1;
    int64_t offset = f->position - f->bufferStart;
    if (offset < 0 || offset + need > f->bufferLength) {
        if (!fillForView(f, need, want)) {
            f->bufferLength = 0;
            return -1;
        }
        offset = 0;
    }
    *bytes = f->buffer + offset;
    return static_cast<int32_t>(f->bufferLength - static_cast<uint32_t>(offset));
}

int32_t readFile(File* f, uint8_t* out, uint32_t count) {
    if (readFromBuffer(f, out, count)) return static_cast<int32_t>(count);
    checkCurrent(f);
    if (!flushPending(f)) return -1;  // the system's bytes are read below
    int32_t got = f->position != f->lastEnd ? readAfterSeek(f, out, count) : readSequential(f, out, count);
    f->lastEnd = f->position;
    return got;
}

// Whether a write at offset from the pending block's start can go into it:
// inside or right after what it holds, or past it when the block ends the
// file (the bytes between are beyond the end, zeros, as the system leaves them).
bool pendingTakes(const File* f, int64_t offset, uint32_t count) {
    if (offset < 0 || offset + count > kBufferSize) return false;
    if (offset <= f->pendingLength) return true;
    return f->pendingLength && f->pendingStart + f->pendingLength == f->length;
}

// A write on a write-behind handle: into the pending block when it takes
// it, else after a flush into a new block at the position (a write larger
// than a block goes on to the system).
uint32_t writeBehind(File* f, const uint8_t* in, uint32_t count) {
    int64_t offset = f->position - f->pendingStart;
    if (offset > f->pendingLength && pendingTakes(f, offset, count))
        std::memset(f->pending.get() + f->pendingLength, 0, static_cast<size_t>(offset - f->pendingLength));
    if (!pendingTakes(f, offset, count)) {
        if (!flushPending(f)) return 0;
        if (count > kBufferSize) return writeThrough(f, f->position, in, count);
        f->pendingStart = f->position;
        offset = 0;
    }
    std::memcpy(f->pending.get() + offset, in, count);
    f->pendingLength = std::max(f->pendingLength, static_cast<uint32_t>(offset + count));
    return count;
}

// Writes at the position and patches the overlapping buffered and recorded bytes.
int32_t writeFile(File* f, const uint8_t* in, uint32_t count) {
    if (f->reader.readAt) return -1;
    checkCurrent(f);
    uint32_t done = f->pending ? writeBehind(f, in, count) : writeThrough(f, f->position, in, count);
    if (done) {
        int64_t lo = std::max(f->position, f->bufferStart);
        int64_t hi = std::min(f->position + done, f->bufferStart + f->bufferLength);
        if (lo < hi)
            std::memcpy(f->buffer + (lo - f->bufferStart), in + (lo - f->position), static_cast<size_t>(hi - lo));
        memo::patch(f->memo, f->position, in, done);
        if (f->length >= 0) f->length = std::max(f->length, f->position + done);
        noteOwnWrite(f);
    }
    f->position += done;
    f->lastEnd = f->position;
    return done ? static_cast<int32_t>(done) : -1;
}

// Ends the file at the position; buffered and recorded bytes beyond it are dropped.
int32_t truncateFile(File* f) {
    if (f->reader.readAt) return -1;
    checkCurrent(f);
    if (!flushPending(f)) return -1;
    if (f->inMemory) {
        try {
            f->memory.resize(static_cast<size_t>(f->position));  // longer: zeros, as the system extends a file
        } catch (const std::bad_alloc&) {
            return -1;
        }
    } else if (!krn::os::truncate(f->fd, f->position)) {
        return -1;
    }
    if (f->bufferStart + f->bufferLength > f->position)
        f->bufferLength = f->position > f->bufferStart ? static_cast<uint32_t>(f->position - f->bufferStart) : 0;
    memo::cut(f->memo, f->position);
    f->length = f->position;
    noteOwnWrite(f);
    return 0;
}

// The file's length: the one known on the handle while it is current.
int64_t fileLength(File* f) {
    checkCurrent(f);
    if (f->reader.readAt) return f->reader.length;
    if (f->inMemory) return static_cast<int64_t>(f->memory.size());
    if (f->length < 0) f->length = flushPending(f) ? krn::os::size(f->fd) : -1;
    return f->length;
}

// Closes the file (its pending block written first); false when that write failed.
bool closeSource(File* f) {
    bool flushed = flushPending(f);
    if (!f->reader.readAt && !f->inMemory) krn::os::close(f->fd);
    delete f;
    return flushed;
}

// The handle of a newly opened file, or -1 (the file closed) when the table is full.
int32_t addHandle(File* f) {
    std::lock_guard<std::mutex> lock(g_tableLock);
    for (int32_t h = 0; h < kMaxHandles; ++h) {
        if (g_table[h].load(std::memory_order_relaxed)) continue;
        g_table[h].store(f, std::memory_order_release);
        krn::stats().openFiles.fetch_add(1);
        return h;
    }
    closeSource(f);
    return -1;
}

}  // namespace

int32_t KRN_CALL krnFileOpen(const char* path, int32_t flags, int32_t permission) {
    (void)permission;  // new files get the usual read/write mode
    if (krn::enter() || !path) return -1;
    krn::os::Mode mode;
    bool behind = (flags & KRN_OPEN_WRITE_BEHIND) != 0;
    switch (flags & ~KRN_OPEN_WRITE_BEHIND) {
    case KRN_OPEN_READ: mode = krn::os::Mode::Read; break;
    case KRN_OPEN_READWRITE: mode = krn::os::Mode::ReadWrite; break;
    case KRN_OPEN_CREATE: mode = krn::os::Mode::Create; break;
    default: return -1;
    }
    if (behind && mode == krn::os::Mode::Read) return -1;
    File* f = new (std::nothrow) File;
    if (!f) return -1;
    if (behind) f->pending.reset(new (std::nothrow) uint8_t[kBufferSize]);
    if (behind && !f->pending) {
        delete f;
        return -1;
    }
    // Taken before the length: a write in between makes the length stale.
    f->seenWrites = g_writes.load(std::memory_order_relaxed);
    f->fd = krn::os::open(path, mode, &f->length);
    if (f->fd == krn::os::kNoFile) {
        delete f;
        return -1;
    }
    return addHandle(f);
}

int32_t KRN_CALL krnFileOpenReader(const KrnFileReader* reader) {
    if (krn::enter() || !reader || !reader->readAt || reader->length < 0) return -1;
    File* f = new (std::nothrow) File;
    if (!f) return -1;
    f->reader = *reader;
    f->length = reader->length;
    f->seenWrites = g_writes.load(std::memory_order_relaxed);
    return addHandle(f);
}

int32_t KRN_CALL krnFileOpenMemory(void) {
    if (krn::enter()) return -1;
    File* f = new (std::nothrow) File;
    if (!f) return -1;
    f->inMemory = true;
    f->length = 0;
    f->seenWrites = g_writes.load(std::memory_order_relaxed);
    return addHandle(f);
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
    return closeSource(f) ? 0 : -1;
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

int32_t KRN_CALL krnFileView(int32_t handle, uint32_t need, uint32_t want, const uint8_t** bytes) {
    bool fault = krn::enter();
    krn::bump(krn::stats().fileReads, 1u);
    File* f = lookup(handle);
    if (!f || !bytes || need > KRN_VIEW_LIMIT) return -1;
    *bytes = nullptr;
    // An injected failure: the view fails as a read would, before any byte.
    if (fault) return -1;
    return viewFile(f, need, want, bytes);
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
    case KRN_SEEK_END: base = fileLength(f); break;
    default: return -1;
    }
    if (base < 0) return -1;
    int64_t target = base + offset;
    if (target < 0 || target > INT32_MAX) return -1;
    f->position = target;
    return static_cast<int32_t>(target);
}

int32_t KRN_CALL krnFileGetStamp(int32_t handle, KrnFileStamp* stamp) {
    if (krn::enter()) return -1;
    File* f = lookup(handle);
    if (!f || !stamp || f->reader.readAt || f->inMemory || !flushPending(f)) return -1;
    return krn::os::stamp(f->fd, stamp) ? KRN_SUCCESS : -1;
}
