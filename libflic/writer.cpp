// writer.cpp -- flic_writer: pages packed as they come into a private
// temporary, then, at the close, the variant and the repeat frames that
// keep each page's delay, and the rename over the target.
#include "libflic/internal.h"
#include "libflic/writing.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "flic/flic_format.h"

namespace {

const char kPages[] = "pages";      // the packed FLC of the pages
const char kVariant[] = "variant";  // the same as an FLI
const char kTimed[] = "timed";      // with the repeat frames
const int kDefaultDelayMs = 100;

}  // namespace

struct flic_writer {
    flic_write_options options{};
    int flags = 0;                  // FLIC_WRITE_*
    libflic::Temporary temporary;
    std::string direct;             // FLIC_WRITE_DIRECT: the path written
    const libflic::FrameSink* frames = &libflic::kPackedFrames;
    void* sink = nullptr;
    uint8_t* rows = nullptr;        // a page gathered from rows with another stride
    size_t rowsBytes = 0;
    int32_t pages = 0;
    bool spoilt = false;
    uint32_t delays[FLIC_MAX_FRAMES] = {};

    ~flic_writer() {
        frames->close(sink);
        std::free(rows);
        if (!direct.empty()) libflic::removePath(direct);
    }
};

namespace {

const int kFlags = FLIC_WRITE_MODULE_FRAMES | FLIC_WRITE_NO_DELAY | FLIC_WRITE_DIRECT;

int checkOptions(const flic_write_options* o, int flags) {
    if (o->variant != 0 && o->variant != FLIC_FLC && o->variant != FLIC_FLI) return FLIC_E_ARGUMENT;
    if ((flags & ~kFlags) || ((flags & FLIC_WRITE_MODULE_FRAMES) && o->variant == FLIC_FLI)) return FLIC_E_ARGUMENT;
    if (o->delay_ms < 0) return FLIC_E_ARGUMENT;
    if (o->width < 1 || o->height < 1 || o->width > 0xFFFF || o->height > 0xFFFF) return FLIC_E_SIZE;
    if (o->variant == FLIC_FLI && (o->width > FLI_MAX_WIDTH || o->height > FLI_MAX_HEIGHT)) return FLIC_E_SIZE;
    return FLIC_OK;
}

uint32_t gcd(uint32_t a, uint32_t b) {
    while (b) {
        uint32_t r = a % b;
        a = b;
        b = r;
    }
    return a;
}

// The image's rows as one block of width-byte rows, in a block that grows
// for a larger image.
const uint8_t* gather(flic_writer* w, const flic_image* image) {
    size_t width = (size_t)image->width, bytes = width * (size_t)image->height;
    if (image->stride == (ptrdiff_t)width) return image->indices;
    if (bytes > w->rowsBytes) {
        std::free(w->rows);
        w->rows = static_cast<uint8_t*>(std::malloc(bytes));
        w->rowsBytes = w->rows ? bytes : 0;
    }
    if (!w->rows) return nullptr;
    for (int32_t r = 0; r < image->height; ++r)
        std::memcpy(w->rows + r * width, image->indices + r * image->stride, width);
    return w->rows;
}

uint32_t pageDelay(const flic_writer* w, int32_t k) {
    return w->delays[k] ? w->delays[k] : (uint32_t)w->options.delay_ms;
}

// The file's delay and each page's repeats: one delay for all when they
// agree, else their greatest common divisor. FLIC_E_FULL past the frame
// limit; FLIC_E_ARGUMENT for pages of no delay among timed ones.
int timing(const flic_writer* w, uint32_t* delay, uint16_t* repeats, bool* repeated) {
    uint32_t common = 0;
    bool none = false;
    for (int32_t k = 0; k < w->pages; ++k) {
        common = gcd(common, pageDelay(w, k));
        none = none || pageDelay(w, k) == 0;
    }
    *delay = common;
    *repeated = false;
    if (none) return common == 0 ? FLIC_OK : FLIC_E_ARGUMENT;
    uint64_t frames = 0;
    for (int32_t k = 0; k < w->pages; ++k) {
        uint32_t extra = pageDelay(w, k) / common - 1;
        frames += 1u + extra;
        if (frames > FLIC_MAX_FRAMES) return FLIC_E_FULL;
        repeats[k] = (uint16_t)extra;
        *repeated = *repeated || extra;
    }
    return FLIC_OK;
}

// Where the pages are written: the private directory's file, or the
// caller's path.
std::string pagesPath(flic_writer* w) { return w->direct.empty() ? w->temporary.path(kPages) : w->direct; }

// The pages, in the variant and with the repeats, as the file `name` of
// the private directory, or as the pages' file (name null). A direct
// writer makes its directory only for those steps.
int finish(flic_writer* w, const char** name, FlicPackReport* report) {
    uint32_t delay = 0;
    bool repeated = false;
    static_assert(FLIC_MAX_FRAMES <= 0xFFFF, "repeat counts are 16-bit");
    uint16_t* repeats = static_cast<uint16_t*>(std::malloc(sizeof(uint16_t) * (size_t)w->pages));
    if (!repeats) return FLIC_E_NO_MEMORY;
    int rc = timing(w, &delay, repeats, &repeated);
    int32_t r = rc == FLIC_OK ? w->frames->finish(w->sink, delay, report) : FLT_SUCCESS;
    w->frames->close(w->sink);  // closed before the file is read again or renamed
    w->sink = nullptr;
    *name = w->direct.empty() ? kPages : nullptr;
    // The module's frames are an FLC, made an FLI here; the packed stream
    // wrote the FLI itself.
    bool convert = w->options.variant == FLIC_FLI && w->frames != &libflic::kPackedFliFrames;
    bool more = convert || repeated;
    if (rc == FLIC_OK && r == FLT_SUCCESS && more && !*name) rc = w->temporary.create(w->direct.c_str());
    std::string from = pagesPath(w);
    if (rc == FLIC_OK && r == FLT_SUCCESS && convert) {
        r = libflic::packAsFli(from.c_str(), w->temporary.path(kVariant).c_str(), delay, report);
        *name = kVariant;
    }
    if (rc == FLIC_OK && r == FLT_SUCCESS && repeated) {
        from = *name ? w->temporary.path(*name) : from;
        r = libflic::addRepeatFrames(from.c_str(), w->temporary.path(kTimed).c_str(), repeats, w->pages);
        *name = kTimed;
    }
    std::free(repeats);
    return rc == FLIC_OK ? libflic::codeOf(r) : rc;
}

}  // namespace

extern "C" int flic_writer_open_flags(const char* path, const flic_write_options* options, int flags,
                                      flic_writer** out) {
    if (!out) return FLIC_E_ARGUMENT;
    *out = nullptr;
    if (!path || !options) return FLIC_E_ARGUMENT;
    int rc = checkOptions(options, flags);
    if (rc != FLIC_OK) return rc;
    flic_writer* w = new (std::nothrow) flic_writer;
    if (!w) return FLIC_E_NO_MEMORY;
    w->options = *options;
    w->flags = flags;
    if (flags & FLIC_WRITE_MODULE_FRAMES) w->frames = &libflic::kModuleFrames;
    if (!w->options.variant) w->options.variant = FLIC_FLC;
    if (w->options.variant == FLIC_FLI && w->frames == &libflic::kPackedFrames) w->frames = &libflic::kPackedFliFrames;
    if (!w->options.delay_ms && !(flags & FLIC_WRITE_NO_DELAY)) w->options.delay_ms = kDefaultDelayMs;
    if (flags & FLIC_WRITE_DIRECT) w->direct = path;
    rc = w->direct.empty() ? w->temporary.create(path) : FLIC_OK;
    if (rc == FLIC_OK)
        rc = libflic::codeOf(w->frames->open(pagesPath(w).c_str(), w->options.width,
                                             w->options.height, &w->sink));
    if (rc != FLIC_OK) {
        delete w;
        return rc == FLIC_E_WRITE ? FLIC_E_OPEN : rc;
    }
    *out = w;
    return FLIC_OK;
}

extern "C" int flic_writer_open(const char* path, const flic_write_options* options, flic_writer** out) {
    return flic_writer_open_flags(path, options, 0, out);
}

extern "C" int flic_writer_add_image(flic_writer* w, const flic_image* image, int delay_ms) {
    if (!w || !image || !image->indices || !image->palette || delay_ms < 0) return FLIC_E_ARGUMENT;
    if (image->width < 1 || image->height < 1 || image->stride < image->width) return FLIC_E_ARGUMENT;
    if (w->spoilt) return FLIC_E_STATE;
    if (w->pages >= FLIC_MAX_FRAMES) return FLIC_E_FULL;
    const uint8_t* rows = gather(w, image);
    if (!rows) return FLIC_E_NO_MEMORY;
    int32_t rc = w->frames->add(w->sink, rows, image->width, image->height, image->palette, !w->options.no_stamp);
    if (rc != FLT_SUCCESS) {
        w->spoilt = true;
        return libflic::codeOf(rc);
    }
    w->delays[w->pages++] = (uint32_t)delay_ms;  // 0: the file's, which may still change
    return FLIC_OK;
}

extern "C" int flic_writer_set_delay(flic_writer* w, int delay_ms) {
    if (!w || delay_ms < 0) return FLIC_E_ARGUMENT;
    w->options.delay_ms = delay_ms || (w->flags & FLIC_WRITE_NO_DELAY) ? delay_ms : kDefaultDelayMs;
    return FLIC_OK;
}

extern "C" int flic_writer_add_page(flic_writer* w, const uint8_t* indices, ptrdiff_t stride,
                                    const uint8_t palette[768], int delay_ms) {
    if (!w) return FLIC_E_ARGUMENT;
    flic_image image = {indices, stride, w->options.width, w->options.height, palette};
    return flic_writer_add_image(w, &image, delay_ms);
}

extern "C" int flic_writer_close_report(flic_writer* w, flic_write_report* report) {
    if (!w) return FLIC_E_ARGUMENT;
    int rc = w->spoilt || w->pages == 0 ? FLIC_E_STATE : FLIC_OK;
    const char* name = kPages;
    FlicPackReport packed;
    std::memset(&packed, 0, sizeof packed);
    if (rc == FLIC_OK) rc = finish(w, &name, &packed);
    if (rc == FLIC_OK && name) rc = w->temporary.commit(name);
    if (rc == FLIC_OK) w->direct.clear();  // in place: kept
    delete w;
    if (rc == FLIC_OK && report) {
        report->speed = (int)packed.speed;
        report->speed_rounded = packed.speedRounded;
        report->colors_rounded = (int)packed.colorsRounded;
    }
    return rc;
}

extern "C" int flic_writer_close(flic_writer* w) { return flic_writer_close_report(w, nullptr); }

extern "C" void flic_writer_abort(flic_writer* w) { delete w; }
