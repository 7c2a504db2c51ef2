// flc_writer.cpp -- pages into the C library's writer.
#include "cli/flc_writer.h"

#include <cerrno>

#include "cli/flic_reader.h"

namespace cli {

namespace {

// The result the tool reports for a code of the writer: its failures to
// create concern the output, a full file is one the format cannot hold.
int32_t writeResultOf(int code) {
    if (code == FLIC_E_OPEN) return FLT_ERR_OPEN;
    if (code == FLIC_E_FULL) return FLT_ERR_FORMAT;
    return moduleCodeOf(code);
}

}  // namespace

FlcWriter::FlcWriter(const std::string& path, const std::string& out, bool pack, int variant)
    : path_(path), out_(out), pack_(pack), variant_(variant) {}

FlcWriter::~FlcWriter() { flic_writer_abort(writer_); }

bool FlcWriter::add(const flichost::Image& page, bool stamp) {
    const std::string doing = "page " + std::to_string(pages_ + 1);
    if (!page.consistent()) fail(out_, doing + ": not a whole image", flichost::HOST_ERR_BAD_IMAGE);
    errno = 0;
    int code = FLIC_OK;
    if (pages_ == 0) {
        width_ = page.width;
        height_ = page.height;
        // The delay comes with finish: none until then.
        flic_write_options options = {width_, height_, variant_, 0, stamp ? 0 : 1};
        // The tool's own temporary is written as it is, so its clean-up on a
        // signal finds nothing else beside it.
        int flags = FLIC_WRITE_DIRECT | FLIC_WRITE_NO_DELAY | (pack_ ? 0 : FLIC_WRITE_MODULE_FRAMES);
        code = flic_writer_open_flags(path_.c_str(), &options, flags, &writer_);
    }
    const bool resized = page.width != width_ || page.height != height_;
    flic_image image = {page.indices.data(), page.width, page.width, page.height, page.palette.data()};
    if (code == FLIC_OK) code = flic_writer_add_image(writer_, &image, 0);
    check(writeResultOf(code), out_, doing, errno);
    ++pages_;
    return resized;
}

void FlcWriter::finish(const PackSpeed& speed) {
    if (!writer_) fail(out_, "no image to make a page of", FLT_ERR_FORMAT);
    flic_writer_set_delay(writer_, speed.set ? static_cast<int>(speed.ms) : 0);
    flic_write_report report{};
    errno = 0;
    int code = flic_writer_close_report(writer_, &report);  // releases the writer whatever the result
    writer_ = nullptr;
    check(writeResultOf(code), out_, "the ring frame", errno);
    FlicPackReport said{};
    said.speed = static_cast<uint32_t>(report.speed);
    said.speedRounded = report.speed_rounded;
    said.colorsRounded = static_cast<uint32_t>(report.colors_rounded);
    noteSpeedRounding(out_, said);
    noteColorRounding(out_, said);
}

}  // namespace cli
