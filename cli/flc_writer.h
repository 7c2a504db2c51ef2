// flc_writer.h -- the pages of a new FLC, written one by one: packed in a
// single pass through the pack library (the default of create, sample and
// convert), or saved through the module as a new file and then appends
// (--no-pack), which gives the module's own frames.
#pragma once

#include <cstdint>
#include <string>

#include "cli/pack_file.h"
#include "host/flic_host.h"
#include "pack/pack.h"

namespace cli {

class FlcWriter {
public:
    // path: the file written (a temporary one, see output_file.h); out:
    // the name failures give.
    FlcWriter(const std::string& path, const std::string& out, bool pack);
    ~FlcWriter();
    FlcWriter(const FlcWriter&) = delete;
    FlcWriter& operator=(const FlcWriter&) = delete;

    // The next page; page 1 with a postage stamp made from it when stamp.
    // Later pages of another size are scaled to page 1's. True when this
    // page was. Failures end the command.
    bool add(const flichost::Image& page, bool stamp);
    // After the last page: the packed file's ring frame and header, or the
    // speed set in the module's file.
    void finish(const PackSpeed& speed);

    int32_t pages() const { return pages_; }
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }

private:
    std::string path_;
    std::string out_;
    bool pack_;
    FlicPackStream* stream_ = nullptr;
    int32_t pages_ = 0;
    int32_t width_ = 0;
    int32_t height_ = 0;
};

}  // namespace cli
