// Opening files and loading pages through the host: fltInfo's description,
// fltLoad into host images, the decode record kept per file, the samples
// against the reference digests, and postage stamps.
#include "tests/host/host_fixtures.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "support/other_user.h"

namespace {

using hosttest::module;
using testsupport::Bytes;

TEST(HostLoad, MadeFileDescribesAndLoadsEveryPage) {
    testsupport::TempDir dir;
    std::vector<flichost::Image> images = {hosttest::randomImage(7, 5, 1), hosttest::randomImage(7, 5, 2),
                                           hosttest::randomImage(7, 5, 3)};
    struct Case {
        uint16_t type;
        uint32_t speed;
        int32_t format;
        uint32_t delay;
    } cases[] = {{0xAF12, 40, FLT_FORMAT_FLC, 40}, {0xAF11, 5, FLT_FORMAT_FLI, 71}};
    for (const Case& c : cases) {
        std::string path = dir.file("made.flic");
        testsupport::writeFile(path, hosttest::selfContainedFlic(images, c.type, c.speed));
        flichost::FlicFile file(module(), path);
        ASSERT_EQ(FLT_SUCCESS, file.open());
        const flichost::FileInfo& info = file.info();
        EXPECT_EQ(c.format, info.format);
        EXPECT_EQ(7, info.width);
        EXPECT_EQ(5, info.height);
        EXPECT_EQ(8, info.depth);
        EXPECT_EQ(3, info.frames);
        EXPECT_EQ(c.speed, info.speed);
        EXPECT_EQ(8 * 5, info.sizeInBytes);  // rows padded to 4 bytes
        EXPECT_EQ("Raw, RLE, Delta.", info.compression);
        for (int32_t page = 1; page <= 3; ++page) {
            flichost::Image loaded;
            ASSERT_EQ(FLT_SUCCESS, file.loadPage(page, &loaded)) << page;
            hosttest::expectSamePage(images[page - 1], loaded, "page " + std::to_string(page));
            EXPECT_EQ(c.delay, loaded.delayMs);
        }
    }
}

// The decode record lives in the file's FltFileData, and every page is the
// file as it is when the page is loaded: a change on disk to frame 0 after
// page 1 shows in page 2, which the record no longer continues to.
TEST(HostLoad, PagesAreTheFileAsItIsWhenLoaded) {
    testsupport::TempDir dir;
    std::string path = dir.file("record.flc");
    flichost::Image first = hosttest::randomImage(4, 4, 10);
    testsupport::FlicBuilder b;
    b.width = b.height = 4;
    Bytes rgb(first.palette.begin(), first.palette.end());
    b.frames.push_back(testsupport::FlicBuilder::frame(
        {testsupport::FlicBuilder::color256(rgb), testsupport::FlicBuilder::copyChunk(first.indices)}));
    b.frames.push_back(testsupport::FlicBuilder::frame({}));  // page 2 shows page 1 unchanged
    Bytes bytes = b.build();
    testsupport::writeFile(path, bytes);

    flichost::FlicFile file(module(), path);
    flichost::Image page;
    ASSERT_EQ(FLT_SUCCESS, file.loadPage(1, &page));
    hosttest::expectSamePage(first, page, "page 1");

    // Frame 0's pixels are the last 16 bytes of its FLI_COPY chunk. The
    // rewrite keeps the length, so its time tells it apart: moved on by
    // seconds, however coarse the file system's clock.
    size_t pixelsAt = 128 + b.frames[0].size() - 16;
    for (size_t i = 0; i < 16; ++i) bytes[pixelsAt + i] = 0xEE;
    testsupport::writeFile(path, bytes);
    std::filesystem::last_write_time(path, std::filesystem::last_write_time(path) + std::chrono::seconds(5));

    ASSERT_EQ(FLT_SUCCESS, file.loadPage(2, &page));
    EXPECT_EQ(Bytes(16, 0xEE), page.indices) << "page 2 after the change";
    ASSERT_EQ(FLT_SUCCESS, file.loadPage(1, &page));
    EXPECT_EQ(Bytes(16, 0xEE), page.indices) << "page 1 again";

    // A second file object has a record of its own.
    flichost::FlicFile other(module(), path);
    ASSERT_EQ(FLT_SUCCESS, other.loadPage(2, &page));
    EXPECT_EQ(Bytes(16, 0xEE), page.indices);
}

// A file of another size renamed over between page loads: the host sized
// its image by the file it opened, so the load is refused (FLT_ERR_SIZE)
// and the image keeps what it held; no row of the new width is copied.
TEST(HostLoad, AFileOfAnotherSizeRenamedOverIsRefused) {
    const struct {
        const char* name;
        int32_t width, height;
    } cases[] = {{"narrower", 12, 8}, {"wider", 40, 8}, {"taller", 16, 20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        std::string path = dir.file("resized.flc");
        std::vector<flichost::Image> pages = {hosttest::randomImage(16, 8, 1), hosttest::randomImage(16, 8, 2)};
        testsupport::writeFile(path, hosttest::selfContainedFlic(pages));
        flichost::FlicFile file(module(), path);
        flichost::Image page;
        ASSERT_EQ(FLT_SUCCESS, file.loadPage(1, &page));
        std::vector<flichost::Image> other = {hosttest::randomImage(c.width, c.height, 3),
                                              hosttest::randomImage(c.width, c.height, 4)};
        testsupport::writeFile(path + ".new", hosttest::selfContainedFlic(other));
        std::filesystem::rename(path + ".new", path);
        EXPECT_EQ(FLT_ERR_SIZE, file.loadPage(2, &page));
        EXPECT_EQ(16, page.width);
        EXPECT_TRUE(page.indices == pages[0].indices) << "the image changed";
        flichost::FlicFile reopened(module(), path);
        ASSERT_EQ(FLT_SUCCESS, reopened.loadPage(2, &page));
        hosttest::expectSamePage(other[1], page, "page 2 of the new file");
    }
}

TEST(HostLoad, FilesThatCannotBeReadGiveTheModulesCode) {
    testsupport::TempDir dir;
    testsupport::writeFile(dir.file("text.flc"), Bytes(200, 'x'));
    testsupport::writeFile(dir.file("short.flc"), Bytes(20, 0));
    struct Case {
        std::string path;
        int32_t code;
    } cases[] = {
        {dir.file("missing.flc"), FLT_ERR_OPEN_READ},
        {dir.file("text.flc"), FLT_ERR_FORMAT},
        {dir.file("short.flc"), FLT_ERR_READ},
    };
    for (const Case& c : cases) {
        flichost::FlicFile file(module(), c.path);
        EXPECT_EQ(c.code, file.open()) << c.path;
        flichost::Image image;
        EXPECT_NE(FLT_SUCCESS, file.loadPage(1, &image)) << c.path;
    }
}

// Every page of the four samples against the digests of two independent
// decoders; a.fli's palette is 6-bit, so its palettes compare shifted.
TEST(HostLoad, SamplesMatchTheReferenceDigests) {
    if (testsupport::sharedDir().empty()) GTEST_SKIP() << "no shared samples";
    struct Case {
        const char* name;
        int32_t frames;
        bool sixBitPalette;
    } cases[] = {{"2422.flc", 27, false}, {"a.fli", 384, true}, {"hopper.fli", 1, false},
                 {"hopper_palette_chunk_second.fli", 1, false}};
    for (const Case& c : cases) {
        std::vector<hosttest::ReferenceLine> reference = hosttest::readReference(c.name);
        ASSERT_EQ(static_cast<size_t>(c.frames), reference.size()) << c.name;
        flichost::FlicFile file(module(), testsupport::samplePath(c.name));
        ASSERT_EQ(FLT_SUCCESS, file.open()) << c.name;
        ASSERT_EQ(c.frames, file.info().frames) << c.name;
        flichost::Image image;
        int mismatches = 0;
        for (int32_t page = 1; page <= c.frames; ++page) {
            ASSERT_EQ(FLT_SUCCESS, file.loadPage(page, &image)) << c.name << " page " << page;
            flichost::Palette palette = image.palette;
            if (c.sixBitPalette)
                for (uint8_t& v : palette) v = static_cast<uint8_t>(v >> 2);
            const hosttest::ReferenceLine& want = reference[page - 1];
            bool same = testsupport::sha256Hex(image.indices) == want.indices &&
                        testsupport::sha256Hex(palette.data(), palette.size()) ==
                            (c.sixBitPalette ? want.paletteShifted : want.palette);
            if (!same && ++mismatches <= 3) ADD_FAILURE() << c.name << " page " << page << " differs";
        }
        EXPECT_EQ(0, mismatches) << c.name;
    }
}

TEST(HostStamp, SampleStampInTheSixCubePalette) {
    if (testsupport::sharedDir().empty()) GTEST_SKIP() << "no shared samples";
    flichost::Image stamp;
    ASSERT_EQ(FLT_SUCCESS, flichost::readStamp(module(), testsupport::samplePath("2422.flc"), &stamp));
    EXPECT_EQ(100, stamp.width);
    EXPECT_EQ(63, stamp.height);
    ASSERT_TRUE(stamp.consistent());
    for (uint8_t p : stamp.indices) ASSERT_LT(p, 216);
    const uint8_t entry1[3] = {0, 0, 42}, entry36[3] = {42, 0, 0}, entry215[3] = {213, 213, 213};
    EXPECT_TRUE(std::equal(entry1, entry1 + 3, &stamp.palette[3 * 1]));
    EXPECT_TRUE(std::equal(entry36, entry36 + 3, &stamp.palette[3 * 36]));
    EXPECT_TRUE(std::equal(entry215, entry215 + 3, &stamp.palette[3 * 215]));
}

TEST(HostStamp, FileWithoutStampSaysSo) {
    testsupport::TempDir dir;
    std::string path = dir.file("plain.flc");
    testsupport::writeFile(path, hosttest::selfContainedFlic({hosttest::randomImage(4, 2, 5)}));
    flichost::Image stamp;
    EXPECT_EQ(FLT_ERR_NO_STAMP, flichost::readStamp(module(), path, &stamp));
    EXPECT_EQ(FLT_ERR_OPEN, flichost::readStamp(module(), dir.file("missing.flc"), &stamp));
}

// A file the caller may only read gives its stamp as it is: at mode 0444,
// and (root only) as nobody, for whom it is another owner's, with a temp
// directory nobody may write to, so no private copy of it can be made.
bool readsSampleStamp(const std::string& path) {
    flichost::Image stamp;
    return flichost::readStamp(module(), path, &stamp) == FLT_SUCCESS && stamp.width == 100 && stamp.height == 63;
}

struct ReadOnlySample {
    testsupport::TempDir dir;
    std::string path = dir.file("readonly.flc");
    ReadOnlySample() {
        testsupport::writeFile(path, testsupport::readFile(testsupport::samplePath("2422.flc")));
        std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                               std::filesystem::perms::others_read);
    }
    ~ReadOnlySample() {
        std::error_code ec;
        std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all, ec);
        std::filesystem::permissions(path, std::filesystem::perms::owner_all, ec);
    }
};

TEST(HostStamp, ReadOnlyFileGivesItsStamp) {
    if (testsupport::sharedDir().empty()) GTEST_SKIP() << "no shared samples";
    ReadOnlySample file;
    EXPECT_TRUE(readsSampleStamp(file.path));
}

TEST(HostStamp, AnotherUsersReadOnlyFileGivesItsStampWithoutACopy) {
    if (testsupport::sharedDir().empty()) GTEST_SKIP() << "no shared samples";
    std::string why = testsupport::whyNoOtherUser();
    if (!why.empty()) GTEST_SKIP() << why;
    ReadOnlySample file;
    namespace fs = std::filesystem;
    fs::permissions(file.dir.path(), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                         fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    int status = testsupport::runAsNobody([&file] {
#if !defined(_WIN32)
        setenv("TMPDIR", file.dir.path().c_str(), 1);
#endif
        return readsSampleStamp(file.path) ? 0 : 1;
    });
    EXPECT_EQ(status, 0);
}

}  // namespace
