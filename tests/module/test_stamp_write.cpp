// makePostageStamp and writeStampChunk: the stamp's size and palette, the
// PSTAMP bytes, and a written stamp read back by fltGetStamp.
#include "test_stamp_fixtures.h"

#include "encode/encode.h"

using namespace stampfix;

namespace {

// A solid source: 8-bit through a palette whose entry 7 is (red 255,
// green 0, blue 40), or 24-bit grey 130. Six-cube: (5, 0, 1) = 181 and
// (3, 3, 3) = 129.
struct Source {
    KrnBitmap bm;
    Source(int width, int height, int bits) {
        std::memset(&bm, 0, sizeof bm);
        EXPECT_EQ(krnBitmapInit(&bm, width, height, bits), 1);
        EXPECT_EQ(krnBitmapAllocate(&bm, 1), 1);
        if (bits == 8) {
            KrnRgbQuad entries[256] = {};
            // The quad's fields run blue, green, red, so this is red 255 and blue 40; swapped, the
            // stamp would not come out as 181.
            entries[7] = KrnRgbQuad{40, 0, 255, 0};
            krnBitmapSetPalette(&bm, krnPaletteCreate(entries, 256));
            bm.flags &= ~KRN_BITMAP_PALETTE_FLAG;
        }
        // The row is counted in bytes: 320 pixels at 24 bits make 960 bytes of 130, which is grey
        // because the three channels are equal.
        Bytes row(static_cast<size_t>(width * bits / 8), bits == 8 ? 7 : 130);
        for (int r = 0; r < height; ++r) krnBitmapPutRow(&bm, row.data(), r, static_cast<int32_t>(row.size()));
    }
    ~Source() { krnBitmapFree(&bm); }
    // The destructor frees bm, so a copied Source would free the same storage twice.
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;
};

// Reads width bytes a row, so it is right for 8-bit bitmaps only, which a finished stamp must be.
Bytes rowsOf(KrnBitmap* bm) {
    Bytes all, row(static_cast<size_t>(bm->width));
    for (int r = 0; r < bm->height; ++r) {
        EXPECT_EQ(krnBitmapGetRow(bm, row.data(), r, bm->width), bm->width);
        all.insert(all.end(), row.begin(), row.end());
    }
    return all;
}

// Builds an 8-bit bitmap from pixels given row by row without padding. It gets no palette, and the
// caller must release it with krnBitmapFree.
KrnBitmap smallStamp(int width, int height, const Bytes& pixels) {
    KrnBitmap s;
    std::memset(&s, 0, sizeof s);
    krnBitmapInit(&s, width, height, 8);
    krnBitmapAllocate(&s, 1);
    for (int r = 0; r < height; ++r) krnBitmapPutRow(&s, pixels.data() + r * width, r, width);
    return s;
}

// The bytes writeStampChunk leaves in a new file.
Bytes written(KrnBitmap* stamp, int32_t* rc) {
    // The directory lasts until the return, so the bytes are read back before it goes. A refused
    // stamp gives an empty result, with its code in rc.
    testsupport::TempDir dir;
    std::string path = dir.file("chunk.bin");
    int32_t file = krnFileOpen(path.c_str(), KRN_OPEN_CREATE, 0x180);
    EXPECT_GE(file, 0);
    *rc = writeStampChunk(stamp, file);
    krnFileClose(file);
    return testsupport::readFile(path);
}

}  // namespace

TEST(StampMake, ShrinksToFitKeepingShapeInTheSixCube) {
    struct Size { int w, h, sw, sh; };
    // The limit is 100 x 63 and the tighter side decides, fractions being dropped. 320 x 200 at
    // width 100 is 62.5 high, so 62; 640 x 480 would be 75 high, so height 63 sets the width to
    // 84. A source that already fits, such as 50 x 40, is not enlarged.
    const Size sizes[] = {{320, 200, 100, 62}, {640, 480, 84, 63}, {200, 63, 100, 31},
                          {90, 100, 56, 63},   {50, 40, 50, 40},   {100, 63, 100, 63},
                          // a short side that would round down to 0 keeps 1 pixel
                          {101, 1, 100, 1},    {1, 64, 1, 63},     {700, 6, 100, 1},
                          {1000, 5, 100, 1}};
    for (int bits : {8, 24}) {
        for (const Size& s : sizes) {
            SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h) + " at " + std::to_string(bits));
            KrnCounters before = counters();
            Source src(s.w, s.h, bits);
            KrnBitmap stamp;
            std::memset(&stamp, 0, sizeof stamp);
            ASSERT_EQ(makePostageStamp(&src.bm, &stamp), FLT_SUCCESS);
            EXPECT_EQ(stamp.width, s.sw);
            EXPECT_EQ(stamp.height, s.sh);
            EXPECT_EQ(stamp.bitsPerPixel, 8);
            // A solid source stays solid however the resize samples it, so one index is expected
            // for every pixel: 5 x 36 + 0 x 6 + 1 = 181, or 3 x 36 + 3 x 6 + 3 = 129.
            EXPECT_EQ(rowsOf(&stamp), Bytes(static_cast<size_t>(s.sw * s.sh), bits == 8 ? 181 : 129));
            krnBitmapFree(&stamp);
            EXPECT_EQ(src.bm.width, s.w) << "the source must stay as it was";
            EXPECT_EQ(counters().liveBitmaps, before.liveBitmaps + 1) << "only the source holds storage";
            EXPECT_EQ(counters().liveMem, before.liveMem);
        }
    }
}

TEST(StampMake, ResizeFailureIsReturnedAndFreesTheStamp) {
    Source src(320, 200, 8);
    KrnCounters before = counters();
    KrnBitmap stamp;
    std::memset(&stamp, 0, sizeof stamp);
    // Call numbers start from here; without the reset the calls made for src could shift which one
    // fails.
    krnTestResetCalls();
    krnTestFailAt(2);  // the copy, then the resize
    int32_t rc = makePostageStamp(&src.bm, &stamp);
    EXPECT_TRUE(krnTestFaultFired());
    krnTestFailAt(0);
    EXPECT_EQ(rc, KRN_ERR_FAULT);
    expectNothingLeft(before, "320 x 200");
}

TEST(StampWrite, CopyFormBytes) {
    Bytes pixels = {1, 2, 3, 200, 201, 215};
    KrnBitmap stamp = smallStamp(3, 2, pixels);
    int32_t rc = 0;
    Bytes bytes = written(&stamp, &rc);
    EXPECT_EQ(rc, FLT_SUCCESS);
    const Bytes expected = {24, 0, 0, 0, 18, 0,  // sub-chunk: size 3 x 2 + 18, PSTAMP
                            2, 0, 3, 0, 1, 0,    // height, width, xlate
                            12, 0, 0, 0, 16, 0,  // image sub-chunk: size 3 x 2 + 6, FPS_COPY
                            1, 2, 3, 200, 201, 215};
    EXPECT_EQ(bytes, expected);
    // Rows stored bottom first are written top row first.
    stamp.rowOrder = 2;
    // Only the row order mark has changed, not the stored pixels, so the same storage must come
    // out with its two rows exchanged.
    Bytes flipped = written(&stamp, &rc);
    EXPECT_EQ(rc, FLT_SUCCESS);
    EXPECT_EQ(Bytes(flipped.begin() + 18, flipped.end()), Bytes({200, 201, 215, 1, 2, 3}));
    krnBitmapFree(&stamp);
}

TEST(StampWrite, RefusesWhatDoesNotFitAndShortWrites) {
    KrnBitmap wide = smallStamp(101, 1, Bytes(101, 5));
    int32_t rc = 0;
    // 101 is one past the width limit, and the refusal must come before the first write, since
    // even a partial chunk would leave bytes in the file.
    EXPECT_TRUE(written(&wide, &rc).empty());
    EXPECT_EQ(rc, FLT_ERR_SIZE);
    krnBitmapFree(&wide);

    testsupport::TempDir dir;
    std::string path = dir.file("ro.bin");
    testsupport::writeFile(path, {});
    KrnBitmap stamp = smallStamp(3, 2, Bytes(6, 1));
    // Opened for reading only, the handle is valid but a write to it fails, which must reach the
    // caller as FLT_ERR_WRITE.
    int32_t file = krnFileOpen(path.c_str(), KRN_OPEN_READ, 0x100);
    ASSERT_GE(file, 0);
    EXPECT_EQ(writeStampChunk(&stamp, file), FLT_ERR_WRITE);
    krnFileClose(file);
    krnBitmapFree(&stamp);
}

TEST(StampWrite, WrittenStampReadsBack) {
    // A 160 x 100 source of stripes through a palette of greys.
    KrnBitmap src;
    std::memset(&src, 0, sizeof src);
    ASSERT_EQ(krnBitmapInit(&src, 160, 100, 8), 1);
    ASSERT_EQ(krnBitmapAllocate(&src, 1), 1);
    KrnRgbQuad greys[256];
    for (int i = 0; i < 256; ++i) greys[i] = KrnRgbQuad{uint8_t(i), uint8_t(i), uint8_t(i), 0};
    krnBitmapSetPalette(&src, krnPaletteCreate(greys, 256));
    Bytes row(160);
    for (int r = 0; r < 100; ++r) {
        // Blocks of 16 x 10 pixels. The sum reaches 9 + 9 = 18, and 18 x 25 = 450 wraps to 194 in
        // a byte; the palette maps each index to the same grey.
        for (int x = 0; x < 160; ++x) row[x] = static_cast<uint8_t>((x / 16 + r / 10) * 25);
        krnBitmapPutRow(&src, row.data(), r, 160);
    }
    KrnBitmap stamp;
    std::memset(&stamp, 0, sizeof stamp);
    ASSERT_EQ(makePostageStamp(&src, &stamp), FLT_SUCCESS);
    krnBitmapFree(&src);
    int32_t rc = 0;
    Bytes chunk = written(&stamp, &rc);
    ASSERT_EQ(rc, FLT_SUCCESS);
    Bytes expected = rowsOf(&stamp);
    krnBitmapFree(&stamp);

    testsupport::TempDir dir;
    std::string path = dir.file("stamped.flc");
    testsupport::writeFile(path, oneFrame(160, 100, {chunk, FlicBuilder::color256(grey768())}).build());
    HostBitmap host;
    ASSERT_EQ(getStamp(path, &host.bm), FLT_SUCCESS);
    EXPECT_EQ(host.bm.width, 100);
    EXPECT_EQ(host.bm.height, 62);
    EXPECT_EQ(host.pixels(), expected);
    // A stamp of one flat colour would also read back equal, so the comparison alone would not
    // show a lost picture.
    EXPECT_GT(std::set<uint8_t>(expected.begin(), expected.end()).size(), 3u) << "the stripes must survive";
}

TEST(StampMake, KernelFailureIsNeverASuccess) {
    // Copy, resize and colour reduction each fail once in turn: a stamp
    // left unreduced (a 24-bit one above all) must not pass as made.
    for (int bits : {8, 24}) {
        Source src(320, 200, bits);
        KrnCounters before = counters();
        krnTestResetCalls();
        KrnBitmap stamp;
        std::memset(&stamp, 0, sizeof stamp);
        ASSERT_EQ(makePostageStamp(&src.bm, &stamp), FLT_SUCCESS);
        // The run without faults gives the number of calls to sweep; it is read before the free so
        // that only makePostageStamp's calls count.
        uint32_t calls = counters().calls;
        krnBitmapFree(&stamp);
        for (uint32_t n = 1; n <= calls; ++n) {
            std::string what = std::to_string(bits) + "-bit, fault at call " + std::to_string(n);
            std::memset(&stamp, 0, sizeof stamp);
            krnTestFailAt(n);
            int32_t rc = makePostageStamp(&src.bm, &stamp);
            int32_t fired = krnTestFaultFired();
            krnTestFailAt(0);
            if (fired) {
                EXPECT_LT(rc, 0) << what;
                // Checked ahead of the free below: after a failure makePostageStamp itself must
                // have released what it allocated.
                expectNothingLeft(before, what);
            } else {
                EXPECT_EQ(rc, FLT_SUCCESS) << what;
            }
            krnBitmapFree(&stamp);
        }
    }
}
