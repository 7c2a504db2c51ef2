// flc_writer.h -- the pages of a new FLC or FLI, written one by one through
// the C library's writer: packed in a single pass (the default of create,
// sample and convert), or as the module's own frames (--no-pack).
#pragma once

#include <cstdint>
#include <string>

#include "cli/pack_file.h"
#include "host/flic_host.h"
#include "libflic/flic.h"

namespace cli {

class FlcWriter {
public:
    // path: the file written (a temporary one, see output_file.h); out:
    // the name failures give; variant: FLIC_FLC or FLIC_FLI (packed only).
    FlcWriter(const std::string& path, const std::string& out, bool pack, int variant = FLIC_FLC);
    ~FlcWriter();
    FlcWriter(const FlcWriter&) = delete;
    FlcWriter& operator=(const FlcWriter&) = delete;

    // The next page; page 1 with a postage stamp made from it when stamp.
    // Later pages of another size are scaled to page 1's. True when this
    // page was. Failures end the command.
    bool add(const flichost::Image& page, bool stamp);
    // After the last page: the file finished with speed's delay between
    // frames; an FLI's rounded delay and colours are said on stderr.
    void finish(const PackSpeed& speed);

    int32_t pages() const { return pages_; }
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }

private:
    std::string path_;
    std::string out_;
    bool pack_;
    int variant_;
    flic_writer* writer_ = nullptr;
    int32_t pages_ = 0;
    int32_t width_ = 0;
    int32_t height_ = 0;
};

}  // namespace cli
