// writing.h -- the steps of a writer: pages made into frames in one pass
// (packed, or as the module's own frames), the variant, and the repeat
// frames that keep per-page delays.
#pragma once

#include <cstdint>

#include "pack/pack.h"

namespace libflic {

// How a writer's pages become the frames of an FLC at path; every call
// returns the codec's result.
struct FrameSink {
    int32_t (*open)(const char* path, int32_t width, int32_t height, void** sink);
    // The next page: width x height indices (scaled to the file's size when
    // they differ) and its colours; withStamp: page 1 gets a postage stamp.
    int32_t (*add)(void* sink, const uint8_t* indices, int32_t width, int32_t height, const uint8_t palette[768],
                   int32_t withStamp);
    // After the last page: the ring frame and the header, with delayMs
    // between frames; report says what the speed field holds.
    int32_t (*finish)(void* sink, uint32_t delayMs, FlicPackReport* report);
    // Closes the file and frees the sink; null is ignored.
    void (*close)(void* sink);
};

// The packer's one-pass stream (pack/pack_stream): frames as `flic pack` writes them.
extern const FrameSink kPackedFrames;
// The same stream writing an FLI in one pass, byte for byte what packAsFli
// makes of the packed FLC.
extern const FrameSink kPackedFliFrames;
// The module's own frames: page 1 saved as a new file, the others appended.
extern const FrameSink kModuleFrames;

// The packed FLC at from as an FLI at to, with delayMs between frames.
int32_t packAsFli(const char* from, const char* to, uint32_t delayMs, FlicPackReport* report);

// The file at from with repeats[k] empty frames after page k + 1's frame,
// at to: the frame count, size and second frame's offset follow.
int32_t addRepeatFrames(const char* from, const char* to, const uint16_t* repeats, int32_t pages);

}  // namespace libflic
