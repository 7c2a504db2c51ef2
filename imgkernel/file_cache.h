// file_cache.h -- a cache of small file lines shared by the handles open on
// one file, for reads that jump about (a walk over frame headers): a read
// that does not continue where the last one ended is served from 128-byte
// lines, so a walk that revisits the same places costs memory, not system
// calls. Sequential reads keep using the handle's own read-ahead buffer.
//
// Every write and truncation through any handle of the process updates the
// lines. Lines outlive the last close of a file only while the file's
// size and times are as they were at open and were old enough then that a
// later change by another process cannot hide behind the same timestamps.
#pragma once

#include <atomic>
#include <cstdint>

#include "imgkernel/os_file.h"

namespace krn {
namespace cache {

constexpr uint32_t kLineSize = 128;

struct Entry;

// The entry for the file open on fd (shared with the other handles of the
// same file); null only when out of memory.
Entry* attach(os::Fd fd);
// Called at close; the last detach keeps the lines only if they may be trusted
// on the next open.
void detach(Entry* entry);

// Copies [position, position + count) from cached lines. Returns the bytes
// copied (fewer than count only where a cached line ends at the end of the
// file), or -1 when a line of the range is not cached.
int32_t lookup(Entry* entry, int64_t position, uint8_t* out, uint32_t count);
// Stores the line starting at lineStart (a multiple of kLineSize): valid
// bytes, fewer than kLineSize only when the file ends there.
void insert(Entry* entry, int64_t lineStart, const uint8_t* data, uint32_t valid);
// A write of count bytes at position has reached the file.
void noteWrite(Entry* entry, int64_t position, const uint8_t* data, uint32_t count);
// The file now ends at size.
void noteTruncate(Entry* entry, int64_t size);
// Changes with every write or truncation through any handle of the file, so
// a handle can tell whether its own read-ahead buffer is still current.
uint32_t generation(const Entry* entry);
// The counter behind generation, for a check on the hot path; null for a
// null entry.
const std::atomic<uint32_t>* generationCounter(const Entry* entry);

// For tests: lines cached now for all files.
uint32_t cachedLines();

}  // namespace cache
}  // namespace krn
