// flc_writer.cpp -- pages into a packed stream or through the module.
#include "cli/flc_writer.h"

#include <cerrno>

namespace cli {

// Writes pages one at a time to a new file, either through a pack stream that stays open from the
// first page until finish, or by a separate save of each page through the module. The first add
// fixes the size and opens the stream or creates the file; finish belongs once, after the last
// page.
FlcWriter::FlcWriter(const std::string& path, const std::string& out, bool pack)
    : path_(path), out_(out), pack_(pack) {}

FlcWriter::~FlcWriter() { packStreamClose(stream_); }

bool FlcWriter::add(const flichost::Image& page, bool stamp) {
    const std::string doing = "page " + std::to_string(pages_ + 1);
    if (pages_ == 0) {
        width_ = page.width;
        height_ = page.height;
    }
    // Measured against page 1, not the page before: after a 320x200 page 1, a 640x400 page 2
    // returns true and a 320x200 page 3 false.
    const bool resized = page.width != width_ || page.height != height_;
    errno = 0;
    int32_t result;
    if (pack_) {
        if (!page.consistent()) fail(out_, doing + ": not a whole image", flichost::HOST_ERR_BAD_IMAGE);
        result = pages_ == 0 ? packStreamOpen(path_.c_str(), width_, height_, &stream_) : FLT_SUCCESS;
        if (result == FLT_SUCCESS)
            result = packStreamAdd(stream_, page.indices.data(), page.width, page.height, page.palette.data(),
                                   pages_ == 0 && stamp);
    } else {
        flichost::SaveOptions options;
        // Page 1 creates the file and later pages append, so pages_ may advance only once a page
        // has succeeded.
        options.mode = pages_ == 0 ? flichost::SaveMode::NewFile : flichost::SaveMode::Append;
        if (pages_ == 0 && stamp) options.stampSource = &page;
        result = flichost::savePage(module(), path_, page, options);
    }
    check(result, out_, doing, errno);
    ++pages_;
    return resized;
}

void FlcWriter::finish(const PackSpeed& speed) {
    FlicPackReport report{};
    if (pack_) {
        if (!stream_) fail(out_, "no image to make a page of", FLT_ERR_FORMAT);
        FlicPackOptions options = {FLIC_TYPE_FLC, speed.set ? 1 : 0, speed.ms, nullptr, nullptr, 0};
        errno = 0;
        int32_t result = packStreamFinish(stream_, &options, &report);  // before errno is read
        check(result, out_, "the ring frame", errno);
        packStreamClose(stream_);
        // Cleared so that the destructor does not close the same stream a second time.
        stream_ = nullptr;
    } else if (speed.set) {
        check(setFlicSpeed(path_.c_str(), speed.ms, &report), out_, "setting the speed");
    }
}

}  // namespace cli
