// gif_write.cpp -- pages as the frames of an animated GIF (giflib), looping
// for ever as the FLIC does through its ring frame. The first page is drawn
// whole over its palette, the global colour table; every later one draws the
// rectangle that changed over the page before, as the smaller of opaque and
// see-through where unchanged, with its own palette as a local table only
// when a drawn colour needs it.
#include "cli/gif_write.h"

#if FLIC_HAVE_GIF

#include <gif_lib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "cli/cli_common.h"
#include "cli/file_identity.h"
#include "cli/gif_changes.h"
#include "cli/gif_common.h"
#include "cli/output_file.h"
#include "cli/page_pipeline.h"
#include "cli/work_step.h"

namespace cli {

namespace {

void checkGif(int result, const GifFileType* gif, const std::string& name) {
    if (result != GIF_OK) fail(name, "cannot write the GIF: " + gifErrorText(gif->Error), 0);
}

// The file's own writer: the header, screen, loop extension and trailer
// through giflib, the frames' blocks as encodeFrame made them, both to the
// output's stream in order, so a failed write keeps the system's reason.
// Closes the GIF on every way out; a failed close of a complete file is
// reported by finish().
class GifWriter {
public:
    explicit GifWriter(OutputFile& out) : out_(out) {
        int error = 0;
        gif_ = EGifOpen(this, writeBytes, &error);
        if (!gif_) fail(out_.name(), "cannot write the GIF: " + gifErrorText(error), 0);
        EGifSetGifVersion(gif_, true);
    }
    ~GifWriter() {
        if (gif_) EGifCloseFile(gif_, nullptr);
    }
    GifWriter(const GifWriter&) = delete;
    GifWriter& operator=(const GifWriter&) = delete;

    void check(int result) {
        if (result != GIF_OK) failWith(gif_->Error);
    }
    GifFileType* get() { return gif_; }
    void put(const std::vector<uint8_t>& bytes) {
        if (write(bytes.data(), bytes.size()) != bytes.size()) failWith(E_GIF_ERR_WRITE_FAILED);
    }
    void finish() {
        int error = 0;
        int result = EGifCloseFile(gif_, &error);
        gif_ = nullptr;
        if (result != GIF_OK) failWith(error);
    }

private:
    static int writeBytes(GifFileType* gif, const GifByteType* bytes, int length) {
        return static_cast<int>(static_cast<GifWriter*>(gif->UserData)->write(bytes, static_cast<size_t>(length)));
    }
    size_t write(const uint8_t* bytes, size_t length) {
        size_t put = std::fwrite(bytes, 1, length, out_.stream());
        if (put != length && writeError_ == 0) writeError_ = errno != 0 ? errno : EIO;
        return put;
    }
    [[noreturn]] void failWith(int gifError) {
        std::string why = writeError_ != 0 ? systemReason(writeError_) : gifErrorText(gifError);
        fail(out_.name(), "cannot write the GIF: " + why, 0);
    }
    OutputFile& out_;
    GifFileType* gif_ = nullptr;
    int writeError_ = 0;
};

// A colour map of the page's 256 entries; freed with the object.
class ColorMap {
public:
    explicit ColorMap(const flichost::Palette& rgb) {
        GifColorType colors[256];
        for (int i = 0; i < 256; ++i) colors[i] = GifColorType{rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]};
        map_ = GifMakeMapObject(256, colors);
        if (!map_) throw std::bad_alloc();
    }
    ~ColorMap() { GifFreeMapObject(map_); }
    ColorMap(const ColorMap&) = delete;
    ColorMap& operator=(const ColorMap&) = delete;
    const ColorMapObject* get() const { return map_; }

private:
    ColorMapObject* map_;
};

// Milliseconds to the GIF's hundredths of a second, rounded to the nearest,
// never so short that browsers would show it longer.
uint16_t delayHundredths(uint32_t ms) {
    uint64_t cs = (static_cast<uint64_t>(ms) + 5) / 10;
    return static_cast<uint16_t>(std::min<uint64_t>(std::max<uint64_t>(cs, kBrowserShortestCs), 0xFFFF));
}

// The delay of a file whose speed is 0.
const uint32_t kDefaultDelayMs = 100;

// NETSCAPE2.0 application extension: loop count 0, for ever.
void putLoopForever(GifWriter& gif) {
    const unsigned char loop[3] = {1, 0, 0};
    gif.check(EGifPutExtensionLeader(gif.get(), APPLICATION_EXT_FUNC_CODE));
    gif.check(EGifPutExtensionBlock(gif.get(), 11, "NETSCAPE2.0"));
    gif.check(EGifPutExtensionBlock(gif.get(), 3, loop));
    gif.check(EGifPutExtensionTrailer(gif.get()));
}

// Appends what giflib writes to the vector it was opened with.
int appendBytes(GifFileType* gif, const GifByteType* bytes, int length) {
    try {
        auto* out = static_cast<std::vector<uint8_t>*>(gif->UserData);
        out->insert(out->end(), bytes, bytes + length);
        return length;
    } catch (const std::bad_alloc&) {
        return 0;  // giflib reports a failed write
    }
}

// One drawing of a page as the file holds it: its graphics control
// extension, then its image descriptor, the page's colour table when the
// drawing needs its own, and the LZW data. Made in memory by a giflib writer
// of its own, so that pages are encoded side by side: the LZW coder starts
// afresh with every image, and the code size follows from the tables' 256
// entries, so the bytes are those that one writer for the whole file would
// write.
void encodeFrame(const flichost::Image& page, const GifFrameDraw& draw, uint16_t delay, const std::string& name,
                 std::vector<uint8_t>* out) {
    int error = 0;
    GifFileType* gif = EGifOpen(out, appendBytes, &error);
    if (!gif) fail(name, "cannot write the GIF: " + gifErrorText(error), 0);
    struct Closer {
        GifFileType* gif;
        ~Closer() {
            if (gif) EGifCloseFile(gif, nullptr);
        }
    } closer{gif};
    ColorMap table(page.palette);
    checkGif(EGifPutScreenDesc(gif, page.width, page.height, 8, 0, table.get()), gif, name);
    out->clear();  // the header and screen are the file's writer's
    GraphicsControlBlock control;
    control.DisposalMode = DISPOSE_DO_NOT;  // each frame draws over the page before
    control.UserInputFlag = false;
    control.DelayTime = delay;
    control.TransparentColor = draw.transparent >= 0 ? draw.transparent : NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    size_t length = EGifGCBToExtension(&control, extension);
    checkGif(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension), gif, name);
    checkGif(EGifPutImageDesc(gif, draw.left, draw.top, draw.width, draw.height, false,
                              draw.ownTable ? table.get() : nullptr),
             gif, name);
    // EGifPutLine masks each row in place to the code size; at 8 bits that
    // changes nothing.
    for (int32_t y = 0; y < draw.height; ++y) {
        GifPixelType* row = const_cast<GifPixelType*>(draw.pixels.data()) +
                            static_cast<size_t>(y) * static_cast<size_t>(draw.width);
        checkGif(EGifPutLine(gif, row, draw.width), gif, name);
    }
    // Closing writes the trailer, which is the file's writer's too.
    size_t end = out->size();
    closer.gif = nullptr;
    EGifCloseFile(gif, nullptr);
    out->resize(end);
}

// The page over the one before as the smallest of the ways to draw it (the
// first of equals); *ownTable tells whether it carries its palette.
void encodeSmallest(const PageJob& job, const flichost::Palette& global, uint16_t delay,
                    const std::string& name, std::vector<uint8_t>* out, bool* ownTable) {
    std::vector<uint8_t> bytes;
    bool first = true;
    for (const GifFrameDraw& draw : gifFrameDraws(job.image, job.previous, global)) {
        encodeFrame(job.image, draw, delay, name, &bytes);
        if (first || bytes.size() < out->size()) {
            out->swap(bytes);
            *ownTable = draw.ownTable;
        }
        first = false;
    }
}

}  // namespace

void writeGif(flichost::FlicFile& file, const std::string& out, const GifRequest& how) {
    const flichost::FileInfo& info = file.info();
    if (info.width > 65535 || info.height > 65535) fail(file.path(), "too large for a GIF", FLT_ERR_SIZE);
    int64_t delayMs = how.delayMs;
    if (delayMs < 0 && info.speed == 0) {
        delayMs = kDefaultDelayMs;
        note(how.quiet, "%s: the animation has speed 0; every frame shows for %u ms (%s sets another)", out.c_str(),
             kDefaultDelayMs, how.delayOption);
    }
    const int32_t first = how.first, last = how.last;
    OutputFile output(out, OutputFile::Start::Empty, OutputFile::existingFor(how.force));
    WorkStep step(out, "writing the GIF");
    std::atomic<int32_t> localTables{0};
    {
        GifWriter gif(output);
        flichost::Palette global{};
        PageStages stages;
        stages.withPrevious = true;
        stages.loaded = [&](PageJob& job) {
            if (job.page != first) return;
            global = job.image.palette;
            ColorMap map(global);
            gif.check(EGifPutScreenDesc(gif.get(), job.image.width, job.image.height, 8, 0, map.get()));
            putLoopForever(gif);
        };
        stages.encode = [&](PageJob& job) {
            uint32_t ms = delayMs >= 0 ? static_cast<uint32_t>(delayMs) : job.image.delayMs;
            bool ownTable = false;
            encodeSmallest(job, global, delayHundredths(ms), out, &job.bytes, &ownTable);
            if (ownTable) ++localTables;
        };
        stages.emit = [&](PageJob& job) { gif.put(job.bytes); };
        pipePages(file, first, last, stages, how.quiet ? "" : "gif");
        if (how.input) how.input->checkUnchanged();
        gif.finish();
    }
    output.commit();
    int32_t frames = last - first + 1;
    note(how.quiet, "%s: %d frame%s, %d with a palette of their own", out.c_str(), frames, frames == 1 ? "" : "s",
         localTables.load());
}

}  // namespace cli

#endif  // FLIC_HAVE_GIF
