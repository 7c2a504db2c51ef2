// flic_reader.cpp -- the tool's reader over the C library.
#include "cli/flic_reader.h"

#include <algorithm>
#include <cerrno>

#include "cli/cli_common.h"

namespace cli {

namespace {

// Reads a FLIC file through the C library and turns its result codes into the module's by a lookup
// table. open must come first: it stores the header's size and frame count in info_, from which
// loadPage sizes its buffer. loadPage and loadStamp return a code for the caller to check, whereas
// open ends the command itself on failure.
struct CodePair {
    int library;
    int32_t module;
};

const CodePair kCodes[] = {
    {FLIC_OK, FLT_SUCCESS},
    {FLIC_E_NO_MEMORY, FLT_ERR_NO_MEMORY},
    {FLIC_E_OPEN, FLT_ERR_OPEN_READ},
    {FLIC_E_READ, FLT_ERR_READ},
    {FLIC_E_FORMAT, FLT_ERR_FORMAT},
    {FLIC_E_PAGE, FLT_ERR_BAD_PAGE},
    {FLIC_E_NO_STAMP, FLT_ERR_NO_STAMP},
    {FLIC_E_SIZE, FLT_ERR_SIZE},
    {FLIC_E_WRITE, FLT_ERR_WRITE},
};

}  // namespace

int32_t moduleCodeOf(int libraryCode) {
    for (const CodePair& pair : kCodes)
        if (pair.library == libraryCode) return pair.module;
    return FLT_ERR_READ;
}

FlicReader::~FlicReader() { flic_close(file_); }

void FlicReader::open() {
    checkInputFile(path_);
    errno = 0;
    check(moduleCodeOf(flic_open(path_.c_str(), &file_)), path_, "", errno);
    flic_info header{};
    flic_get_info(file_, &header);
    info_.format = header.variant == FLIC_FLI ? FLT_FORMAT_FLI : FLT_FORMAT_FLC;
    info_.width = header.width;
    info_.height = header.height;
    info_.depth = 8;
    info_.frames = header.frames;
    // One byte a pixel, in step with the depth of 8: 320x200 gives 64000.
    info_.sizeInBytes = header.width * header.height;
    delayMs_ = static_cast<uint32_t>(header.delay_ms);
}

int32_t FlicReader::loadPage(int32_t page, flichost::Image* image) {
    image->width = info_.width;
    image->height = info_.height;
    // Must be sized before the read, which fills this memory directly; passing the width as the
    // stride leaves no gap between rows.
    image->indices.resize(static_cast<size_t>(info_.sizeInBytes));
    image->delayMs = delayMs_;
    return moduleCodeOf(flic_read_page(file_, page, image->indices.data(), info_.width, image->palette.data()));
}

int32_t FlicReader::loadStamp(flichost::Image* stamp) {
    flic_info header{};
    flic_get_info(file_, &header);
    stamp->width = header.stamp_width;
    stamp->height = header.stamp_height;
    // One byte at least: a file without a stamp still gets a buffer to refuse.
    stamp->indices.resize(std::max<size_t>(1, static_cast<size_t>(header.stamp_width) * header.stamp_height));
    // A 100x63 stamp gets stride 100 and 6300 bytes; a 0x0 one gets stride 1, matching its
    // one-byte buffer.
    int32_t stride = std::max(header.stamp_width, 1);
    return moduleCodeOf(flic_read_stamp(file_, stamp->indices.data(), stride, stamp->palette.data()));
}

pages::PageSource FlicReader::source() {
    // The lambda holds this reader's address, so the reader must outlive the PageSource and its
    // copies.
    return pages::PageSource{path_, info_, [this](int32_t page, flichost::Image* image) { return loadPage(page, image); }};
}

}  // namespace cli
