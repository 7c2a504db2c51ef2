// Bitmap records: initialise, allocate, free, row bounds, copy, access,
// finalize; and the palette pool.
#include <gtest/gtest.h>

#include "kernel/kernel_fixtures.h"

using kt::Bytes;

// Stored rows are padded to a multiple of four bytes: 321 pixels at 8 bits take 324, and 3 pixels
// at 24 bits fill 9 bytes but take 12. Zero or negative sizes and depths of 0 or 16 are argument
// errors, while a valid shape that is too large is a memory error.
TEST(KernelBitmap, InitSetsGeometryAndRefusesBadSizes) {
    struct Case { int32_t w, h, bits, result, bytesPerRow; };
    // The size limit is inclusive: 32768 rows of 32768 bytes are accepted, and one row more is
    // refused. At 65535 x 65535 the padded size is 65536 x 65535 bytes, which is past the range of
    // a signed 32-bit integer.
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
        // The record starts as garbage, so a field that init forgot to set would show up as
        // nonzero in the checks below.
        std::memset(&b, 0xA5, sizeof b);
        uint8_t garbage[16];
        b.storage = garbage;  // not the kernel's: must never be freed
        ASSERT_EQ(krnBitmapInit(&b, c.w, c.h, c.bits), c.result);
        // Refused sizes stop here, so the 0 given as their bytesPerRow is not compared with
        // anything.
        if (c.result != 1) continue;
        EXPECT_EQ(b.width, c.w);
        EXPECT_EQ(b.height, c.h);
        EXPECT_EQ(b.bitsPerPixel, c.bits);
        EXPECT_EQ(b.bytesPerRow, c.bytesPerRow);
        EXPECT_EQ(b.storage, nullptr);
        EXPECT_EQ(b.flags, 0u);
        EXPECT_EQ(b.paletteHandle, nullptr);
        // The OR is zero only when all three fields are zero.
        EXPECT_EQ(b.rowOrder | b.pixelOrder | b.accessCount, 0);
        EXPECT_EQ(b.frameDelay, 0u);
    }
    EXPECT_EQ(krnBitmapInit(nullptr, 1, 1, 8), KRN_ERR_ARGUMENT);
}

TEST(KernelBitmap, AllocateAndFreeTrackStorage) {
    // The counter covers the whole kernel, so the test compares with its value at the start
    // instead of with zero.
    int32_t before = kt::counters().liveBitmaps;
    KrnBitmap b{};
    ASSERT_EQ(krnBitmapInit(&b, 7, 3, 24), 1);
    ASSERT_EQ(krnBitmapAllocate(&b, 1), 1);
    ASSERT_NE(b.storage, nullptr);
    EXPECT_EQ(kt::counters().liveBitmaps, before + 1);
    // A row of 7 pixels at 24 bits is 21 bytes, stored as 24, so these reads also check that the
    // padding is zeroed.
    Bytes zero(24, 0);
    for (int32_t r = 0; r < 3; ++r) {
        // The buffer starts as ones, so zeros in it can only have come from the call.
        Bytes row(24, 1);
        ASSERT_EQ(krnBitmapGetRow(&b, row.data(), r, 24), 24);
        EXPECT_EQ(row, zero);
    }
    // A bitmap that already has storage is not given a second block. Finalize has the opposite
    // condition: it succeeds here and fails below, once init has left the record without storage.
    EXPECT_EQ(krnBitmapAllocate(&b, 1), KRN_ERR_STATE);
    EXPECT_EQ(krnBitmapFinalize(&b), 1);

    // Init again releases the storage it held.
    ASSERT_EQ(krnBitmapInit(&b, 2, 2, 8), 1);
    EXPECT_EQ(kt::counters().liveBitmaps, before);
    EXPECT_EQ(krnBitmapFinalize(&b), KRN_ERR_STATE);

    // A record whose fields claim an impossible size fails cleanly.
    b.width = 65535;
    // These fields bypass init, so allocate has to check them itself. bytesPerRow is still 4 from
    // the 2 x 2 init, and 4 x 65535 would be an acceptable size, so the refusal has to take the
    // new width into account.
    b.height = 65535;
    EXPECT_EQ(krnBitmapAllocate(&b, 1), KRN_ERR_NO_MEMORY);
    EXPECT_EQ(b.storage, nullptr);
    // At 24 bits the size is 196608 x 65535, about 12.9 billion bytes, which does not even fit in
    // 32 unsigned bits.
    b.bitsPerPixel = 24;
    EXPECT_EQ(krnBitmapAllocate(&b, 1), KRN_ERR_NO_MEMORY);

    // Free releases the palette with the storage and never frees foreign storage.
    ASSERT_EQ(krnBitmapInit(&b, 2, 2, 8), 1);
    ASSERT_EQ(krnBitmapAllocate(&b, 1), 1);
    KrnRgbQuad q = kt::bgr(1, 2, 3);
    int32_t palettes = kt::counters().livePalettes;
    // The bitmap takes over the reference that krnPaletteCreate returned. The test therefore never
    // releases it, and freeing the bitmap alone brings the palette count back.
    ASSERT_EQ(krnBitmapSetPalette(&b, krnPaletteCreate(&q, 1)), 1);
    EXPECT_EQ(kt::counters().livePalettes, palettes + 1);
    EXPECT_EQ(krnBitmapFree(&b), 1);
    EXPECT_EQ(b.storage, nullptr);
    EXPECT_EQ(b.paletteHandle, nullptr);
    EXPECT_EQ(kt::counters().livePalettes, palettes);
    EXPECT_EQ(kt::counters().liveBitmaps, before);
    // This array is on the stack, so a free that trusted the storage pointer would hand the heap a
    // block it never gave out.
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
    // Only row 2 gets data. Rows 0 and 1 stay zero, so a refused put that stored something anyway
    // would be seen in any of the three rows.
    ASSERT_EQ(krnBitmapPutRow(&b.bm, data.data(), 2, 8), 8);
    struct Case { int32_t row, bytes; };
    // The cases are a row before the first, the row just past the last, a row number whose byte
    // offset overflows 32 bits, one byte more than the stored row of 8, a negative count and a
    // huge count.
    for (Case c : {Case{-1, 5}, Case{3, 5}, Case{INT32_MAX, 1}, Case{0, 9}, Case{0, -1}, Case{2, INT32_MAX}}) {
        SCOPED_TRACE(::testing::Message() << c.row << "," << c.bytes);
        // The buffer is larger than the 9-byte request, so a wrongly accepted copy of that size
        // would change the fill and not run past the end.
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
    // A read may be shorter than the row; it returns the count asked for and starts at the row's
    // first byte.
    EXPECT_EQ(krnBitmapGetRow(&b.bm, part.data(), 2, 3), 3);
    EXPECT_EQ(part, Bytes(data.begin(), data.begin() + 3));

    // Init sets the geometry but gives no storage, so a row number inside the height is still
    // refused.
    KrnBitmap empty{};
    ASSERT_EQ(krnBitmapInit(&empty, 5, 3, 8), 1);
    EXPECT_EQ(krnBitmapGetRow(&empty, part.data(), 0, 3), KRN_ERR_ROW) << "no storage";
    EXPECT_EQ(krnBitmapPutRow(&empty, part.data(), 0, 3), KRN_ERR_ROW);

    // Fields enlarged after allocation cannot reach past the storage.
    b.bm.height = 1000;
    // Row 999 would start at byte 7992, while the storage was allocated for 3 rows of 8 bytes. The
    // height field alone must not decide what is in range.
    EXPECT_EQ(krnBitmapPutRow(&b.bm, data.data(), 999, 8), KRN_ERR_ROW);
    b.bm.height = 3;
}

// The pixels in place: row r at r * bytesPerRow from row 0, the same bytes
// the row copies move; refused for bytes outside a row, for a bitmap
// without storage and for one whose fields pass its storage.
TEST(KernelBitmap, PixelsInPlaceAreTheRows) {
    kt::Bitmap b(5, 3, 8);
    Bytes data = kt::pattern(8, 4);
    ASSERT_EQ(krnBitmapPutRow(&b.bm, data.data(), 1, 8), 8);
    uint8_t* pixels = nullptr;
    // The second argument is how many bytes of each row the caller will touch. It may include
    // padding, up to the 8 stored bytes, but no more.
    ASSERT_EQ(krnBitmapGetPixels(&b.bm, 5, &pixels), KRN_SUCCESS);
    ASSERT_NE(pixels, nullptr);
    EXPECT_EQ(Bytes(pixels + b.bm.bytesPerRow, pixels + 2 * b.bm.bytesPerRow), data);
    // This is row 2, byte 4, at offset 2 * 8 + 4 = 20. Reading it back through the row copy shows
    // that the pointer leads to the bitmap's own storage and not to a copy.
    pixels[2 * b.bm.bytesPerRow + 4] = 77;
    EXPECT_EQ(b.row(2)[4], 77);
    EXPECT_EQ(krnBitmapGetPixels(&b.bm, 8, &pixels), KRN_SUCCESS) << "a whole stored row";
    EXPECT_EQ(krnBitmapGetPixels(&b.bm, 9, &pixels), KRN_ERR_ROW);
    // The pointer was set by the successful call before, so null here shows that a refused call
    // clears it.
    EXPECT_EQ(pixels, nullptr);
    EXPECT_EQ(krnBitmapGetPixels(&b.bm, -1, &pixels), KRN_ERR_ROW);
    EXPECT_EQ(krnBitmapGetPixels(nullptr, 1, &pixels), KRN_ERR_ARGUMENT);
    EXPECT_EQ(krnBitmapGetPixels(&b.bm, 1, nullptr), KRN_ERR_ARGUMENT);
    b.bm.height = 1000;
    // The fields now claim 1000 rows of 8 bytes, 8000 in all, against the 24 allocated. The record
    // itself is inconsistent, hence a state error and not a row error.
    EXPECT_EQ(krnBitmapGetPixels(&b.bm, 1, &pixels), KRN_ERR_STATE) << "rows past the storage";
    b.bm.height = 3;
    KrnBitmap empty{};
    ASSERT_EQ(krnBitmapInit(&empty, 5, 3, 8), 1);
    EXPECT_EQ(krnBitmapGetPixels(&empty, 1, &pixels), KRN_ERR_STATE);
    EXPECT_EQ(pixels, nullptr);
}

TEST(KernelBitmap, CopyIsIndependent) {
    int32_t before = kt::counters().liveBitmaps;
    KrnRgbQuad q[2] = {kt::bgr(1, 2, 3), kt::bgr(4, 5, 6)};
    KrnPalette* palette = krnPaletteCreate(q, 2);
    Bytes row0 = kt::pattern(12, 3), row1 = kt::pattern(12, 9);
    KrnBitmap dst{};
    {
        // The source lives only in this block. The rows checked after it must come from storage
        // that the copy owns.
        kt::Bitmap src(4, 2, 24, {row0, row1});
        krnBitmapSetPalette(&src.bm, palette);
        src.bm.flags = 0x10;
        src.bm.rowOrder = 2;
        src.bm.frameDelay = 70;
        // The destination starts with another shape and storage of its own, so the copy has to
        // replace both without leaking the old block.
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
        // The palette is shared by handle and not duplicated; only the pixels get new storage.
        EXPECT_EQ(dst.paletteHandle, palette);
        EXPECT_EQ(dst.flags, 0x10u);
        EXPECT_EQ(dst.rowOrder, 2);
        EXPECT_EQ(dst.frameDelay, 70u);
        Bytes other(12, 0x55);
        // Row 0 of the source is overwritten after the copy, yet the destination must still return
        // the old row0 below.
        ASSERT_EQ(krnBitmapPutRow(&src.bm, other.data(), 0, 12), 12);
        // Source and destination are one record here, so a copy that released its destination
        // first would lose the pixels it was about to read.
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
    // Copying a bitmap without storage succeeds and carries over just the description.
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
    // One end more than there were begins still succeeds, and the count stops at 0 instead of
    // going negative.
    EXPECT_EQ(krnBitmapEndAccess(&b.bm), 1);
    EXPECT_EQ(b.bm.accessCount, 0);
}

TEST(KernelPalette, PoolInternsByContent) {
    KrnRgbQuad a[256], b[256];
    for (int i = 0; i < 256; ++i) {
        a[i] = kt::bgr(static_cast<uint8_t>(i), 0, static_cast<uint8_t>(255 - i));
        // The same colours sit in a second array, so a match must come from comparing contents and
        // not addresses.
        b[i] = a[i];
    }
    KrnPalette* pa = krnPaletteCreate(a, 256);
    ASSERT_NE(pa, nullptr);
    // Taken after the first create, so the count already includes pa.
    int32_t live = kt::counters().livePalettes;
    for (int n = 0; n < 1000; ++n) ASSERT_EQ(krnPaletteCreate(b, 256), pa);
    EXPECT_EQ(kt::counters().livePalettes, live) << "equal palettes share one object";

    // One changed colour component in one entry is enough to make a different palette.
    b[17].green = 1;
    KrnPalette* pb = krnPaletteCreate(b, 256);
    EXPECT_NE(pb, pa);
    EXPECT_NE(krnPaletteCreate(a, 255), pa) << "the count is part of the content";
    // The two new palettes are pb and the 255-entry one.
    EXPECT_EQ(kt::counters().livePalettes, live + 2);

    KrnRgbQuad out[256];
    EXPECT_EQ(krnPaletteGetEntries(pb, out, 256), 256);
    EXPECT_EQ(std::memcmp(out, b, sizeof b), 0);
    KrnRgbQuad few[2] = {};
    // The result is the palette's full count, 256, even when the buffer has room for 2; only the
    // first two entries are written.
    EXPECT_EQ(krnPaletteGetEntries(pa, few, 2), 256);
    EXPECT_EQ(std::memcmp(few, a, sizeof few), 0);
    EXPECT_LT(krnPaletteGetEntries(nullptr, out, 256), 0);

    // A palette has 1 to 256 entries. Counts just outside that range, or a null table, give null.
    EXPECT_EQ(krnPaletteCreate(a, 0), nullptr);
    EXPECT_EQ(krnPaletteCreate(a, 257), nullptr);
    EXPECT_EQ(krnPaletteCreate(nullptr, 4), nullptr);
}

// A palette lives while a bitmap carries it: shared by two bitmaps and a
// copy, it outlives all but the last of them, then its handle is refused.
TEST(KernelPalette, FreedWithTheLastBitmapThatCarriesIt) {
    KrnRgbQuad q[3] = {kt::bgr(7, 1, 9), kt::bgr(7, 2, 9), kt::bgr(7, 3, 9)};
    int32_t live = kt::counters().livePalettes;
    KrnPalette* p = krnPaletteCreate(q, 3);
    ASSERT_NE(p, nullptr);
    kt::Bitmap a(2, 2, 8), b(2, 2, 8);
    ASSERT_EQ(krnBitmapSetPalette(&a.bm, p), 1);
    // Setting a palette uses up one reference, and the one from create went to the first bitmap.
    // Another has to be taken before the second bitmap is given the same handle.
    ASSERT_EQ(krnPaletteRetain(p), 1);
    ASSERT_EQ(krnBitmapSetPalette(&b.bm, p), 1);
    KrnBitmap copy{};
    ASSERT_EQ(krnBitmapCopy(&copy, &a.bm), 1);
    // Three bitmaps carry the palette, but it counts as one live object.
    EXPECT_EQ(kt::counters().livePalettes, live + 1);
    krnBitmapFree(&a.bm);
    krnBitmapFree(&b.bm);
    KrnRgbQuad out[3];
    ASSERT_EQ(krnPaletteGetEntries(copy.paletteHandle, out, 3), 3) << "the copy holds a reference of its own";
    EXPECT_EQ(std::memcmp(out, q, sizeof q), 0);
    // A palette created and never handed on is released by its creator.
    ASSERT_EQ(krnPaletteCreate(q, 3), p);
    // The create above found the pooled palette and added a reference. This drops that one, and
    // the copy's own reference keeps the palette alive until the copy is freed.
    EXPECT_EQ(krnPaletteRelease(p), 1);
    krnBitmapFree(&copy);
    EXPECT_EQ(kt::counters().livePalettes, live);
    // The pointer still holds the old address, so the kernel must recognise that it is no longer a
    // live palette.
    EXPECT_EQ(krnPaletteGetEntries(p, out, 3), KRN_ERR_ARGUMENT) << "a freed palette's handle is refused";
}

// Each way a bitmap lets go of its palette: replaced, cleared, re-initialised,
// reduced to a table; handing it the palette it holds keeps one reference.
TEST(KernelPalette, ABitmapHoldsOnlyItsLatestPalette) {
    int32_t live = kt::counters().livePalettes;
    kt::Bitmap b(2, 1, 8, {{0, 1}});
    // Each pass uses a new blue value and so a new palette. The count stays at live + 1 only if
    // setting it releases the one from the pass before.
    for (uint8_t n = 0; n < 50; ++n) {
        KrnRgbQuad q = kt::bgr(n, 77, 1);
        ASSERT_EQ(krnBitmapSetPalette(&b.bm, krnPaletteCreate(&q, 1)), 1);
        ASSERT_EQ(kt::counters().livePalettes, live + 1) << "replaced palette " << int(n) << " stayed";
    }
    KrnPalette* held = b.bm.paletteHandle;
    // Setting uses up a reference even when the bitmap already holds that palette. The count goes
    // from 1 to 2 here, back to 1 after the set, and to 0 when the null below clears it.
    ASSERT_EQ(krnPaletteRetain(held), 1);
    ASSERT_EQ(krnBitmapSetPalette(&b.bm, held), 1);
    ASSERT_EQ(krnBitmapSetPalette(&b.bm, nullptr), 1);
    EXPECT_EQ(b.bm.paletteHandle, nullptr);
    EXPECT_EQ(kt::counters().livePalettes, live) << "the palette set twice was counted twice";

    KrnRgbQuad q = kt::bgr(5, 77, 2);
    ASSERT_EQ(krnBitmapSetPalette(&b.bm, krnPaletteCreate(&q, 1)), 1);
    ASSERT_EQ(krnBitmapInit(&b.bm, 2, 1, 8), 1);
    EXPECT_EQ(kt::counters().livePalettes, live) << "init kept the palette";

    KrnRgbQuad table[2] = {kt::bgr(1, 77, 3), kt::bgr(250, 77, 252)};  // a table no other test uses
    kt::Bitmap src(2, 1, 8, {{0, 1}});
    KrnBitmap dst{};
    // The destination already carries a palette, so the reduction has to let go of it when it
    // installs the one made from the table.
    ASSERT_EQ(krnBitmapSetPalette(&dst, krnPaletteCreate(&q, 1)), 1);
    ASSERT_EQ(krnBitmapColorReduce(&src.bm, &dst, 8, KRN_REDUCE_TO_TABLE, table, 0, 2, 0, 0), 1);
    EXPECT_EQ(kt::counters().livePalettes, live + 1) << "only the table's palette is held";
    krnBitmapFree(&dst);
    EXPECT_EQ(kt::counters().livePalettes, live);

    // Unknown handles and null records change nothing.
    KrnPalette* bogus = reinterpret_cast<KrnPalette*>(&q);
    EXPECT_EQ(krnBitmapSetPalette(&b.bm, bogus), KRN_ERR_ARGUMENT);
    EXPECT_EQ(b.bm.paletteHandle, nullptr);
    EXPECT_EQ(krnPaletteRetain(bogus), KRN_ERR_ARGUMENT);
    EXPECT_EQ(krnPaletteRelease(bogus), KRN_ERR_ARGUMENT);
    EXPECT_EQ(krnPaletteRelease(nullptr), KRN_ERR_ARGUMENT);
    EXPECT_EQ(krnBitmapSetPalette(nullptr, nullptr), KRN_ERR_ARGUMENT);
}

// A long-lived host that makes a new palette for every image and frees the
// image stays flat: 100,000 distinct palettes come and go.
TEST(KernelPalette, CreateAndFreeLoopStaysFlat) {
    // The warm-up rounds let the allocator and the pool reach their working size before memory is
    // first measured.
    constexpr uint32_t kWarmUp = 1000, kRounds = 100000;
    auto round = [](uint32_t n) {
        KrnRgbQuad entries[256];
        for (int i = 0; i < 256; ++i) entries[i] = kt::bgr(static_cast<uint8_t>(i), 0, 0);
        // The round number is spread over the three colour bytes of entry 0, so no two rounds
        // share a palette. Round 70000, 0x11170, gives blue 0x70, green 0x11 and red 0x01.
        entries[0] = kt::bgr(static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n >> 16));
        KrnBitmap b{};
        bool made = krnBitmapInit(&b, 4, 4, 8) == 1 && krnBitmapAllocate(&b, 1) == 1 &&
                    krnBitmapSetPalette(&b, krnPaletteCreate(entries, 256)) == 1;
        // Runs even when a step above failed, so a partly built bitmap is released too.
        krnBitmapFree(&b);
        return made;
    };
    int32_t live = kt::counters().livePalettes;
    for (uint32_t n = 0; n < kWarmUp; ++n) ASSERT_TRUE(round(n));
    uint64_t start = testsupport::residentBytes();
    for (uint32_t n = kWarmUp; n < kWarmUp + kRounds; ++n) ASSERT_TRUE(round(n)) << n;
    uint64_t end = testsupport::residentBytes();
    EXPECT_EQ(kt::counters().livePalettes, live);
    // If either reading is zero, the memory comparison is skipped and the palette count alone
    // decides.
    if (start && end) {
        // The allowance is added to start because the values are unsigned: end - start would wrap
        // to a huge number if memory had shrunk.
        EXPECT_LT(end, start + testsupport::kFlatMemoryBytes) << "grew by " << (end - start) << " bytes";
    }
}
