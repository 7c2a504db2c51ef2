// frame_delay.cpp -- the delay between frames that a header's speed field
// gives, the one rule for every reader and message.
#include "flic/flic_format.h"

uint32_t flicSpeedToMs(uint16_t type, uint32_t speed) {
    if (type != FLIC_TYPE_FLI) return speed;
    // Taken in 64 bits; a delay too long for 32 bits is held at the longest
    // one rather than wrapping round to a short one.
    uint64_t ms = (uint64_t)speed * MS_PER_SECOND / FLI_TICKS_PER_SECOND;
    return ms > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)ms;
}
