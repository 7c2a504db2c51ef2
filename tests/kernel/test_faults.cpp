// Fault injection and accounting: each kind of operation fails in its own
// way and changes nothing it should not; releases never fail; the counters
// come back to where they were.
#include <gtest/gtest.h>

#include <functional>

#include "kernel/kernel_fixtures.h"

using kt::Bytes;

namespace {

// Gives each test a new 1000-byte file, open for reading and writing as h. A fault is armed just
// before the call under test, because any counted kernel call in between would use it up. A test
// that closes the file itself sets h to -1, so that TearDown does not close it again.
class KernelFault : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    std::string path = dir.file("data.bin");
    int32_t h = -1;
    void SetUp() override {
        testsupport::writeFile(path, kt::pattern(1000));
        h = krnFileOpen(path.c_str(), KRN_OPEN_READWRITE, 0x80);
        ASSERT_GE(h, 0);
    }
    void TearDown() override {
        // Disarms first, so a fault that a test left pending cannot hit a later one.
        krnTestFailAt(0);
        if (h >= 0) krnFileClose(h);
    }
    // Arms a failure for the next call and reports whether it fired.
    static void armNext() { krnTestFailAt(1); }
    static bool fired() { return krnTestFaultFired() != 0; }
    // Reads by path and not through h, so the position the tests check does not move.
    Bytes onDisk() const { return testsupport::readFile(path); }
};

}  // namespace

TEST_F(KernelFault, ReadsComeBackShort) {
    ASSERT_EQ(krnFileSeek(h, 100, KRN_SEEK_SET), 100);
    // The reads start at offset 100, so 900 bytes are left and 5000 asks for more than the file
    // has.
    for (uint32_t n : {1u, 2u, 16u, 5000u}) {
        SCOPED_TRACE(n);
        // Seeking by 0 from the current position only reports where it is.
        int32_t at = krnFileSeek(h, 0, KRN_SEEK_CUR);
        Bytes got(n);
        armNext();
        int32_t r = krnFileRead(h, got.data(), n);
        EXPECT_TRUE(fired());
        // The result must be less than an unfaulted read could give: below 900 for the request of
        // 5000, and 0 or -1 for a request of one byte.
        EXPECT_LT(r, static_cast<int32_t>(std::min<uint32_t>(n, 1000 - at)));
        EXPECT_GE(r, -1);
        // The position moved by exactly what was returned, and the bytes are the file's.
        EXPECT_EQ(krnFileSeek(h, 0, KRN_SEEK_CUR), at + std::max(r, 0));
        for (int32_t i = 0; i < r; ++i) ASSERT_EQ(got[i], kt::pattern(1000)[at + i]);
        // Goes back to offset 100 so that each size is tried from the same place.
        EXPECT_EQ(krnFileSeek(h, at, KRN_SEEK_SET), at);
    }
}

TEST_F(KernelFault, WritesStoreNoMoreThanTheyClaim) {
    for (uint32_t n : {1u, 2u, 300u}) {
        SCOPED_TRACE(n);
        Bytes before = onDisk();
        Bytes data(n, 0xC3);
        ASSERT_EQ(krnFileSeek(h, 10, KRN_SEEK_SET), 10);
        armNext();
        int32_t r = krnFileWrite(h, data.data(), n);
        EXPECT_TRUE(fired());
        EXPECT_LT(r, static_cast<int32_t>(n));
        Bytes after = onDisk();
        ASSERT_EQ(after.size(), before.size());
        size_t changed = 0;
        for (size_t i = 0; i < after.size(); ++i) changed += after[i] != before[i];
        // The call may store part of the data, but no more than it reports. A stored byte equal to
        // the old one is not counted as changed, so this is an upper limit and not an equality.
        EXPECT_LE(changed, static_cast<size_t>(std::max(r, 0)));
        EXPECT_EQ(krnFileSeek(h, 0, KRN_SEEK_CUR), 10 + std::max(r, 0));
        // Restore the original bytes for the next round.
        ASSERT_EQ(krnFileSeek(h, 0, KRN_SEEK_SET), 0);
        ASSERT_EQ(krnFileWrite(h, before.data(), static_cast<uint32_t>(before.size())), 1000);
    }
}

TEST_F(KernelFault, TruncateSeekAndOpenFailWithoutEffect) {
    ASSERT_EQ(krnFileSeek(h, 40, KRN_SEEK_SET), 40);
    armNext();
    // A write of zero bytes truncates the file at the position, so without the fault this would
    // cut it to 40 bytes.
    EXPECT_EQ(krnFileWrite(h, nullptr, 0), -1);
    EXPECT_TRUE(fired());
    EXPECT_EQ(onDisk().size(), 1000u) << "a failed truncation keeps the file";

    armNext();
    EXPECT_EQ(krnFileSeek(h, 500, KRN_SEEK_SET), -1);
    EXPECT_TRUE(fired());
    EXPECT_EQ(krnFileSeek(h, 0, KRN_SEEK_CUR), 40) << "a failed seek does not move";

    int32_t open = kt::counters().openFiles;
    armNext();
    EXPECT_LT(krnFileOpen(path.c_str(), KRN_OPEN_READ, 0x100), 0);
    EXPECT_TRUE(fired());
    // A failed open must not leave a handle counted as open.
    EXPECT_EQ(kt::counters().openFiles, open);
    std::string created = dir.file("new.bin");
    armNext();
    EXPECT_LT(krnFileOpen(created.c_str(), KRN_OPEN_CREATE, 0x80), 0);
    // A failed create must not leave an empty file behind.
    EXPECT_FALSE(testsupport::fileExists(created));

    // The n-th call, not the next one: two calls succeed first.
    krnTestFailAt(3);
    EXPECT_EQ(krnFileSeek(h, 1, KRN_SEEK_SET), 1);
    EXPECT_EQ(krnFileSeek(h, 2, KRN_SEEK_SET), 2);
    EXPECT_FALSE(fired());
    // With the fault set for call 3, the seeks to 1 and 2 succeed, this one fails, and the fourth
    // succeeds again because a fault fires once.
    EXPECT_EQ(krnFileSeek(h, 3, KRN_SEEK_SET), -1);
    EXPECT_TRUE(fired());
    EXPECT_EQ(krnFileSeek(h, 4, KRN_SEEK_SET), 4) << "only once";
}

TEST_F(KernelFault, AllocationsAndPalettesReturnNull) {
    KrnCounters before = kt::counters();
    armNext();
    EXPECT_EQ(krnMemAlloc(16), nullptr);
    armNext();
    EXPECT_EQ(krnBlockAlloc(16), nullptr);
    KrnRgbQuad q = kt::bgr(3, 1, 4);
    armNext();
    EXPECT_EQ(krnPaletteCreate(&q, 1), nullptr);
    EXPECT_TRUE(fired());
    KrnCounters after = kt::counters();
    // A refused request must not be counted as live, or later leak checks would be off by one.
    EXPECT_EQ(after.liveMem, before.liveMem);
    EXPECT_EQ(after.liveBlocks, before.liveBlocks);
    EXPECT_EQ(after.livePalettes, before.livePalettes);
}

// Every bitmap operation fails with KRN_ERR_FAULT and leaves its records as they were.
TEST_F(KernelFault, BitmapOperationsChangeNothing) {
    kt::Bitmap a(4, 3, 24, {kt::pattern(12, 1), kt::pattern(12, 2), kt::pattern(12, 3)});
    kt::Bitmap b(2, 2, 8, {{1, 2}, {3, 4}});
    KrnRgbQuad table[2] = {kt::bgr(0, 0, 0), kt::bgr(255, 255, 255)};
    Bytes buffer(12, 0xEE);
    struct Op {
        const char* name;
        std::function<int32_t()> call;
    };
    // Each entry except "allocate" makes a single kernel call on the shared records, and the fault
    // armed by the loop hits it. Since each call fails without effect, the same two bitmaps serve
    // the whole list.
    const Op ops[] = {
        {"init", [&] { return krnBitmapInit(&a.bm, 1, 1, 8); }},
        {"allocate", [&] {
             // Both shared bitmaps already have storage, so this uses a record of its own. Its
             // init is a kernel call too and uses up the loop's fault, which is why another is
             // armed right before the allocate.
             KrnBitmap fresh{};
             krnBitmapInit(&fresh, 2, 2, 8);
             armNext();
             int32_t r = krnBitmapAllocate(&fresh, 1);
             EXPECT_EQ(fresh.storage, nullptr);
             return r;
         }},
        {"begin access", [&] { return krnBitmapBeginAccess(&a.bm); }},
        {"end access", [&] { return krnBitmapEndAccess(&a.bm); }},
        {"get row", [&] { return krnBitmapGetRow(&a.bm, buffer.data(), 0, 12); }},
        {"put row", [&] { return krnBitmapPutRow(&a.bm, buffer.data(), 0, 12); }},
        {"resize", [&] { return krnBitmapResize(&a.bm, 2, 2, 2); }},
        {"copy", [&] { return krnBitmapCopy(&b.bm, &a.bm); }},
        {"colour reduce", [&] { return krnBitmapColorReduce(&a.bm, &a.bm, 8, 0x10010, table, 0, 2, 0, 0); }},
        {"finalize", [&] { return krnBitmapFinalize(&a.bm); }},
    };
    for (const Op& op : ops) {
        SCOPED_TRACE(op.name);
        KrnBitmap beforeA = a.bm, beforeB = b.bm;
        // The rows are read before arming, because reading a row is itself a call that the fault
        // would hit.
        Bytes rowsA = a.row(0), rowsB = b.row(1);
        int32_t live = kt::counters().liveBitmaps;
        armNext();
        EXPECT_EQ(op.call(), KRN_ERR_FAULT);
        EXPECT_TRUE(fired());
        // Comparing the whole record covers the storage pointer, palette handle and access count
        // along with the geometry.
        EXPECT_EQ(std::memcmp(&beforeA, &a.bm, sizeof beforeA), 0);
        EXPECT_EQ(std::memcmp(&beforeB, &b.bm, sizeof beforeB), 0);
        EXPECT_EQ(a.row(0), rowsA);
        EXPECT_EQ(b.row(1), rowsB);
        EXPECT_EQ(buffer, Bytes(12, 0xEE));
        EXPECT_EQ(kt::counters().liveBitmaps, live);
    }
}

// Close and the frees count as calls but always release.
TEST_F(KernelFault, ReleasesNeverFail) {
    KrnCounters before = kt::counters();
    void* mem = krnMemAlloc(8);
    void* block = krnBlockAlloc(8);
    KrnBitmap bm{};
    ASSERT_EQ(krnBitmapInit(&bm, 3, 3, 8), 1);
    ASSERT_EQ(krnBitmapAllocate(&bm, 1), 1);
    // The count restarts after the setup, so only the four releases below are in it.
    krnTestResetCalls();
    armNext();
    EXPECT_EQ(krnFileClose(h), 0);
    h = -1;
    armNext();
    krnMemFree(mem);
    armNext();
    krnBlockFree(block);
    armNext();
    EXPECT_EQ(krnBitmapFree(&bm), 1);
    // Four faults were armed and none fired: a release uses up its turn as a call but does its
    // work all the same.
    EXPECT_FALSE(fired());
    KrnCounters after = kt::counters();
    EXPECT_EQ(after.calls, 4u);
    // One fewer than at the start, because the fixture's file was open when the first counts were
    // taken.
    EXPECT_EQ(after.openFiles, before.openFiles - 1);
    EXPECT_EQ(after.liveMem, before.liveMem);
    EXPECT_EQ(after.liveBlocks, before.liveBlocks);
    EXPECT_EQ(after.liveBitmaps, before.liveBitmaps);
}

TEST_F(KernelFault, CountersFollowTheCalls) {
    // The fixture's own file is closed first so that it does not figure in the baseline.
    krnFileClose(h);
    h = -1;
    KrnCounters base = kt::counters();
    krnTestResetCalls();
    int32_t f = krnFileOpen(path.c_str(), KRN_OPEN_READ, 0x100);
    uint8_t* mem = static_cast<uint8_t*>(krnMemAlloc(100));
    void* block = krnBlockAlloc(32);
    ASSERT_NE(mem, nullptr);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(krnFileRead(f, mem, 100), 100);
    EXPECT_EQ(krnFileRead(f, mem, 100), 100);
    KrnBitmap bm{};
    krnBitmapInit(&bm, 10, 1, 8);
    krnBitmapAllocate(&bm, 1);
    krnBitmapPutRow(&bm, mem, 0, 10);
    KrnCounters mid = kt::counters();
    EXPECT_EQ(mid.openFiles, base.openFiles + 1);
    EXPECT_EQ(mid.liveMem, base.liveMem + 1);
    EXPECT_EQ(mid.liveBlocks, base.liveBlocks + 1);
    EXPECT_EQ(mid.liveBitmaps, base.liveBitmaps + 1);
    // The eight calls are the open, two allocations, two reads, and the bitmap's init, allocate
    // and put.
    EXPECT_EQ(mid.calls, 8u);
    EXPECT_EQ(mid.fileReads, 2u);
    EXPECT_EQ(mid.bytesRead, 200u);
    EXPECT_EQ(mid.bitmapPuts, 1u);
    // Two reads of 100 bytes needed one read from the system, so the second was served from data
    // the first had already fetched.
    EXPECT_EQ(mid.systemReads, 1u);
    krnBitmapFree(&bm);
    krnMemFree(mem);
    krnBlockFree(block);
    krnFileClose(f);
    krnMemFree(nullptr);
    krnBlockFree(nullptr);
    KrnCounters end = kt::counters();
    EXPECT_EQ(end.openFiles, base.openFiles);
    EXPECT_EQ(end.liveMem, base.liveMem);
    EXPECT_EQ(end.liveBlocks, base.liveBlocks);
    EXPECT_EQ(end.liveBitmaps, base.liveBitmaps);
    // Six more than before: four releases and two frees of null. Freeing null counts as a call but
    // leaves the live counts alone.
    EXPECT_EQ(end.calls, 14u);
    krnTestResetCalls();
    EXPECT_EQ(kt::counters().calls, 0u);
    EXPECT_EQ(kt::counters().bytesRead, 0u);
    // A request for zero bytes gives null and adds nothing to the live count.
    EXPECT_EQ(krnMemAlloc(0), nullptr);
    EXPECT_EQ(kt::counters().liveMem, base.liveMem);
}
