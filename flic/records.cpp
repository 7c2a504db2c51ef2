// records.cpp -- FLIC records as packed little-endian byte images.
#include "flic/flic_format.h"

#include <string.h>

// Fields are read at fixed byte offsets because created, a 32-bit field, starts at 22, where a
// plain struct would normally put padding. Nothing is judged here; flicCheckHeader does that.
void flicHeaderUnpack(const uint8_t b[FLIC_HEADER_SIZE], FlicHeader* h) {
    h->size = flicGetU32(b + 0);
    h->type = flicGetU16(b + 4);
    h->frames = flicGetU16(b + 6);
    h->width = flicGetU16(b + 8);
    h->height = flicGetU16(b + 10);
    h->depth = flicGetU16(b + 12);
    h->flags = flicGetU16(b + 14);
    h->speed = flicGetU32(b + FLIC_SPEED_OFFSET);
    h->reserved1 = flicGetU16(b + 20);
    h->created = flicGetU32(b + 22);
    h->creator = flicGetU32(b + 26);
    h->updated = flicGetU32(b + 30);
    h->updater = flicGetU32(b + 34);
    h->aspectDx = flicGetU16(b + 38);
    h->aspectDy = flicGetU16(b + 40);
    // The array has to be 38 bytes long to reach oframe1 at 80, and reserved3 40 bytes to end at
    // 128.
    memcpy(h->reserved2, b + 42, sizeof h->reserved2);
    h->oframe1 = flicGetU32(b + 80);
    h->oframe2 = flicGetU32(b + 84);
    memcpy(h->reserved3, b + 88, sizeof h->reserved3);
}

// With the reserved arrays at their full lengths all 128 bytes get written, so two packed headers
// can be compared with memcmp, as checkResumePlace does.
void flicHeaderPack(const FlicHeader* h, uint8_t b[FLIC_HEADER_SIZE]) {
    flicPutU32(b + 0, h->size);
    flicPutU16(b + 4, h->type);
    flicPutU16(b + 6, h->frames);
    flicPutU16(b + 8, h->width);
    flicPutU16(b + 10, h->height);
    flicPutU16(b + 12, h->depth);
    flicPutU16(b + 14, h->flags);
    flicPutU32(b + FLIC_SPEED_OFFSET, h->speed);
    flicPutU16(b + 20, h->reserved1);
    flicPutU32(b + 22, h->created);
    flicPutU32(b + 26, h->creator);
    flicPutU32(b + 30, h->updated);
    flicPutU32(b + 34, h->updater);
    flicPutU16(b + 38, h->aspectDx);
    flicPutU16(b + 40, h->aspectDy);
    memcpy(b + 42, h->reserved2, sizeof h->reserved2);
    flicPutU32(b + 80, h->oframe1);
    flicPutU32(b + 84, h->oframe2);
    memcpy(b + 88, h->reserved3, sizeof h->reserved3);
}

void flicFrameHeaderUnpack(const uint8_t b[FLIC_FRAME_HEADER_SIZE], FlicFrameHeader* f) {
    f->size = flicGetU32(b + 0);
    f->type = flicGetU16(b + 4);
    f->chunks = flicGetU16(b + 6);
    f->delay = flicGetU16(b + 8);
    f->reserved = flicGetU16(b + 10);
    f->width = flicGetU16(b + 12);
    f->height = flicGetU16(b + 14);
}

// Covers all 16 bytes, which writeFrameHeader needs because its buffer starts uninitialised.
void flicFrameHeaderPack(const FlicFrameHeader* f, uint8_t b[FLIC_FRAME_HEADER_SIZE]) {
    flicPutU32(b + 0, f->size);
    flicPutU16(b + 4, f->type);
    flicPutU16(b + 6, f->chunks);
    flicPutU16(b + 8, f->delay);
    flicPutU16(b + 10, f->reserved);
    flicPutU16(b + 12, f->width);
    flicPutU16(b + 14, f->height);
}

void flicChunkHeaderUnpack(const uint8_t b[FLIC_CHUNK_HEADER_SIZE], FlicChunkHeader* c) {
    c->size = flicGetU32(b + 0);
    c->type = flicGetU16(b + 4);
}

void flicChunkHeaderPack(const FlicChunkHeader* c, uint8_t b[FLIC_CHUNK_HEADER_SIZE]) {
    flicPutU32(b + 0, c->size);
    flicPutU16(b + 4, c->type);
}

// The size counts the header alone and frames is 0; updateHeader can raise both as frames are
// added. The memset leaves speed and oframe2 at 0 for the caller to set.
void flicNewHeader(uint16_t width, uint16_t height, FlicHeader* h) {
    memset(h, 0, sizeof *h);
    h->size = FLIC_HEADER_SIZE;
    h->type = FLIC_TYPE_FLC;
    h->width = width;
    h->height = height;
    h->depth = 8;
    h->flags = 3;
    h->oframe1 = FLIC_HEADER_SIZE;
}

int32_t flicIsFrameType(uint16_t type) { return type == FRAME_TYPE || type == OLD_FRAME_TYPE; }

// A nonzero oframe1 comes back as it stands, so 50 would point inside the header;
// flicCheckFrameStart is what refuses it.
uint32_t flicFirstFrameOffset(const FlicHeader* header) {
    return header->oframe1 != 0 ? header->oframe1 : (uint32_t)FLIC_HEADER_SIZE;
}

// Refuses 1 to 127. Zero passes because flicFirstFrameOffset turns it into 128, and the upper end
// is not compared with the file's length.
int32_t flicCheckFrameStart(const FlicHeader* header) {
    return header->oframe1 != 0 && header->oframe1 < FLIC_HEADER_SIZE ? FLT_ERR_FORMAT : FLT_SUCCESS;
}
