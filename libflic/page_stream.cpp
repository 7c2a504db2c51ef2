// page_stream.cpp -- the packer's entry points a writer calls, in one place.
#include "libflic/writing.h"

#include <cstring>

namespace {

// Fits the packer's stream functions to the FrameSink tables a writer calls through, with the
// FlicPackStream itself as the opaque sink. The two tables differ only in the file type their open
// passes on; add, finish and close serve both. packAsFli stands apart: it takes a whole file from
// one path to another through packFlic, without a stream.
int32_t openAs(const char* path, int32_t width, int32_t height, uint16_t type, void** sink) {
    FlicPackStream* stream = nullptr;
    int32_t rc = packStreamOpenAs(path, width, height, type, &stream);
    *sink = stream;
    return rc;
}

int32_t open(const char* path, int32_t width, int32_t height, void** sink) {
    return openAs(path, width, height, FLIC_TYPE_FLC, sink);
}

int32_t openFli(const char* path, int32_t width, int32_t height, void** sink) {
    return openAs(path, width, height, FLIC_TYPE_FLI, sink);
}

int32_t add(void* sink, const uint8_t* indices, int32_t width, int32_t height, const uint8_t palette[768],
            int32_t withStamp) {
    return packStreamAdd(static_cast<FlicPackStream*>(sink), indices, width, height, palette, withStamp);
}

int32_t finish(void* sink, uint32_t delayMs, FlicPackReport* report) {
    FlicPackOptions options;
    std::memset(&options, 0, sizeof options);
    // Set whatever the delay is, so that a delayMs of 0 reaches the packer as a speed to set and
    // not as an option left at zero.
    options.setSpeed = 1;
    options.speedMs = delayMs;
    return packStreamFinish(static_cast<FlicPackStream*>(sink), &options, report);
}

void close(void* sink) { packStreamClose(static_cast<FlicPackStream*>(sink)); }

}  // namespace

namespace libflic {

const FrameSink kPackedFrames = {open, add, finish, close};
const FrameSink kPackedFliFrames = {openFli, add, finish, close};

int32_t packAsFli(const char* from, const char* to, uint32_t delayMs, FlicPackReport* report) {
    FlicPackOptions options;
    std::memset(&options, 0, sizeof options);
    options.type = FLIC_TYPE_FLI;
    options.setSpeed = 1;
    options.speedMs = delayMs;
    return packFlic(from, to, &options, report);
}

}  // namespace libflic
