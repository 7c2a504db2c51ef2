// writer_support.cpp -- field writes and the colour chunk shared by the
// frame writers.
#include "encode/writer_support.h"
#include "encode/encode.h"
#include "flic/flic_io.h"

int32_t writeWord(int32_t file, uint16_t value) {
    uint8_t bytes[2];
    flicPutU16(bytes, value);
    return krnFileWrite(file, bytes, 2) == 2 ? FLT_SUCCESS : FLT_ERR_WRITE;
}

int32_t writeColorChunk(const uint8_t* palette, int32_t file) {
    if (flicWriteChunkHeader(file, COLOR_CHUNK_SIZE, COLOR_256) != FLT_SUCCESS) return FLT_ERR_WRITE;
    if (writeWord(file, 1) != FLT_SUCCESS) return FLT_ERR_WRITE;
    return writeColorPacket(palette, 0, 0, file);
}

int32_t filePosition(int32_t file) { return krnFileSeek(file, 0, KRN_SEEK_CUR); }
