// speed.cpp -- the header's speed field in either variant's unit, and its
// rewriting in place.
#include "pack/pack.h"
#include "flic/flic_io.h"

// Converts a frame delay in milliseconds to the unit of the header's speed field, which is
// milliseconds except in an FLI. setFlicSpeed picks the unit from the type in the file's own
// header.
uint32_t flicSpeedFromMs(uint16_t type, uint32_t ms, int32_t* rounded) {
    *rounded = 0;
    if (type != FLIC_TYPE_FLI) return ms;
    uint64_t scaled = (uint64_t)ms * FLI_TICKS_PER_SECOND;
    // Half the divisor rounds to nearest: at 70 ticks a second, 50 ms scales to 3500 and gives 4
    // ticks, reported as rounded.
    uint32_t ticks = (uint32_t)((scaled + MS_PER_SECOND / 2) / MS_PER_SECOND);
    // A delay too short for half a tick stays nonzero.
    if (ticks == 0 && ms > 0) ticks = 1;
    *rounded = (uint64_t)ticks * MS_PER_SECOND != scaled;
    return ticks;
}

int32_t setFlicSpeed(const char* path, uint32_t ms, FlicPackReport* report) {
    int32_t file = krnFileOpen(path, KRN_OPEN_READWRITE, KRN_PERMISSION_WRITE);
    if (file < 0) return FLT_ERR_OPEN;
    FlicHeader header;
    int32_t rc = flicReadHeader(file, &header);
    if (rc == FLT_SUCCESS && header.type != FLIC_TYPE_FLC && header.type != FLIC_TYPE_FLI) rc = FLT_ERR_FORMAT;
    // On a failed read or another type, report is left untouched.
    if (rc == FLT_SUCCESS) {
        FlicHeaderValues values;
        headerValuesOf(&header, header.frames, &values);
        values.speed = flicSpeedFromMs(header.type, ms, &report->speedRounded);
        report->speed = values.speed;
        rc = updateHeader(file, 0, FLT_HDR_FIELDS_SET, &values);
    }
    krnFileClose(file);
    return rc;
}
