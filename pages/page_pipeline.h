// page_pipeline.h -- pages decoded in order on the calling thread and encoded
// on worker threads, their results taken back in page order, with a few
// pages in flight at a time.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "filesafe/error.h"
#include "host/flic_host.h"
#include "pages/page_walk.h"

namespace pages {

using filesafe::Error;

// How a stage failed on a page: an error it returned, or an exception it
// threw (memory running out), carried to the calling thread.
struct Failure {
    Error error;
    std::exception_ptr exception;
    explicit operator bool() const { return error || exception; }
};

// One page on its way through the pipeline.
struct PageJob {
    int32_t page = 0;
    flichost::Image image;
    flichost::Image previous;     // the page loaded before, with withPrevious
    std::vector<uint8_t> bytes;   // what encode made, for emit
    Failure failure;              // set when a stage failed on this page
};

// The stages of a pipeline; any may be empty. A stage fails by returning an
// error (or throwing); the failure of the lowest page is the one that ends
// the pipeline, as in a walk one page at a time.
struct PageStages {
    using Stage = std::function<Error(PageJob& job)>;
    // On the calling thread, in page order, as soon as the page is loaded:
    // work that later pages' encoding depends on.
    Stage loaded;
    // On a worker thread, several pages at once and in any order.
    Stage encode;
    // On the calling thread, in page order, once the page is encoded.
    Stage emit;
    // Each job carries a copy of the page loaded before it (an empty image
    // for the first), for encodings that draw what changed; the pipeline
    // then keeps fewer pages in flight.
    bool withPrevious = false;
};

// The number of encoding threads: FLIC_THREADS when set (1 to kMaxWorkers),
// else one per core.
constexpr int kMaxWorkers = 256;
Error pipelineWorkers(int* workers);

// Starts up to count threads running run, with the clean-up signals blocked
// (they keep them so: a signal then always finds the calling thread, which
// holds it back while it makes or renames outputs), going on with those
// there are when the system gives fewer; an error when it gives none.
Error startWorkers(int count, const std::function<void()>& run, std::vector<std::thread>* threads);

// Loads pages first..last of an opened file (see walkPages) and runs each
// through the stages. Returns when every page has been emitted; on a
// failure, once the pages before the failing one have been emitted and no
// worker runs any more, with the failing page's error (or rethrowing what
// its stage threw).
Error pipePages(const PageSource& source, int32_t first, int32_t last, const PageStages& stages,
                const std::string& progressLabel = std::string());
Error pipePages(flichost::FlicFile& file, int32_t first, int32_t last, const PageStages& stages,
                const std::string& progressLabel = std::string());

}  // namespace pages
