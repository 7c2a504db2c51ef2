// info.cpp -- fltInfo and its companions: header checks, the file
// description, the decode record's creation, and fltFreeData.
#include "filter/filter_internal.h"

#include <string.h>

// Bytes of the decoded image as the host is told them: rows padded to 32
// bits at the header's depth.
static uint64_t imageSizeInBytes(const FlicHeader* header) {
    uint64_t rowBytes = (((uint64_t)header->width * header->depth + 31u) >> 3) & ~(uint64_t)3u;
    return rowBytes * header->height;
}

int32_t validateHeader(const FlicHeader* header, FltInfoArgs* args, int32_t describe) {
    if (header->type != FLIC_TYPE_FLC && header->type != FLIC_TYPE_FLI) return FLT_ERR_FORMAT;
    if (header->frames > FLIC_MAX_FRAMES) return FLT_ERR_FORMAT;
    if (header->type == FLIC_TYPE_FLC && header->depth != 8) return FLT_ERR_FORMAT;
    if (header->type == FLIC_TYPE_FLI && (header->width > FLI_MAX_WIDTH || header->height > FLI_MAX_HEIGHT)) return FLT_ERR_FORMAT;
    // No reader can hold an empty image, nor tell the host a size beyond
    // its signed 32-bit sizeInBytes; refused before anything is allocated.
    if (header->width == 0 || header->height == 0) return FLT_ERR_FORMAT;
    if (imageSizeInBytes(header) > INT32_MAX) return FLT_ERR_FORMAT;
    if (describe && args != 0) describeFile(header, args);
    return FLT_SUCCESS;
}

// The requested page when it names a frame, else the last frame; the
// argument block is written only when the request was out of range.
static int32_t clampPage(const FlicHeader* header, FltInfoArgs* args) {
    int32_t frames = (int32_t)header->frames;
    if (args->pageNumber >= 1 && args->pageNumber <= frames) return args->pageNumber;
    args->pageNumber = frames;
    return frames;
}

void describeFile(const FlicHeader* header, FltInfoArgs* args) {
    FltFileInfo* info = args->fileInfo;
    info->format = header->type == FLIC_TYPE_FLC ? FLT_FORMAT_FLC : FLT_FORMAT_FLI;
    info->width = header->width;
    info->height = header->height;
    info->bitsPerPixel = header->depth;
    info->sizeInBytes = (int32_t)imageSizeInBytes(header);
    memcpy(info->compression, FLT_COMPRESSION_TEXT, sizeof FLT_COMPRESSION_TEXT);
    info->rowOrder = 0;
    info->pixelOrder = 1;
    info->pageNumber = clampPage(header, args);
    info->totalPages = header->frames;
    info->resolutionX = 10000;
    info->resolutionY = 10000;
    info->infoFlags |= 0x20u;
    info->reserved0 = 0;
    info->displayWidth = header->width;
    info->displayHeight = header->height;
}

int32_t ensureDecodeRecord(const FlicHeader* header, FltFileData* fileData) {
    if (fileData == 0 || fileData->decodeRecord != 0) return FLT_SUCCESS;
    return openDecodeRecord(header, &fileData->decodeRecord);
}

int32_t FLT_CALL fltInfo(FltInfoArgs* args) {
    // Without its block there is no file to read.
    if (args == 0) return FLT_ERR_READ;
    FlicHeader header;
    if (flicReadHeader(args->fileHandle, &header) != FLT_SUCCESS) return FLT_ERR_READ;
    if (header.type != FLIC_TYPE_FLC && header.type != FLIC_TYPE_FLI) return FLT_ERR_FORMAT;
    int32_t result = validateHeader(&header, args, 1);
    if (result != FLT_SUCCESS) return result;
    return ensureDecodeRecord(&header, args->fileData);
}

// A null record is a no-op: there is nothing to release.
int32_t FLT_CALL fltFreeData(FlicDecodeRecord* record, uint32_t ignored) {
    (void)ignored;
    closeDecodeRecord(record);
    return FLT_SUCCESS;
}
