// flic_reader.h -- a FLIC file read through the C library (libflic): opened
// once, each next page one frame's work, failures in the module's codes and
// texts so that the tool says them as it always has.
#pragma once

#include <cstdint>
#include <string>

#include "host/flic_host.h"
#include "libflic/flic.h"
#include "pages/page_walk.h"

namespace cli {

// The result code of flt_result.h that says the library's code (FLT_ERR_READ
// for the few the module has none for: a kernel or argument failure).
int32_t moduleCodeOf(int libraryCode);

class FlicReader {
public:
    explicit FlicReader(std::string path) : path_(std::move(path)) {}
    ~FlicReader();
    FlicReader(const FlicReader&) = delete;
    FlicReader& operator=(const FlicReader&) = delete;

    // Opens the file and reads its header; failures end the command as
    // openFlic's do.
    void open();
    // The header's facts: format, size, depth, frames and decoded size (not
    // the speed field or the compression name, which only the module gives).
    const flichost::FileInfo& info() const { return info_; }
    // The delay of each frame in milliseconds (an FLI's 1/70 s rounded to the
    // nearest); 0 when the header's speed is 0.
    uint32_t delayMs() const { return delayMs_; }
    // One page (1 = first) into image: a result code of flt_result.h.
    int32_t loadPage(int32_t page, flichost::Image* image);
    // The postage stamp in the six-cube palette: a result code of flt_result.h.
    int32_t loadStamp(flichost::Image* stamp);
    // The pages as the walk and the pipeline take them.
    pages::PageSource source();

    const std::string& path() const { return path_; }
    // The open file, for the library's other facts of it.
    const flic_file* file() const { return file_; }

private:
    std::string path_;
    flic_file* file_ = nullptr;
    flichost::FileInfo info_;
    uint32_t delayMs_ = 0;
};

}  // namespace cli
