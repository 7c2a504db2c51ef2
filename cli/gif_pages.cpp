// gif_pages.cpp -- the pages, loaded in order and encoded as GIF frames on
// the workers, written in page order to the output.
#include "cli/gif_pages.h"

#if FLIC_HAVE_GIF

#include <array>
#include <atomic>

#include "cli/cli_common.h"
#include "cli/pack_file.h"
#include "cli/safe_files.h"
#include "imageio/gif_write.h"
#include "pages/page_pipeline.h"
#include "pages/work_step.h"

namespace cli {

namespace {

// The page as a picture for the encoder, its storage taken over.
imageio::Picture pictureOf(flichost::Image&& page) {
    imageio::Picture picture;
    picture.width = static_cast<uint32_t>(page.width);
    picture.height = static_cast<uint32_t>(page.height);
    picture.indexed = true;
    picture.pixels = std::move(page.indices);
    picture.palette = page.palette;
    picture.paletteCount = 256;
    return picture;
}

// The frames' delay in milliseconds: the one asked for, or the file's (a
// file of speed 0 shows kDefaultDelayMs a frame, said unless quiet).
int64_t framesDelay(const std::string& out, const GifRequest& how) {
    if (how.delayMs >= 0 || how.fileDelayMs != 0) return how.delayMs;
    note(how.quiet, "%s: the animation has speed 0; every frame shows for %u ms (%s sets another)", out.c_str(),
         kDefaultDelayMs, how.delayOption);
    return kDefaultDelayMs;
}

}  // namespace

void writeGif(const pages::PageSource& file, const std::string& out, const GifRequest& how) {
    const flichost::FileInfo& info = file.info;
    if (info.width > 65535 || info.height > 65535) fail(file.path, "too large for a GIF", FLT_ERR_SIZE);
    const int64_t delayMs = framesDelay(out, how);
    const int32_t first = how.first, last = how.last;
    filesafe::OutputFile output;
    must(output.open(out, filesafe::OutputFile::Start::Empty, filesafe::OutputFile::existingFor(how.force)));
    pages::WorkStep step(out, "writing the GIF");
    std::atomic<int32_t> localTables{0};
    {
        imageio::GifStream gif;
        must(gif.open(streamOf(output), out));
        flichost::Palette global{};
        pages::PageStages stages;
        stages.withPrevious = true;
        stages.loaded = [&](pages::PageJob& job) {
            if (job.page != first) return filesafe::Error();
            global = job.image.palette;
            return gif.start(static_cast<uint32_t>(job.image.width), static_cast<uint32_t>(job.image.height), global,
                             how.plays);
        };
        stages.encode = [&](pages::PageJob& job) {
            uint32_t ms = delayMs >= 0 ? static_cast<uint32_t>(delayMs) : job.image.delayMs;
            bool ownTable = false;
            imageio::Picture page = pictureOf(std::move(job.image)), previous = pictureOf(std::move(job.previous));
            filesafe::Error e =
                imageio::gifFrame(page, previous, global, imageio::gifDelayCs(ms), out, &job.bytes, &ownTable);
            if (ownTable) ++localTables;
            // Their storage goes back to the pipeline, which loads into it again.
            job.image.indices = std::move(page.pixels);
            job.previous.indices = std::move(previous.pixels);
            return e;
        };
        stages.emit = [&](pages::PageJob& job) { return gif.put(job.bytes); };
        must(pages::pipePages(file, first, last, stages, how.quiet ? "" : "gif"));
        if (how.input) must(how.input->checkUnchanged());
        must(gif.finish());
    }
    must(output.commit());
    int32_t frames = last - first + 1;
    note(how.quiet, "%s: %d frame%s, %d with a palette of their own", out.c_str(), frames, frames == 1 ? "" : "s",
         localTables.load());
}

}  // namespace cli

#endif  // FLIC_HAVE_GIF
