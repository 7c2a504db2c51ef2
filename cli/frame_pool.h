// frame_pool.h -- work on the images of a frame source on worker threads, a
// few images in flight, each result taken on the calling thread in order.
#pragma once

#include <cstdint>
#include <functional>

#include "host/flic_host.h"
#include "imageio/frame_source.h"
#include "imageio/quantize.h"

namespace cli {

// One image and what the work made of it.
struct FrameJob {
    imageio::Frame frame;
    imageio::ImageColors colors;
    flichost::Image page;
    bool quantised = false;  // the page had a palette of its own made
    uint32_t width = 0, height = 0;  // the image's, kept when its pixels go to the page
    bool indexed = false;
};

// Runs work on every image of frames on worker threads (as many as
// pages::pipelineWorkers says), each quantising on its own thread alone;
// they read the images themselves when the source reads any image, else one
// at a time in order. done then takes each job on the calling thread, in
// the images' order. What reading, work or done throws ends the run once
// no worker runs, and is thrown again: the first image's in order. from:
// the first image worked on (a source read in order stands there already).
void poolFrames(imageio::FrameSource& frames, const std::function<void(FrameJob&)>& work,
                const std::function<void(FrameJob&)>& done, int32_t from = 0);

}  // namespace cli
