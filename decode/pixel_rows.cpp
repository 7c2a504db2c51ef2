// pixel_rows.cpp -- clipped stores, delta packets, lines and row copies for
// the pixel decoders.
#include "decode/pixel_rows.h"
#include "flic/flic_format.h"

#include <string.h>

uint32_t negativeLength(uint8_t count) { return 256u - count; }

// The part of [column, column + count) that lies inside the row.
static uint32_t clippedCount(uint32_t width, uint32_t column, uint32_t count) {
    if (column >= width) return 0;
    return count < width - column ? count : width - column;
}

void storeBytes(uint8_t* row, uint32_t width, uint32_t column, const uint8_t* bytes, uint32_t count) {
    uint32_t n = clippedCount(width, column, count);
    if (n != 0) memcpy(row + column, bytes, n);
}

void fillBytes(uint8_t* row, uint32_t width, uint32_t column, uint8_t value, uint32_t count) {
    uint32_t n = clippedCount(width, column, count);
    if (n != 0) memset(row + column, value, n);
}

uint8_t* allocRow(int32_t width) {
    uint8_t* row = (uint8_t*)krnMemAlloc((uint32_t)width);
    if (row != 0 && width > 0) memset(row, 0, (uint32_t)width);
    return row;
}

static int32_t rowCopyResult(int32_t copied, int32_t width) {
    if (copied == width) return FLT_SUCCESS;
    return copied < 0 ? copied : FLT_ERR_FORMAT;
}

int32_t fetchRow(KrnBitmap* bitmap, uint8_t* row, int32_t index, int32_t width) {
    return rowCopyResult(krnBitmapGetRow(bitmap, row, index, width), width);
}

int32_t putRow(KrnBitmap* bitmap, const uint8_t* row, int32_t index, int32_t width) {
    return rowCopyResult(krnBitmapPutRow(bitmap, row, index, width), width);
}

int32_t releaseRow(uint8_t* row, int32_t result) {
    krnMemFree(row);
    return result;
}

int32_t applyDeltaPacket(FlicFrameReader* in, uint8_t* row, uint32_t width, uint32_t* column, uint32_t unit) {
    const uint8_t* head = frameReaderTake(in, 2);
    if (head == 0) return FLT_ERR_READ;
    uint32_t at = *column + head[0];
    int32_t repeated = (head[1] & 0x80u) != 0;
    uint32_t bytes = unit * (repeated ? negativeLength(head[1]) : head[1]);
    const uint8_t* data = frameReaderTake(in, repeated ? unit : bytes);
    if (data == 0) return FLT_ERR_READ;
    if (!repeated) {
        storeBytes(row, width, at, data, bytes);
    } else if (unit == 1) {
        fillBytes(row, width, at, data[0], bytes);
    } else {
        for (uint32_t i = 0, n = clippedCount(width, at, bytes); i < n; ++i) row[at + i] = data[i & 1u];
    }
    *column = at + bytes;
    return FLT_SUCCESS;
}

int32_t decodeLines(int32_t width, int32_t height, KrnBitmap* bitmap, FlicFrameReader* in, LineDecoder line) {
    uint8_t* row = allocRow(width);
    if (row == 0) return FLT_ERR_NO_MEMORY;
    for (int32_t r = 0; r < height; ++r) {
        int32_t result = line(in, row, (uint32_t)width);
        if (result == FLT_SUCCESS) result = putRow(bitmap, row, r, width);
        if (result != FLT_SUCCESS) return releaseRow(row, result);
    }
    return releaseRow(row, FLT_SUCCESS);
}

int32_t decodeFromFile(int32_t width, int32_t height, KrnBitmap* bitmap, int32_t file, PixelDecoder decode) {
    FlicFrameReader in;
    int32_t result = frameReaderOpen(&in, file);
    if (result == FLT_SUCCESS) result = decode(width, height, bitmap, &in);
    return frameReaderClose(&in, result);
}
