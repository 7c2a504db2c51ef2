// stamp_read.cpp -- finding the first frame's PSTAMP and turning its
// payload into an 8-bit stamp bitmap in the six-cube palette.
#include "decode/stamp_read.h"
#include "decode/stamp_translate.h"
#include "decode/decode.h"
#include "flic/flic_io.h"

// The largest stamp side a reader accepts: any stamp a writer makes
// (100 x 63, whatever the page), and as before anything up to the image.
static int32_t stampSideLimit(uint16_t imageSide, int32_t stampMax) {
    return imageSide > stampMax ? imageSide : stampMax;
}

// Reads height, width, xlate and the image sub-chunk header, and checks
// them before anything is allocated: an empty stamp, one larger than both
// the stamp limit and the file's image, or an unknown image type is
// FLT_ERR_FORMAT.
static int32_t readStampHead(const FlicHeader* header, int32_t file, FlicStampHead* head) {
    uint8_t bytes[STAMP_HEAD_SIZE];
    if (krnFileRead(file, bytes, sizeof bytes) != (int32_t)sizeof bytes) return FLT_ERR_READ;
    flicStampHeadUnpack(bytes, head);
    if (head->width == 0 || head->height == 0) return FLT_ERR_FORMAT;
    if (head->width > stampSideLimit(header->width, FLIC_STAMP_MAX_WIDTH) ||
        head->height > stampSideLimit(header->height, FLIC_STAMP_MAX_HEIGHT))
        return FLT_ERR_FORMAT;
    uint16_t type = head->imageType;
    if (type != FPS_BRUN && type != FPS_COPY && type != FPS_XLAT256) return FLT_ERR_FORMAT;
    return FLT_SUCCESS;
}

// FPS_BRUN and FPS_COPY: the pixels are stored at the stamp's size.
// A failed finalize may or may not have freed the bitmap; freeing it again
// is harmless, leaving it would leak.
static int32_t decodeStoredStamp(const FlicStampHead* head, int32_t file, KrnBitmap* stamp, KrnPalette** palette) {
    int32_t rc = makeSixCubePalette(palette);
    if (rc == FLT_SUCCESS && head->imageType == FPS_BRUN) rc = decodeByteRun(head->width, head->height, stamp, file);
    if (rc == FLT_SUCCESS && head->imageType == FPS_COPY) rc = decodeCopy(head->width, head->height, stamp, file);
    if (rc == FLT_SUCCESS) {
        rc = krnBitmapFinalize(stamp);
        if (rc == KRN_SUCCESS) return FLT_SUCCESS;
    }
    krnBitmapFree(stamp);
    return rc;
}

// FPS_XLAT256: the table, then the pixels made from the first image.
static int32_t decodeTranslatedStamp(const FlicHeader* header, const FlicStampHead* head, int32_t file,
                                     uint8_t table[256], KrnBitmap* stamp, KrnPalette** palette) {
    int32_t rc = FLT_SUCCESS;
    if (krnFileRead(file, table, STAMP_XLAT_ENTRIES) != STAMP_XLAT_ENTRIES) rc = FLT_ERR_READ;
    if (rc == FLT_SUCCESS) rc = makeSixCubePalette(palette);
    if (rc != FLT_SUCCESS) {
        krnBitmapFree(stamp);
        return rc;
    }
    return buildTranslatedStamp(header, file, table, stamp, head->width, head->height);
}

int32_t findFirstStamp(const FlicHeader* header, int32_t file, int32_t* found) {
    uint32_t at = 0;
    *found = 0;
    int32_t rc = locateFrame(0, header, file, &at);
    if (rc != FLT_SUCCESS) return rc;
    FlicFrameHeader frame;
    rc = flicSeekTo(file, at, FLT_ERR_READ);
    if (rc != FLT_SUCCESS) return rc;
    if (flicReadFrameHeader(file, &frame) != FLT_SUCCESS) return FLT_ERR_READ;
    at += FLIC_FRAME_HEADER_SIZE;
    FlicChunkHeader chunk;
    return flicFindSubChunk(file, frame.chunks, &at, PSTAMP, FLT_ERR_READ, &chunk, found);
}

int32_t readPostageStamp(const FlicHeader* header, int32_t file, uint8_t table[256], KrnBitmap* stamp) {
    FlicStampHead head;
    int32_t rc = readStampHead(header, file, &head);
    if (rc != FLT_SUCCESS) return rc;
    rc = allocImageBitmap(stamp, head.width, head.height);
    if (rc != KRN_SUCCESS) return rc;
    KrnPalette* palette = 0;
    if (head.imageType == FPS_XLAT256)
        rc = decodeTranslatedStamp(header, &head, file, table, stamp, &palette);
    else
        rc = decodeStoredStamp(&head, file, stamp, &palette);
    // The stamp takes the palette even when it is refused: the palette then
    // leaves with the stamp's free rather than staying behind.
    int32_t held = palette ? krnBitmapSetPalette(stamp, palette) : KRN_SUCCESS;
    if (rc == FLT_SUCCESS && held != KRN_SUCCESS) rc = held;
    if (rc != FLT_SUCCESS) {
        krnBitmapFree(stamp);
        return rc;
    }
    stamp->flags &= ~KRN_BITMAP_PALETTE_FLAG;
    return FLT_SUCCESS;
}
