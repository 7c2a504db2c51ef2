// writer.cpp -- flic_writer: pages packed as they come, in the variant,
// into a private temporary, then, at the close, the repeat frames that
// keep each page's delay, and the rename over the target.
#include "libflic/internal.h"
#include "libflic/writing.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "flic/flic_format.h"

namespace {

const char kPages[] = "pages";      // the packed pages, in the variant
const char kTimed[] = "timed";      // with the repeat frames
const int kDefaultDelayMs = 100;

}  // namespace

struct flic_writer {
    flic_write_options options{};
    libflic::Temporary temporary;
    FlicPackStream* stream = nullptr;
    uint8_t* rows = nullptr;        // a page gathered from rows with another stride
    int32_t pages = 0;
    bool spoilt = false;
    uint32_t delays[FLIC_MAX_FRAMES] = {};

    ~flic_writer() {
        libflic::streamClose(stream);
        std::free(rows);
    }
};

namespace {

int checkOptions(const flic_write_options* o) {
    if (o->variant != 0 && o->variant != FLIC_FLC && o->variant != FLIC_FLI) return FLIC_E_ARGUMENT;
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

// The page's rows as one block of width-byte rows.
const uint8_t* gather(flic_writer* w, const uint8_t* indices, ptrdiff_t stride) {
    size_t width = (size_t)w->options.width;
    if (stride == (ptrdiff_t)width) return indices;
    if (!w->rows) w->rows = static_cast<uint8_t*>(std::malloc(width * (size_t)w->options.height));
    if (!w->rows) return nullptr;
    for (int32_t r = 0; r < w->options.height; ++r) std::memcpy(w->rows + r * width, indices + r * stride, width);
    return w->rows;
}

// The file's delay and each page's repeats: one delay for all when they
// agree, else their greatest common divisor. FLIC_E_FULL past the frame limit.
int timing(const flic_writer* w, uint32_t* delay, uint16_t* repeats, bool* repeated) {
    uint32_t common = 0;
    for (int32_t k = 0; k < w->pages; ++k) common = gcd(common, w->delays[k]);
    *delay = common;
    *repeated = false;
    uint64_t frames = 0;
    for (int32_t k = 0; k < w->pages; ++k) {
        uint32_t extra = w->delays[k] / common - 1;
        frames += 1u + extra;
        if (frames > FLIC_MAX_FRAMES) return FLIC_E_FULL;
        repeats[k] = (uint16_t)extra;
        *repeated = *repeated || extra;
    }
    return FLIC_OK;
}

// The packed pages, in the variant and with the repeats, as the file `name`.
int finish(flic_writer* w, const char** name) {
    uint32_t delay = 0;
    bool repeated = false;
    static_assert(FLIC_MAX_FRAMES <= 0xFFFF, "repeat counts are 16-bit");
    uint16_t* repeats = static_cast<uint16_t*>(std::malloc(sizeof(uint16_t) * (size_t)w->pages));
    if (!repeats) return FLIC_E_NO_MEMORY;
    int rc = timing(w, &delay, repeats, &repeated);
    int32_t r = rc == FLIC_OK ? libflic::streamFinish(w->stream, delay) : FLT_SUCCESS;
    libflic::streamClose(w->stream);  // closed before the file is read again or renamed
    w->stream = nullptr;
    *name = kPages;
    if (rc == FLIC_OK && r == FLT_SUCCESS && repeated) {
        r = libflic::addRepeatFrames(w->temporary.path(*name).c_str(), w->temporary.path(kTimed).c_str(), repeats,
                                     w->pages);
        *name = kTimed;
    }
    std::free(repeats);
    return rc == FLIC_OK ? libflic::codeOf(r) : rc;
}

}  // namespace

extern "C" int flic_writer_open(const char* path, const flic_write_options* options, flic_writer** out) {
    if (!out) return FLIC_E_ARGUMENT;
    *out = nullptr;
    if (!path || !options) return FLIC_E_ARGUMENT;
    int rc = checkOptions(options);
    if (rc != FLIC_OK) return rc;
    flic_writer* w = new (std::nothrow) flic_writer;
    if (!w) return FLIC_E_NO_MEMORY;
    w->options = *options;
    if (!w->options.variant) w->options.variant = FLIC_FLC;
    if (!w->options.delay_ms) w->options.delay_ms = kDefaultDelayMs;
    rc = w->temporary.create(path);
    if (rc == FLIC_OK)
        rc = libflic::codeOf(libflic::streamOpen(w->temporary.path(kPages).c_str(), w->options.width,
                                                 w->options.height, (uint16_t)(w->options.variant == FLIC_FLI ? FLIC_TYPE_FLI : FLIC_TYPE_FLC),
                                                 &w->stream));
    if (rc != FLIC_OK) {
        delete w;
        return rc == FLIC_E_WRITE ? FLIC_E_OPEN : rc;
    }
    *out = w;
    return FLIC_OK;
}

extern "C" int flic_writer_add_page(flic_writer* w, const uint8_t* indices, ptrdiff_t stride,
                                    const uint8_t palette[768], int delay_ms) {
    if (!w || !indices || !palette || delay_ms < 0 || stride < w->options.width) return FLIC_E_ARGUMENT;
    if (w->spoilt) return FLIC_E_STATE;
    if (w->pages >= FLIC_MAX_FRAMES) return FLIC_E_FULL;
    const uint8_t* rows = gather(w, indices, stride);
    if (!rows) return FLIC_E_NO_MEMORY;
    int32_t rc = libflic::streamAdd(w->stream, rows, w->options.width, w->options.height, palette,
                                    !w->options.no_stamp);
    if (rc != FLT_SUCCESS) {
        w->spoilt = true;
        return libflic::codeOf(rc);
    }
    w->delays[w->pages++] = (uint32_t)(delay_ms ? delay_ms : w->options.delay_ms);
    return FLIC_OK;
}

extern "C" int flic_writer_close(flic_writer* w) {
    if (!w) return FLIC_E_ARGUMENT;
    int rc = w->spoilt || w->pages == 0 ? FLIC_E_STATE : FLIC_OK;
    const char* name = kPages;
    if (rc == FLIC_OK) rc = finish(w, &name);
    if (rc == FLIC_OK) rc = w->temporary.commit(name);
    delete w;
    return rc;
}

extern "C" void flic_writer_abort(flic_writer* w) { delete w; }
