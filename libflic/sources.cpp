// sources.cpp -- files opened from memory or from a caller's stream, read
// by the codec through kernel handles like any other file.
#include "libflic/file.h"

#include <cstring>

namespace {

int32_t KRN_CALL readMemory(void* context, int64_t offset, void* buffer, uint32_t count) {
    const FlicSource* source = static_cast<const FlicSource*>(context);
    if (offset < 0 || static_cast<uint64_t>(offset) >= source->size) return 0;
    size_t left = source->size - static_cast<size_t>(offset);
    size_t n = count < left ? count : left;
    std::memcpy(buffer, source->data + offset, n);
    return static_cast<int32_t>(n);
}

// Seeks only when the stream stands elsewhere, then reads until count
// bytes came or the stream ends.
int32_t KRN_CALL readStream(void* context, int64_t offset, void* buffer, uint32_t count) {
    FlicSource* source = static_cast<FlicSource*>(context);
    if (source->position != offset) {
        source->position = -1;
        if (source->io.seek(source->user, offset, FLIC_SEEK_SET) != offset) return -1;
        source->position = offset;
    }
    uint32_t done = 0;
    while (done < count) {
        ptrdiff_t got = source->io.read(source->user, static_cast<uint8_t*>(buffer) + done, count - done);
        if (got < 0 || static_cast<size_t>(got) > count - done) {
            source->position = -1;
            return done ? static_cast<int32_t>(done) : -1;
        }
        if (got == 0) break;
        done += static_cast<uint32_t>(got);
        source->position += got;
    }
    return static_cast<int32_t>(done);
}

}  // namespace

namespace libflic {

int32_t openMemoryHandle(FlicSource* source) {
    KrnFileReader reader = {readMemory, static_cast<int64_t>(source->size), source};
    return krnFileOpenReader(&reader);
}

int32_t openStreamHandle(FlicSource* source) {
    int64_t length = source->io.seek(source->user, 0, FLIC_SEEK_END);
    if (length < 0) return -1;
    source->position = length;
    KrnFileReader reader = {readStream, length, source};
    return krnFileOpenReader(&reader);
}

}  // namespace libflic
