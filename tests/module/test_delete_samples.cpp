// fltDeletePage on copies of the four samples: the pages that stay read back
// as before, the loop stays right, and the header's size moves with the file.
#include <set>

#include "test_edit_fixtures.h"

using namespace editfix;

namespace {

void expectDeleted(const std::string& sample, int32_t page) {
    std::string what = sample + " page " + std::to_string(page);
    SCOPED_TRACE(what);
    testsupport::TempDir dir;
    std::string path = dir.file(sample);
    Bytes original = testsupport::readFile(testsupport::samplePath(sample));
    testsupport::writeFile(path, original);
    Header h = headerOf(original);
    std::vector<Page> pages = loadPages(path);
    ASSERT_EQ(pages.size(), h.frames);
    // True when a whole frame header fits after the last page and decoding one frame further gives
    // page 1 again; only then can the loop be demanded after the delete.
    bool loops = frameOffset(original, h.frames) + 16 <= original.size() &&
                 pageAfter(path, h.frames + 1).pixels == pages.front().pixels;

    KrnCounters start = decodefix::counters();
    ASSERT_EQ(deletePage(path, page), FLT_SUCCESS);
    decodefix::expectNothingLeft(start, what);
    // A page above the count means the last page: with 5 frames, page 6 gives index 4.
    size_t gone = static_cast<size_t>(page > h.frames ? h.frames : page) - 1;
    pages.erase(pages.begin() + static_cast<long>(gone));

    Bytes f = testsupport::readFile(path);
    Header after = headerOf(f);
    ASSERT_EQ(after.frames, pages.size());
    // Compares the changes rather than size with length, so a sample whose header size differs
    // from its length from the start can still pass.
    EXPECT_EQ(static_cast<int64_t>(after.size) - h.size, static_cast<int64_t>(f.size()) - original.size());
    std::vector<Page> read = loadPages(path);
    ASSERT_EQ(read.size(), pages.size());
    for (size_t i = 0; i < pages.size(); ++i) {
        EXPECT_TRUE(read[i].pixels == pages[i].pixels) << "pixels of page " << i + 1;
        EXPECT_TRUE(read[i].rgb == pages[i].rgb) << "palette of page " << i + 1;
    }
    // False for a page above the count, although the last page goes then too: in that case the
    // ring frame stays and must loop.
    bool lastGone = page == h.frames;
    if (loops && !lastGone && !pages.empty()) {
        EXPECT_TRUE(pageAfter(path, after.frames + 1).pixels == pages.front().pixels) << "the loop";
    }
    if (page == 1 && !pages.empty()) {
        EXPECT_EQ(stampOf(path), FLT_ERR_NO_STAMP) << "the rebuilt first frame carries no stamp";
    }
}

}  // namespace

TEST(DeleteSamples, PagesOfEachSample) {
    if (testsupport::sharedDir().empty()) GTEST_SKIP() << "samples absent";
    for (const char* sample : {"a.fli", "2422.flc", "hopper.fli", "hopper_palette_chunk_second.fli"}) {
        Header h = headerOf(testsupport::readFile(testsupport::samplePath(sample)));
        int n = h.frames;
        // The set drops repeats, as 2 and n / 2 when n is 4; n + 1 reaches the case of a page
        // above the count.
        std::set<int32_t> pages = {1, 2, n / 2, n - 1, n, n + 1};
        for (int32_t page : pages)
            if (page >= 1) expectDeleted(sample, page);
    }
}
