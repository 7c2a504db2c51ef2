// file.h -- an open animation: its kernel handle, header, decode record
// (the last page read) and postage stamp.
#pragma once

#include <cstddef>
#include <cstdint>

#include "flic/flic_format.h"
#include "libflic/flic.h"

// Where the bytes of a file opened from memory or a stream come from.
struct FlicSource {
    const uint8_t* data = nullptr;  // memory
    size_t size = 0;
    flic_io io{};                   // a stream: read and seek
    void* user = nullptr;
    int64_t position = -1;          // the stream's position, -1 when not known
};

struct flic_file {
    int32_t handle = -1;
    FlicSource source;
    FlicHeader header{};
    FlicDecodeRecord* record = nullptr;
    bool spoilt = false;            // a failed decode left the record part way
    // Rows the record's image changed in since the last flic_read_page_changes
    // (a byte a row, 1 for changed; all of them before the first).
    uint8_t* touched = nullptr;
    KrnBitmap stamp{};              // storage null when there is none
    int stampResult = FLIC_E_NO_STAMP;
};

namespace libflic {

// A kernel handle reading the source's memory or stream: the handle or -1.
int32_t openMemoryHandle(FlicSource* source);
int32_t openStreamHandle(FlicSource* source);

// Reads the header, checks it and prepares the record and the stamp.
int prepareFile(flic_file* f);

// Decodes the record to the page (1 .. frames).
int decodePage(flic_file* f, int page);

// The 768 bytes of a palette handle's colours (black where it has none).
void paletteBytes(const KrnPalette* palette, uint8_t out[FLIC_PALETTE_BYTES]);

}  // namespace libflic
