// gif_frames.cpp -- GIF decoding and compositing. Pixels no image has drawn,
// and those a frame disposes "to background", show the background colour of
// the global table (black without one): a FLIC page has no transparency.
#include "imageio/gif_frames.h"

#if FLIC_HAVE_GIF

#include <gif_lib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "filesafe/utf8_files.h"
#include "flic/flt_result.h"
#include "imageio/gif_common.h"
#include "imageio/gif_decoders.h"
#include "imageio/quantize.h"

namespace imageio {

std::string gifErrorText(int code) {
    const char* text = GifErrorString(code);
    return text ? text : "a malformed or cut GIF";
}

namespace {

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

namespace {

uint32_t packed(const GifColorType& c) {
    return static_cast<uint32_t>(c.Red) << 16 | static_cast<uint32_t>(c.Green) << 8 | c.Blue;
}

}  // namespace

// Images read ahead of the one composited: enough to keep every decoder
// busy, and no more than kAheadBytes of data and pixels (one always).
constexpr uint64_t kAheadBytes = uint64_t(64) << 20;

struct GifFrames::Pending {
    Control control;
    Table table{};
    Palette palette{};
    int paletteCount = 0;
    GifImageData data;
    uint64_t bytes() const {
        return data.stream.size() + static_cast<uint64_t>(data.visibleWidth) * data.visibleHeight;
    }
};

GifFrames::GifFrames(int decoders) : decoderThreads_(std::min(std::max(decoders, 0), kMaxDecoders)) {}

Error GifFrames::open(const std::string& path) {
    path_ = path;
    if (Error e = openGif(path, &gif_)) return e;
    width_ = static_cast<uint32_t>(gif_->SWidth);
    height_ = static_cast<uint32_t>(gif_->SHeight);
    if (width_ == 0 || height_ == 0) return filesafe::failure(path, "an empty GIF screen", 0, FLT_ERR_FORMAT);
    const ColorMapObject* global = gif_->SColorMap;
    if (global && gif_->SBackGroundColor < global->ColorCount) {
        backgroundIndex_ = static_cast<uint8_t>(gif_->SBackGroundColor);
        backgroundColor_ = packed(global->Colors[gif_->SBackGroundColor]);
    }
    return Error();
}

Error GifFrames::startCanvas() {
    if (static_cast<uint64_t>(width_) * height_ > kMaxImagePixels)
        return filesafe::failure(path_,
                                 "has a screen of " + std::to_string(width_) + "x" + std::to_string(height_) +
                                     ", more than the " + std::to_string(kMaxImagePixels) + " pixels an image may have",
                                 0, FLT_ERR_SIZE);
    index_.assign(static_cast<size_t>(width_) * height_, backgroundIndex_);
    color_.assign(index_.size(), backgroundColor_);
    matched_ = false;
    decoders_.reset(new GifDecoders(decoderThreads_));
    return Error();
}

GifFrames::~GifFrames() {
    decoders_.reset();  // no decoder works on an image read ahead any more
    if (gif_) DGifCloseFile(gif_, nullptr);
}

Error GifFrames::readFailure() const { return readFailure(gif_->Error); }

Error GifFrames::readFailure(int gifError) const {
    return filesafe::failure(path_, "cannot read the GIF: " + gifErrorText(gifError), 0, FLT_ERR_READ);
}

void GifFrames::fillBackground(uint32_t left, uint32_t top, uint32_t width, uint32_t height) {
    if (left >= width_ || top >= height_) return;
    uint32_t right = std::min(width_, left + width), bottom = std::min(height_, top + height);
    for (uint32_t y = top; y < bottom; ++y) {
        size_t row = static_cast<size_t>(y) * width_;
        std::fill(&index_[row + left], &index_[row + right], backgroundIndex_);
        std::fill(&color_[row + left], &color_[row + right], backgroundColor_);
    }
    if (matches_[backgroundIndex_] != backgroundColor_) matched_ = false;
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

// An index past the table's end draws black.
void GifFrames::paintRow(uint32_t y, uint32_t left, const uint8_t* line, uint32_t count, const Table& table,
                         int transparent) {
    uint8_t* index = &index_[static_cast<size_t>(y) * width_ + left];
    uint32_t* color = &color_[static_cast<size_t>(y) * width_ + left];
    bool beyond = false;
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t v = line[i];
        if (v == transparent) continue;
        uint32_t c = table[v];
        beyond |= c == kNoColor;
        index[i] = v;
        color[i] = c == kNoColor ? 0 : c;
    }
    if (beyond) matched_ = false;
}

void GifFrames::drawImage(const Pending& image) {
    if (matched_ && matches_ != image.table) matched_ = false;
    const GifImageData& d = image.data;
    for (uint32_t y = 0; y < d.visibleHeight; ++y)
        paintRow(d.top + y, d.left, &d.pixels[static_cast<size_t>(y) * d.visibleWidth], d.visibleWidth, image.table,
                 image.control.transparent);
}

namespace {

GifFrames::Table tableOf(const ColorMapObject* map) {
    GifFrames::Table table;
    table.fill(GifFrames::kNoColor);
    for (int i = 0; i < map->ColorCount && i < 256; ++i) table[i] = packed(map->Colors[i]);
    return table;
}

}  // namespace

// Pixels left by earlier images may name entries of another table: such a
// pixel takes the first entry of this frame's table with its colour. A
// canvas found to match the table is known to match it until drawn over
// with another.
void GifFrames::compose(const Pending& image, Picture* frame) {
    const Table& table = image.table;
    frame->width = width_;
    frame->height = height_;
    frame->palette = image.palette;
    frame->paletteCount = image.paletteCount;
    frame->indexed = true;
    frame->pixels = index_;
    if (!matched_) {
        std::unordered_map<uint32_t, uint8_t> entries;
        bool moved = false;
        for (size_t p = 0; p < index_.size() && frame->indexed; ++p) {
            if (table[index_[p]] == color_[p]) continue;
            if (entries.empty()) colorEntries(frame->palette, frame->paletteCount, &entries);
            auto found = entries.find(color_[p]);
            if (found == entries.end())
                frame->indexed = false;
            else
                frame->pixels[p] = found->second, moved = true;
        }
        matched_ = frame->indexed && !moved;
        matches_ = table;
    }
    if (frame->indexed) return;
    frame->paletteCount = 0;
    frame->palette.fill(0);
    frame->pixels.resize(4 * index_.size());
    for (size_t p = 0; p < index_.size(); ++p) {
        uint8_t* out = &frame->pixels[4 * p];
        out[0] = static_cast<uint8_t>(color_[p] >> 16), out[1] = static_cast<uint8_t>(color_[p] >> 8);
        out[2] = static_cast<uint8_t>(color_[p]), out[3] = 0xFF;
    }
}

// The descriptor, colours and data of the image whose descriptor is next,
// the data as a GIF of its own for a decoder.
Error GifFrames::readImageData(Pending* image) {
    if (DGifGetImageDesc(gif_) == GIF_ERROR) return readFailure();
    const GifImageDesc& d = gif_->Image;
    const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif_->SColorMap;
    if (!map) return filesafe::failure(path_, "an image with no colour table", 0, FLT_ERR_FORMAT);
    image->table = tableOf(map);
    image->paletteCount = map->ColorCount > 256 ? 256 : map->ColorCount;
    for (int i = 0; i < image->paletteCount; ++i) {
        image->palette[3 * i] = map->Colors[i].Red;
        image->palette[3 * i + 1] = map->Colors[i].Green;
        image->palette[3 * i + 2] = map->Colors[i].Blue;
    }
    GifImageData& data = image->data;
    data.left = static_cast<uint32_t>(d.Left), data.top = static_cast<uint32_t>(d.Top);
    data.width = static_cast<uint32_t>(d.Width), data.height = static_cast<uint32_t>(d.Height);
    data.interlaced = d.Interlace;
    data.visibleWidth = data.left < width_ ? std::min(data.width, width_ - data.left) : 0;
    data.visibleHeight = data.top < height_ && data.visibleWidth ? std::min(data.height, height_ - data.top) : 0;
    int codeSize = 0;
    GifByteType* block = nullptr;
    if (DGifGetCode(gif_, &codeSize, &block) == GIF_ERROR) return readFailure();
    startGifImageStream(&data, codeSize);
    while (block) {
        data.stream.insert(data.stream.end(), block, block + 1 + block[0]);
        if (DGifGetCodeNext(gif_, &block) == GIF_ERROR) return readFailure();
    }
    data.stream.insert(data.stream.end(), {0, 0x3B});  // the data's end, the trailer
    return Error();
}

// The records up to the next image's end; *got false at the trailer or at
// a file that ends after whole images.
Error GifFrames::readNextImage(Pending* image, bool* got) {
    *got = false;
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif_, &type) == GIF_ERROR)
            return endsWithoutTrailer(gif_, imagesRead_) ? Error() : readFailure();
        if (type == TERMINATE_RECORD_TYPE) return Error();
        if (type == EXTENSION_RECORD_TYPE) {
            if (Error e = readExtension(&image->control)) return e;
            continue;
        }
        if (type != IMAGE_DESC_RECORD_TYPE) continue;
        if (Error e = readImageData(image)) return e;
        ++imagesRead_;
        *got = true;
        return Error();
    }
}

void GifFrames::readAhead() {
    const size_t most = static_cast<size_t>(decoderThreads_) + 2;
    while (!readEnded_ && (ahead_.empty() || (ahead_.size() < most && aheadBytes_ < kAheadBytes))) {
        std::unique_ptr<Pending> image(new Pending);
        bool got = false;
        readError_ = readNextImage(image.get(), &got);
        if (readError_ || !got) {
            readEnded_ = true;
            return;
        }
        aheadBytes_ += image->bytes();
        decoders_->add(&image->data);
        ahead_.push_back(std::move(image));
    }
}

// The image drawn, composited into frame, then disposed of as its control
// says.
Error GifFrames::showImage(Pending* image, Picture* frame, uint16_t* delayCs) {
    decoders_->wait(&image->data);
    if (image->data.thrown) std::rethrow_exception(image->data.thrown);
    if (image->data.error) return readFailure(image->data.error);
    const Control& control = image->control;
    const GifImageData& d = image->data;
    std::vector<uint8_t> savedIndex;
    std::vector<uint32_t> savedColor;
    bool savedMatched = matched_;
    Table savedMatches = matches_;
    if (control.disposal == DISPOSE_PREVIOUS) savedIndex = index_, savedColor = color_;
    drawImage(*image);
    compose(*image, frame);
    *delayCs = control.delayCs;
    if (control.disposal == DISPOSE_BACKGROUND) fillBackground(d.left, d.top, d.width, d.height);
    if (control.disposal == DISPOSE_PREVIOUS) {
        index_.swap(savedIndex), color_.swap(savedColor);
        matched_ = savedMatched, matches_ = savedMatches;
    }
    return Error();
}

Error GifFrames::next(Picture* frame, uint16_t* delayCs, bool* got) {
    *got = false;
    if (index_.empty()) {
        if (Error e = startCanvas()) return e;
    }
    readAhead();
    if (ahead_.empty()) return readError_;
    std::unique_ptr<Pending> image = std::move(ahead_.front());
    ahead_.pop_front();
    aheadBytes_ -= image->bytes();
    *got = true;
    return showImage(image.get(), frame, delayCs);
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
