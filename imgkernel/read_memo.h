// read_memo.h -- what small reads after a seek returned, kept per handle,
// so a second walk over the same frame headers in one open costs no system
// read. Each record holds the bytes of one read (at most a frame header) at
// the offset it was made; writes patch the records they overlap and a
// truncation drops those that reach past the new end.
#pragma once

#include <cstdint>
#include <vector>

namespace krn {
namespace memo {

constexpr uint32_t kRecordBytes = 16;  // a frame header

struct Record {
    int64_t at;
    uint32_t length;
    uint8_t bytes[kRecordBytes];
};

// Records sorted by offset, one per offset.
struct Memo {
    std::vector<Record> records;
};

// Copies count bytes read earlier at `at`; false when no record there holds them.
bool recall(const Memo& memo, int64_t at, uint8_t* out, uint32_t count);
// Keeps a whole read of count (at most kRecordBytes) bytes at `at`. Past a
// bound on the records, or out of memory, nothing is kept.
void remember(Memo& memo, int64_t at, const uint8_t* data, uint32_t count);
// count bytes were written at `at`.
void patch(Memo& memo, int64_t at, const uint8_t* data, uint32_t count);
// The file now ends at size.
void cut(Memo& memo, int64_t size);
void forget(Memo& memo);

}  // namespace memo
}  // namespace krn
