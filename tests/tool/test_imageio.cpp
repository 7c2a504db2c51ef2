// test_imageio.cpp -- the image readers and writers as a library: what they
// read back is what they wrote, and a file they cannot read is an error that
// names it, with the result code the tool reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "flic/flt_result.h"
#include "imageio/frame_pattern.h"
#include "imageio/png_io.h"
#include "imageio/quantize.h"
#include "support/test_support.h"

namespace {

using imageio::Picture;
using testsupport::TempDir;

// The pixel bytes step by 7, which shares no factor with 256, so each 256 in a row hold every
// value once. The palette counts down from 255, wrapping modulo 256, so entry 0 is 255, 254, 253
// and a read that mixed up pixels and palette would show.
Picture indexedPicture(uint32_t width, uint32_t height) {
    Picture p;
    p.width = width, p.height = height, p.indexed = true, p.paletteCount = 256;
    p.pixels.resize(size_t(width) * height);
    for (size_t i = 0; i < p.pixels.size(); ++i) p.pixels[i] = uint8_t(i * 7 + 3);
    for (size_t i = 0; i < p.palette.size(); ++i) p.palette[i] = uint8_t(255 - i);
    return p;
}

// Each case writes a picture, reads it back and compares size, kind and content. Pixel values are
// not held below paletteCount: the 1x1 case stores index 3 beside a one-entry palette, and it has
// to come back as 3.
TEST(PngIo, IndexedAndRgbPngsReadBackAsWritten) {
    TempDir dir;
    struct Case {
        uint32_t width, height;
        int paletteCount;  // 0: RGB
    } cases[] = {{13, 5, 256}, {1, 1, 1}, {300, 2, 17}, {7, 3, 0}, {1, 40, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " " + std::to_string(c.paletteCount));
        const std::string path = dir.file("image.png");
        // An RGB image needs three bytes a pixel, so the same generator is asked for three times
        // the height: 7x3 becomes 7x9, the 63 bytes of 21 pixels.
        Picture written = indexedPicture(c.width, c.height * (c.paletteCount ? 1 : 3));
        FILE* file = std::fopen(path.c_str(), "wb");
        ASSERT_NE(file, nullptr);
        if (c.paletteCount)
            EXPECT_FALSE(imageio::writeIndexedPng(file, path, c.width, c.height, written.pixels.data(),
                                                  written.palette.data(), c.paletteCount));
        else
            EXPECT_FALSE(imageio::writeRgbPng(file, path, c.width, c.height, written.pixels.data()));
        // The writers leave the file open for the caller. It has to be closed before readPng opens
        // the path, or bytes still buffered in the stream would be absent from the file.
        ASSERT_EQ(std::fclose(file), 0);
        Picture read;
        ASSERT_FALSE(imageio::readPng(path, &read));
        EXPECT_EQ(read.indexed, c.paletteCount != 0);
        EXPECT_EQ(read.width, c.width);
        EXPECT_EQ(read.height, c.height);
        if (c.paletteCount) {
            EXPECT_EQ(read.pixels, written.pixels);
            EXPECT_EQ(read.paletteCount, c.paletteCount);
            // Only the entries written are compared, three bytes each: 51 bytes for 17 colours.
            EXPECT_TRUE(std::equal(read.palette.begin(), read.palette.begin() + 3 * c.paletteCount,
                                   written.palette.begin()));
        } else {
            // RGB comes back as RGBA, opaque.
            ASSERT_EQ(read.pixels.size(), size_t(4) * c.width * c.height);
            // The strides differ, 4 bytes a pixel read against 3 written: for pixel 2, green is
            // byte 9 of read and byte 7 of written.
            for (size_t p = 0; p < size_t(c.width) * c.height; ++p)
                for (size_t k = 0; k < 4; ++k)
                    ASSERT_EQ(read.pixels[4 * p + k], k < 3 ? written.pixels[3 * p + k] : 255) << p;
        }
    }
}

TEST(PngIo, AFileThatIsNoPngIsAnErrorNamingIt) {
    TempDir dir;
    testsupport::writeFile(dir.file("text.png"), {'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'});
    // The full eight-byte PNG signature, then two bytes of the four that give the first chunk's
    // length. The file thus passes for a PNG and fails only on reading further, unlike text.png,
    // which fails at the signature.
    testsupport::writeFile(dir.file("cut.png"), {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0});
    struct Case {
        const char* file;
        std::string text;
    } cases[] = {
        {"missing.png", "cannot open: " + filesafe::systemReason(ENOENT)},
        {"text.png", "not a PNG image"},
        {"cut.png", "Read Error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Picture image;
        imageio::Error e = imageio::readPng(dir.file(c.file), &image);
        ASSERT_TRUE(e);
        // The path is carried in subject alone; text() is compared with the bare reason. All three
        // faults share one result code, so only the text tells them apart.
        EXPECT_EQ(e.subject, dir.file(c.file));
        EXPECT_EQ(e.text(), c.text);
        EXPECT_EQ(e.code, FLT_ERR_OPEN_READ);
    }
}

// Red takes the low 8 bits of p and green its bits 2 to 9, so all 1024 pixels differ in colour,
// four times what a 256-entry palette can hold. Pixels 0 and 256, for instance, share red 0 but
// have green 0 and 64.
TEST(Quantize, FewColoursMapExactlyAndManyAreQuantised) {
    Picture rgba;
    rgba.width = 32, rgba.height = 32;
    rgba.pixels.resize(4 * 32 * 32);
    for (size_t p = 0; p < 32 * 32; ++p) {
        rgba.pixels[4 * p] = uint8_t(p), rgba.pixels[4 * p + 1] = uint8_t(p >> 2), rgba.pixels[4 * p + 2] = 9;
        rgba.pixels[4 * p + 3] = 255;
    }
    Picture page;
    // Starts as a value neither check expects, so a toPage that left it unset would fail the first
    // one.
    imageio::Conversion how = imageio::Conversion::Indexed;
    ASSERT_FALSE(imageio::toPage(rgba, "many", false, &page, &how));
    EXPECT_EQ(how, imageio::Conversion::Quantised);
    EXPECT_TRUE(page.indexed);
    EXPECT_EQ(page.pixels.size(), size_t(32 * 32));

    // Blue 9 and alpha 255 stay from before, which leaves exactly four colours, red 0 to 3.
    for (size_t p = 0; p < 32 * 32; ++p) rgba.pixels[4 * p] = uint8_t(p & 3), rgba.pixels[4 * p + 1] = 0;
    ASSERT_FALSE(imageio::toPage(rgba, "four", false, &page, &how));
    EXPECT_EQ(how, imageio::Conversion::Exact);
    // Looks each colour up through the palette, so the order in which toPage numbers the four
    // entries is free.
    for (size_t p = 0; p < 32 * 32; ++p) ASSERT_EQ(page.palette[3 * page.pixels[p]], uint8_t(p & 3));
}

TEST(FramePattern, APatternIsParsedOrItsFaultSaid) {
    imageio::FramePattern pattern;
    ASSERT_FALSE(imageio::parseFramePattern("frames/%04d.png", &pattern));
    EXPECT_EQ(pattern.name(7), "frames/0007.png");
    struct Case {
        const char* text;
        const char* what;
    } cases[] = {
        {"a%x.png", "a%x.png: a pattern holds %d or %0Nd, as frames/%04d.png"},
        {"a%0123d.png", "bad number in a%0123d.png"},
        {"a%d%d.png", "a%d%d.png: a pattern holds one number"},
    };
    // The faults are, in turn, a conversion other than %d, a malformed width and a second number.
    // The whole message is compared, including the pattern it quotes.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        imageio::Error e = imageio::parseFramePattern(c.text, &pattern);
        ASSERT_TRUE(e);
        EXPECT_EQ(e.what, c.what);
    }
}

}  // namespace
