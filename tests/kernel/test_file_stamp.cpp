// krnFileGetStamp: handles on one unchanged file agree; a write through
// another handle, a moved modification time and another file renamed over
// the name each show; an unknown handle is refused.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "kernel/kernel_fixtures.h"

namespace {

bool sameStamp(const KrnFileStamp& a, const KrnFileStamp& b) {
    return a.device == b.device && a.fileNumber == b.fileNumber && a.length == b.length && a.modified == b.modified &&
           a.changed == b.changed;
}

// The stamp through a fresh read-only handle on path.
KrnFileStamp stampOf(const std::string& path) {
    KrnFileStamp s = {};
    int32_t h = krnFileOpen(path.c_str(), KRN_OPEN_READ, KRN_PERMISSION_READ);
    EXPECT_GE(h, 0) << path;
    EXPECT_EQ(krnFileGetStamp(h, &s), KRN_SUCCESS) << path;
    krnFileClose(h);
    return s;
}

}  // namespace

TEST(FileStamp, TellsTheFileAndItsChanges) {
    testsupport::TempDir dir;
    std::string path = dir.file("a.bin"), other = dir.file("b.bin");
    testsupport::writeFile(path, kt::pattern(100));
    testsupport::writeFile(other, kt::pattern(100));
    KrnFileStamp first = stampOf(path);
    EXPECT_EQ(first.length, 100u);
    EXPECT_TRUE(sameStamp(first, stampOf(path))) << "two handles on the unchanged file";
    EXPECT_FALSE(sameStamp(first, stampOf(other))) << "another file of the same bytes";

    // A write through another handle shows in the stamp of one already open.
    int32_t reader = krnFileOpen(path.c_str(), KRN_OPEN_READ, KRN_PERMISSION_READ);
    ASSERT_GE(reader, 0);
    int32_t writer = krnFileOpen(path.c_str(), KRN_OPEN_READWRITE, KRN_PERMISSION_WRITE);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(krnFileSeek(writer, 0, KRN_SEEK_END), 100);
    ASSERT_EQ(krnFileWrite(writer, "x", 1), 1);
    krnFileClose(writer);
    KrnFileStamp grown = {};
    ASSERT_EQ(krnFileGetStamp(reader, &grown), KRN_SUCCESS);
    krnFileClose(reader);
    EXPECT_EQ(grown.length, 101u);
    EXPECT_EQ(grown.fileNumber, first.fileNumber);

    namespace fs = std::filesystem;
    fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(5));
    KrnFileStamp touched = stampOf(path);
    EXPECT_NE(touched.modified, grown.modified);
    EXPECT_EQ(touched.fileNumber, first.fileNumber);

    fs::rename(other, path);
    EXPECT_NE(stampOf(path).fileNumber, first.fileNumber) << "a file renamed over the name";
}

TEST(FileStamp, UnknownHandleOrNoRecordIsRefused) {
    testsupport::TempDir dir;
    std::string path = dir.file("a.bin");
    testsupport::writeFile(path, kt::pattern(10));
    KrnFileStamp s;
    EXPECT_LT(krnFileGetStamp(-1, &s), 0);
    EXPECT_LT(krnFileGetStamp(1023, &s), 0);
    int32_t h = krnFileOpen(path.c_str(), KRN_OPEN_READ, KRN_PERMISSION_READ);
    ASSERT_GE(h, 0);
    EXPECT_LT(krnFileGetStamp(h, nullptr), 0);
    krnFileClose(h);
    EXPECT_LT(krnFileGetStamp(h, &s), 0) << "a closed handle";
}
