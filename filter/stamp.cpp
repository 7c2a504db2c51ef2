// stamp.cpp -- fltGetStamp: the postage stamp of a file's first frame,
// copied into the host's bitmap.
#include "filter/filter_internal.h"

#include <string.h>

// Reads the stamp at the file position and hands the host a copy. The
// host's bitmap is touched only once the stamp is complete.
static int32_t copyStampToHost(const FlicHeader* header, int32_t file, KrnBitmap* host) {
    KrnBitmap stamp;
    uint8_t table[256];
    memset(&stamp, 0, sizeof stamp);
    int32_t rc = readPostageStamp(header, file, table, &stamp);
    if (rc != FLT_SUCCESS) return rc;
    // A copy that fails leaves the host without a stamp: not a success.
    rc = krnBitmapCopy(host, &stamp);
    krnBitmapFree(&stamp);
    return rc < 0 ? rc : FLT_SUCCESS;
}

// Looks through the first frame's sub-chunks for the first PSTAMP.
static int32_t searchFirstFrame(int32_t file, KrnBitmap* host) {
    FlicHeader header;
    uint32_t at = 0;
    int32_t rc = flicReadHeader(file, &header);
    if (rc == FLT_SUCCESS) rc = locateFrame(0, &header, file, &at);
    if (rc != FLT_SUCCESS) return rc;
    FlicFrameHeader frame;
    rc = flicSeekTo(file, at, FLT_ERR_READ);
    if (rc != FLT_SUCCESS) return rc;
    if (flicReadFrameHeader(file, &frame) != FLT_SUCCESS) return FLT_ERR_READ;
    at += FLIC_FRAME_HEADER_SIZE;
    FlicChunkHeader chunk;
    int32_t found = 0;
    rc = flicFindSubChunk(file, frame.chunks, &at, PSTAMP, FLT_ERR_READ, &chunk, &found);
    if (rc != FLT_SUCCESS) return rc;
    return found ? copyStampToHost(&header, file, host) : FLT_ERR_NO_STAMP;
}

// The file for reading and writing, or, when that is refused (a read-only
// file, another owner's), for reading: the stamp is only read.
static int32_t openStampFile(const char* fileName) {
    int32_t file = krnFileOpen(fileName, KRN_OPEN_READWRITE, KRN_PERMISSION_WRITE);
    return file >= 0 ? file : krnFileOpen(fileName, KRN_OPEN_READ, KRN_PERMISSION_READ);
}

int32_t FLT_CALL fltGetStamp(FltStampArgs* args) {
    if (args == 0 || args->fileName == 0) return FLT_ERR_NO_FILENAME;
    int32_t file = openStampFile(args->fileName);
    if (file < 0) return FLT_ERR_OPEN;
    int32_t rc = searchFirstFrame(file, args->bitmap);
    krnFileClose(file);
    return rc;
}
