// Placeholder: not built yet. Every routine fails with FLT_ERR_FORMAT,
// never success, until it is written.
#include "decode/decode.h"

int32_t decodeFrames(const FlicHeader* header, int32_t file, FlicDecodeRecord* record, uint16_t count, int32_t start) { (void)header; (void)file; (void)record; (void)count; (void)start; return FLT_ERR_FORMAT; }
int32_t readColorPackets(int32_t file, uint8_t palette[768], uint16_t packets, uint32_t scale) { (void)file; (void)palette; (void)packets; (void)scale; return FLT_ERR_FORMAT; }
int32_t makePaletteHandle(const uint8_t* colors, KrnPalette** handle, int32_t count) { (void)colors; (void)handle; (void)count; return FLT_ERR_FORMAT; }
