// writing.h -- the steps of a writer: pages packed in one pass, the
// variant, and the repeat frames that keep per-page delays.
#pragma once

#include <cstdint>

#include "pack/pack.h"

namespace libflic {

// The packer's one-pass writer of FLC or FLI pages (pack/pack_stream), as
// the writer uses it: every call returns the codec's result.
int32_t streamOpen(const char* path, int32_t width, int32_t height, uint16_t type, FlicPackStream** stream);
int32_t streamAdd(FlicPackStream* stream, const uint8_t* indices, int32_t width, int32_t height,
                  const uint8_t palette[768], int32_t withStamp);
// The ring frame and the header, with delayMs between frames.
int32_t streamFinish(FlicPackStream* stream, uint32_t delayMs);
// Closes the file and frees the stream; null is ignored.
void streamClose(FlicPackStream* stream);

// The file at from with repeats[k] empty frames after page k + 1's frame,
// at to: the frame count, size and second frame's offset follow.
int32_t addRepeatFrames(const char* from, const char* to, const uint16_t* repeats, int32_t pages);

}  // namespace libflic
