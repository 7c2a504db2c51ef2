// color_changes.cpp -- the colour sub-chunk of a packed frame and the
// rounding of colours to the 6 bits an FLI holds.
#include "pack/pack_internal.h"

#include <string.h>

#include "encode/encode.h"
#include "encode/writer_support.h"
#include "flic/flic_io.h"

// Writes the colour sub-chunk of a frame, and rounds palettes to multiples of 4. The writer
// compares two palettes, scales the new one to file units and leaves a gap for the chunk header
// and packet count. Packets then go out, one for each run of changed entries or a single one for
// the whole palette. Only then are size and count known, so it seeks back to fill the gap and ends
// just past the chunk.
enum { COLOR_ENTRIES = 256, FLI_COLOR_SHIFT = 2, FLI_COLOR_TOP = 252 };

// Rounds each component to the nearest multiple of 4, ties upward: 5 becomes 4, 6 becomes 8. The
// result counts altered components, not palette entries.
uint32_t roundToSixBits(uint8_t colors[FLIC_PALETTE_SIZE]) {
    uint32_t changed = 0;
    for (int32_t i = 0; i < FLIC_PALETTE_SIZE; ++i) {
        uint32_t rounded = (colors[i] + 2u) & ~3u;
        // 254 and 255 round to 256, which would wrap to 0 in a byte.
        if (rounded > FLI_COLOR_TOP) rounded = FLI_COLOR_TOP;
        if (rounded != colors[i]) ++changed;
        colors[i] = (uint8_t)rounded;
    }
    return changed;
}

static int32_t entryDiffers(const uint8_t* before, const uint8_t* after, int32_t i) {
    return memcmp(before + 3 * i, after + 3 * i, 3) != 0;
}

// The first run of changed entries [start, end) at or after entry from;
// 0 when none is left.
static int32_t nextChangedRun(const uint8_t* before, const uint8_t* after, int32_t from, int32_t* start,
                              int32_t* end) {
    int32_t i = from;
    while (i < COLOR_ENTRIES && !entryDiffers(before, after, i)) ++i;
    if (i == COLOR_ENTRIES) return 0;
    *start = i;
    while (i < COLOR_ENTRIES && entryDiffers(before, after, i)) ++i;
    *end = i;
    return 1;
}

// The packets of the chunk in file units (COLOR_64: components >> 2); with
// whole, one packet of all 256 entries. Returns the packet count; *bytes
// is the packets' size.
static uint16_t writePackets(int32_t file, const uint8_t* stored, const uint8_t* before, const uint8_t* after,
                             int32_t whole, uint32_t* bytes, int32_t* rc) {
    *bytes = 0;
    if (whole) {
        *rc = writeColorPacket(stored, 0, 0, file);
        *bytes = 2 + FLIC_PALETTE_SIZE;
        return 1;
    }
    uint16_t packets = 0;
    int32_t at = 0, start = 0, end = 0;
    *rc = FLT_SUCCESS;
    // The skip byte counts from the end of the previous run. With entries 3, 4 and 10 changed, the
    // packets are skip 3 count 2, then skip 5 count 1, 13 bytes in all.
    while (*rc == FLT_SUCCESS && nextChangedRun(before, after, at, &start, &end)) {
        int32_t count = end - start;
        *rc = writeColorPacket(stored + 3 * start, (uint8_t)(start - at), (uint8_t)(count == COLOR_ENTRIES ? 0 : count),
                               file);
        *bytes += 2 + 3 * (uint32_t)count;
        ++packets;
        at = end;
    }
    return packets;
}

int32_t writeColorChanges(int32_t file, uint16_t type, PackFrameKind kind, const uint8_t before[FLIC_PALETTE_SIZE],
                          const uint8_t after[FLIC_PALETTE_SIZE], int32_t* written) {
    *written = 0;
    int32_t same = memcmp(before, after, FLIC_PALETTE_SIZE) == 0;
    // A first frame gets its colours even when both palettes match.
    if (kind != PACK_FIRST && same) return FLT_SUCCESS;
    uint8_t stored[FLIC_PALETTE_SIZE];
    int32_t fli = type == FLIC_TYPE_FLI;
    for (int32_t i = 0; i < FLIC_PALETTE_SIZE; ++i) stored[i] = (uint8_t)(fli ? after[i] >> FLI_COLOR_SHIFT : after[i]);

    int32_t start = filePosition(file);
    if (start < 0) return FLT_ERR_SEEK;
    if (krnFileSeek(file, FLIC_CHUNK_HEADER_SIZE + 2, KRN_SEEK_CUR) != start + FLIC_CHUNK_HEADER_SIZE + 2)
        return FLT_ERR_SEEK;
    uint32_t bytes = 0;
    int32_t rc = FLT_SUCCESS;
    // Any kind but PACK_NEXT stores all 256 entries, whatever changed.
    uint16_t packets = writePackets(file, stored, before, after, kind != PACK_NEXT, &bytes, &rc);
    if (rc != FLT_SUCCESS) return rc;
    uint32_t size = FLIC_CHUNK_HEADER_SIZE + 2 + bytes;
    rc = flicSeekTo(file, (uint32_t)start, FLT_ERR_SEEK);
    if (rc != FLT_SUCCESS) return rc;
    if (flicWriteChunkHeader(file, size, fli ? COLOR_64 : COLOR_256) != FLT_SUCCESS) return FLT_ERR_WRITE;
    if (writeWord(file, packets) != FLT_SUCCESS) return FLT_ERR_WRITE;
    *written = 1;
    // Leaves the file where the next chunk starts.
    return flicSeekTo(file, (uint32_t)start + size, FLT_ERR_SEEK);
}
