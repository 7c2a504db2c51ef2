// cmd_gif.cpp -- flic gif FILE OUT.gif [--delay MS] [--force]: every page as a frame of an
// animated GIF (giflib), looping forever as the FLIC does through its ring
// frame. Page 1's palette is the global colour table; a page whose palette
// differs from it carries its own local table. Each frame shows the file's
// frame delay (or --delay), rounded to the GIF's 1/100 s.
#include "cli/commands.h"

#if FLIC_HAVE_GIF

#include <gif_lib.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "cli/cli_common.h"
#include "cli/page_pipeline.h"
#include "cli/temp_sibling.h"
#include "cli/utf8_files.h"

namespace cli {

namespace {

void checkGif(int result, const GifFileType* gif, const std::string& name) {
    if (result != GIF_OK) fail(name, std::string("cannot write the GIF: ") + GifErrorString(gif->Error), 0);
}

// The file's own writer: the header, screen, loop extension and trailer
// through giflib, the frames' blocks as encodeFrame made them. Both go out
// through one stdio stream, in order. Closes the file on every way out; a
// failed write of a complete file is reported by finish().
class GifWriter {
public:
    GifWriter(const std::string& path, const std::string& name) : name_(name) {
        // The path is a fresh temporary name: made here, never followed.
        int fd = createNewFile(path);
        if (fd < 0) fail(name_, std::string("cannot create: ") + std::strerror(errno), 0);
        file_ = fdopen(fd, "wb");
        if (!file_) {
            close(fd);
            fail(name_, std::string("cannot create: ") + std::strerror(errno), 0);
        }
        int error = 0;
        gif_ = EGifOpen(this, writeOut, &error);
        if (!gif_) fail(name_, std::string("cannot create: ") + GifErrorString(error), 0);
        EGifSetGifVersion(gif_, true);
    }
    ~GifWriter() {
        if (gif_) EGifCloseFile(gif_, nullptr);
        if (file_) std::fclose(file_);
    }
    GifWriter(const GifWriter&) = delete;
    GifWriter& operator=(const GifWriter&) = delete;

    void check(int result) { checkGif(result, gif_, name_); }
    GifFileType* get() { return gif_; }
    void put(const std::vector<uint8_t>& bytes) {
        if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) failWrite();
    }
    void finish() {
        int error = 0;
        int result = EGifCloseFile(gif_, &error);
        gif_ = nullptr;
        if (result != GIF_OK) fail(name_, std::string("cannot write the GIF: ") + GifErrorString(error), 0);
        // The trailer's write goes unchecked by giflib: the stream's error
        // flag and the final flush tell.
        bool failed = std::ferror(file_) != 0;
        failed = std::fclose(file_) != 0 || failed;
        file_ = nullptr;
        if (failed) failWrite();
    }

private:
    static int writeOut(GifFileType* gif, const GifByteType* bytes, int length) {
        FILE* file = static_cast<GifWriter*>(gif->UserData)->file_;
        return static_cast<int>(std::fwrite(bytes, 1, static_cast<size_t>(length), file));
    }
    [[noreturn]] void failWrite() { fail(name_, std::string("cannot write the GIF: ") + std::strerror(errno), 0); }

    std::string name_;
    FILE* file_ = nullptr;
    GifFileType* gif_ = nullptr;
};

// A colour map of the page's 256 entries; freed with the object.
class ColorMap {
public:
    explicit ColorMap(const std::array<uint8_t, 768>& rgb) {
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

// Milliseconds to the GIF's hundredths of a second, rounded half up.
uint16_t delayHundredths(uint32_t ms) {
    uint64_t cs = (static_cast<uint64_t>(ms) + 5) / 10;
    return static_cast<uint16_t>(cs > 0xFFFF ? 0xFFFF : cs);
}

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

// The page as the file holds it: its graphics control extension, then its
// image descriptor, its own colour table when ownTable, and the LZW data.
// Made in memory by a giflib writer of its own, so that pages are encoded
// side by side: the LZW coder starts afresh with every image, and the code
// size follows from the tables' 256 entries, so the bytes are those that
// one writer for the whole file would write.
void encodeFrame(const flichost::Image& image, bool ownTable, uint16_t delay, const std::string& name,
                 std::vector<uint8_t>* out) {
    int error = 0;
    GifFileType* gif = EGifOpen(out, appendBytes, &error);
    if (!gif) fail(name, std::string("cannot write the GIF: ") + GifErrorString(error), 0);
    struct Closer {
        GifFileType* gif;
        ~Closer() {
            if (gif) EGifCloseFile(gif, nullptr);
        }
    } closer{gif};
    ColorMap table(image.palette);
    checkGif(EGifPutScreenDesc(gif, image.width, image.height, 8, 0, table.get()), gif, name);
    out->clear();  // the header and screen are the file's writer's
    GraphicsControlBlock control;
    control.DisposalMode = DISPOSE_DO_NOT;
    control.UserInputFlag = false;
    control.DelayTime = delay;
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    size_t length = EGifGCBToExtension(&control, extension);
    checkGif(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension), gif, name);
    checkGif(EGifPutImageDesc(gif, 0, 0, image.width, image.height, false, ownTable ? table.get() : nullptr), gif,
             name);
    // EGifPutLine masks each row in place to the code size; at 8 bits that
    // changes nothing.
    for (int32_t y = 0; y < image.height; ++y) {
        GifPixelType* row = const_cast<GifPixelType*>(image.indices.data()) +
                            static_cast<size_t>(y) * static_cast<size_t>(image.width);
        checkGif(EGifPutLine(gif, row, image.width), gif, name);
    }
    // Closing writes the trailer, which is the file's writer's too.
    size_t end = out->size();
    closer.gif = nullptr;
    EGifCloseFile(gif, nullptr);
    out->resize(end);
}

}  // namespace

int cmdGif(const Args& args) {
    ParsedArgs parsed = parseArgs("gif", args, {"--force"}, {"--delay"}, 2, 2);
    // Files this module writes have speed 0; --delay gives them a pace.
    int64_t delayOverride = -1;
    auto d = parsed.values.find("--delay");
    if (d != parsed.values.end()) delayOverride = parseCount("gif", "--delay", d->second, 655360);
    const std::string& path = parsed.positional[0];
    const std::string& out = parsed.positional[1];
    refuseExisting(out, parsed.has("--force"));
    flichost::FlicFile file(module(), path);
    openFlic(file);
    const flichost::FileInfo& info = file.info();
    if (info.width > 65535 || info.height > 65535) fail(path, "too large for a GIF", FLT_ERR_SIZE);

    TempSibling temp(out, false);
    int32_t localTables = 0;
    {
        GifWriter gif(temp.path(), out);
        std::array<uint8_t, 768> global{};
        PageStages stages;
        stages.loaded = [&](PageJob& job) {
            if (job.page != 1) return;
            global = job.image.palette;
            ColorMap map(global);
            gif.check(EGifPutScreenDesc(gif.get(), job.image.width, job.image.height, 8, 0, map.get()));
            putLoopForever(gif);
        };
        stages.encode = [&](PageJob& job) {
            uint32_t ms = delayOverride >= 0 ? static_cast<uint32_t>(delayOverride) : job.image.delayMs;
            encodeFrame(job.image, job.image.palette != global, delayHundredths(ms), out, &job.bytes);
        };
        stages.emit = [&](PageJob& job) {
            gif.put(job.bytes);
            if (job.image.palette != global) ++localTables;
        };
        pipePages(file, 1, info.frames, stages, "gif");
        gif.finish();
    }
    temp.commit();
    std::fprintf(stderr, "flic: %s: %d frame%s, %d with a palette of their own\n", out.c_str(), info.frames,
                 info.frames == 1 ? "" : "s", localTables);
    return 0;
}

}  // namespace cli

#endif  // FLIC_HAVE_GIF
