// resize.cpp -- resampling: nearest neighbour for 8-bit bitmaps, area
// average (a box filter with exact overlap weights) for 24-bit ones.
#include <cstring>
#include <vector>

#include "imgkernel/bitmap_util.h"
#include "imgkernel/internal.h"

namespace {

// Nearest neighbour, sampling each destination pixel at its centre.
void nearest(const KrnBitmap& src, uint8_t* out, int32_t width, int32_t height, int32_t outRow) {
    std::vector<int32_t> column(static_cast<size_t>(width));
    for (int32_t x = 0; x < width; ++x)
        column[x] = static_cast<int32_t>((2 * int64_t(x) + 1) * src.width / (2 * int64_t(width)));
    for (int32_t y = 0; y < height; ++y) {
        int64_t sy = (2 * int64_t(y) + 1) * src.height / (2 * int64_t(height));
        const uint8_t* in = src.storage + sy * src.bytesPerRow;
        uint8_t* o = out + int64_t(y) * outRow;
        for (int32_t x = 0; x < width; ++x) o[x] = in[column[x]];
    }
}

// One source pixel's share of a destination pixel. Coordinates are scaled
// so that a destination pixel spans `from` source units and a source pixel
// `to` units; the weights of one destination pixel add up to `from`.
struct Tap {
    int32_t index;
    uint32_t weight;
};

// For each destination pixel, its taps (first[d] .. first[d+1]).
void boxTaps(int32_t from, int32_t to, std::vector<Tap>& taps, std::vector<size_t>& first) {
    taps.clear();
    first.assign(static_cast<size_t>(to) + 1, 0);
    for (int32_t d = 0; d < to; ++d) {
        first[d] = taps.size();
        int64_t lo = int64_t(d) * from, hi = lo + from;  // in units of 1/to source pixel
        for (int64_t s = lo / to; s * to < hi; ++s) {
            int64_t a = s * to > lo ? s * to : lo;
            int64_t b = (s + 1) * to < hi ? (s + 1) * to : hi;
            taps.push_back({static_cast<int32_t>(s), static_cast<uint32_t>(b - a)});
        }
    }
    first[to] = taps.size();
}

// Area average of 24-bit pixels: horizontal pass per source row, then the
// weighted sum of those rows, rounded to nearest at the end.
void areaAverage(const KrnBitmap& src, uint8_t* out, int32_t width, int32_t height, int32_t outRow) {
    std::vector<Tap> xt, yt;
    std::vector<size_t> xf, yf;
    boxTaps(src.width, width, xt, xf);
    boxTaps(src.height, height, yt, yf);
    const size_t n = static_cast<size_t>(width) * 3;
    std::vector<uint64_t> line(n), sum(n);
    int32_t lineRow = -1;
    const uint64_t total = uint64_t(src.width) * uint64_t(src.height);
    for (int32_t y = 0; y < height; ++y) {
        std::fill(sum.begin(), sum.end(), 0);
        for (size_t t = yf[y]; t < yf[y + 1]; ++t) {
            if (yt[t].index != lineRow) {  // neighbouring destination rows share a boundary row
                lineRow = yt[t].index;
                const uint8_t* in = src.storage + int64_t(lineRow) * src.bytesPerRow;
                for (int32_t x = 0; x < width; ++x) {
                    uint64_t b = 0, g = 0, r = 0;
                    for (size_t k = xf[x]; k < xf[x + 1]; ++k) {
                        const uint8_t* p = in + size_t(xt[k].index) * 3;
                        b += uint64_t(p[0]) * xt[k].weight;
                        g += uint64_t(p[1]) * xt[k].weight;
                        r += uint64_t(p[2]) * xt[k].weight;
                    }
                    line[size_t(x) * 3] = b;
                    line[size_t(x) * 3 + 1] = g;
                    line[size_t(x) * 3 + 2] = r;
                }
            }
            uint64_t w = yt[t].weight;
            for (size_t i = 0; i < n; ++i) sum[i] += line[i] * w;
        }
        uint8_t* o = out + int64_t(y) * outRow;
        for (size_t i = 0; i < n; ++i) o[i] = static_cast<uint8_t>((sum[i] + total / 2) / total);
    }
}

}  // namespace

int32_t KRN_CALL krnBitmapResize(KrnBitmap* bitmap, int32_t width, int32_t height, int32_t mode) {
    if (krn::enter()) return KRN_ERR_FAULT;
    if (!bitmap || mode != 2) return KRN_ERR_ARGUMENT;
    int32_t row = 0;
    size_t bytes = 0;
    int32_t rc = krn::geometry(width, height, bitmap->bitsPerPixel, &row, &bytes);
    if (rc != 1) return rc;
    if (!bitmap->storage) {
        bitmap->width = width;
        bitmap->height = height;
        bitmap->bytesPerRow = row;
        return 1;
    }
    if (krn::usableBytes(bitmap) == 0) return KRN_ERR_STATE;
    if (width == bitmap->width && height == bitmap->height) return 1;
    uint8_t* storage = krn::allocStorage(bytes);
    if (!storage) return KRN_ERR_NO_MEMORY;
    if (bitmap->bitsPerPixel == 8)
        nearest(*bitmap, storage, width, height, row);
    else
        areaAverage(*bitmap, storage, width, height, row);
    krn::releaseStorage(bitmap->storage);
    bitmap->storage = storage;
    bitmap->width = width;
    bitmap->height = height;
    bitmap->bytesPerRow = row;
    return 1;
}
