// header_check.cpp -- the header checks every reader makes before it
// allocates anything for a file.
#include "flic/header_check.h"

uint64_t flicImageBytes(const FlicHeader* header) {
    uint64_t rowBytes = (((uint64_t)header->width * header->depth + 31u) >> 3) & ~(uint64_t)3u;
    return rowBytes * header->height;
}

int32_t flicCheckHeader(const FlicHeader* header) {
    if (header->type != FLIC_TYPE_FLC && header->type != FLIC_TYPE_FLI) return FLT_ERR_FORMAT;
    if (header->frames > FLIC_MAX_FRAMES) return FLT_ERR_FORMAT;
    if (header->type == FLIC_TYPE_FLC && header->depth != 8) return FLT_ERR_FORMAT;
    if (header->type == FLIC_TYPE_FLI && (header->width > FLI_MAX_WIDTH || header->height > FLI_MAX_HEIGHT)) return FLT_ERR_FORMAT;
    // No reader can hold an empty image, nor tell a host a size beyond
    // its signed 32-bit sizeInBytes.
    if (header->width == 0 || header->height == 0) return FLT_ERR_FORMAT;
    if (flicImageBytes(header) > INT32_MAX) return FLT_ERR_FORMAT;
    return FLT_SUCCESS;
}
