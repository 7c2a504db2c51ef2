// file_cache.cpp -- the line cache behind file_cache.h: one entry per file
// (device and file number), each an open-addressed table of 128-byte lines.
#include "imgkernel/file_cache.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace krn {
namespace cache {

namespace {

constexpr uint32_t kMinSlots = 256;
constexpr uint32_t kMaxSlots = 16384;  // at most 12288 lines, under 1.2 MB with tags, per file
constexpr uint32_t kMaxPartial = 8;    // lines that end at the end of the file
constexpr uint32_t kMaxRetained = 4;   // closed files whose lines are kept
// A file changed less than this long before it was opened may be changed
// again by another process without its times showing it, so its lines are
// not kept past the last close.
constexpr int64_t kSettled = int64_t(2) * 1000000000;

constexpr uint32_t kEmpty = 0, kRemoved = ~uint32_t(0);

// A slot's tag: which line it holds (line index + 1, kEmpty or kRemoved) and
// how many of its bytes are valid. Tags are kept apart from the data, so a
// probe reads a small array.
struct Tag {
    uint32_t key;
    uint32_t valid;
};

std::atomic<uint32_t> g_lines{0};

}  // namespace

struct Entry {
    bool shared = false;  // known by identity, in the table below
    os::Identity id{};
    int32_t opens = 0;
    bool retainable = false;
    bool dirty = false;
    uint64_t closedAt = 0;
    std::atomic<bool> busy{false};
    std::atomic<uint32_t> gen{0};
    Tag* tags = nullptr;
    uint8_t* data = nullptr;  // kLineSize bytes per slot
    uint32_t capacity = 0, used = 0, live = 0;
    uint64_t partial[kMaxPartial];
    uint32_t partialCount = 0;
};

namespace {

std::mutex g_entriesLock;
std::vector<Entry*> g_entries;
uint64_t g_closes = 0;

// Short critical sections on one file: a spin, no system call.
struct Hold {
    Entry* e;
    explicit Hold(Entry* entry) : e(entry) {
        while (e->busy.exchange(true, std::memory_order_acquire)) {
        }
    }
    ~Hold() { e->busy.store(false, std::memory_order_release); }
};

// Files of up to 2^31 bytes have line indices below 2^26, so keys fit.
uint32_t keyOf(uint64_t index) { return static_cast<uint32_t>(index + 1); }

// The home slot of a key. Multiplicative, since frame headers lie at
// near-regular strides that a plain modulus would pile onto few slots.
uint32_t homeOf(uint32_t key, uint32_t mask) { return (key * 0x9E3779B1u >> 8) & mask; }

// The slot holding a line, or -1.
int32_t find(const Entry* e, uint64_t index) {
    if (!e->capacity || index >= (uint64_t(1) << 31)) return -1;
    uint32_t key = keyOf(index), mask = e->capacity - 1;
    for (uint32_t i = homeOf(key, mask), n = 0; n < e->capacity; i = (i + 1) & mask, ++n) {
        if (e->tags[i].key == key) return static_cast<int32_t>(i);
        if (e->tags[i].key == kEmpty) return -1;
    }
    return -1;
}

uint8_t* lineData(Entry* e, int32_t slot) { return e->data + static_cast<size_t>(slot) * kLineSize; }

void dropAll(Entry* e) {
    std::free(e->tags);
    std::free(e->data);
    g_lines.fetch_sub(e->live, std::memory_order_relaxed);
    e->tags = nullptr;
    e->data = nullptr;
    e->capacity = e->used = e->live = 0;
    e->partialCount = 0;
}

void removeLine(Entry* e, int32_t slot) {
    e->tags[slot].key = kRemoved;
    --e->live;
    g_lines.fetch_sub(1, std::memory_order_relaxed);
}

void removePartial(Entry* e, uint64_t index) {
    for (uint32_t i = 0; i < e->partialCount; ++i)
        if (e->partial[i] == index) {
            e->partial[i] = e->partial[--e->partialCount];
            return;
        }
}

// Rebuilds the table at a capacity, dropping removed slots; false when out
// of memory (the entry is then empty).
bool rehash(Entry* e, uint32_t capacity) {
    Tag* tags = static_cast<Tag*>(std::calloc(capacity, sizeof(Tag)));
    uint8_t* data = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(capacity) * kLineSize));
    if (!tags || !data) {
        std::free(tags);
        std::free(data);
        dropAll(e);
        return false;
    }
    for (uint32_t i = 0; i < e->capacity; ++i) {
        Tag t = e->tags[i];
        if (t.key == kEmpty || t.key == kRemoved) continue;
        uint32_t j = homeOf(t.key, capacity - 1);
        while (tags[j].key != kEmpty) j = (j + 1) & (capacity - 1);
        tags[j] = t;
        std::memcpy(data + static_cast<size_t>(j) * kLineSize, lineData(e, static_cast<int32_t>(i)), kLineSize);
    }
    std::free(e->tags);
    std::free(e->data);
    e->tags = tags;
    e->data = data;
    e->capacity = capacity;
    e->used = e->live;
    return true;
}

// Room for one more line: the table grows to its limit, then sheds removed
// slots, then starts over empty (a file with more scattered lines than the
// limit gets no more than a bounded cache).
bool makeRoom(Entry* e) {
    if (e->capacity && (e->used + 1) * 4 <= e->capacity * 3) return true;
    if (!e->capacity) return rehash(e, kMinSlots);
    if (e->capacity < kMaxSlots) return rehash(e, e->capacity * 2);
    if (e->live * 2 < e->capacity) return rehash(e, e->capacity);
    dropAll(e);
    return rehash(e, kMinSlots);
}

bool same(const os::Identity& a, const os::Identity& b) {
    return a.size == b.size && a.modified == b.modified && a.changed == b.changed;
}

bool settled(const os::Identity& id) { return os::now() - std::max(id.modified, id.changed) > kSettled; }

void destroy(Entry* e) {
    dropAll(e);
    delete e;
}

}  // namespace

Entry* attach(os::Fd fd) {
    os::Identity id;
    if (!os::identity(fd, &id)) {
        Entry* e = new (std::nothrow) Entry;
        if (e) e->opens = 1;
        return e;
    }
    std::lock_guard<std::mutex> lock(g_entriesLock);
    for (Entry* e : g_entries) {
        if (e->id.device != id.device || e->id.file != id.file) continue;
        Hold hold(e);
        if (e->opens == 0) {
            // Kept from an earlier open: trusted only if nothing changed since.
            if (!same(e->id, id)) dropAll(e);
            e->retainable = settled(id);
            e->dirty = false;
            e->id = id;
        } else if (!e->dirty && !same(e->id, id)) {
            // Changed by someone else while open here: what is cached may be old.
            dropAll(e);
            e->gen.fetch_add(1, std::memory_order_relaxed);
            e->id = id;
        }
        if (!settled(id)) e->retainable = false;
        ++e->opens;
        return e;
    }
    Entry* e = new (std::nothrow) Entry;
    if (!e) return nullptr;
    e->shared = true;
    e->id = id;
    e->opens = 1;
    e->retainable = settled(id);
    try {
        g_entries.push_back(e);
    } catch (const std::bad_alloc&) {
        e->shared = false;
    }
    return e;
}

void detach(Entry* e) {
    if (!e) return;
    if (!e->shared) {
        destroy(e);
        return;
    }
    std::lock_guard<std::mutex> lock(g_entriesLock);
    if (--e->opens > 0) return;
    if (e->dirty || !e->retainable || e->live == 0) {
        g_entries.erase(std::find(g_entries.begin(), g_entries.end(), e));
        destroy(e);
        return;
    }
    e->closedAt = ++g_closes;
    // Keep the most recently closed few.
    uint32_t retained = 0;
    Entry* oldest = nullptr;
    for (Entry* other : g_entries) {
        if (other->opens) continue;
        ++retained;
        if (!oldest || other->closedAt < oldest->closedAt) oldest = other;
    }
    if (retained > kMaxRetained) {
        g_entries.erase(std::find(g_entries.begin(), g_entries.end(), oldest));
        destroy(oldest);
    }
}

int32_t lookup(Entry* e, int64_t position, uint8_t* out, uint32_t count) {
    if (!e || position < 0) return -1;
    Hold hold(e);
    uint32_t done = 0;
    while (done < count) {
        int64_t at = position + done;
        int32_t slot = find(e, static_cast<uint64_t>(at) / kLineSize);
        if (slot < 0) return -1;
        uint32_t valid = e->tags[slot].valid;
        uint32_t offset = static_cast<uint32_t>(at % kLineSize);
        if (offset >= valid) break;  // the file ends inside this line
        uint32_t n = std::min(count - done, valid - offset);
        std::memcpy(out + done, lineData(e, slot) + offset, n);
        done += n;
        if (valid < kLineSize && done < count) break;
    }
    return static_cast<int32_t>(done);
}

void insert(Entry* e, int64_t lineStart, const uint8_t* data, uint32_t valid) {
    if (!e || lineStart < 0 || valid == 0 || valid > kLineSize) return;
    Hold hold(e);
    uint64_t index = static_cast<uint64_t>(lineStart) / kLineSize;
    if (index >= (uint64_t(1) << 31)) return;
    int32_t slot = find(e, index);
    if (slot < 0) {
        if (valid < kLineSize && e->partialCount == kMaxPartial) return;
        if (!makeRoom(e)) return;
        uint32_t key = keyOf(index), mask = e->capacity - 1, i = homeOf(key, mask);
        while (e->tags[i].key != kEmpty && e->tags[i].key != kRemoved) i = (i + 1) & mask;
        if (e->tags[i].key == kEmpty) ++e->used;
        e->tags[i].key = key;
        slot = static_cast<int32_t>(i);
        ++e->live;
        g_lines.fetch_add(1, std::memory_order_relaxed);
    } else if (e->tags[slot].valid < kLineSize) {
        removePartial(e, index);
    }
    std::memcpy(lineData(e, slot), data, valid);
    e->tags[slot].valid = valid;
    if (valid < kLineSize) e->partial[e->partialCount++] = index;
}

void noteWrite(Entry* e, int64_t position, const uint8_t* data, uint32_t count) {
    if (!e || count == 0) return;
    Hold hold(e);
    e->gen.fetch_add(1, std::memory_order_relaxed);
    e->dirty = true;
    int64_t end = position + count;
    uint64_t first = static_cast<uint64_t>(position) / kLineSize, last = static_cast<uint64_t>(end - 1) / kLineSize;
    for (uint64_t index = first; index <= last && e->live; ++index) {
        int32_t slot = find(e, index);
        if (slot < 0) continue;
        uint8_t* line = lineData(e, slot);
        uint32_t& valid = e->tags[slot].valid;
        int64_t lineStart = static_cast<int64_t>(index * kLineSize);
        uint32_t from = static_cast<uint32_t>(std::max(position, lineStart) - lineStart);
        uint32_t to = static_cast<uint32_t>(std::min(end, lineStart + kLineSize) - lineStart);
        // Bytes between the old end of the file and the write read as zeros.
        if (from > valid) std::memset(line + valid, 0, from - valid);
        std::memcpy(line + from, data + (lineStart + from - position), to - from);
        if (to > valid) {
            bool wasPartial = valid < kLineSize;
            valid = to;
            if (wasPartial && to == kLineSize) removePartial(e, index);
        }
    }
    // A line that ended at the old end of the file, before the end of this
    // write, is short of bytes the file now has.
    for (uint32_t i = 0; i < e->partialCount;) {
        int32_t slot = find(e, e->partial[i]);
        uint32_t valid = slot < 0 ? 0 : e->tags[slot].valid;
        int64_t lineEnd = static_cast<int64_t>(e->partial[i] * kLineSize) + valid;
        if (slot >= 0 && lineEnd < end && valid < kLineSize) {
            removeLine(e, slot);
            e->partial[i] = e->partial[--e->partialCount];
        } else {
            ++i;
        }
    }
}

void noteTruncate(Entry* e, int64_t size) {
    if (!e) return;
    Hold hold(e);
    e->gen.fetch_add(1, std::memory_order_relaxed);
    e->dirty = true;
    e->partialCount = 0;
    for (uint32_t i = 0; i < e->capacity; ++i) {
        Tag& t = e->tags[i];
        if (t.key == kEmpty || t.key == kRemoved) continue;
        int32_t slot = static_cast<int32_t>(i);
        uint64_t index = t.key - 1;
        int64_t lineStart = static_cast<int64_t>(index * kLineSize);
        int64_t lineEnd = lineStart + t.valid;
        if (lineStart >= size) {
            removeLine(e, slot);
        } else if (lineEnd > size) {  // cut: the line now ends the file
            if (e->partialCount == kMaxPartial) {
                removeLine(e, slot);
                continue;
            }
            t.valid = static_cast<uint32_t>(size - lineStart);
            e->partial[e->partialCount++] = index;
        } else if (t.valid < kLineSize) {
            // Ended the file before; a cut further on leaves zeros after it.
            if (lineEnd < size || e->partialCount == kMaxPartial) removeLine(e, slot);
            else e->partial[e->partialCount++] = index;
        }
    }
}

uint32_t generation(const Entry* e) { return e ? e->gen.load(std::memory_order_relaxed) : 0; }

const std::atomic<uint32_t>* generationCounter(const Entry* e) { return e ? &e->gen : nullptr; }

uint32_t cachedLines() { return g_lines.load(std::memory_order_relaxed); }

}  // namespace cache
}  // namespace krn
