// Resize (nearest neighbour for 8-bit, area average for 24-bit) and colour
// reduction to a table, on small fixtures with hand-computed results.
#include <gtest/gtest.h>

#include <random>

#include "kernel/kernel_fixtures.h"

using kt::Bytes;

// Destination pixel i takes the source pixel that contains (i + 0.5) * source size / destination
// size. Going from 3 rows to 2 gives 0.75 and 2.25, so source rows 0 and 2 are kept and row 1 is
// dropped. The resize works in place, so the fields that are not geometry must also survive the
// change of storage.
TEST(KernelResize, NearestNeighbourFor8Bit) {
    // 5 x 3, pixel (x, y) = 10y + x; rows padded to 8 bytes.
    kt::Bitmap b(5, 3, 8, {{0, 1, 2, 3, 4}, {10, 11, 12, 13, 14}, {20, 21, 22, 23, 24}});
    KrnRgbQuad q = kt::bgr(9, 9, 9);
    krnBitmapSetPalette(&b.bm, krnPaletteCreate(&q, 1));
    b.bm.flags = 0x20010;
    b.bm.rowOrder = 2;
    b.bm.frameDelay = 40;
    int32_t live = kt::counters().liveBitmaps;
    ASSERT_EQ(krnBitmapResize(&b.bm, 3, 2, 2), 1);
    EXPECT_EQ(b.bm.width, 3);
    EXPECT_EQ(b.bm.height, 2);
    EXPECT_EQ(b.bm.bytesPerRow, 4);
    EXPECT_EQ(b.row(0, 3), (Bytes{0, 2, 4}));  // pixel centres 5/6, 15/6, 25/6
    EXPECT_EQ(b.row(1, 3), (Bytes{20, 22, 24}));
    // Creating a palette from the same entries is expected to give the same handle again, so
    // comparing pointers is enough to compare contents.
    EXPECT_EQ(b.bm.paletteHandle, krnPaletteCreate(&q, 1));
    EXPECT_EQ(b.bm.flags, 0x20010u);
    EXPECT_EQ(b.bm.rowOrder, 2);
    EXPECT_EQ(b.bm.frameDelay, 40u);
    EXPECT_EQ(kt::counters().liveBitmaps, live) << "old storage released";

    // Enlarging repeats pixels and does not blend them: the centres 0.25, 0.75, 1.25 and 1.75 fall
    // in source columns 0, 0, 1 and 1, and both new rows come from the single source row.
    kt::Bitmap up(2, 1, 8, {{7, 9}});
    ASSERT_EQ(krnBitmapResize(&up.bm, 4, 2, 2), 1);
    EXPECT_EQ(up.row(0, 4), (Bytes{7, 7, 9, 9}));
    EXPECT_EQ(up.row(1, 4), (Bytes{7, 7, 9, 9}));
}

// Each channel is averaged on its own over the source area a destination pixel covers, weighted by
// overlap and rounded to nearest. In the first case a destination pixel spans 1.5 source pixels,
// so blue is (2 * 0 + 30) / 3 = 10 and then (30 + 2 * 90) / 3 = 70.
TEST(KernelResize, AreaAverageFor24Bit) {
    struct Case {
        const char* name;
        int32_t sw, sh;
        std::vector<Bytes> rows;  // blue, green, red per pixel
        int32_t dw, dh;
        std::vector<Bytes> expected;
    };
    const Case cases[] = {
        // 3 -> 2: weights 2/3 + 1/3 and 1/3 + 2/3; red (20 + 20) / 3 = 13.3 -> 13.
        {"3x1 to 2x1", 3, 1, {{0, 255, 10, 30, 0, 20, 90, 0, 31}}, 2, 1, {{10, 170, 13, 70, 0, 27}}},
        // 1, 2, 3, 5 average to 2.75 -> 3.
        {"2x2 to 1x1", 2, 2, {{1, 0, 0, 2, 0, 0}, {3, 0, 0, 5, 100, 0}}, 1, 1, {{3, 25, 0}}},
        // Weights (4 2 / 2 1) / 9 and their mirror images: 210/9, 330/9, 570/9, 690/9.
        {"3x3 to 2x2", 3, 3,
         {{10, 0, 255, 20, 0, 255, 30, 0, 255}, {40, 0, 255, 50, 0, 255, 60, 0, 255}, {70, 0, 255, 80, 0, 255, 90, 0, 255}},
         2, 2, {{23, 0, 255, 37, 0, 255}, {63, 0, 255, 77, 0, 255}}},
        {"1x1 to 3x2", 1, 1, {{5, 6, 7}}, 3, 2, {{5, 6, 7, 5, 6, 7, 5, 6, 7}, {5, 6, 7, 5, 6, 7, 5, 6, 7}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kt::Bitmap b(c.sw, c.sh, 24, c.rows);
        ASSERT_EQ(krnBitmapResize(&b.bm, c.dw, c.dh, 2), 1);
        ASSERT_EQ(b.bm.width, c.dw);
        ASSERT_EQ(b.bm.height, c.dh);
        // Rows are padded to whole 32-bit words: 2 pixels take 48 bits, and (48 + 31) / 32 * 4
        // gives 8 bytes, of which the row check below reads the 6 that hold pixels.
        EXPECT_EQ(b.bm.bytesPerRow, (c.dw * 24 + 31) / 32 * 4);
        for (int32_t r = 0; r < c.dh; ++r) EXPECT_EQ(b.row(r, c.dw * 3), c.expected[r]) << "row " << r;
    }
}

// A record that was initialised but has no pixels can still be resized: its geometry changes and
// storage stays null. The second half checks that a refused resize leaves the record's width as it
// was.
TEST(KernelResize, ArgumentsAndRecordsWithoutStorage) {
    KrnBitmap b{};
    ASSERT_EQ(krnBitmapInit(&b, 10, 10, 24), 1);
    ASSERT_EQ(krnBitmapResize(&b, 3, 4, 2), 1);
    EXPECT_EQ(b.width, 3);
    EXPECT_EQ(b.height, 4);
    EXPECT_EQ(b.bytesPerRow, 12);
    EXPECT_EQ(b.storage, nullptr);

    kt::Bitmap s(4, 4, 8);
    // The first element spells out the pair type because the braced ones after it have none to
    // deduce from.
    for (auto wh : {std::pair<int32_t, int32_t>{0, 4}, {4, 0}, {-3, 2}, {100, 0}}) {
        EXPECT_EQ(krnBitmapResize(&s.bm, wh.first, wh.second, 2), KRN_ERR_ARGUMENT);
        EXPECT_EQ(s.bm.width, 4);
    }
    EXPECT_EQ(krnBitmapResize(&s.bm, 2, 2, 1), KRN_ERR_ARGUMENT) << "only mode 2 is known";
    // Both sides are positive, so this fails on size and not as a bad argument: 65536 padded bytes
    // times 65535 rows is 4294901760, just under 4 GiB and beyond a signed 32-bit count.
    EXPECT_EQ(krnBitmapResize(&s.bm, 65535, 65535, 2), KRN_ERR_NO_MEMORY);
    EXPECT_EQ(s.bm.width, 4);
    EXPECT_EQ(krnBitmapResize(nullptr, 2, 2, 2), KRN_ERR_ARGUMENT);
}

namespace {

// Entries are given as blue, green, red: black, white, a red of 200 and a blue of 200. Their order
// matters, since the tests expect positions in this table as pixel values.
const KrnRgbQuad kTable[] = {kt::bgr(0, 0, 0), kt::bgr(255, 255, 255), kt::bgr(0, 0, 200), kt::bgr(200, 0, 0)};

KrnPalette* tablePalette(int32_t count) { return krnPaletteCreate(kTable, count); }

}  // namespace

// An indexed pixel is looked up in the source palette first, and that colour is then matched to
// the nearest table entry by squared distance. Pure red is 55 * 55 = 3025 from entry 2 but 65025
// from black, so index 0 becomes 2.
TEST(KernelColorReduce, IndexedSourceThroughItsPalette) {
    // Source palette: 0 red, 1 blue, 2 near black.
    KrnRgbQuad source[3] = {kt::bgr(0, 0, 255), kt::bgr(250, 0, 0), kt::bgr(10, 10, 10)};
    kt::Bitmap src(3, 1, 8, {{0, 1, 2}});
    krnBitmapSetPalette(&src.bm, krnPaletteCreate(source, 3));
    src.bm.flags = 0x20000 | 0x4;
    KrnBitmap dst{};
    ASSERT_EQ(krnBitmapColorReduce(&src.bm, &dst, 8, 0x10010, kTable, 0, 4, 0, 0), 1);
    Bytes got(3);
    ASSERT_EQ(krnBitmapGetRow(&dst, got.data(), 0, 3), 3);
    EXPECT_EQ(got, (Bytes{2, 3, 0}));
    EXPECT_EQ(dst.paletteHandle, tablePalette(4));
    EXPECT_EQ(dst.flags, 0x4u) << "palette flag cleared";
    EXPECT_EQ(src.row(0, 3), (Bytes{0, 1, 2})) << "source untouched";
    krnBitmapFree(&dst);

    // No palette: an index reads as that grey; 127 is nearer black, 128 white.
    kt::Bitmap grey(4, 1, 8, {{0, 127, 128, 255}});
    // Source and destination are the same record here. A count of 2 limits the search to black and
    // white, and grey 127 is 3 * 127 * 127 = 48387 from black against 49152 from white.
    ASSERT_EQ(krnBitmapColorReduce(&grey.bm, &grey.bm, 8, 0x10010, kTable, 0, 2, 0, 0), 1);
    EXPECT_EQ(grey.row(0, 4), (Bytes{0, 0, 1, 1}));
    EXPECT_EQ(grey.bm.paletteHandle, tablePalette(2));
}

TEST(KernelColorReduce, TrueColorInPlaceBecomes8Bit) {
    // (1,1,1) lies as near black as grey 2: the lower index wins.
    const KrnRgbQuad table[] = {kt::bgr(0, 0, 0), kt::bgr(2, 2, 2), kt::bgr(0, 0, 255)};
    kt::Bitmap b(3, 2, 24, {{1, 1, 1, 2, 2, 3, 10, 20, 240}, {0, 0, 0, 255, 255, 255, 0, 0, 128}});
    int32_t live = kt::counters().liveBitmaps;
    ASSERT_EQ(krnBitmapColorReduce(&b.bm, &b.bm, 8, 0x10010, table, 0, 3, 0, 0), 1);
    EXPECT_EQ(b.bm.bitsPerPixel, 8);
    EXPECT_EQ(b.bm.bytesPerRow, 4);
    EXPECT_EQ(b.bm.width, 3);
    // (2, 2, 3) is at distance 1 from grey 2, and (10, 20, 240) is at 100 + 400 + 225 = 725 from
    // red.
    EXPECT_EQ(b.row(0, 3), (Bytes{0, 1, 2}));
    // White is nearer pure red than grey 2; red 128 is nearer grey 2 than red 255.
    EXPECT_EQ(b.row(1, 3), (Bytes{0, 2, 1}));
    EXPECT_EQ(kt::counters().liveBitmaps, live);

    EXPECT_EQ(krnBitmapColorReduce(&b.bm, &b.bm, 24, 0, table, 0, 3, 0, 0), KRN_ERR_ARGUMENT);
    EXPECT_EQ(krnBitmapColorReduce(&b.bm, &b.bm, 8, 0, table, 0, 0, 0, 0), KRN_ERR_ARGUMENT);
    EXPECT_EQ(krnBitmapColorReduce(&b.bm, &b.bm, 8, 0, nullptr, 0, 3, 0, 0), KRN_ERR_ARGUMENT);
    // The arguments are valid this time, but there are no pixels to convert, hence a state error
    // instead of an argument error.
    KrnBitmap empty{};
    ASSERT_EQ(krnBitmapInit(&empty, 2, 2, 24), 1);
    EXPECT_EQ(krnBitmapColorReduce(&empty, &empty, 8, 0, table, 0, 3, 0, 0), KRN_ERR_STATE);
}

// Many distinct colours through the cache give the exhaustive search's answer.
TEST(KernelColorReduce, TrueColorMatchesExhaustiveSearch) {
    // A 6 x 6 x 6 colour cube with blue varying fastest; the levels are 0, 42, 85, 128, 170 and
    // 213.
    KrnRgbQuad cube[216];
    for (int i = 0; i < 216; ++i) {
        auto level = [](int k) { return static_cast<uint8_t>(256 * k / 6); };
        cube[i] = kt::bgr(level(i % 6), level(i / 6 % 6), level(i / 36));
    }
    const int32_t w = 97, h = 61;
    std::mt19937 rng(7);
    std::vector<Bytes> rows(h);
    for (auto& r : rows) {
        r.resize(w * 3);
        // About a quarter of the bytes are multiples of 32, the rest take any value. The fixed
        // seed makes a failure repeatable.
        for (auto& v : r) v = static_cast<uint8_t>(rng() % 4 == 0 ? rng() % 8 * 32 : rng());
    }
    kt::Bitmap src(w, h, 24, rows);
    // The destination starts as a 1 x 1 bitmap with its own storage, so the call also has to give
    // it the source's size.
    kt::Bitmap dst(1, 1, 8);
    ASSERT_EQ(krnBitmapColorReduce(&src.bm, &dst.bm, 8, 0x10010, cube, 0, 216, 0, 0), 1);
    int wrong = 0;
    for (int32_t y = 0; y < h; ++y) {
        Bytes got = dst.row(y, w);
        ASSERT_EQ(got.size(), static_cast<size_t>(w));
        for (int32_t x = 0; x < w; ++x) {
            const uint8_t* p = &rows[y][x * 3];
            int best = 0, bestD = 1 << 30;
            for (int i = 0; i < 216; ++i) {
                int db = p[0] - cube[i].blue, dg = p[1] - cube[i].green, dr = p[2] - cube[i].red;
                int d = db * db + dg * dg + dr * dr;
                // The strict comparison keeps the lowest index on a tie, the same rule the kernel
                // follows; with <= equally near entries would count as wrong.
                if (d < bestD) bestD = d, best = i;
            }
            wrong += got[x] != best;
        }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(src.bm.bitsPerPixel, 24) << "a separate destination leaves the source alone";
}
