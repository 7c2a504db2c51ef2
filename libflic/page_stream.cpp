// page_stream.cpp -- the packer's entry points a writer calls, in one place.
#include "libflic/writing.h"

#include <cstring>

namespace libflic {

int32_t streamOpen(const char* path, int32_t width, int32_t height, uint16_t type, FlicPackStream** stream) {
    return packStreamOpenAs(path, width, height, type, stream);
}

int32_t streamAdd(FlicPackStream* stream, const uint8_t* indices, int32_t width, int32_t height,
                  const uint8_t palette[768], int32_t withStamp) {
    return packStreamAdd(stream, indices, width, height, palette, withStamp);
}

int32_t streamFinish(FlicPackStream* stream, uint32_t delayMs) {
    FlicPackOptions options;
    std::memset(&options, 0, sizeof options);
    options.setSpeed = 1;
    options.speedMs = delayMs;
    FlicPackReport report;
    return packStreamFinish(stream, &options, &report);
}

void streamClose(FlicPackStream* stream) { packStreamClose(stream); }

}  // namespace libflic
