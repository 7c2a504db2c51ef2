// Memory files: written, patched, read back, cut and extended as a system
// file is; no stamp; their writes leave other handles' copies alone.
#include <gtest/gtest.h>

#include <vector>

#include "kernel/kernel_fixtures.h"

namespace {

// Each test drives a handle from krnFileOpenMemory and compares it with a plain vector given the
// same edits, or with the system read counter of a disk handle. readAll gets the length by seeking
// to the end, then reads everything from the start. It leaves the position at the end, so a test
// seeks again before its next edit. A failed or short read comes back as an empty vector and so
// fails against a non-empty expectation.
std::vector<uint8_t> readAll(int32_t h) {
    int32_t n = krnFileSeek(h, 0, KRN_SEEK_END);
    std::vector<uint8_t> bytes(n > 0 ? (size_t)n : 0);
    krnFileSeek(h, 0, KRN_SEEK_SET);
    if (n > 0 && krnFileRead(h, bytes.data(), (uint32_t)n) != n) bytes.clear();
    return bytes;
}

TEST(FileMemory, WritesPatchesCutsAndReadsBack) {
    int32_t h = krnFileOpenMemory();
    ASSERT_GE(h, 0);
    EXPECT_EQ(krnFileSeek(h, 0, KRN_SEEK_END), 0);
    std::vector<uint8_t> big(100000);
    for (size_t i = 0; i < big.size(); ++i) big[i] = (uint8_t)(i * 7);
    ASSERT_EQ(krnFileWrite(h, big.data(), (uint32_t)big.size()), 100000);
    uint8_t patch[2] = {0xAA, 0xBB};
    ASSERT_EQ(krnFileSeek(h, 5, KRN_SEEK_SET), 5);
    ASSERT_EQ(krnFileWrite(h, patch, 2), 2);
    big[5] = 0xAA, big[6] = 0xBB;
    EXPECT_EQ(readAll(h), big);
    uint8_t b[3];
    krnFileSeek(h, 99998, KRN_SEEK_SET);
    EXPECT_EQ(krnFileRead(h, b, 3), 2) << "a read stops at the end";
    ASSERT_EQ(krnFileSeek(h, 10, KRN_SEEK_SET), 10);
    ASSERT_EQ(krnFileWrite(h, b, 0), 0);
    big.resize(10);
    EXPECT_EQ(readAll(h), big) << "a 0-byte write cuts the file";
    ASSERT_EQ(krnFileSeek(h, 20, KRN_SEEK_SET), 20);
    ASSERT_EQ(krnFileWrite(h, patch, 1), 1);
    // The vector grows from 10 to 20 bytes with zeros, then takes 0xAA at index 20, giving 21
    // bytes in all.
    big.resize(20, 0);
    big.push_back(0xAA);
    EXPECT_EQ(readAll(h), big) << "a write past the end leaves zeros between";
    KrnFileStamp stamp;
    EXPECT_EQ(krnFileGetStamp(h, &stamp), -1);
    EXPECT_EQ(krnFileClose(h), 0);
}

TEST(FileMemory, LeavesOtherHandlesCopies) {
    testsupport::TempDir dir;
    std::string path = dir.file("other.bin");
    testsupport::writeFile(path, kt::pattern(300));
    int32_t disk = krnFileOpen(path.c_str(), KRN_OPEN_READ, KRN_PERMISSION_READ);
    int32_t h = krnFileOpenMemory();
    ASSERT_GE(disk, 0);
    ASSERT_GE(h, 0);
    uint8_t b[4];
    ASSERT_EQ(krnFileRead(disk, b, 4), 4);
    // The snapshot comes after the first disk read, which has already filled that handle's buffer;
    // the second read wants bytes 4 to 7, so an unchanged count means the buffer survived the
    // write to memory.
    KrnCounters before = kt::counters();
    ASSERT_EQ(krnFileWrite(h, b, 4), 4);
    ASSERT_EQ(krnFileRead(disk, b, 4), 4);
    EXPECT_EQ(kt::counters().systemReads, before.systemReads) << "the disk file's buffer is kept";
    krnFileClose(h);
    krnFileClose(disk);
}

}  // namespace
