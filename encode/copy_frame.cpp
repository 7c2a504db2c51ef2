// copy_frame.cpp -- the image of a decode record as a self-contained frame:
// COLOR_256 with the whole palette, then FLI_COPY rows.
#include "decode/pixel_rows.h"
#include "encode/encode.h"
#include "encode/writer_support.h"
#include "flic/flic_io.h"

static int32_t writeRecordRows(FlicDecodeRecord* record, uint16_t width, uint16_t height, int32_t file) {
    // A zero width still asks for one byte, so a null result means the allocation failed.
    uint8_t* row = (uint8_t*)krnMemAlloc(width ? width : 1u);
    if (!row) return FLT_ERR_NO_MEMORY;
    int32_t result = FLT_SUCCESS;
    // The first failed row ends the loop rather than returning, so the buffer is still freed
    // below.
    for (int32_t r = 0; r < height && result == FLT_SUCCESS; ++r) {
        result = fetchRow(&record->bitmap, row, r, width);
        if (result == FLT_SUCCESS && krnFileWrite(file, row, width) != width) result = FLT_ERR_WRITE;
    }
    krnMemFree(row);
    return result;
}

int32_t writeCopyFrame(FlicDecodeRecord* record, uint16_t width, uint16_t height, int32_t file) {
    uint32_t pixels = (uint32_t)width * (uint32_t)height;
    // The sizes go out before any row and are not patched later, so they come from width and
    // height alone: 320x200 declares 64000 pixel bytes plus headers. The 2 counts the colour and
    // copy sub-chunks.
    int32_t result = writeFrameHeader(pixels + PAGE_FRAME_OVERHEAD, FRAME_TYPE, 2, file);
    if (result == FLT_SUCCESS) result = writeColorChunk(record->colors, file);
    if (result == FLT_SUCCESS && flicWriteChunkHeader(file, pixels + FLIC_CHUNK_HEADER_SIZE, FLI_COPY) != FLT_SUCCESS)
        result = FLT_ERR_WRITE;
    if (result == FLT_SUCCESS) result = writeRecordRows(record, width, height, file);
    return result;
}
