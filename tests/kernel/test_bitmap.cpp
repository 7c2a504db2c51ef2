// Bitmap records: initialise, allocate, free, row bounds, copy, access,
// finalize; and the palette pool.
#include <gtest/gtest.h>

#include "kernel/kernel_fixtures.h"

using kt::Bytes;

TEST(KernelBitmap, InitSetsGeometryAndRefusesBadSizes) {
    struct Case { int32_t w, h, bits, result, bytesPerRow; };
    const Case cases[] = {
        {1, 1, 8, 1, 4},     {5, 2, 8, 1, 8},      {321, 200, 8, 1, 324}, {3, 1, 24, 1, 12},
        {4, 1, 24, 1, 12},   {0, 5, 8, KRN_ERR_ARGUMENT, 0}, {5, -1, 8, KRN_ERR_ARGUMENT, 0},
        {5, 5, 16, KRN_ERR_ARGUMENT, 0}, {5, 5, 0, KRN_ERR_ARGUMENT, 0},
        {65535, 65535, 8, KRN_ERR_NO_MEMORY, 0}, {32768, 32769, 8, KRN_ERR_NO_MEMORY, 0},
        {32768, 32768, 8, 1, 32768},  // exactly 1 GiB
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << "x" << c.bits);
        KrnBitmap b;
        std::memset(&b, 0xA5, sizeof b);
        uint8_t garbage[16];
        b.storage = garbage;  // not the kernel's: must never be freed
        ASSERT_EQ(krnBitmapInit(&b, c.w, c.h, c.bits), c.result);
        if (c.result != 1) continue;
        EXPECT_EQ(b.width, c.w);
        EXPECT_EQ(b.height, c.h);
        EXPECT_EQ(b.bitsPerPixel, c.bits);
        EXPECT_EQ(b.bytesPerRow, c.bytesPerRow);
        EXPECT_EQ(b.storage, nullptr);
        EXPECT_EQ(b.flags, 0u);
        EXPECT_EQ(b.paletteHandle, nullptr);
        EXPECT_EQ(b.rowOrder | b.pixelOrder | b.accessCount, 0);
        EXPECT_EQ(b.frameDelay, 0u);
    }
    EXPECT_EQ(krnBitmapInit(nullptr, 1, 1, 8), KRN_ERR_ARGUMENT);
}

TEST(KernelBitmap, AllocateAndFreeTrackStorage) {
    int32_t before = kt::counters().liveBitmaps;
    KrnBitmap b{};
    ASSERT_EQ(krnBitmapInit(&b, 7, 3, 24), 1);
    ASSERT_EQ(krnBitmapAllocate(&b, 1), 1);
    ASSERT_NE(b.storage, nullptr);
    EXPECT_EQ(kt::counters().liveBitmaps, before + 1);
    Bytes zero(24, 0);
    for (int32_t r = 0; r < 3; ++r) {
        Bytes row(24, 1);
        ASSERT_EQ(krnBitmapGetRow(&b, row.data(), r, 24), 24);
        EXPECT_EQ(row, zero);
    }
    EXPECT_EQ(krnBitmapAllocate(&b, 1), KRN_ERR_STATE);
    EXPECT_EQ(krnBitmapFinalize(&b), 1);

    // Init again releases the storage it held.
    ASSERT_EQ(krnBitmapInit(&b, 2, 2, 8), 1);
    EXPECT_EQ(kt::counters().liveBitmaps, before);
    EXPECT_EQ(krnBitmapFinalize(&b), KRN_ERR_STATE);

    // A record whose fields claim an impossible size fails cleanly.
    b.width = 65535;
    b.height = 65535;
    EXPECT_EQ(krnBitmapAllocate(&b, 1), KRN_ERR_NO_MEMORY);
    EXPECT_EQ(b.storage, nullptr);
    b.bitsPerPixel = 24;
    EXPECT_EQ(krnBitmapAllocate(&b, 1), KRN_ERR_NO_MEMORY);

    // Free leaves the palette alone and never frees foreign storage.
    ASSERT_EQ(krnBitmapInit(&b, 2, 2, 8), 1);
    ASSERT_EQ(krnBitmapAllocate(&b, 1), 1);
    KrnRgbQuad q = kt::bgr(1, 2, 3);
    b.paletteHandle = krnPaletteCreate(&q, 1);
    EXPECT_EQ(krnBitmapFree(&b), 1);
    EXPECT_EQ(b.storage, nullptr);
    EXPECT_NE(b.paletteHandle, nullptr);
    EXPECT_EQ(kt::counters().liveBitmaps, before);
    uint8_t foreign[8];
    b.storage = foreign;
    EXPECT_EQ(krnBitmapFree(&b), 1);
    EXPECT_EQ(kt::counters().liveBitmaps, before);
    EXPECT_EQ(krnBitmapFree(&b), 1) << "freeing twice is harmless";
}

TEST(KernelBitmap, RowsOutsideTheBitmapAreRefused) {
    kt::Bitmap b(5, 3, 8);  // 8 bytes per stored row
    ASSERT_NE(b.bm.storage, nullptr);
    Bytes data = kt::pattern(8, 1);
    ASSERT_EQ(krnBitmapPutRow(&b.bm, data.data(), 2, 8), 8);
    struct Case { int32_t row, bytes; };
    for (Case c : {Case{-1, 5}, Case{3, 5}, Case{INT32_MAX, 1}, Case{0, 9}, Case{0, -1}, Case{2, INT32_MAX}}) {
        SCOPED_TRACE(::testing::Message() << c.row << "," << c.bytes);
        Bytes buffer(16, 0xEE);
        EXPECT_EQ(krnBitmapGetRow(&b.bm, buffer.data(), c.row, c.bytes), KRN_ERR_ROW);
        EXPECT_EQ(buffer, Bytes(16, 0xEE)) << "nothing copied out";
        EXPECT_EQ(krnBitmapPutRow(&b.bm, buffer.data(), c.row, c.bytes), KRN_ERR_ROW);
    }
    EXPECT_EQ(krnBitmapGetRow(&b.bm, nullptr, 0, 5), KRN_ERR_ROW);
    EXPECT_EQ(krnBitmapPutRow(&b.bm, nullptr, 0, 5), KRN_ERR_ROW);
    for (int32_t r = 0; r < 2; ++r) EXPECT_EQ(b.row(r), Bytes(8, 0)) << "refused puts stored nothing";
    EXPECT_EQ(b.row(2), data);
    EXPECT_EQ(b.row(2, 0).size(), 0u);
    Bytes part(3);
    EXPECT_EQ(krnBitmapGetRow(&b.bm, part.data(), 2, 3), 3);
    EXPECT_EQ(part, Bytes(data.begin(), data.begin() + 3));

    KrnBitmap empty{};
    ASSERT_EQ(krnBitmapInit(&empty, 5, 3, 8), 1);
    EXPECT_EQ(krnBitmapGetRow(&empty, part.data(), 0, 3), KRN_ERR_ROW) << "no storage";
    EXPECT_EQ(krnBitmapPutRow(&empty, part.data(), 0, 3), KRN_ERR_ROW);

    // Fields enlarged after allocation cannot reach past the storage.
    b.bm.height = 1000;
    EXPECT_EQ(krnBitmapPutRow(&b.bm, data.data(), 999, 8), KRN_ERR_ROW);
    b.bm.height = 3;
}

TEST(KernelBitmap, CopyIsIndependent) {
    int32_t before = kt::counters().liveBitmaps;
    KrnRgbQuad q[2] = {kt::bgr(1, 2, 3), kt::bgr(4, 5, 6)};
    KrnPalette* palette = krnPaletteCreate(q, 2);
    Bytes row0 = kt::pattern(12, 3), row1 = kt::pattern(12, 9);
    KrnBitmap dst{};
    {
        kt::Bitmap src(4, 2, 24, {row0, row1});
        src.bm.paletteHandle = palette;
        src.bm.flags = 0x10;
        src.bm.rowOrder = 2;
        src.bm.frameDelay = 70;
        ASSERT_EQ(krnBitmapInit(&dst, 9, 9, 8), 1);
        ASSERT_EQ(krnBitmapAllocate(&dst, 1), 1);
        EXPECT_EQ(kt::counters().liveBitmaps, before + 2);
        ASSERT_EQ(krnBitmapCopy(&dst, &src.bm), 1);
        EXPECT_EQ(kt::counters().liveBitmaps, before + 2) << "the destination's old storage is released";
        EXPECT_NE(dst.storage, src.bm.storage);
        EXPECT_EQ(dst.width, 4);
        EXPECT_EQ(dst.height, 2);
        EXPECT_EQ(dst.bitsPerPixel, 24);
        EXPECT_EQ(dst.bytesPerRow, 12);
        EXPECT_EQ(dst.paletteHandle, palette);
        EXPECT_EQ(dst.flags, 0x10u);
        EXPECT_EQ(dst.rowOrder, 2);
        EXPECT_EQ(dst.frameDelay, 70u);
        Bytes other(12, 0x55);
        ASSERT_EQ(krnBitmapPutRow(&src.bm, other.data(), 0, 12), 12);
        EXPECT_EQ(krnBitmapCopy(&src.bm, &src.bm), 1) << "copy onto itself changes nothing";
    }
    Bytes got(12);
    ASSERT_EQ(krnBitmapGetRow(&dst, got.data(), 0, 12), 12);
    EXPECT_EQ(got, row0) << "the copy outlives and ignores its source";
    ASSERT_EQ(krnBitmapGetRow(&dst, got.data(), 1, 12), 12);
    EXPECT_EQ(got, row1);
    krnBitmapFree(&dst);
    EXPECT_EQ(kt::counters().liveBitmaps, before);

    KrnBitmap noStorage{}, target{};
    ASSERT_EQ(krnBitmapInit(&noStorage, 3, 3, 8), 1);
    ASSERT_EQ(krnBitmapCopy(&target, &noStorage), 1);
    EXPECT_EQ(target.storage, nullptr);
    EXPECT_EQ(target.width, 3);
    EXPECT_EQ(krnBitmapCopy(nullptr, &noStorage), KRN_ERR_ARGUMENT);
}

TEST(KernelBitmap, AccessNests) {
    kt::Bitmap b(2, 2, 8);
    EXPECT_EQ(krnBitmapBeginAccess(&b.bm), 1);
    EXPECT_EQ(krnBitmapBeginAccess(&b.bm), 1);
    EXPECT_EQ(b.bm.accessCount, 2);
    EXPECT_EQ(krnBitmapEndAccess(&b.bm), 1);
    EXPECT_EQ(krnBitmapEndAccess(&b.bm), 1);
    EXPECT_EQ(krnBitmapEndAccess(&b.bm), 1);
    EXPECT_EQ(b.bm.accessCount, 0);
}

TEST(KernelPalette, PoolInternsByContent) {
    KrnRgbQuad a[256], b[256];
    for (int i = 0; i < 256; ++i) {
        a[i] = kt::bgr(static_cast<uint8_t>(i), 0, static_cast<uint8_t>(255 - i));
        b[i] = a[i];
    }
    KrnPalette* pa = krnPaletteCreate(a, 256);
    ASSERT_NE(pa, nullptr);
    int32_t live = kt::counters().livePalettes;
    for (int n = 0; n < 1000; ++n) ASSERT_EQ(krnPaletteCreate(b, 256), pa);
    EXPECT_EQ(kt::counters().livePalettes, live) << "equal palettes share one object";

    b[17].green = 1;
    KrnPalette* pb = krnPaletteCreate(b, 256);
    EXPECT_NE(pb, pa);
    EXPECT_NE(krnPaletteCreate(a, 255), pa) << "the count is part of the content";
    EXPECT_EQ(kt::counters().livePalettes, live + 2);

    KrnRgbQuad out[256];
    EXPECT_EQ(krnPaletteGetEntries(pb, out, 256), 256);
    EXPECT_EQ(std::memcmp(out, b, sizeof b), 0);
    KrnRgbQuad few[2] = {};
    EXPECT_EQ(krnPaletteGetEntries(pa, few, 2), 256);
    EXPECT_EQ(std::memcmp(few, a, sizeof few), 0);
    EXPECT_LT(krnPaletteGetEntries(nullptr, out, 256), 0);

    EXPECT_EQ(krnPaletteCreate(a, 0), nullptr);
    EXPECT_EQ(krnPaletteCreate(a, 257), nullptr);
    EXPECT_EQ(krnPaletteCreate(nullptr, 4), nullptr);
}
