// color_chunks.cpp -- COLOR_256 / COLOR_64 packets and the kernel palette
// object made from the record's colours.
#include "decode/decode.h"
#include "decode/pixel_rows.h"

// Colours of one packet, from entry index on; entries past 255 are read
// and dropped, so a packet can never write outside the palette.
static int32_t readPacketColors(FlicFrameReader* in, uint8_t palette[FLIC_PALETTE_SIZE], uint32_t index,
                                uint32_t count, uint32_t scale) {
    const uint8_t* rgb = frameReaderTake(in, 3 * count);
    if (rgb == 0) return FLT_ERR_READ;
    for (uint32_t i = 0; i < count && index + i < 256; ++i)
        for (uint32_t c = 0; c < 3; ++c) palette[3 * (index + i) + c] = (uint8_t)(rgb[3 * i + c] * scale);
    return FLT_SUCCESS;
}

int32_t readColorPackets(FlicFrameReader* in, uint8_t palette[FLIC_PALETTE_SIZE], uint16_t packets, uint32_t scale) {
    uint32_t index = 0;
    for (uint32_t p = 0; p < packets; ++p) {
        // The skip and the count: a count of 0 means all 256 entries.
        const uint8_t* head = frameReaderTake(in, 2);
        if (head == 0) return FLT_ERR_READ;
        index += head[0];
        uint32_t count = head[1] == 0 ? 256u : head[1];
        if (readPacketColors(in, palette, index, count, scale) != FLT_SUCCESS) return FLT_ERR_READ;
        index += count;
    }
    return FLT_SUCCESS;
}

int32_t makePaletteHandle(const uint8_t* colors, KrnPalette** handle, int32_t count) {
    KrnRgbQuad entries[256];
    // More than the 256 entries there are would read past the colours.
    if (count < 0 || count > 256) return FLT_ERR_FORMAT;
    for (int32_t i = 0; i < count; ++i) {
        entries[i].blue = colors[3 * i + 2];
        entries[i].green = colors[3 * i + 1];
        entries[i].red = colors[3 * i];
        entries[i].reserved = 0;
    }
    *handle = krnPaletteCreate(entries, count);
    return *handle == 0 ? FLT_ERR_FORMAT : FLT_SUCCESS;
}
