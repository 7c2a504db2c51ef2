// test_gif_frames.cpp -- a GIF's frames decoded ahead on threads are the
// frames decoded one at a time: images partly and wholly off the screen,
// interlaced ones, one of no pixels, local tables, transparency and
// disposal; and a damaged or cut image ends the frames there, after every
// frame before it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "imageio/gif_frames.h"
#include "support/test_support.h"

#if FLIC_HAVE_GIF

namespace {

using imageio::Error;
using imageio::GifFrames;
using imageio::Picture;
using testsupport::Bytes;
using testsupport::putU16;
using testsupport::TempDir;

const uint16_t kW = 40, kH = 30;

// LZW data of literal codes only, a clear code every 254 of them, so that
// codes stay 9 bits; endEarly stops it (an end code) after that many pixels.
Bytes lzw(const std::vector<uint8_t>& pixels, size_t endEarly = SIZE_MAX) {
    Bytes out;
    uint32_t bits = 0, nbits = 0;
    auto put = [&](uint32_t code) {
        bits |= code << nbits;
        for (nbits += 9; nbits >= 8; nbits -= 8, bits >>= 8) out.push_back(static_cast<uint8_t>(bits));
    };
    for (size_t i = 0; i < pixels.size() && i < endEarly; ++i) {
        if (i % 254 == 0) put(256);
        put(pixels[i]);
    }
    put(257);
    if (nbits) out.push_back(static_cast<uint8_t>(bits));
    Bytes data = {8};
    for (size_t at = 0; at < out.size(); at += 255) {
        size_t n = std::min<size_t>(255, out.size() - at);
        data.push_back(static_cast<uint8_t>(n));
        data.insert(data.end(), out.begin() + static_cast<std::ptrdiff_t>(at), out.begin() + static_cast<std::ptrdiff_t>(at + n));
    }
    data.push_back(0);
    return data;
}

struct Image {
    uint16_t left, top, width, height;
    int disposal;
    int transparent;  // -1: none
    bool local;       // a local table of 256 entries
    bool interlaced;
    uint8_t seed;
    size_t endEarly = SIZE_MAX;
};

// Its pixels in the file's row order (an interlaced image's passes).
std::vector<uint8_t> pixelsOf(const Image& m) {
    std::vector<uint32_t> rows;
    if (m.interlaced) {
        for (uint32_t start : {0u, 4u, 2u, 1u})
            for (uint32_t y = start; y < m.height; y += start == 0 || start == 4 ? 8 : start == 2 ? 4 : 2) rows.push_back(y);
    } else {
        for (uint32_t y = 0; y < m.height; ++y) rows.push_back(y);
    }
    std::vector<uint8_t> out;
    for (uint32_t y : rows)
        for (uint32_t x = 0; x < m.width; ++x) out.push_back(static_cast<uint8_t>((x * 3 + y * 7 + m.seed) % 251));
    return out;
}

Bytes gifOf(const std::vector<Image>& images) {
    Bytes b = {'G', 'I', 'F', '8', '9', 'a'};
    putU16(b, kW), putU16(b, kH);
    b.insert(b.end(), {0xF7, 5, 0});  // a global table of 256, background 5
    for (int i = 0; i < 256; ++i) b.insert(b.end(), {uint8_t(i), uint8_t(255 - i), uint8_t(i * 3)});
    for (const Image& m : images) {
        b.insert(b.end(), {0x21, 0xF9, 4, uint8_t(m.disposal << 2 | (m.transparent >= 0 ? 1 : 0)), 7, 0,
                           uint8_t(m.transparent >= 0 ? m.transparent : 0), 0});
        b.push_back(0x2C);
        putU16(b, m.left), putU16(b, m.top), putU16(b, m.width), putU16(b, m.height);
        b.push_back(uint8_t((m.local ? 0x87 : 0) | (m.interlaced ? 0x40 : 0)));
        if (m.local)
            for (int i = 0; i < 256; ++i) b.insert(b.end(), {uint8_t(i * 5), uint8_t(i), uint8_t(200 - i)});
        Bytes data = lzw(pixelsOf(m), m.endEarly);
        b.insert(b.end(), data.begin(), data.end());
    }
    b.push_back(0x3B);
    return b;
}

std::string written(const TempDir& dir, const Bytes& bytes, const std::string& name = "t.gif") {
    std::string path = dir.file(name);
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path;
}

// Every frame until the end or an error: its pixels, palette and delay, or
// the error's text.
std::vector<std::string> framesOf(const std::string& path, int decoders, std::vector<Picture>* pictures = nullptr) {
    GifFrames frames(decoders);
    std::vector<std::string> seen;
    if (Error e = frames.open(path)) return {"open: " + e.text()};
    for (;;) {
        Picture p;
        uint16_t delay = 0;
        bool got = false;
        if (Error e = frames.next(&p, &delay, &got)) {
            seen.push_back("error: " + e.text());
            return seen;
        }
        if (!got) return seen;
        seen.push_back(std::string(p.pixels.begin(), p.pixels.end()) + std::string(p.palette.begin(), p.palette.end()) +
                       std::to_string(p.indexed) + "/" + std::to_string(delay));
        if (pictures) pictures->push_back(p);
    }
}

std::vector<Image> mixedImages() {
    std::vector<Image> images = {
        {0, 0, kW, kH, 1, -1, false, false, 1},
        {30, 22, 16, 12, 1, -1, false, false, 2},      // past the right and bottom edges
        {5, 3, 13, 17, 1, -1, false, true, 3},          // interlaced
        {8, 8, 20, 10, 3, 9, true, false, 4},           // local table, transparent, then the one before
        {2, 2, 60, 50, 2, -1, false, true, 5},          // larger than the screen, then background
        {41, 0, 5, 5, 1, -1, false, false, 6},          // wholly off the screen
        {0, 31, 5, 5, 1, -1, false, false, 7},
        {3, 3, 0, 5, 1, -1, false, false, 8},           // no pixels, yet data of its own
    };
    for (uint8_t i = 0; i < 30; ++i)
        images.push_back({uint16_t(i % 9), uint16_t(i % 7), uint16_t(10 + i % 5), uint16_t(6 + i % 4), 1 + i % 3,
                          i % 4 == 0 ? 17 : -1, i % 5 == 0, i % 3 == 0, uint8_t(10 + i)});
    return images;
}

TEST(GifFrames, DecodedAheadOnThreadsTheFramesAreTheSame) {
    TempDir dir;
    std::string path = written(dir, gifOf(mixedImages()));
    std::vector<Picture> pictures;
    std::vector<std::string> inTurn = framesOf(path, 0, &pictures);
    ASSERT_EQ(inTurn.size(), mixedImages().size());
    for (int decoders : {1, 4, 8}) EXPECT_EQ(framesOf(path, decoders), inTurn) << decoders << " decoders";
    // The image past the edges: its top-left 10x8 is on the screen.
    const Picture& second = pictures[1];
    ASSERT_TRUE(second.indexed);
    for (uint32_t y = 0; y < 8; ++y)
        for (uint32_t x = 0; x < 10; ++x)
            ASSERT_EQ(second.pixels[(22 + y) * kW + 30 + x], (x * 3 + y * 7 + 2) % 251) << x << "," << y;
    // The interlaced one, row by row where it belongs.
    const Picture& third = pictures[2];
    for (uint32_t y = 0; y < 17; ++y) ASSERT_EQ(third.pixels[(3 + y) * kW + 5 + 1], (3 + y * 7 + 3) % 251) << y;
    // The one larger than the screen covers it from (2, 2).
    const Picture& fifth = pictures[4];
    ASSERT_EQ(fifth.pixels[(kH - 1) * kW + kW - 1], ((kW - 3) * 3 + (kH - 3) * 7 + 5) % 251);
}

TEST(GifFrames, ADamagedOrCutImageEndsTheFramesThereOnEveryDecoderCount) {
    TempDir dir;
    std::vector<Image> images = mixedImages();
    images[9].endEarly = 20;  // its data ends before its pixels do
    Bytes whole = gifOf(mixedImages());
    std::vector<std::string> intact = framesOf(written(dir, whole), 0);
    std::string path = written(dir, gifOf(images), "damaged.gif");
    std::string cutPath = written(dir, Bytes(whole.begin(), whole.end() - 40), "cut.gif");  // inside the last image
    for (int decoders : {0, 4}) {
        std::vector<std::string> seen = framesOf(path, decoders);
        ASSERT_EQ(seen.size(), 10u) << decoders;
        EXPECT_EQ(std::vector<std::string>(seen.begin(), seen.begin() + 9),
                  std::vector<std::string>(intact.begin(), intact.begin() + 9));
        EXPECT_EQ(seen[9].rfind("error: cannot read the GIF", 0), 0u) << seen[9];
        seen = framesOf(cutPath, decoders);
        ASSERT_EQ(seen.size(), intact.size()) << decoders;
        EXPECT_EQ(std::vector<std::string>(seen.begin(), seen.end() - 1),
                  std::vector<std::string>(intact.begin(), intact.end() - 1));
        EXPECT_EQ(seen.back().rfind("error: cannot read the GIF", 0), 0u) << seen.back();
    }
}

}  // namespace

#endif  // FLIC_HAVE_GIF
