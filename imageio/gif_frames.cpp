// gif_frames.cpp -- GIF decoding and compositing. Pixels no image has drawn,
// and those a frame disposes "to background", show the background colour of
// the global table (black without one): a FLIC page has no transparency.
#include "imageio/gif_frames.h"

#if FLIC_HAVE_GIF

#include <gif_lib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "filesafe/utf8_files.h"
#include "flic/flt_result.h"
#include "imageio/gif_common.h"
#include "imageio/quantize.h"

namespace imageio {

std::string gifErrorText(int code) {
    const char* text = GifErrorString(code);
    return text ? text : "a malformed or cut GIF";
}

namespace {

// The four passes of an interlaced image: first row and step of each.
const uint32_t kPassStart[4] = {0, 4, 2, 1};
const uint32_t kPassStep[4] = {8, 8, 4, 2};

// The GIF at path opened for decoding, into *gif.
Error openGif(const std::string& path, GifFileType** gif) {
    int error = 0;
    // By a descriptor of our own, so the name may be UTF-8 on Windows too;
    // giflib owns it from here, and closes it when it cannot read the GIF.
    int fd = filesafe::openReadFile(path);
    if (fd < 0) return filesafe::failure(path, "cannot open", errno, FLT_ERR_OPEN_READ);
    *gif = DGifOpenFileHandle(fd, &error);
    if (!*gif) return filesafe::failure(path, "cannot read the GIF: " + gifErrorText(error), 0, FLT_ERR_OPEN_READ);
    return Error();
}

// A record type that cannot be read after whole images: the file ended
// there (a download cut short, a writer that never finished), and the
// images before the end are whole.
bool endsWithoutTrailer(const GifFileType* gif, int32_t imagesRead) {
    return gif->Error == D_GIF_ERR_READ_FAILED && imagesRead > 0;
}

}  // namespace

Error GifFrames::open(const std::string& path) {
    path_ = path;
    if (Error e = openGif(path, &gif_)) return e;
    width_ = static_cast<uint32_t>(gif_->SWidth);
    height_ = static_cast<uint32_t>(gif_->SHeight);
    if (width_ == 0 || height_ == 0) return filesafe::failure(path, "an empty GIF screen", 0, FLT_ERR_FORMAT);
    const ColorMapObject* global = gif_->SColorMap;
    if (global && gif_->SBackGroundColor < global->ColorCount) {
        const GifColorType& c = global->Colors[gif_->SBackGroundColor];
        backgroundIndex_ = static_cast<uint8_t>(gif_->SBackGroundColor);
        backgroundRgb_[0] = c.Red, backgroundRgb_[1] = c.Green, backgroundRgb_[2] = c.Blue;
    }
    return Error();
}

Error GifFrames::startCanvas() {
    if (static_cast<uint64_t>(width_) * height_ > kMaxImagePixels)
        return filesafe::failure(path_,
                                 "has a screen of " + std::to_string(width_) + "x" + std::to_string(height_) +
                                     ", more than the " + std::to_string(kMaxImagePixels) + " pixels an image may have",
                                 0, FLT_ERR_SIZE);
    index_.assign(static_cast<size_t>(width_) * height_, 0);
    rgb_.assign(3 * index_.size(), 0);
    fillBackground(0, 0, width_, height_);
    return Error();
}

GifFrames::~GifFrames() {
    if (gif_) DGifCloseFile(gif_, nullptr);
}

Error GifFrames::readFailure() const {
    return filesafe::failure(path_, "cannot read the GIF: " + gifErrorText(gif_->Error), 0, FLT_ERR_READ);
}

void GifFrames::fillBackground(uint32_t left, uint32_t top, uint32_t width, uint32_t height) {
    for (uint32_t y = top; y < top + height && y < height_; ++y)
        for (uint32_t x = left; x < left + width && x < width_; ++x) {
            size_t p = static_cast<size_t>(y) * width_ + x;
            index_[p] = backgroundIndex_;
            std::memcpy(&rgb_[3 * p], backgroundRgb_, 3);
        }
}

// A graphic control extension sets how the next image is drawn; other
// extensions are skipped.
Error GifFrames::readExtension(Control* control) {
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif_, &code, &block) == GIF_ERROR) return readFailure();
    if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
        GraphicsControlBlock gcb;
        if (DGifExtensionToGCB(block[0], block + 1, &gcb) == GIF_OK) {
            control->disposal = gcb.DisposalMode;
            control->transparent = gcb.TransparentColor;
            control->delayCs = static_cast<uint16_t>(gcb.DelayTime);
        }
    }
    while (block)
        if (DGifGetExtensionNext(gif_, &block) == GIF_ERROR) return readFailure();
    return Error();
}

void GifFrames::paintRow(uint32_t y, const uint8_t* line, const ColorMapObject* map, int transparent) {
    const GifImageDesc& d = gif_->Image;
    if (y >= height_) return;
    for (uint32_t i = 0; i < static_cast<uint32_t>(d.Width); ++i) {
        uint32_t x = static_cast<uint32_t>(d.Left) + i;
        if (x >= width_) break;
        if (line[i] == transparent) continue;
        size_t p = static_cast<size_t>(y) * width_ + x;
        index_[p] = line[i];
        uint8_t* c = &rgb_[3 * p];
        if (line[i] < map->ColorCount) {
            const GifColorType& entry = map->Colors[line[i]];
            c[0] = entry.Red, c[1] = entry.Green, c[2] = entry.Blue;
        } else {
            c[0] = c[1] = c[2] = 0;
        }
    }
}

Error GifFrames::drawImage(const Control& control, const ColorMapObject* map) {
    const GifImageDesc& d = gif_->Image;
    std::vector<GifPixelType> line(static_cast<size_t>(d.Width) + 1);
    uint32_t rows = static_cast<uint32_t>(d.Height), top = static_cast<uint32_t>(d.Top);
    int passes = d.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        uint32_t start = d.Interlace ? kPassStart[pass] : 0, step = d.Interlace ? kPassStep[pass] : 1;
        for (uint32_t y = start; y < rows; y += step) {
            if (DGifGetLine(gif_, line.data(), d.Width) == GIF_ERROR) return readFailure();
            paintRow(top + y, line.data(), map, control.transparent);
        }
    }
    return Error();
}

namespace {

bool entryIs(const ColorMapObject* map, uint8_t index, const uint8_t* c) {
    if (index >= map->ColorCount) return false;
    const GifColorType& e = map->Colors[index];
    return e.Red == c[0] && e.Green == c[1] && e.Blue == c[2];
}

}  // namespace

// Pixels left by earlier images may name entries of another table: such a
// pixel takes the first entry of this frame's table with its colour.
void GifFrames::compose(const ColorMapObject* map, Picture* frame) const {
    frame->width = width_;
    frame->height = height_;
    frame->palette.fill(0);
    frame->paletteCount = map->ColorCount > 256 ? 256 : map->ColorCount;
    for (int i = 0; i < frame->paletteCount; ++i) {
        frame->palette[3 * i] = map->Colors[i].Red;
        frame->palette[3 * i + 1] = map->Colors[i].Green;
        frame->palette[3 * i + 2] = map->Colors[i].Blue;
    }
    std::unordered_map<uint32_t, uint8_t> entries;
    colorEntries(frame->palette, frame->paletteCount, &entries);
    frame->indexed = true;
    frame->pixels = index_;
    for (size_t p = 0; p < index_.size() && frame->indexed; ++p) {
        const uint8_t* c = &rgb_[3 * p];
        if (entryIs(map, index_[p], c)) continue;
        auto found = entries.find(colorKey(c));
        if (found == entries.end())
            frame->indexed = false;
        else
            frame->pixels[p] = found->second;
    }
    if (frame->indexed) return;
    frame->paletteCount = 0;
    frame->palette.fill(0);
    frame->pixels.resize(4 * index_.size());
    for (size_t p = 0; p < index_.size(); ++p) {
        std::memcpy(&frame->pixels[4 * p], &rgb_[3 * p], 3);
        frame->pixels[4 * p + 3] = 0xFF;
    }
}

// The image whose descriptor is next: drawn, composited into frame, then
// disposed of as its control says.
Error GifFrames::readImage(Control* control, Picture* frame, uint16_t* delayCs) {
    if (DGifGetImageDesc(gif_) == GIF_ERROR) return readFailure();
    const GifImageDesc& d = gif_->Image;
    const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif_->SColorMap;
    if (!map) return filesafe::failure(path_, "an image with no colour table", 0, FLT_ERR_FORMAT);
    std::vector<uint8_t> savedIndex, savedRgb;
    if (control->disposal == DISPOSE_PREVIOUS) savedIndex = index_, savedRgb = rgb_;
    if (Error e = drawImage(*control, map)) return e;
    compose(map, frame);
    *delayCs = control->delayCs;
    if (control->disposal == DISPOSE_BACKGROUND)
        fillBackground(static_cast<uint32_t>(d.Left), static_cast<uint32_t>(d.Top), static_cast<uint32_t>(d.Width),
                       static_cast<uint32_t>(d.Height));
    if (control->disposal == DISPOSE_PREVIOUS) index_.swap(savedIndex), rgb_.swap(savedRgb);
    ++imagesRead_;
    return Error();
}

Error GifFrames::next(Picture* frame, uint16_t* delayCs, bool* got) {
    *got = false;
    if (index_.empty()) {
        if (Error e = startCanvas()) return e;
    }
    Control control;
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif_, &type) == GIF_ERROR)
            return endsWithoutTrailer(gif_, imagesRead_) ? Error() : readFailure();
        if (type == TERMINATE_RECORD_TYPE) return Error();
        if (type == EXTENSION_RECORD_TYPE) {
            if (Error e = readExtension(&control)) return e;
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) continue;
        *got = true;
        return readImage(&control, frame, delayCs);
    }
}

Error countGifImages(const std::string& path, int32_t* images, bool* cut) {
    GifFileType* gif = nullptr;
    if (Error e = openGif(path, &gif)) return e;
    *images = 0;
    *cut = false;
    GifRecordType type = UNDEFINED_RECORD_TYPE;
    int code = 0;
    GifByteType* block = nullptr;
    bool ok = true;
    while (ok && type != TERMINATE_RECORD_TYPE) {
        if (DGifGetRecordType(gif, &type) == GIF_ERROR) {
            *cut = endsWithoutTrailer(gif, *images);
            break;
        }
        if (type == EXTENSION_RECORD_TYPE) {
            ok = DGifGetExtension(gif, &code, &block) != GIF_ERROR;
            while (ok && block) ok = DGifGetExtensionNext(gif, &block) != GIF_ERROR;
        } else if (type == IMAGE_DESC_RECORD_TYPE) {
            ok = DGifGetImageDesc(gif) != GIF_ERROR && DGifGetCode(gif, &code, &block) != GIF_ERROR;
            while (ok && block) ok = DGifGetCodeNext(gif, &block) != GIF_ERROR;
            ++*images;
        }
    }
    std::string reason = type == TERMINATE_RECORD_TYPE || *cut ? std::string() : gifErrorText(gif->Error);
    DGifCloseFile(gif, nullptr);
    if (!reason.empty()) return filesafe::failure(path, "cannot read the GIF: " + reason, 0, FLT_ERR_READ);
    return Error();
}

}  // namespace imageio

#endif  // FLIC_HAVE_GIF
