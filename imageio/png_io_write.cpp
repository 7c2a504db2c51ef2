// png_io_write.cpp -- PNG writing: the chunks are laid out here, the image
// data compressed by libdeflate into one zlib stream, and the whole file
// handed to the stream in one write. libdeflate compresses whole buffers
// several times faster than zlib for files no larger; the Win32 build
// compiles the same version, so both write the same bytes.
#include "imageio/png_io.h"

#include <libdeflate.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "filesafe/error.h"

namespace imageio {

namespace {

const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
const uint8_t kColourIndexed = 3, kColourRgb = 2;
const uint8_t kBitDepth = 8;
// A chunk's length field holds at most this; longer image data is split
// over several IDAT chunks.
const uint32_t kMaxChunkData = 0x7FFFFFFF;
// Length, type and CRC around a chunk's data.
const size_t kChunkOverhead = 12;

// Every row unfiltered (filter type 0), the data compressed at level 7.
// Measured against FFmpeg's PNGs (zlib level 6, also unfiltered) over 4000
// pages of 320x200 and the samples: a third of zlib's time, and 1.6% to 7%
// smaller, but for 160x120 pages of gradients, 0.5% larger. Sub filtering
// at level 1 is faster still and 25% smaller on generated gradients, but
// 14% to 20% larger on cel animation, what FLIC files mostly hold.
const uint8_t kFilterNone = 0;
const int kLevel = 7;

// What an image's writing needs besides the image: the compressor and the
// buffers, kept for the next image.
struct Encoder {
    libdeflate_compressor* compressor = nullptr;
    std::vector<uint8_t> filtered;    // the rows, each behind its filter type
    std::vector<uint8_t> compressed;  // the zlib stream
    std::vector<uint8_t> file;
    Encoder() = default;
    Encoder(const Encoder&) = delete;
    Encoder& operator=(const Encoder&) = delete;
    ~Encoder() { libdeflate_free_compressor(compressor); }
};

// The encoders not in use, one for each thread that wrote at the same time:
// a run of pages allocates nothing after the first of each thread, and
// glibc has no memory to return after every page. (A pool rather than
// thread_local: 32-bit MinGW calls thread_local destructors wrongly.)
class EncoderPool {
public:
    std::unique_ptr<Encoder> take() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (free_.empty()) return std::make_unique<Encoder>();
        std::unique_ptr<Encoder> encoder = std::move(free_.back());
        free_.pop_back();
        return encoder;
    }
    // Kept unless there is no memory to keep it.
    void give(std::unique_ptr<Encoder> encoder) {
        std::lock_guard<std::mutex> lock(mutex_);
        try {
            free_.push_back(std::move(encoder));
        } catch (const std::bad_alloc&) {
        }
    }

private:
    std::mutex mutex_;
    std::vector<std::unique_ptr<Encoder>> free_;
};

// An encoder from the pool for one image, given back after it.
class EncoderLease {
public:
    EncoderLease() : encoder_(pool().take()) {}
    ~EncoderLease() { pool().give(std::move(encoder_)); }
    EncoderLease(const EncoderLease&) = delete;
    EncoderLease& operator=(const EncoderLease&) = delete;
    Encoder& operator*() { return *encoder_; }

private:
    static EncoderPool& pool() {
        static EncoderPool encoders;
        return encoders;
    }
    std::unique_ptr<Encoder> encoder_;
};

void storeBe32(uint8_t* at, uint32_t v) {
    at[0] = uint8_t(v >> 24), at[1] = uint8_t(v >> 16), at[2] = uint8_t(v >> 8), at[3] = uint8_t(v);
}

void putBe32(std::vector<uint8_t>& out, uint32_t v) {
    uint8_t bytes[4];
    storeBe32(bytes, v);
    out.insert(out.end(), bytes, bytes + 4);
}

// One chunk: length, type, data, and the CRC of type and data.
void putChunk(std::vector<uint8_t>& out, const char type[4], const uint8_t* data, uint32_t size) {
    putBe32(out, size);
    size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    if (size > 0) out.insert(out.end(), data, data + size);
    putBe32(out, libdeflate_crc32(0, out.data() + typeAt, 4 + size_t(size)));
}

// The image data into encoder.compressed; false when no compressor can be
// had.
bool compressImage(Encoder& encoder, const uint8_t* pixels, size_t rowBytes, uint32_t height) {
    if (!encoder.compressor) encoder.compressor = libdeflate_alloc_compressor(kLevel);
    if (!encoder.compressor) return false;
    std::vector<uint8_t>& rows = encoder.filtered;
    rows.resize((rowBytes + 1) * height);
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* row = rows.data() + (rowBytes + 1) * y;
        row[0] = kFilterNone;
        std::memcpy(row + 1, pixels + rowBytes * y, rowBytes);
    }
    std::vector<uint8_t>& out = encoder.compressed;
    out.resize(libdeflate_zlib_compress_bound(encoder.compressor, rows.size()));
    out.resize(libdeflate_zlib_compress(encoder.compressor, rows.data(), rows.size(), out.data(), out.size()));
    return true;
}

// The whole file into encoder.file.
void layOut(Encoder& encoder, uint32_t width, uint32_t height, uint8_t colourType, const uint8_t* palette,
            int paletteCount) {
    std::vector<uint8_t>& file = encoder.file;
    file.clear();
    file.reserve(sizeof kSignature + 4 * kChunkOverhead + 13 + 3 * 256 + encoder.compressed.size() +
                 encoder.compressed.size() / kMaxChunkData * kChunkOverhead);
    file.insert(file.end(), kSignature, kSignature + sizeof kSignature);
    // Size, depth, colour type, then deflate, filtering by row and no
    // interlace: methods 0.
    uint8_t header[13] = {0, 0, 0, 0, 0, 0, 0, 0, kBitDepth, colourType, 0, 0, 0};
    storeBe32(header, width);
    storeBe32(header + 4, height);
    putChunk(file, "IHDR", header, sizeof header);
    if (palette) putChunk(file, "PLTE", palette, static_cast<uint32_t>(3 * paletteCount));
    const std::vector<uint8_t>& data = encoder.compressed;
    for (size_t at = 0; at < data.size(); at += kMaxChunkData) {
        size_t n = data.size() - at < kMaxChunkData ? data.size() - at : kMaxChunkData;
        putChunk(file, "IDAT", data.data() + at, static_cast<uint32_t>(n));
    }
    putChunk(file, "IEND", nullptr, 0);
}

// width x height pixels of bpp bytes (indices with a palette, or RGB) to
// file in one write.
Error writePng(FILE* file, const std::string& name, uint32_t width, uint32_t height, size_t bpp,
               const uint8_t* pixels, const uint8_t* palette, int paletteCount) {
    uint64_t rowBytes = uint64_t(width) * bpp;
    if (width == 0 || height == 0 || width > kMaxChunkData || height > kMaxChunkData ||
        (rowBytes + 1) * height > SIZE_MAX / 2)
        return filesafe::failure(name, "cannot write the PNG image: " + std::to_string(width) + "x" +
                                           std::to_string(height) + " is too large or empty");
    EncoderLease lease;
    Encoder& encoder = *lease;
    if (!compressImage(encoder, pixels, static_cast<size_t>(rowBytes), height))
        return filesafe::failure(name, "cannot write the PNG image", ENOMEM);
    layOut(encoder, width, height, palette ? kColourIndexed : kColourRgb, palette, paletteCount);
    errno = 0;
    if (std::fwrite(encoder.file.data(), 1, encoder.file.size(), file) != encoder.file.size())
        return filesafe::failure(name, "cannot write it", errno != 0 ? errno : EIO);
    return Error();
}

}  // namespace

Error writeIndexedPng(FILE* file, const std::string& name, uint32_t width, uint32_t height, const uint8_t* indices,
                      const uint8_t* palette, int paletteCount) {
    int count = paletteCount < 1 ? 1 : paletteCount > 256 ? 256 : paletteCount;
    return writePng(file, name, width, height, 1, indices, palette, count);
}

Error writeRgbPng(FILE* file, const std::string& name, uint32_t width, uint32_t height, const uint8_t* rgb) {
    return writePng(file, name, width, height, 3, rgb, nullptr, 0);
}

}  // namespace imageio
