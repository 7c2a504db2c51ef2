// read_memo.cpp -- the per-handle records of small reads behind read_memo.h.
#include "imgkernel/read_memo.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace krn {
namespace memo {

namespace {

// Enough for a walk over every frame a FLIC header can count; 2 MB at most.
constexpr size_t kMaxRecords = size_t(1) << 16;

bool before(const Record& x, int64_t at) { return x.at < at; }

std::vector<Record>::iterator firstAtOrAfter(std::vector<Record>& r, int64_t at) {
    return std::lower_bound(r.begin(), r.end(), at, before);
}

}  // namespace

bool recall(const Memo& memo, int64_t at, uint8_t* out, uint32_t count) {
    auto& r = memo.records;
    auto it = std::lower_bound(r.begin(), r.end(), at, before);
    // Only the exact offset matches: a 16-byte record at 100 serves 6 bytes at 100, but not 6 at
    // 106.
    if (it == r.end() || it->at != at || it->length < count) return false;
    std::memcpy(out, it->bytes, count);
    return true;
}

void remember(Memo& memo, int64_t at, const uint8_t* data, uint32_t count) {
    if (count == 0 || count > kRecordBytes) return;
    auto& r = memo.records;
    auto it = firstAtOrAfter(r, at);
    if (it == r.end() || it->at != at) {
        // The bound stops new offsets only; a record already held can still be refreshed or
        // lengthened.
        if (r.size() >= kMaxRecords) return;
        try {
            // Inserting at the lower bound keeps the offsets sorted, which each binary search here
            // relies on.
            it = r.insert(it, Record{at, 0, {}});
        } catch (const std::bad_alloc&) {
            return;
        }
    } else if (it->length > count) {
        return;  // already holds more
    }
    it->length = count;
    std::memcpy(it->bytes, data, count);
}

void patch(Memo& memo, int64_t at, const uint8_t* data, uint32_t count) {
    auto& r = memo.records;
    int64_t end = at + count;
    // A record reaches at most 16 bytes, so for a write at 100 the first that can overlap starts
    // at 85.
    for (auto it = firstAtOrAfter(r, at - kRecordBytes + 1); it != r.end() && it->at < end; ++it) {
        int64_t from = std::max(at, it->at), to = std::min(end, it->at + it->length);
        // Four bytes written at 100 land at bytes 10 to 13 of a 16-byte record at 90. A shorter
        // record ending before 100 gives an empty range and is skipped.
        if (from < to) std::memcpy(it->bytes + (from - it->at), data + (from - at), static_cast<size_t>(to - from));
    }
}

void cut(Memo& memo, int64_t size) {
    auto& r = memo.records;
    auto first = firstAtOrAfter(r, size - kRecordBytes + 1);
    // A record crossing the new end is dropped whole, not shortened; remove_if keeps the others in
    // order, so the vector stays sorted.
    r.erase(std::remove_if(first, r.end(), [size](const Record& x) { return x.at + x.length > size; }), r.end());
}

void forget(Memo& memo) { memo.records.clear(); }

}  // namespace memo
}  // namespace krn
