// image_file.cpp -- still images by their signature, each file opened once.
#include "imageio/image_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "filesafe/utf8_files.h"
#include "flic/flt_result.h"
#include "imageio/jpeg_read.h"
#include "imageio/png_io.h"

namespace imageio {

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// n is the number of bytes really read, and each test checks it first, so a file shorter than a
// signature does not match it.
FileKind kindOfSignature(const unsigned char* b, size_t n) {
    if (n >= 8 && std::memcmp(b, "\x89PNG\r\n\x1a\n", 8) == 0) return FileKind::Png;
    if (n >= 3 && b[0] == 0xFF && b[1] == 0xD8 && b[2] == 0xFF) return FileKind::Jpeg;
    if (n >= 4 && std::memcmp(b, "GIF8", 4) == 0) return FileKind::Gif;
    // Bytes 4 to 7 hold the RIFF size, which varies from file to file, so they are passed over.
    if (n >= 12 && std::memcmp(b, "RIFF", 4) == 0 && std::memcmp(b + 8, "WEBP", 4) == 0) return FileKind::WebP;
    return FileKind::Unknown;
}

FileKind readKind(std::FILE* file) {
    unsigned char signature[12] = {};
    size_t n = std::fread(signature, 1, sizeof signature, file);
    // The decoders expect the stream at its start; the PNG reader, for one, checks the signature
    // there again.
    std::rewind(file);
    return kindOfSignature(signature, n);
}

}  // namespace

FileKind fileKindOf(const std::string& path) {
    std::unique_ptr<std::FILE, FileCloser> file(filesafe::openFile(path, "rb"));
    return file ? readKind(file.get()) : FileKind::Unknown;
}

// Kind and pixels come from the same open stream, so the chosen decoder still fits if path is
// replaced meanwhile.
Error readImage(const std::string& path, Picture* image) {
    std::unique_ptr<std::FILE, FileCloser> file(filesafe::openFile(path, "rb"));
    if (!file) return filesafe::failure(path, "cannot open", errno, FLT_ERR_OPEN_READ);
    switch (readKind(file.get())) {
    case FileKind::Png: return readPngStream(file.get(), path, image);
    case FileKind::Jpeg: return readJpegStream(file.get(), path, image);
    default: return filesafe::failure(path, "not a PNG or JPEG image", 0, FLT_ERR_OPEN_READ);
    }
}

}  // namespace imageio
