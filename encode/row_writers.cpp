// row_writers.cpp -- the page's rows, fetched one at a time,
// as a BYTE_RUN or an FLI_COPY payload.
#include "encode/encode.h"
#include "encode/writer_support.h"

// Writes one fetched row; *written counts the bytes.
typedef int32_t (*RowEmitter)(const uint8_t* row, int32_t width, uint8_t* line, uint32_t* written, int32_t file);

static int32_t emitByteRunLine(const uint8_t* row, int32_t width, uint8_t* line, uint32_t* written, int32_t file) {
    uint32_t n = 0;
    encodeByteRunLine(row, line, width, &n);
    *written += n;
    return krnFileWrite(file, line, n) == (int32_t)n ? FLT_SUCCESS : FLT_ERR_WRITE;
}

static int32_t emitCopyLine(const uint8_t* row, int32_t width, uint8_t* line, uint32_t* written, int32_t file) {
    (void)line;
    *written += (uint32_t)width;
    return krnFileWrite(file, row, (uint32_t)width) == width ? FLT_SUCCESS : FLT_ERR_WRITE;
}

// Fetches every row in row order and hands it to emit. lineBytes 0: no
// line buffer.
static int32_t writePageRows(const PageRows* page, uint32_t lineBytes, RowEmitter emit, uint32_t* size,
                             int32_t file) {
    *size = 0;
    uint8_t* row = (uint8_t*)krnMemAlloc(page->rowBytes);
    if (!row) return FLT_ERR_NO_MEMORY;
    uint8_t* line = lineBytes ? (uint8_t*)krnMemAlloc(lineBytes) : 0;
    if (lineBytes && !line) {
        krnMemFree(row);
        return FLT_ERR_NO_MEMORY;
    }
    int32_t result = FLT_SUCCESS;
    for (int32_t k = 0; k < page->height && result == FLT_SUCCESS; ++k) {
        result = fetchPageRow(page, row, pageRowIndex(page, k));
        if (result == FLT_SUCCESS) result = emit(row, page->width, line, size, file);
    }
    if (line) krnMemFree(line);
    krnMemFree(row);
    return result;
}

int32_t writeByteRunRows(const PageRows* page, uint32_t* size, int32_t file) {
    // Twice the row, and never below the worst line of (4W + 6) / 3 bytes.
    uint32_t lineBytes = 2 * page->rowBytes + 3;
    return writePageRows(page, lineBytes, emitByteRunLine, size, file);
}

int32_t writeCopyRows(const PageRows* page, int32_t file) {
    uint32_t size = 0;
    return writePageRows(page, 0, emitCopyLine, &size, file);
}
