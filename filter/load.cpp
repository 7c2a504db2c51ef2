// load.cpp -- fltLoad: one page of an animation, decoded incrementally into
// the file's decode record and delivered row by row to the host.
#include "filter/filter_internal.h"
#include "decode/decode.h"
#include "decode/pixel_rows.h"
#include "flic/flic_io.h"

#include <string.h>

// The requested page when it names a frame, otherwise the last frame.
static int16_t choosePage(const FlicHeader* header, int32_t requested) {
    int32_t frames = (int32_t)header->frames;
    return (int16_t)(requested >= 1 && requested <= frames ? requested : frames);
}

// Milliseconds between frames: FLC stores them, FLI counts 1/70 s.
static int32_t frameDelayOf(const FlicHeader* header, uint32_t* delay) {
    if (header->type != FLIC_TYPE_FLC && header->type != FLIC_TYPE_FLI) return FLT_ERR_FORMAT;
    *delay = flicSpeedToMs(header->type, header->speed);
    return FLT_SUCCESS;
}

// A record made for another image size holds no page of this file, and the
// host sized its rows by the file as it was: the load is refused before
// anything of the host's is touched.
static int32_t checkRecordSize(const FlicHeader* header, const FlicDecodeRecord* record) {
    if (record == 0) return FLT_SUCCESS;
    if (record->bitmap.width != (int32_t)header->width || record->bitmap.height != (int32_t)header->height)
        return FLT_ERR_SIZE;
    return FLT_SUCCESS;
}

static int32_t sameFile(const KrnFileStamp* a, const KrnFileStamp* b) {
    return a->device == b->device && a->fileNumber == b->fileNumber && a->length == b->length &&
           a->modified == b->modified && a->changed == b->changed;
}

// Whether later frames of this file may be applied to the record's image:
// a fresh record's black image serves any file; an image of another file,
// of this file before it changed, or one a failed decode left part way
// serves none.
static int32_t recordServes(const FlicDecodeRecord* record, const KrnFileStamp* file) {
    if (record->imageSource == FLIC_IMAGE_NONE) return 1;
    return record->imageSource == FLIC_IMAGE_OF_FILE && sameFile(&record->imageFile, file);
}

// Puts the record back as new: a black image, black colours and no palette
// object, so frame 0 applies to what it applies to in a fresh record (a
// first frame that is a delta over black gives the same page 1 each time).
static int32_t resetRecord(const FlicHeader* header, int32_t file, FlicDecodeRecord* record) {
    int32_t result = decodeBlack(header, &record->bitmap, file);
    if (result != FLT_SUCCESS) return result;
    memset(record->colors, 0, sizeof record->colors);
    result = krnBitmapSetPalette(&record->bitmap, 0);
    return result == KRN_SUCCESS ? FLT_SUCCESS : result;
}

// Brings the record to page P: onward from the frames it holds when P lies
// beyond them and they are this file's as it is now (from the place where
// they ended when the file still matches it, otherwise after a walk over
// the earlier frames), else over again from frame 0.
static int32_t decodeToPage(const FlicHeader* header, int32_t file, const KrnFileStamp* stamp,
                            FlicDecodeRecord* record, int16_t page) {
    int16_t done = record->framesDecoded;
    if (page > done && recordServes(record, stamp)) {
        uint16_t count = (uint16_t)(page - done);
        int32_t holds = 0;
        int32_t result = checkResumePlace(record, header, file, &holds);
        if (result != FLT_SUCCESS) return result;
        if (holds) return decodeFramesFrom(header, file, record, count, done, record->resume.nextOffset);
        return decodeFrames(header, file, record, count, done);
    }
    int32_t result = resetRecord(header, file, record);
    if (result != FLT_SUCCESS) return result;
    return decodeFrames(header, file, record, (uint16_t)page, 0);
}

// Failures that follow from the file's bytes alone: a malformed frame, or
// frames that the file ends before. While the file is unchanged, a later
// page fails the same way. Memory and kernel failures may pass, so those
// pages are tried again.
static int32_t failsAgain(int32_t result) { return result == FLT_ERR_FORMAT || result == FLT_ERR_READ; }

// Page P, when a decode of this unchanged file already failed at page P
// or before for a reason of its bytes, fails with that result at once: a
// host stepping on through a broken file does not decode its first frames
// again for every page.
static int32_t knownFailure(const FlicDecodeRecord* record, const KrnFileStamp* file, int16_t page) {
    if (record->imageSource != FLIC_IMAGE_SPOILT || record->failedPage == 0) return FLT_SUCCESS;
    if (page < record->failedPage || !sameFile(&record->imageFile, file)) return FLT_SUCCESS;
    return record->failedResult;
}

// Decodes to page P and notes what the record's image then is: page P of
// the file the stamp describes, or, after a failure, nothing to go on from.
static int32_t advanceRecord(const FlicHeader* header, int32_t file, const KrnFileStamp* stamp,
                             FlicDecodeRecord* record, int16_t page) {
    int32_t result = knownFailure(record, stamp, page);
    if (result != FLT_SUCCESS) return result;
    result = decodeToPage(header, file, stamp, record, page);
    record->imageFile = *stamp;
    if (result != FLT_SUCCESS) {
        record->imageSource = FLIC_IMAGE_SPOILT;
        record->failedPage = failsAgain(result) ? page : 0;
        record->failedResult = result;
        return result;
    }
    record->imageSource = FLIC_IMAGE_OF_FILE;
    record->failedPage = 0;
    return rememberResumeFile(record, header, file);
}

static int32_t rowFlags(int32_t row, int32_t height) {
    int32_t flags = FLT_ROW_BASE;
    if (row == 0) flags |= FLT_ROW_FIRST;
    if (row == height - 1) flags |= FLT_ROW_LAST;
    return flags;
}

// Hands every row of the record's image to the host's callback.
static int32_t deliverRows(const FltLoadArgs* args, const FlicHeader* header, FlicDecodeRecord* record) {
    int32_t width = header->width, height = header->height;
    uint8_t* row = (uint8_t*)krnMemAlloc((uint32_t)width);
    if (row == 0) return FLT_ERR_NO_MEMORY;
    memset(row, 0, (uint32_t)width);
    int32_t result = FLT_SUCCESS;
    for (int32_t r = 0; r < height && result == FLT_SUCCESS; ++r) {
        result = fetchRow(&record->bitmap, row, r, width);
        if (result != FLT_SUCCESS) break;
        result = args->rowCallback(args->hostContext, args->bitmap, row, rowFlags(r, height), r, 1,
                                   args->userData);
    }
    krnMemFree(row);
    return result;
}

// The host's bitmap carries the record's palette too, with a reference of
// its own, so it outlives the record; none (frames without colours) leaves
// the host's bitmap without one.
static int32_t attachRecordPalette(KrnBitmap* host, const FlicDecodeRecord* record) {
    KrnPalette* palette = record->bitmap.paletteHandle;
    int32_t result = palette ? krnPaletteRetain(palette) : KRN_SUCCESS;
    if (result == KRN_SUCCESS) result = krnBitmapSetPalette(host, palette);
    return result == KRN_SUCCESS ? FLT_SUCCESS : result;
}

// The frame delay set, the header checked and the decode record made; a
// record of another size is refused before the delay is set.
static int32_t prepareLoad(const FltLoadArgs* args, const FlicHeader* header) {
    uint32_t delay = 0;
    int32_t result = frameDelayOf(header, &delay);
    if (result == FLT_SUCCESS) result = checkRecordSize(header, args->fileData->decodeRecord);
    if (result != FLT_SUCCESS) return result;
    args->bitmap->frameDelay = delay;
    result = validateHeader(header, 0, 0);
    if (result == FLT_SUCCESS) result = ensureDecodeRecord(header, args->fileData);
    return result;
}

// Everything after the header was read, with the file still open.
static int32_t loadPage(const FltLoadArgs* args, const FlicHeader* header, int32_t file, const KrnFileStamp* stamp) {
    int32_t result = prepareLoad(args, header);
    if (result != FLT_SUCCESS) return result;
    FlicDecodeRecord* record = args->fileData->decodeRecord;
    result = advanceRecord(header, file, stamp, record, choosePage(header, args->pageNumber));
    if (result != FLT_SUCCESS) return result;
    KrnBitmap* host = args->bitmap;
    host->flags &= ~KRN_BITMAP_PALETTE_FLAG;
    result = attachRecordPalette(host, record);
    if (result != FLT_SUCCESS) return result;
    host->rowOrder = 0;
    host->pixelOrder = 1;
    return deliverRows(args, header, record);
}

int32_t FLT_CALL fltLoad(FltLoadArgs* args) {
    if (args == 0 || args->fileName == 0) return FLT_ERR_NO_FILENAME;
    // The decode record has nowhere to live without the host's block, and
    // the page nowhere to go without its row callback.
    if (args->fileData == 0 || args->rowCallback == 0) return FLT_ERR_NO_FILEDATA;
    int32_t file = krnFileOpen(args->fileName, KRN_OPEN_READ, KRN_PERMISSION_READ);
    if (file < 0) return FLT_ERR_OPEN_READ;
    // The stamp is taken before any byte is read, so a change made while
    // this load reads the file shows in the next load's stamp.
    KrnFileStamp stamp;
    FlicHeader header;
    int32_t result = krnFileGetStamp(file, &stamp) == KRN_SUCCESS ? FLT_SUCCESS : FLT_ERR_READ;
    if (result == FLT_SUCCESS) result = flicReadHeader(file, &header);
    if (result == FLT_SUCCESS) result = loadPage(args, &header, file, &stamp);
    krnFileClose(file);
    return result;
}
