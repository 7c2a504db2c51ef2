// pixel_rows.cpp -- field reads, clipped stores and row copies for the
// pixel decoders.
#include "decode/pixel_rows.h"
#include "flic/flic_format.h"

#include <string.h>

int32_t readField(int32_t file, void* buffer, uint32_t count) {
    if (count == 0) return FLT_SUCCESS;
    return krnFileRead(file, buffer, count) == (int32_t)count ? FLT_SUCCESS : FLT_ERR_READ;
}

int32_t readByte(int32_t file, uint8_t* value) { return readField(file, value, 1); }

int32_t readWord(int32_t file, uint16_t* value) {
    uint8_t bytes[2];
    if (readField(file, bytes, 2) != FLT_SUCCESS) return FLT_ERR_READ;
    *value = flicGetU16(bytes);
    return FLT_SUCCESS;
}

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

int32_t applyDeltaPacket(int32_t file, uint8_t* row, uint32_t width, uint32_t* column, uint32_t unit) {
    uint8_t head[2], data[254];
    if (readField(file, head, 2) != FLT_SUCCESS) return FLT_ERR_READ;
    *column += head[0];
    int32_t repeated = (head[1] & 0x80u) != 0;
    uint32_t count = repeated ? negativeLength(head[1]) : head[1];
    if (readField(file, data, repeated ? unit : unit * count) != FLT_SUCCESS) return FLT_ERR_READ;
    if (!repeated) storeBytes(row, width, *column, data, unit * count);
    for (uint32_t k = 0; repeated && k < count && *column + unit * k < width; ++k)
        storeBytes(row, width, *column + unit * k, data, unit);
    *column += unit * count;
    return FLT_SUCCESS;
}

int32_t decodeLines(int32_t width, int32_t height, KrnBitmap* bitmap, int32_t file, LineDecoder line) {
    uint8_t* row = allocRow(width);
    if (row == 0) return FLT_ERR_NO_MEMORY;
    for (int32_t r = 0; r < height; ++r) {
        int32_t result = line(file, row, (uint32_t)width);
        if (result == FLT_SUCCESS) result = putRow(bitmap, row, r, width);
        if (result != FLT_SUCCESS) return releaseRow(row, result);
    }
    return releaseRow(row, FLT_SUCCESS);
}
