// files.cpp -- file handles: a table of open files, each with a read buffer.
//
// Small reads (the decoders read 1, 2 and 16 bytes at a time) are served
// from a per-handle buffer filled by one system read at the position asked
// for, so short seeks inside the buffered range cost nothing and a walk of
// frame headers far apart costs one small read per header. Large reads go
// straight into the caller's buffer. Writes go to the system at once (so a
// failed write is reported by the call that made it) and patch the bytes
// they overlap in the buffer, keeping reads through the handle coherent.
#include <algorithm>
#include <climits>
#include <cstring>
#include <mutex>

#include "imgkernel/internal.h"
#include "imgkernel/os_file.h"

namespace {

constexpr uint32_t kBufferSize = 4096;
constexpr int32_t kMaxHandles = 1024;

struct File {
    krn::os::Fd fd = krn::os::kNoFile;
    int64_t position = 0;
    int64_t bufferStart = 0;  // file offset of buffer[0]
    uint32_t bufferLength = 0; // valid bytes in buffer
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

// Reads count bytes at the position, in as few system reads as it takes:
// small requests through the buffer, large ones directly. Returns the bytes
// read, or -1 when a system read failed before any byte arrived.
int32_t readFile(File* f, uint8_t* out, uint32_t count) {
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
        int32_t got = krn::os::readAt(f->fd, f->position, f->buffer, kBufferSize);
        if (got < 0) {
            f->bufferLength = 0;
            return done ? static_cast<int32_t>(done) : -1;
        }
        f->bufferStart = f->position;
        f->bufferLength = static_cast<uint32_t>(got);
        if (got == 0) break;
        done += takeBuffered(f, out + done, left);
    }
    return static_cast<int32_t>(done);
}

// Writes at the position and patches the overlapping buffered bytes.
int32_t writeFile(File* f, const uint8_t* in, uint32_t count) {
    uint32_t done = 0;
    while (done < count) {
        int32_t put = krn::os::writeAt(f->fd, f->position + done, in + done, count - done);
        if (put <= 0) break;
        done += static_cast<uint32_t>(put);
    }
    int64_t lo = std::max(f->position, f->bufferStart);
    int64_t hi = std::min(f->position + done, f->bufferStart + f->bufferLength);
    if (lo < hi) std::memcpy(f->buffer + (lo - f->bufferStart), in + (lo - f->position), static_cast<size_t>(hi - lo));
    f->position += done;
    return done ? static_cast<int32_t>(done) : -1;
}

// Ends the file at the position; buffered bytes beyond it are dropped.
int32_t truncateFile(File* f) {
    if (!krn::os::truncate(f->fd, f->position)) return -1;
    if (f->bufferStart + f->bufferLength > f->position)
        f->bufferLength = f->position > f->bufferStart ? static_cast<uint32_t>(f->position - f->bufferStart) : 0;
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
    std::lock_guard<std::mutex> lock(g_tableLock);
    for (int32_t h = 0; h < kMaxHandles; ++h) {
        if (g_table[h].load(std::memory_order_relaxed)) continue;
        g_table[h].store(f, std::memory_order_release);
        krn::stats().openFiles.fetch_add(1);
        return h;
    }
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
    krn::os::close(f->fd);
    delete f;
    return 0;
}

int32_t KRN_CALL krnFileRead(int32_t handle, void* buffer, uint32_t count) {
    bool fault = krn::enter();
    krn::stats().fileReads.fetch_add(1, std::memory_order_relaxed);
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
    if (got > 0) krn::stats().bytesRead.fetch_add(static_cast<uint64_t>(got), std::memory_order_relaxed);
    return got;
}

int32_t KRN_CALL krnFileWrite(int32_t handle, const void* buffer, uint32_t count) {
    bool fault = krn::enter();
    krn::stats().fileWrites.fetch_add(1, std::memory_order_relaxed);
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
