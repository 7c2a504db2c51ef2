// byte_run.cpp -- BYTE_RUN: the whole image, run-length coded line by line.
#include "decode/decode.h"
#include "decode/pixel_rows.h"

// One line: the ignored packet-count byte, then runs and literals until the
// row is full. A run or literal that passes the row end has its surplus
// dropped and ends the line; a literal's bytes are still all consumed so
// the next line starts at its own packet-count byte.
static int32_t decodeByteRunLine(int32_t file, uint8_t* row, uint32_t width) {
    uint8_t packets;
    if (readByte(file, &packets) != FLT_SUCCESS) return FLT_ERR_READ;
    uint32_t column = 0;
    while (column < width) {
        uint8_t count, bytes[128];
        if (readByte(file, &count) != FLT_SUCCESS) return FLT_ERR_READ;
        if (count & 0x80u) {
            uint32_t length = negativeLength(count);
            if (readField(file, bytes, length) != FLT_SUCCESS) return FLT_ERR_READ;
            storeBytes(row, width, column, bytes, length);
            column += length;
        } else {
            // A count of 0 still carries its value byte and stores nothing.
            if (readByte(file, bytes) != FLT_SUCCESS) return FLT_ERR_READ;
            fillBytes(row, width, column, bytes[0], count);
            column += count;
        }
    }
    return FLT_SUCCESS;
}

int32_t decodeByteRun(int32_t width, int32_t height, KrnBitmap* bitmap, int32_t file) {
    return decodeLines(width, height, bitmap, file, decodeByteRunLine);
}
