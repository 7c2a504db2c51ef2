// gif_write.cpp -- pages as the frames of an animated GIF (giflib), looping
// for ever as the FLIC does through its ring frame. The first page is drawn
// whole over its palette, the global colour table; every later one draws the
// rectangle that changed over the page before, as the smaller of opaque and
// see-through where unchanged, with its own palette as a local table only
// when a drawn colour needs it.
#include "imageio/gif_write.h"

#if FLIC_HAVE_GIF

#include <gif_lib.h>

#include <algorithm>
#include <cerrno>
#include <new>

#include "imageio/gif_changes.h"
#include "imageio/gif_common.h"

namespace imageio {

namespace {

const char kCannotWrite[] = "cannot write the GIF";

Error gifFailure(const std::string& name, int gifError) {
    return filesafe::failure(name, kCannotWrite + std::string(": ") + gifErrorText(gifError));
}

// A colour map of the page's 256 entries; freed with the object.
class ColorMap {
public:
    explicit ColorMap(const Palette& rgb) {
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

// A giflib writer into memory, closed with the object.
struct MemoryGif {
    GifFileType* gif = nullptr;
    ~MemoryGif() {
        if (gif) EGifCloseFile(gif, nullptr);
    }
};

// The graphics control extension and the image of one drawing.
int putDrawing(GifFileType* gif, const GifFrameDraw& draw, uint16_t delay, const ColorMap& table) {
    GraphicsControlBlock control;
    control.DisposalMode = DISPOSE_DO_NOT;  // each frame draws over the page before
    control.UserInputFlag = false;
    control.DelayTime = delay;
    control.TransparentColor = draw.transparent >= 0 ? draw.transparent : NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    size_t length = EGifGCBToExtension(&control, extension);
    int result = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension);
    if (result == GIF_OK)
        result = EGifPutImageDesc(gif, draw.left, draw.top, draw.width, draw.height, false,
                                  draw.ownTable ? table.get() : nullptr);
    // EGifPutLine masks each row in place to the code size; at 8 bits that
    // changes nothing.
    for (int32_t y = 0; y < draw.height && result == GIF_OK; ++y) {
        GifPixelType* row = const_cast<GifPixelType*>(draw.pixels.data()) +
                            static_cast<size_t>(y) * static_cast<size_t>(draw.width);
        result = EGifPutLine(gif, row, draw.width);
    }
    return result;
}

// One drawing of a page as the file holds it. Made in memory by a giflib
// writer of its own, so that pages are encoded side by side: the LZW coder
// starts afresh with every image, and the code size follows from the tables'
// 256 entries, so the bytes are those that one writer for the whole file
// would write.
Error encodeDrawing(const Picture& page, const GifFrameDraw& draw, uint16_t delay, const std::string& name,
                    std::vector<uint8_t>* out) {
    int error = 0;
    MemoryGif memory{EGifOpen(out, appendBytes, &error)};
    if (!memory.gif) return gifFailure(name, error);
    ColorMap table(page.palette);
    if (EGifPutScreenDesc(memory.gif, static_cast<int>(page.width), static_cast<int>(page.height), 8, 0,
                          table.get()) != GIF_OK)
        return gifFailure(name, memory.gif->Error);
    out->clear();  // the header and screen are the file's writer's
    if (putDrawing(memory.gif, draw, delay, table) != GIF_OK) return gifFailure(name, memory.gif->Error);
    // Closing writes the trailer, which is the file's writer's too.
    size_t end = out->size();
    EGifCloseFile(memory.gif, nullptr);
    memory.gif = nullptr;
    out->resize(end);
    return Error();
}

// NETSCAPE2.0 application extension: plays times in all, 0 for ever. Its
// count is of repeats after the first showing; a GIF shown once has none.
int putLoop(GifFileType* gif, uint32_t plays) {
    if (plays == 1) return GIF_OK;
    uint32_t repeats = plays == 0 ? 0 : std::min<uint32_t>(plays - 1, 0xFFFF);
    const unsigned char loop[3] = {1, static_cast<unsigned char>(repeats & 0xFF), static_cast<unsigned char>(repeats >> 8)};
    int result = EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE);
    if (result == GIF_OK) result = EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0");
    if (result == GIF_OK) result = EGifPutExtensionBlock(gif, 3, loop);
    if (result == GIF_OK) result = EGifPutExtensionTrailer(gif);
    return result;
}

}  // namespace

uint16_t gifDelayCs(uint32_t ms) {
    uint64_t cs = (static_cast<uint64_t>(ms) + 5) / 10;
    return static_cast<uint16_t>(std::min<uint64_t>(std::max<uint64_t>(cs, kBrowserShortestCs), 0xFFFF));
}

GifStream::~GifStream() {
    if (gif_) EGifCloseFile(gif_, nullptr);
}

Error GifStream::open(FILE* file, const std::string& name) {
    file_ = file;
    name_ = name;
    int error = 0;
    gif_ = EGifOpen(this, writeBytes, &error);
    if (!gif_) return gifFailure(name_, error);
    EGifSetGifVersion(gif_, true);
    return Error();
}

Error GifStream::start(uint32_t width, uint32_t height, const Palette& global, uint32_t plays) {
    ColorMap map(global);
    if (Error e = check(EGifPutScreenDesc(gif_, static_cast<int>(width), static_cast<int>(height), 8, 0, map.get())))
        return e;
    return check(putLoop(gif_, plays));
}

Error GifStream::put(const std::vector<uint8_t>& frame) {
    if (write(frame.data(), frame.size()) != frame.size()) return failure(E_GIF_ERR_WRITE_FAILED);
    return Error();
}

Error GifStream::finish() {
    int error = 0;
    int result = EGifCloseFile(gif_, &error);
    gif_ = nullptr;
    return result == GIF_OK ? Error() : failure(error);
}

int GifStream::writeBytes(GifFileType* gif, const GifByteType* bytes, int length) {
    return static_cast<int>(static_cast<GifStream*>(gif->UserData)->write(bytes, static_cast<size_t>(length)));
}

size_t GifStream::write(const uint8_t* bytes, size_t length) {
    size_t put = std::fwrite(bytes, 1, length, file_);
    if (put != length && writeError_ == 0) writeError_ = errno != 0 ? errno : EIO;
    return put;
}

Error GifStream::failure(int gifError) const {
    if (writeError_ != 0) return filesafe::failure(name_, kCannotWrite, writeError_);
    return gifFailure(name_, gifError);
}

Error GifStream::check(int result) const { return result == GIF_OK ? Error() : failure(gif_->Error); }

Error gifFrame(const Picture& page, const Picture& previous, const Palette& global, uint16_t delayCs,
               const std::string& name, std::vector<uint8_t>* out, bool* ownTable) {
    std::vector<uint8_t> bytes;
    bool first = true;
    for (const GifFrameDraw& draw : gifFrameDraws(page, previous, global)) {
        if (Error e = encodeDrawing(page, draw, delayCs, name, &bytes)) return e;
        if (first || bytes.size() < out->size()) {
            out->swap(bytes);
            *ownTable = draw.ownTable;
        }
        first = false;
    }
    return Error();
}

}  // namespace imageio

#endif  // FLIC_HAVE_GIF
