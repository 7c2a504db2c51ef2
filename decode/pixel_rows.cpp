// pixel_rows.cpp -- clipped stores, delta packets, lines and row copies for
// the pixel decoders.
#include "decode/pixel_rows.h"
#include "flic/flic_format.h"

#include <string.h>

// Gives the pixel decoders a bitmap's rows in place and keeps their stores inside the row width.
// decodeFromFile runs a decoder over a reader it opens; the decoder gets its rows through
// openPixelRows and pixelRow, then fills them by delta packets or a line callback. Reader position
// and column carry over from packet to packet, so clipped data is still consumed.
uint32_t negativeLength(uint8_t count) { return 256u - count; }

// The part of [column, column + count) that lies inside the row.
static uint32_t clippedCount(uint32_t width, uint32_t column, uint32_t count) {
    // Tested first, since width - column would wrap for a column past the end. With width 10,
    // column 8 and count 5, 2 bytes remain.
    if (column >= width) return 0;
    return count < width - column ? count : width - column;
}

void storeBytes(uint8_t* row, uint32_t width, uint32_t column, const uint8_t* bytes, uint32_t count) {
    uint32_t n = clippedCount(width, column, count);
    // A null row comes with width 0, and memcpy must not get a null pointer even for length 0.
    if (n != 0) memcpy(row + column, bytes, n);
}

void fillBytes(uint8_t* row, uint32_t width, uint32_t column, uint8_t value, uint32_t count) {
    uint32_t n = clippedCount(width, column, count);
    if (n != 0) memset(row + column, value, n);
}

int32_t openPixelRows(KrnBitmap* bitmap, int32_t width, const FlicFrameReader* in, PixelRows* rows) {
    int32_t result = krnBitmapGetPixels(bitmap, width, &rows->pixels);
    if (result != KRN_SUCCESS) return result;
    rows->stride = (size_t)bitmap->bytesPerRow;
    rows->rows = bitmap->height > 0 ? (uint32_t)bitmap->height : 0;
    rows->touched = in ? in->touchedRows : 0;
    return FLT_SUCCESS;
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

int32_t applyDeltaPacket(FlicFrameReader* in, uint8_t* row, uint32_t width, uint32_t* column, uint32_t unit) {
    const uint8_t* head = frameReaderTake(in, 2);
    if (head == 0) return FLT_ERR_READ;
    uint32_t at = *column + head[0];
    int32_t repeated = (head[1] & 0x80u) != 0;
    // With unit 2, head bytes 3 and 0xFE skip 3 bytes and repeat one word twice: 4 bytes, taking
    // the column from 0 to 7.
    uint32_t bytes = unit * (repeated ? negativeLength(head[1]) : head[1]);
    const uint8_t* data = frameReaderTake(in, repeated ? unit : bytes);
    if (data == 0) return FLT_ERR_READ;
    if (!repeated) {
        storeBytes(row, width, at, data, bytes);
    } else if (unit == 1) {
        fillBytes(row, width, at, data[0], bytes);
    } else {
        // The index runs from the packet's start, so the word's first byte lands at `at` even when
        // that column is odd; clipping may cut a word in half.
        for (uint32_t i = 0, n = clippedCount(width, at, bytes); i < n; ++i) row[at + i] = data[i & 1u];
    }
    *column = at + bytes;
    return FLT_SUCCESS;
}

int32_t decodeLines(int32_t width, int32_t height, KrnBitmap* bitmap, FlicFrameReader* in, LineDecoder line) {
    PixelRows rows;
    int32_t result = openPixelRows(bitmap, width, in, &rows);
    for (int32_t r = 0; result == FLT_SUCCESS && r < height; ++r) {
        uint8_t* row = pixelRow(&rows, (uint32_t)r);
        result = row != 0 ? line(in, row, (uint32_t)width) : KRN_ERR_ROW;
    }
    return result;
}

int32_t decodeFromFile(int32_t width, int32_t height, KrnBitmap* bitmap, int32_t file, PixelDecoder decode) {
    FlicFrameReader in;
    int32_t result = frameReaderOpen(&in, file);
    if (result == FLT_SUCCESS) result = decode(width, height, bitmap, &in);
    // Runs after a failed open too, and its return value is what the caller gets.
    return frameReaderClose(&in, result);
}
