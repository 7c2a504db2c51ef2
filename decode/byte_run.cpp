// byte_run.cpp -- BYTE_RUN: the whole image, run-length coded line by line.
#include "decode/decode.h"
#include "decode/pixel_rows.h"

// One line: the ignored packet-count byte, then runs and literals until the
// row is full, so every pixel of it is written. A run or literal that passes the row end has its surplus
// dropped and ends the line; a literal's bytes are still all consumed so
// the next line starts at its own packet-count byte.
static int32_t decodeByteRunLine(FlicFrameReader* in, uint8_t* row, uint32_t width) {
    uint8_t packets;
    if (frameReaderByte(in, &packets) != FLT_SUCCESS) return FLT_ERR_READ;
    uint32_t column = 0;
    while (column < width) {
        uint8_t count, value;
        if (frameReaderByte(in, &count) != FLT_SUCCESS) return FLT_ERR_READ;
        if (count & 0x80u) {
            uint32_t length = negativeLength(count);
            const uint8_t* bytes = frameReaderTake(in, length);
            if (bytes == 0) return FLT_ERR_READ;
            storeBytes(row, width, column, bytes, length);
            column += length;
        } else {
            // A count of 0 still carries its value byte and stores nothing.
            if (frameReaderByte(in, &value) != FLT_SUCCESS) return FLT_ERR_READ;
            fillBytes(row, width, column, value, count);
            column += count;
        }
    }
    return FLT_SUCCESS;
}

int32_t decodeByteRunPayload(int32_t width, int32_t height, KrnBitmap* bitmap, FlicFrameReader* in) {
    return decodeLines(width, height, bitmap, in, decodeByteRunLine);
}

int32_t decodeByteRun(int32_t width, int32_t height, KrnBitmap* bitmap, int32_t file) {
    return decodeFromFile(width, height, bitmap, file, decodeByteRunPayload);
}
