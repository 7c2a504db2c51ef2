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

namespace {

uint32_t packed(const GifColorType& c) {
    return static_cast<uint32_t>(c.Red) << 16 | static_cast<uint32_t>(c.Green) << 8 | c.Blue;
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
    return Error();
}

GifFrames::~GifFrames() {
    if (gif_) DGifCloseFile(gif_, nullptr);
}

Error GifFrames::readFailure() const {
    return filesafe::failure(path_, "cannot read the GIF: " + gifErrorText(gif_->Error), 0, FLT_ERR_READ);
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
void GifFrames::paintRow(uint32_t y, const uint8_t* line, const Table& table, int transparent) {
    const GifImageDesc& d = gif_->Image;
    if (y >= height_ || static_cast<uint32_t>(d.Left) >= width_) return;
    uint32_t left = static_cast<uint32_t>(d.Left);
    uint32_t count = std::min(static_cast<uint32_t>(d.Width), width_ - left);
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

Error GifFrames::drawImage(const Control& control, const Table& table) {
    const GifImageDesc& d = gif_->Image;
    if (matched_ && matches_ != table) matched_ = false;
    std::vector<GifPixelType> line(static_cast<size_t>(d.Width) + 1);
    uint32_t rows = static_cast<uint32_t>(d.Height), top = static_cast<uint32_t>(d.Top);
    int passes = d.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        uint32_t start = d.Interlace ? kPassStart[pass] : 0, step = d.Interlace ? kPassStep[pass] : 1;
        for (uint32_t y = start; y < rows; y += step) {
            if (DGifGetLine(gif_, line.data(), d.Width) == GIF_ERROR) return readFailure();
            paintRow(top + y, line.data(), table, control.transparent);
        }
    }
    return Error();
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
void GifFrames::compose(const ColorMapObject* map, const Table& table, Picture* frame) {
    frame->width = width_;
    frame->height = height_;
    frame->palette.fill(0);
    frame->paletteCount = map->ColorCount > 256 ? 256 : map->ColorCount;
    for (int i = 0; i < frame->paletteCount; ++i) {
        frame->palette[3 * i] = map->Colors[i].Red;
        frame->palette[3 * i + 1] = map->Colors[i].Green;
        frame->palette[3 * i + 2] = map->Colors[i].Blue;
    }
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

// The image whose descriptor is next: drawn, composited into frame, then
// disposed of as its control says.
Error GifFrames::readImage(Control* control, Picture* frame, uint16_t* delayCs) {
    if (DGifGetImageDesc(gif_) == GIF_ERROR) return readFailure();
    const GifImageDesc& d = gif_->Image;
    const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif_->SColorMap;
    if (!map) return filesafe::failure(path_, "an image with no colour table", 0, FLT_ERR_FORMAT);
    const Table table = tableOf(map);
    std::vector<uint8_t> savedIndex;
    std::vector<uint32_t> savedColor;
    bool savedMatched = matched_;
    Table savedMatches = matches_;
    if (control->disposal == DISPOSE_PREVIOUS) savedIndex = index_, savedColor = color_;
    if (Error e = drawImage(*control, table)) return e;
    compose(map, table, frame);
    *delayCs = control->delayCs;
    if (control->disposal == DISPOSE_BACKGROUND)
        fillBackground(static_cast<uint32_t>(d.Left), static_cast<uint32_t>(d.Top), static_cast<uint32_t>(d.Width),
                       static_cast<uint32_t>(d.Height));
    if (control->disposal == DISPOSE_PREVIOUS) {
        index_.swap(savedIndex), color_.swap(savedColor);
        matched_ = savedMatched, matches_ = savedMatches;
    }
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
