// color_packet.cpp -- one COLOR_256 packet: skip, count, the colours.
#include "encode/encode.h"

int32_t writeColorPacket(const uint8_t* palette, uint8_t skip, uint8_t count, int32_t file) {
    uint8_t head[2] = {skip, count};
    // A count byte of 0 stands for 256 colours, so 768 bytes follow; a count of 16 takes 48 from
    // palette.
    int32_t bytes = (count == 0 ? 256 : count) * 3;
    if (krnFileWrite(file, head, 2) != 2) return FLT_ERR_WRITE;
    if (krnFileWrite(file, palette, (uint32_t)bytes) != bytes) return FLT_ERR_WRITE;
    return FLT_SUCCESS;
}
