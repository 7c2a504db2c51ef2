// A decode record goes on only from a page of the file as it is now: after
// the file was edited through another record, replaced, rewritten in place,
// or after a decode failed part way, a load gives what a fresh record
// gives. A file that no longer has the record's image size is refused.
#include "test_edit_fixtures.h"

#include <chrono>
#include <filesystem>
#include <functional>

using namespace editfix;
using decodefix::LoadHost;

namespace {

const int kWidth = 16, kHeight = 8, kPages = 10;

// Page 1 of random pixels and colours; page k + 1 is page k with pixels of
// row k only changed (so stored as a delta frame of that row) and the same
// colours: a frame applied over any other page than its own leaves a row
// wrong.
std::vector<Page> driftingPages(uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<Page> pages = {randomPage(kWidth, kHeight, rng)};
    while (pages.size() < kPages) {
        Page next = pages.back();
        size_t row = (pages.size() - 1) % kHeight;
        for (int i = 0; i < 3; ++i) next.pixels[row * kWidth + rng() % kWidth] ^= static_cast<uint8_t>(1 + rng() % 255);
        pages.push_back(next);
    }
    return pages;
}

Bytes driftingFile(uint32_t seed) { return flicOf(kWidth, kHeight, driftingPages(seed), true); }

// What a record that never saw the file before gives.
Page freshPage(const std::string& path, int32_t page) {
    LoadHost host;
    EXPECT_EQ(host.load(path, page), FLT_SUCCESS) << "fresh load of page " << page;
    return {host.plane(), host.colors()};
}

// Writes bytes beside path and renames them over it, as tools replace files.
void renameOver(const std::string& path, const Bytes& bytes) {
    testsupport::writeFile(path + ".new", bytes);
    std::filesystem::rename(path + ".new", path);
}

// Two files of one header, one length and the same 16 bytes where frame 5
// of the first starts: the second holds an empty frame of 32 bytes (its
// size counts 16 bytes of padding) as two empty frame headers, so what
// stands there is its frame 6, and it keeps the count and the length by
// holding the first's two empty frames at the end as one of 32 bytes.
Bytes movedFramesFile(bool moved) {
    std::mt19937 rng(7);
    std::vector<Page> pages = {randomPage(kWidth, kHeight, rng)};
    for (int i = 0; i < 3; ++i) pages.push_back(nearPage(pages.back(), 3, rng));
    FlicBuilder b;
    b.width = kWidth;
    b.height = kHeight;
    b.frames.push_back(frameOfPage(pages[0]));
    for (size_t i = 1; i < pages.size(); ++i) b.frames.push_back(deltaFrame(pages[i - 1].pixels, pages[i].pixels, kWidth, kHeight));
    Bytes empty = FlicBuilder::frame({});
    Bytes padded = empty;
    flicPutU32(padded.data(), 32);
    padded.resize(32, 0);
    std::vector<Bytes> split = {empty, empty}, whole = {padded};
    const std::vector<Bytes>& early = moved ? split : whole;
    const std::vector<Bytes>& late = moved ? whole : split;
    b.frames.insert(b.frames.end(), early.begin(), early.end());
    b.frames.push_back(frameOfPage(randomPage(kWidth, kHeight, rng)));
    b.frames.push_back(frameOfPage(randomPage(kWidth, kHeight, rng)));
    b.frames.insert(b.frames.end(), late.begin(), late.end());
    return b.build();
}

struct Change {
    const char* name;
    Bytes before;
    std::function<void(const std::string& path)> change;
};

}  // namespace

// Pages 1 to 5 are loaded, the file changes, pages 6 and 7 follow through
// the same record: each is what a fresh record gives for the file as it is.
TEST(LoadCurrentFile, ARecordServesOnlyItsFileAsItIsNow) {
    const Change changes[] = {
        {"page 2 deleted through another record", driftingFile(1),
         [](const std::string& path) { ASSERT_EQ(deletePage(path, 2), FLT_SUCCESS); }},
        {"another file of the same size renamed over", driftingFile(1),
         [](const std::string& path) { renameOver(path, driftingFile(2)); }},
        {"frames moved by a repeated empty frame header, renamed over", movedFramesFile(false),
         [](const std::string& path) {
             Bytes was = testsupport::readFile(path), now = movedFramesFile(true);
             uint64_t resumeAt = frameOffset(was, 5);
             ASSERT_EQ(was.size(), now.size());
             ASSERT_TRUE(std::equal(was.begin(), was.begin() + 128, now.begin()));
             ASSERT_TRUE(std::equal(was.begin() + resumeAt, was.begin() + resumeAt + 16, now.begin() + resumeAt));
             ASSERT_NE(frameOffset(now, 5), resumeAt);
             renameOver(path, now);
         }},
        // Page 1's colours, which the delta frames keep; its time moved on
        // by seconds, as a clock of any granularity shows a later write.
        {"a colour of frame 0 rewritten in place, the length kept", driftingFile(1),
         [](const std::string& path) {
             Bytes bytes = testsupport::readFile(path);
             bytes[128 + 16 + 6 + 4] ^= 0xFF;
             testsupport::writeFile(path, bytes);
             namespace fs = std::filesystem;
             fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(5));
         }},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        std::string path = dir.file("changing.flc");
        testsupport::writeFile(path, c.before);
        LoadHost host;
        for (int32_t p = 1; p <= 5; ++p) ASSERT_EQ(host.load(path, p), FLT_SUCCESS) << "page " << p;
        c.change(path);
        for (int32_t p = 6; p <= 7; ++p) {
            ASSERT_EQ(host.load(path, p), FLT_SUCCESS) << "page " << p;
            Page fresh = freshPage(path, p);
            EXPECT_TRUE(host.plane() == fresh.pixels) << "pixels of page " << p;
            EXPECT_TRUE(host.colors() == fresh.rgb) << "colours of page " << p;
        }
    }
}

// A record first used for one sample, then for the other of the same size.
TEST(LoadCurrentFile, ARecordUsedForAnotherSampleStartsOver) {
    std::string fli = testsupport::samplePath("a.fli"), flc = testsupport::samplePath("2422.flc");
    if (!testsupport::fileExists(fli) || !testsupport::fileExists(flc)) GTEST_SKIP() << "samples absent";
    LoadHost host;
    for (int32_t p = 1; p <= 5; ++p) ASSERT_EQ(host.load(fli, p), FLT_SUCCESS) << "a.fli page " << p;
    for (int32_t p = 6; p <= 7; ++p) {
        ASSERT_EQ(host.load(flc, p), FLT_SUCCESS) << "2422.flc page " << p;
        Page fresh = freshPage(flc, p);
        EXPECT_TRUE(host.plane() == fresh.pixels && host.colors() == fresh.rgb) << "2422.flc page " << p;
    }
}

// Frame 3 sets new colours, then holds a sub-chunk of an unknown type: page
// 4 fails part way, with frame 3's colours in the record. Page 2 after it is
// a fresh decode's page 2; page 4 and later fail at once, with no pixel
// decoded, until the file changes or an earlier page is loaded.
TEST(LoadCurrentFile, AFailedDecodeLeavesTheRecordToStartOver) {
    std::vector<Page> pages = driftingPages(3);
    std::mt19937 rng(4);
    Page other = randomPage(kWidth, kHeight, rng);
    FlicBuilder b;
    b.width = kWidth;
    b.height = kHeight;
    b.frames.push_back(frameOfPage(pages[0]));
    for (int i = 1; i < kPages; ++i) b.frames.push_back(deltaFrame(pages[i - 1].pixels, pages[i].pixels, kWidth, kHeight));
    Bytes good = b.build();
    b.frames[3] = FlicBuilder::frame({FlicBuilder::color256(other.rgb), FlicBuilder::chunk(5, Bytes(4, 0))});
    testsupport::TempDir dir;
    std::string path = dir.file("broken.flc");
    testsupport::writeFile(path, b.build());

    LoadHost host;
    ASSERT_EQ(host.load(path, 1), FLT_SUCCESS);
    EXPECT_EQ(host.load(path, 4), FLT_ERR_FORMAT);
    ASSERT_EQ(host.load(path, 2), FLT_SUCCESS);
    EXPECT_TRUE(host.plane() == pages[1].pixels && host.colors() == pages[1].rgb) << "page 2 after the failure";

    EXPECT_EQ(host.load(path, 4), FLT_ERR_FORMAT);
    for (int32_t p : {5, 4, kPages}) {
        krnTestResetCalls();
        EXPECT_EQ(host.load(path, p), FLT_ERR_FORMAT) << "page " << p;
        KrnCounters c = decodefix::counters();
        EXPECT_EQ(c.bitmapPuts + c.pixelViews, 0u) << "page " << p << " decoded again";
    }
    ASSERT_EQ(host.load(path, 3), FLT_SUCCESS);
    EXPECT_TRUE(host.plane() == pages[2].pixels && host.colors() == pages[2].rgb) << "page 3";

    renameOver(path, good);
    for (int32_t p = 4; p <= kPages; ++p) {
        ASSERT_EQ(host.load(path, p), FLT_SUCCESS) << "page " << p << " of the mended file";
        const Page& want = pages[static_cast<size_t>(p - 1)];
        EXPECT_TRUE(host.plane() == want.pixels && host.colors() == want.rgb) << "page " << p;
    }
}

// A file of another size renamed over between loads: the load is refused
// with FLT_ERR_SIZE and nothing of the host's is touched; a new record
// (after fltFreeData) reads the new file.
TEST(LoadCurrentFile, AFileOfAnotherSizeIsRefused) {
    const struct {
        const char* name;
        int width, height;
    } cases[] = {{"narrower", kWidth - 4, kHeight}, {"wider", kWidth + 8, kHeight}, {"shorter", kWidth, kHeight - 3},
                 {"taller", kWidth, kHeight + 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        std::string path = dir.file("resized.flc");
        testsupport::writeFile(path, driftingFile(1));
        LoadHost host;
        ASSERT_EQ(host.load(path, 1), FLT_SUCCESS);
        ASSERT_EQ(host.load(path, 2), FLT_SUCCESS);
        std::mt19937 rng(9);
        std::vector<Page> pages = {randomPage(c.width, c.height, rng), randomPage(c.width, c.height, rng),
                                   randomPage(c.width, c.height, rng)};
        renameOver(path, flicOf(c.width, c.height, pages, false));
        KrnBitmap before = host.bitmap;
        host.bitmap.frameDelay = 12345;
        before.frameDelay = 12345;
        EXPECT_EQ(host.load(path, 3), FLT_ERR_SIZE);
        EXPECT_EQ(std::memcmp(&host.bitmap, &before, sizeof before), 0) << "the host's bitmap changed";
        EXPECT_TRUE(host.rows.empty());
        host.release();
        ASSERT_EQ(host.load(path, 3), FLT_SUCCESS);
        EXPECT_TRUE(host.plane() == pages[2].pixels) << "page 3 through a new record";
    }
}
