// quantize.cpp -- PNG pixels to palette indices.
#include "imageio/quantize.h"

#include <libimagequant.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <unordered_map>

#include "flic/flt_result.h"

#if defined(__ELF__)
// The OpenMP runtime libimagequant was built with, when it was: the weak
// reference is null without one (as in builds without OpenMP).
extern "C" void omp_set_num_threads(int) __attribute__((weak));
#endif

namespace imageio {

namespace {

// Turns pictures into 256-colour pages, one at a time with toPage or many against one palette with
// SharedPalette. A single picture takes the cheapest way that fits: an indexed one is copied, one
// of at most 256 colours is mapped exactly, and the rest go through libimagequant. For a shared
// palette, add() gathers colours and a histogram until make() settles the palette, or use() takes
// it from one picture; map() returns an error until one of the two has succeeded. Colours pass
// between these steps as colorKey numbers with alpha already over black, so keys from different
// pictures compare directly.
Error formatError(const std::string& name, const std::string& message) {
    return filesafe::failure(name, message, 0, FLT_ERR_FORMAT);
}

// An empty page of the picture's size: indexed, 256 entries, all black.
void startPage(const Picture& png, Picture* page) {
    page->width = png.width;
    page->height = png.height;
    page->indexed = true;
    page->paletteCount = 256;
    page->palette.fill(0);
    // One byte per pixel, with the width widened before the multiplication. The mapping functions
    // write here by position and quantiseImage passes this size on as the buffer's length, so the
    // page must be started before either runs.
    page->pixels.assign(static_cast<size_t>(png.width) * png.height, 0);
}

// One deleter for four handle types: the pointer's type picks the destroy function. unique_ptr
// does not call it for a null handle.
struct LiqDeleter {
    void operator()(liq_attr* p) const { liq_attr_destroy(p); }
    void operator()(liq_image* p) const { liq_image_destroy(p); }
    void operator()(liq_result* p) const { liq_result_destroy(p); }
    void operator()(liq_histogram* p) const { liq_histogram_destroy(p); }
};

using Attr = std::unique_ptr<liq_attr, LiqDeleter>;
using LiqImage = std::unique_ptr<liq_image, LiqDeleter>;
using Result = std::unique_ptr<liq_result, LiqDeleter>;
using Histogram = std::unique_ptr<liq_histogram, LiqDeleter>;

// RGBA over black, alpha made opaque.
std::vector<uint8_t> opaqueRgba(const Picture& png) {
    std::vector<uint8_t> out(png.pixels.size());
    for (size_t i = 0; i < png.pixels.size(); i += 4) {
        unsigned a = png.pixels[i + 3];
        for (int c = 0; c < 3; ++c) out[i + c] = overBlack(png.pixels[i + c], a);
        out[i + 3] = 0xFF;
    }
    return out;
}

// The colour of pixel p as colorKey, alpha over black.
uint32_t pixelKey(const Picture& png, size_t p) {
    // Palette colours carry no alpha, so nothing is composited here. Index 5 reads the triplet at
    // bytes 15 to 17.
    if (png.indexed) return colorKey(&png.palette[3 * png.pixels[p]]);
    const uint8_t* c = &png.pixels[4 * p];
    const uint8_t rgb[3] = {overBlack(c[0], c[3]), overBlack(c[1], c[3]), overBlack(c[2], c[3])};
    return colorKey(rgb);
}

// Indexed images through their palette, others as opaqueRgba.
std::vector<uint8_t> rgbaOf(const Picture& png) {
    if (!png.indexed) return opaqueRgba(png);
    // Each one-byte index grows to four bytes, its triplet and an opaque alpha, the layout
    // makeImage expects.
    std::vector<uint8_t> out(4 * png.pixels.size());
    for (size_t p = 0; p < png.pixels.size(); ++p) {
        std::memcpy(&out[4 * p], &png.palette[3 * png.pixels[p]], 3);
        out[4 * p + 3] = 0xFF;
    }
    return out;
}

// Entries from palette->count on keep what rgb held, so callers clear it first to have the rest
// black.
void copyPalette(const liq_palette* palette, Palette* rgb) {
    for (unsigned i = 0; i < palette->count && i < 256; ++i) {
        (*rgb)[3 * i] = palette->entries[i].r;
        (*rgb)[3 * i + 1] = palette->entries[i].g;
        (*rgb)[3 * i + 2] = palette->entries[i].b;
    }
}

// Maps every pixel to its colour's entry, in order of first appearance;
// false when there are more than 256 colours.
bool mapExactly(const std::vector<uint8_t>& rgba, Picture* page) {
    std::unordered_map<uint32_t, uint8_t> entries;
    size_t pixels = rgba.size() / 4;
    for (size_t p = 0; p < pixels; ++p) {
        const uint8_t* c = &rgba[4 * p];
        uint32_t key = colorKey(c);
        auto found = entries.find(key);
        if (found == entries.end()) {
            // Tested only for a colour not yet seen, so a picture of exactly 256 colours passes
            // and the 257th fails. It also keeps the index below within 0 to 255. On failure the
            // page is left partly filled, and toPage clears the palette again.
            if (entries.size() == 256) return false;
            uint8_t index = static_cast<uint8_t>(entries.size());
            found = entries.emplace(key, index).first;
            // index is promoted to int in the product, so entry 255 reaches byte 765 without
            // wrapping.
            page->palette[3 * index] = c[0];
            page->palette[3 * index + 1] = c[1];
            page->palette[3 * index + 2] = c[2];
        }
        page->pixels[p] = found->second;
    }
    return true;
}

Attr makeAttr(int colors, std::string* error) {
    Attr attr(liq_attr_create());
    if (!attr || liq_set_max_colors(attr.get(), colors) != LIQ_OK) {
        *error = "cannot set up the quantiser";
        // The handle may exist when only the colour limit was refused. Dropping it makes null the
        // one sign of failure that callers need to test.
        attr.reset();
    }
    return attr;
}

// libimagequant keeps a pointer to the pixels instead of copying them, so rgba must outlive the
// returned image and stay unchanged meanwhile. The last argument, 0, asks for the library's
// default gamma.
LiqImage makeImage(liq_attr* attr, std::vector<uint8_t>& rgba, uint32_t width, uint32_t height, std::string* error) {
    LiqImage image(liq_image_create_rgba(attr, rgba.data(), static_cast<int>(width), static_cast<int>(height), 0));
    if (!image) *error = "the quantiser refused the image";
    return image;
}

// Quantises image (keeping its fixed colours) and writes its indices.
Result quantiseImage(liq_attr* attr, liq_image* image, bool dither, std::vector<uint8_t>* indices, std::string* error) {
    liq_result* raw = nullptr;
    if (liq_image_quantize(image, attr, &raw) != LIQ_OK || !raw) {
        *error = "quantising failed";
        return Result();
    }
    Result result(raw);
    // The remapping below reads this level, so it has to be set first.
    liq_set_dithering_level(result.get(), dither ? 1.0f : 0.0f);
    if (liq_write_remapped_image(result.get(), image, indices->data(), indices->size()) != LIQ_OK) {
        *error = "remapping failed";
        return Result();
    }
    return result;
}

// page must come from startPage, since the indices go straight into its pixels. On failure error
// says why and the palette is not written.
bool quantise(std::vector<uint8_t>& rgba, uint32_t width, uint32_t height, bool dither, Picture* page,
              std::string* error) {
    Attr attr = makeAttr(256, error);
    if (!attr) return false;
    LiqImage image = makeImage(attr.get(), rgba, width, height, error);
    if (!image) return false;
    Result result = quantiseImage(attr.get(), image.get(), dither, &page->pixels, error);
    if (!result) return false;
    // Read only after quantiseImage has remapped the image, because remapping may still refine the
    // palette. It belongs to result, so it is copied before result goes.
    copyPalette(liq_get_palette(result.get()), &page->palette);
    return true;
}

}  // namespace

Error toPage(const Picture& png, const std::string& name, bool dither, Picture* page, Conversion* how) {
    if (png.indexed) {
        startPage(png, page);
        // Replaces the zeros of startPage. paletteCount stays 256 even when the picture has fewer
        // entries.
        page->pixels = png.pixels;
        page->palette = png.palette;
        *how = Conversion::Indexed;
        return Error();
    }
    startPage(png, page);
    std::vector<uint8_t> rgba = opaqueRgba(png);
    if (mapExactly(rgba, page)) {
        *how = Conversion::Exact;
        return Error();
    }
    // mapExactly gave up with 256 colours already noted. They are cleared because the quantiser
    // may return fewer entries, and the remainder must be black. The indices need no clearing, as
    // a successful remapping writes them all.
    page->palette.fill(0);
    *how = Conversion::Quantised;
    std::string error;
    if (!quantise(rgba, png.width, png.height, dither, page, &error)) return formatError(name, error);
    return Error();
}

void quantiseOnThisThread() {
#if defined(__ELF__)
    // The OpenMP setting belongs to the calling thread, so each thread that quantises has to call
    // this for itself. On platforms without ELF the function does nothing.
    if (omp_set_num_threads) omp_set_num_threads(1);
#endif
}

ImageColors colorsOf(const Picture& png) {
    ImageColors out;
    std::unordered_map<uint32_t, uint32_t> place;  // colour -> its place in out
    uint32_t last = 0;
    uint32_t lastPlace = 0;
    const size_t pixels = static_cast<size_t>(png.width) * png.height;
    for (size_t p = 0; p < pixels; ++p) {
        uint32_t key = pixelKey(png, p);
        // Runs of one colour skip the map: pixels A A B A take three lookups and give colours A, B
        // with counts 3, 1. The test for p == 0 is needed because last starts as 0, which is also
        // the key of black; a picture starting in black would otherwise count into an empty
        // vector.
        if (p == 0 || key != last) {
            auto found = place.find(key);
            if (found == place.end()) {
                // The size before the push is the place the new colour is about to take, which
                // keeps colors and counts in step.
                found = place.emplace(key, static_cast<uint32_t>(out.colors.size())).first;
                out.colors.push_back(key);
                out.counts.push_back(0);
            }
            last = key;
            lastPlace = found->second;
        }
        ++out.counts[lastPlace];
    }
    return out;
}

// Red is the highest byte: 255, 128, 0 becomes 0xFF8000. Three bytes are read, so c may also point
// at an RGBA pixel, whose alpha is ignored. Code that takes keys apart relies on this order.
uint32_t colorKey(const uint8_t* c) {
    return static_cast<uint32_t>(c[0]) << 16 | static_cast<uint32_t>(c[1]) << 8 | c[2];
}

void colorEntries(const Palette& palette, int count, std::unordered_map<uint32_t, uint8_t>* entries) {
    entries->clear();
    // Going backwards lets the lowest entry win: with one colour at entries 2 and 7, 7 is stored
    // first and then overwritten by 2. count may be at most 256 for the cast to hold; with 0 the
    // map stays empty.
    for (int i = count - 1; i >= 0; --i) (*entries)[colorKey(&palette[3 * i])] = static_cast<uint8_t>(i);
}

// The palette is either the images' own colours, each image mapped exactly,
// or fixed colours (a quantiser's result for the histogram of every image,
// or a given image's), which each image is mapped to. The quantiser refines
// the palette of an image's own result while remapping, so dithering to a
// palette shared by many images fixes its colours first.
struct SharedPalette::State {
    // make() leads from Gathering to Exact or Quantised, use() to Given. map() treats the last two
    // alike; they differ only in what quantised() answers.
    enum Kind { Gathering, Exact, Quantised, Given };
    Kind kind = Gathering;
    bool dither = false;
    std::unordered_map<uint32_t, uint8_t> entries;  // colour -> its first entry
    // Once set, entries no longer covers all the images, so make() has to quantise.
    bool overflow = false;                          // more than 256 colours were added
    Palette palette{};
    // Quantised and Given: each colour once, with its entry, lowest entry first.
    std::vector<uint32_t> fixedColors;
    // Runs parallel to fixedColors: fixedEntries[i] is the palette entry of fixedColors[i].
    std::vector<uint8_t> fixedEntries;
    Attr attr;
    // Filled by add() and freed by make() once the palette is settled.
    Histogram histogram;
};

SharedPalette::SharedPalette(bool dither) : state_(new State) { state_->dither = dither; }

// Defined here, where State is complete, because the header only declares it and unique_ptr needs
// the full type to delete it.
SharedPalette::~SharedPalette() = default;

bool SharedPalette::quantised() const { return state_->kind == State::Quantised; }

namespace {

// libimagequant's slower settings refine a palette further; for a shared
// palette they cost once, for the histogram, not for every image.
const int kSharedPaletteSpeed = 2;

// Notes the colours in first-seen order while they fit 256 entries.
void gatherColors(const std::vector<uint32_t>& colors, std::unordered_map<uint32_t, uint8_t>* entries,
                  Palette* palette, bool* overflow) {
    for (size_t i = 0; i < colors.size() && !*overflow; ++i) {
        uint32_t key = colors[i];
        // Known colours are skipped before the size is tested, so repeats do no harm when all 256
        // entries are taken; only a 257th distinct colour sets overflow. The entries carry over
        // from image to image, so the order of the add() calls decides the numbering.
        if (entries->count(key)) continue;
        if (entries->size() == 256) {
            *overflow = true;
            break;
        }
        uint8_t index = static_cast<uint8_t>(entries->size());
        entries->emplace(key, index);
        (*palette)[3 * index] = static_cast<uint8_t>(key >> 16);
        (*palette)[3 * index + 1] = static_cast<uint8_t>(key >> 8);
        (*palette)[3 * index + 2] = static_cast<uint8_t>(key);
    }
}

// The fixed colours of entries, ordered by entry.
void fixColors(const std::unordered_map<uint32_t, uint8_t>& entries, std::vector<uint32_t>* colors,
               std::vector<uint8_t>* entryOf) {
    std::vector<std::pair<uint8_t, uint32_t>> byEntry;
    for (const auto& entry : entries) byEntry.emplace_back(entry.second, entry.first);
    // The map's iteration order is unspecified. Sorting by entry makes the result repeatable and
    // lets nearestEntry settle ties in favour of the lowest entry.
    std::sort(byEntry.begin(), byEntry.end());
    colors->clear();
    entryOf->clear();
    for (const auto& e : byEntry) {
        entryOf->push_back(e.first);
        colors->push_back(e.second);
    }
}

}  // namespace

Error SharedPalette::add(const ImageColors& colors, const std::string& name) {
    State& s = *state_;
    std::string error;
    if (!s.attr) {
        s.attr = makeAttr(256, &error);
        if (!s.attr || liq_set_speed(s.attr.get(), kSharedPaletteSpeed) != LIQ_OK)
            return formatError(name, "cannot set up the quantiser");
        s.histogram.reset(liq_histogram_create(s.attr.get()));
        if (!s.histogram) return formatError(name, "cannot set up the quantiser");
    }
    if (colors.colors.empty()) return Error();
    gatherColors(colors.colors, &s.entries, &s.palette, &s.overflow);
    // The histogram is fed even while the colours still fit, since a later image may overflow the
    // entries, and the quantiser then needs the counts of the earlier images too.
    std::vector<liq_histogram_entry> counted(colors.colors.size());
    for (size_t i = 0; i < counted.size(); ++i) {
        uint32_t key = colors.colors[i];
        counted[i].color = {static_cast<unsigned char>(key >> 16), static_cast<unsigned char>(key >> 8),
                            static_cast<unsigned char>(key), 255};
        counted[i].count = colors.counts[i];
    }
    if (liq_histogram_add_colors(s.histogram.get(), s.attr.get(), counted.data(), static_cast<int>(counted.size()),
                                 0) != LIQ_OK)
        return formatError(name, "the quantiser refused the image");
    return Error();
}

Error SharedPalette::make(const std::string& name) {
    State& s = *state_;
    // gatherColors has already filled palette and entries completely, so nothing is left to
    // compute. A call without any colours added also ends here, with no entries.
    if (!s.overflow) {
        s.kind = State::Exact;
        s.histogram.reset();
        return Error();
    }
    liq_result* raw = nullptr;
    if (!s.histogram || liq_histogram_quantize(s.histogram.get(), s.attr.get(), &raw) != LIQ_OK || !raw)
        return formatError(name, "quantising failed");
    Result result(raw);
    s.histogram.reset();
    const liq_palette* palette = liq_get_palette(result.get());
    // Still holds the first 256 gathered colours, which must not show through behind a shorter
    // quantised palette.
    s.palette.fill(0);
    copyPalette(palette, &s.palette);
    // Replaces the gathered colours with those of the new palette. Only the entries the quantiser
    // made are listed, so the black padding behind them does not become a colour to map to.
    colorEntries(s.palette, static_cast<int>(palette->count > 256 ? 256 : palette->count), &s.entries);
    fixColors(s.entries, &s.fixedColors, &s.fixedEntries);
    s.kind = State::Quantised;
    return Error();
}

Error SharedPalette::use(const Picture& png, const std::string& name) {
    State& s = *state_;
    Picture own;
    Conversion how = Conversion::Indexed;
    // A picture of more than 256 colours is quantised without dithering here, whatever s.dither
    // says; that flag acts in map(). The state is changed only after this succeeds.
    if (Error e = toPage(png, name, false, &own, &how)) return e;
    // The number of entries that count as colours. When the picture gives none, it is the highest
    // index in use plus one: pixels using entries 0 to 4 give 5, and the black padding from entry
    // 5 on stays out.
    int count = 0;
    if (png.indexed && png.paletteCount > 0)
        count = png.paletteCount;
    else
        for (uint8_t i : own.pixels) count = std::max(count, i + 1);
    s.palette = own.palette;
    colorEntries(s.palette, count, &s.entries);
    fixColors(s.entries, &s.fixedColors, &s.fixedEntries);
    s.kind = State::Given;
    return Error();
}

namespace {

// Remaps rgba to the fixed colours of entries, dithered; page->pixels name
// entries.
bool ditherToFixed(std::vector<uint8_t>& rgba, uint32_t width, uint32_t height,
                   const std::unordered_map<uint32_t, uint8_t>& entries, Picture* page, std::string* error) {
    // The quantiser makes at least two colours.
    if (entries.size() == 1) {
        std::fill(page->pixels.begin(), page->pixels.end(), entries.begin()->second);
        return true;
    }
    // The limit equals the number of fixed colours, leaving no room for colours of the quantiser's
    // own.
    Attr attr = makeAttr(static_cast<int>(entries.size()), error);
    if (!attr) return false;
    LiqImage image = makeImage(attr.get(), rgba, width, height, error);
    if (!image) return false;
    for (const auto& entry : entries) {
        liq_color c = {static_cast<unsigned char>(entry.first >> 16), static_cast<unsigned char>(entry.first >> 8),
                       static_cast<unsigned char>(entry.first), 255};
        if (liq_image_add_fixed_color(image.get(), c) != LIQ_OK) {
            *error = "the quantiser refused the palette";
            return false;
        }
    }
    Result result = quantiseImage(attr.get(), image.get(), true, &page->pixels, error);
    if (!result) return false;
    // The quantiser numbers the fixed colours its own way.
    const liq_palette* palette = liq_get_palette(result.get());
    // Translates the quantiser's numbering to ours: if it puts the colour of entry 7 at its index
    // 0, toEntry[0] is 7 and every pixel 0 becomes 7 below. The page's palette stays the shared
    // one.
    uint8_t toEntry[256] = {0};
    for (unsigned i = 0; i < palette->count && i < 256; ++i) {
        // r, g and b are adjacent bytes in liq_color, so a pointer to r serves as a triplet. The
        // match must be exact, hence the error when a colour came back altered.
        auto found = entries.find(colorKey(&palette->entries[i].r));
        if (found == entries.end()) {
            *error = "the quantiser moved a colour of the palette";
            return false;
        }
        toEntry[i] = found->second;
    }
    for (uint8_t& index : page->pixels) index = toEntry[index];
    return true;
}

// The entry of the fixed colour nearest to key: the least squared distance
// in RGB (what PSNR measures), the lowest entry of equals.
uint8_t nearestEntry(uint32_t key, const std::vector<uint32_t>& colors, const std::vector<uint8_t>& entries) {
    const int r = key >> 16 & 0xFF, g = key >> 8 & 0xFF, b = key & 0xFF;
    // The largest distance is 3 * 255 * 255 = 195075, so the first colour always replaces this
    // start value, and the sum fits an int. colors must hold at least one colour.
    uint32_t best = UINT32_MAX;
    size_t at = 0;
    for (size_t i = 0; i < colors.size(); ++i) {
        const int dr = static_cast<int>(colors[i] >> 16 & 0xFF) - r;
        const int dg = static_cast<int>(colors[i] >> 8 & 0xFF) - g;
        const int db = static_cast<int>(colors[i] & 0xFF) - b;
        const uint32_t d = static_cast<uint32_t>(dr * dr + dg * dg + db * db);
        // Strictly less, so of equally near colours the first is kept, which is the lowest entry
        // because fixColors sorted them.
        if (d < best) {
            best = d;
            at = i;
        }
    }
    return entries[at];
}

// Each pixel of png to its colour's nearest fixed colour, each distinct
// colour searched once.
void mapToNearest(const Picture& png, const std::vector<uint32_t>& colors, const std::vector<uint8_t>& entries,
                  Picture* page) {
    std::unordered_map<uint32_t, uint8_t> found;
    uint32_t last = 0;
    uint8_t lastEntry = 0;
    for (size_t p = 0; p < page->pixels.size(); ++p) {
        uint32_t key = pixelKey(png, p);
        // As in colorsOf, the first pixel must be looked up even when it is black, whose key
        // equals the initial last; otherwise it would take entry 0 unsearched.
        if (p == 0 || key != last) {
            auto hit = found.find(key);
            if (hit == found.end()) hit = found.emplace(key, nearestEntry(key, colors, entries)).first;
            last = key;
            lastEntry = hit->second;
        }
        page->pixels[p] = lastEntry;
    }
}

}  // namespace

Error SharedPalette::map(const Picture& png, const std::string& name, Picture* page) const {
    const State& s = *state_;
    if (s.kind == State::Gathering) return formatError(name, "no shared palette was made");
    startPage(png, page);
    page->palette = s.palette;
    if (s.kind == State::Exact) {
        for (size_t p = 0; p < page->pixels.size(); ++p) {
            // pixelKey composites alpha just as colorsOf does, so an image whose colours were
            // added finds each of them. Another image may fail here, leaving its page partly
            // mapped.
            auto found = s.entries.find(pixelKey(png, p));
            if (found == s.entries.end()) return formatError(name, "a colour missing from the shared palette");
            page->pixels[p] = found->second;
        }
        return Error();
    }
    if (!s.dither) {
        mapToNearest(png, s.fixedColors, s.fixedEntries, page);
        return Error();
    }
    // Dithering needs RGBA, so indexed pictures are expanded as well. The buffer is local because
    // s is shared between threads that may be mapping at the same time.
    std::vector<uint8_t> rgba = rgbaOf(png);
    std::string error;
    if (!ditherToFixed(rgba, png.width, png.height, s.entries, page, &error)) return formatError(name, error);
    return Error();
}

}  // namespace imageio
