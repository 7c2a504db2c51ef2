// writer_support.cpp -- field writes, the colour chunk and row fetching
// shared by the frame writers.
#include "encode/writer_support.h"
#include "encode/encode.h"

// Writes the whole-palette chunk and answers the small questions about rows and file positions
// that the frame writers have in common. A page's colour table passes through pagePaletteRgb into
// packed RGB bytes, and writeColorChunk then puts the header, the packet count and the packet one
// after another at the file's current position.
int32_t writeWord(int32_t file, uint16_t value) {
    uint8_t bytes[2];
    flicPutU16(bytes, value);
    return krnFileWrite(file, bytes, 2) == 2 ? FLT_SUCCESS : FLT_ERR_WRITE;
}

int32_t writeColorChunk(const uint8_t* palette, int32_t file) {
    // The size is a constant because the chunk holds one full palette packet, so this header needs
    // no patching afterwards.
    if (flicWriteChunkHeader(file, COLOR_CHUNK_SIZE, COLOR_256) != FLT_SUCCESS) return FLT_ERR_WRITE;
    if (writeWord(file, 1) != FLT_SUCCESS) return FLT_ERR_WRITE;
    return writeColorPacket(palette, 0, 0, file);
}

void pagePaletteRgb(const FltPageInfo* pageInfo, uint8_t rgb[FLIC_PALETTE_BYTES]) {
    for (int32_t i = 0; i < 256; ++i) {
        rgb[3 * i] = pageInfo->colorTable[i].red;
        rgb[3 * i + 1] = pageInfo->colorTable[i].green;
        rgb[3 * i + 2] = pageInfo->colorTable[i].blue;
    }
}

int32_t writePageColorChunk(const FltPageInfo* pageInfo, int32_t file) {
    uint8_t rgb[FLIC_PALETTE_BYTES];
    pagePaletteRgb(pageInfo, rgb);
    return writeColorChunk(rgb, file);
}

int32_t filePosition(int32_t file) { return krnFileSeek(file, 0, KRN_SEEK_CUR); }

int32_t hostRowIndex(const KrnBitmap* requestBitmap, int32_t k) {
    // With height 200 and rowOrder 2, k = 0 gives row 199 and k = 199 gives row 0.
    return requestBitmap->rowOrder == 2 ? requestBitmap->height - 1 - k : k;
}

uint32_t pageRowBytes(const KrnBitmap* pageBitmap) {
    int32_t bytes = pageBitmap->bytesPerRow > pageBitmap->width ? pageBitmap->bytesPerRow : pageBitmap->width;
    // A bitmap without a positive width or stride still gives 1, so the buffer size is never 0.
    return bytes > 0 ? (uint32_t)bytes : 1u;
}

int32_t fetchPageRow(FltSaveArgs* request, FltPageInfo* pageInfo, KrnBitmap* pageBitmap, uint8_t* buffer,
                     int32_t index) {
    return request->rowCallback(request->bitmap, pageBitmap, buffer, index, 1, request->flags, request->hostParam1,
                                request->hostParam2, pageInfo);
}
