// page_pipeline.h -- pages decoded in order on the calling thread and encoded
// on worker threads, their results taken back in page order, with a few
// pages in flight at a time.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "host/flic_host.h"

namespace cli {

// One page on its way through the pipeline.
struct PageJob {
    int32_t page = 0;
    flichost::Image image;
    flichost::Image previous;     // the page loaded before, with withPrevious
    std::vector<uint8_t> bytes;   // what encode made, for emit
    std::exception_ptr error;     // set when a stage failed on this page
};

// The stages of a pipeline; any may be empty. A stage ends the command by
// throwing, as fail() does; the failure of the lowest page is the one that
// ends it, as in a walk one page at a time.
struct PageStages {
    // On the calling thread, in page order, as soon as the page is loaded:
    // work that later pages' encoding depends on.
    std::function<void(PageJob& job)> loaded;
    // On a worker thread, several pages at once and in any order.
    std::function<void(PageJob& job)> encode;
    // On the calling thread, in page order, once the page is encoded.
    std::function<void(PageJob& job)> emit;
    // Each job carries a copy of the page loaded before it (an empty image
    // for the first), for encodings that draw what changed; the pipeline
    // then keeps fewer pages in flight.
    bool withPrevious = false;
};

// The number of encoding threads: FLIC_THREADS when set (1 to kMaxWorkers),
// else one per core.
constexpr int kMaxWorkers = 256;
int pipelineWorkers();

// Loads pages first..last of an opened file (see walkPages) and runs each
// through the stages. Returns when every page has been emitted; on a
// failure, once the pages before the failing one have been emitted and no
// worker runs any more.
void pipePages(flichost::FlicFile& file, int32_t first, int32_t last, const PageStages& stages,
               const std::string& progressLabel = std::string());

}  // namespace cli
