// The postage stamp of a real file: an FPS_BRUN stamp in frame 0, after a
// prefix chunk, checked against a decode of its bytes written here.
#include "test_stamp_fixtures.h"

using namespace stampfix;

namespace {

uint32_t u32(const Bytes& b, size_t at) {
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
uint16_t u16(const Bytes& b, size_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); }

// Offset of the PSTAMP payload among frame 0's sub-chunks, or 0.
size_t findStampPayload(const Bytes& f) {
    // A zero at offset 80 gives no frame offset, so frame 0 is taken to start right after the
    // 128-byte header.
    size_t frame = u32(f, 80) ? u32(f, 80) : 128;
    size_t at = frame + 16;
    for (int i = 0; i < u16(f, frame + 6); ++i) {
        if (u16(f, at + 4) == 18) return at + 6;
        at += u32(f, at);
    }
    return 0;
}

// Expands rows from signed packet counts: a positive count repeats the one byte that follows, a
// negative one copies that many bytes. So 3, 7 gives 7 7 7, and 0xFE, 200, 201 gives 200 201.
Bytes decodeByteRunAt(const Bytes& f, size_t at, int width, int height) {
    Bytes out;
    for (int r = 0; r < height; ++r) {
        ++at;  // packet count, not used
        int x = 0;
        while (x < width) {
            int8_t count = static_cast<int8_t>(f[at++]);
            int n = count < 0 ? -count : count;
            for (int i = 0; i < n; ++i) out.push_back(count < 0 ? f[at + i] : f[at]);
            at += count < 0 ? n : 1;
            x += n;
        }
        // Cuts off what a last packet put past the line's width, so the next row starts at a
        // multiple of width.
        out.resize(static_cast<size_t>((r + 1) * width));
    }
    return out;
}

}  // namespace

TEST(StampSample, BrunStampMatchesItsChunkAndSixCubePalette) {
    std::string path = testsupport::samplePath("2422.flc");
    if (!testsupport::fileExists(path)) GTEST_SKIP() << "sample 2422.flc absent";
    Bytes f = testsupport::readFile(path);
    size_t p = findStampPayload(f);
    ASSERT_NE(p, 0u);
    // The payload holds height, width and xlate (6 bytes), then the image's size (4), so its type
    // is at 10 and its data at 12.
    ASSERT_EQ(u16(f, p + 10), 15) << "expected an FPS_BRUN stamp";
    int h = u16(f, p), w = u16(f, p + 2);
    ASSERT_EQ(w, 100);
    ASSERT_EQ(h, 63);
    Bytes expected = decodeByteRunAt(f, p + 12, w, h);

    KrnCounters before = counters();
    HostBitmap host;
    ASSERT_EQ(getStamp(path, &host.bm), FLT_SUCCESS);
    EXPECT_EQ(host.bm.width, w);
    EXPECT_EQ(host.bm.height, h);
    EXPECT_EQ(host.bm.bitsPerPixel, 8);
    EXPECT_EQ(host.bm.flags & KRN_BITMAP_PALETTE_FLAG, 0u);
    EXPECT_EQ(host.pixels(), expected);

    ASSERT_NE(host.bm.paletteHandle, nullptr);
    KrnRgbQuad entries[256];
    ASSERT_EQ(krnPaletteGetEntries(host.bm.paletteHandle, entries, 256), 216);
    const uint8_t levels[6] = {0, 42, 85, 128, 170, 213};
    int top = 0;
    for (int i = 0; i < 216; ++i) {
        // The index is 36 x red + 6 x green + blue: entry 181 is (5, 0, 1), so 213, 0, 42.
        EXPECT_EQ(entries[i].red, levels[i / 36]) << i;
        EXPECT_EQ(entries[i].green, levels[i / 6 % 6]) << i;
        EXPECT_EQ(entries[i].blue, levels[i % 6]) << i;
        top = std::max({top, int(entries[i].red), int(entries[i].green), int(entries[i].blue)});
    }
    EXPECT_EQ(top, 213);
    KrnCounters after = counters();
    // host still holds its bitmap, made after before was read, so only open files and memory are
    // compared.
    EXPECT_EQ(after.openFiles, before.openFiles);
    EXPECT_EQ(after.liveMem, before.liveMem);
}
