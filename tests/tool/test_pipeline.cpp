// test_pipeline.cpp -- the page pipeline as a library: the failure of the
// lowest page is the one it returns, after the pages before it were emitted
// and none after it; what a stage throws comes back thrown.
#include <gtest/gtest.h>

#include <mutex>
#include <new>
#include <vector>

#include "pages/page_pipeline.h"
#include "pages/page_walk.h"
#include "tests/host/host_fixtures.h"

namespace {

using pages::Error;
using pages::PageJob;

// dir has to stay declared before path, whose initializer calls it; members are initialized in
// declaration order. The tests declare this fixture ahead of their FlicFile, so the file object is
// destroyed first.
struct SixPages {
    testsupport::TempDir dir;
    std::string path = dir.file("six.flc");
    SixPages() {
        std::vector<flichost::Image> images;
        for (uint32_t i = 0; i < 6; ++i) images.push_back(hosttest::randomImage(16, 8, i));
        testsupport::writeFile(path, hosttest::selfContainedFlic(images));
    }
};

// Pages count from 1, so a failing page of 0 matches none and means that the stage succeeds
// throughout. An empty Error converts to false, which is how callers test for success.
Error failOn(int32_t page, int32_t failing) {
    if (page != failing) return Error();
    return Error{"page", "failed on page " + std::to_string(page), "", 0};
}

TEST(PagePipeline, GivesTheLowestFailingPageAfterTheOnesBefore) {
    SixPages six;
    flichost::FlicFile file(hosttest::module(), six.path);
    ASSERT_EQ(file.open(), FLT_SUCCESS);
    // A page whose emit fails is still in the emitted list, because the stage records it before
    // returning the error: the last case expects 1 and 2, though 2 failed. In the second case page
    // 3 has to win over page 5, whichever encode fails first.
    struct Case {
        const char* name;
        int32_t encodeFails, encodeAlsoFails, emitFails;
        std::vector<int32_t> emitted;
        std::string what;  // empty: no failure
    } cases[] = {
        {"none", 0, 0, 0, {1, 2, 3, 4, 5, 6}, ""},
        {"encodes of 5 and 3", 5, 3, 0, {1, 2}, "failed on page 3"},
        {"emit of 2 before encode of 3", 3, 0, 2, {1, 2}, "failed on page 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Guards emitted, so the test does not depend on which thread runs the emit stage. Pages
        // are appended in call order, so the comparison below also checks that they are emitted in
        // ascending order.
        std::mutex mutex;
        std::vector<int32_t> emitted;
        pages::PageStages stages;
        stages.encode = [&](PageJob& job) {
            if (Error e = failOn(job.page, c.encodeFails)) return e;
            return failOn(job.page, c.encodeAlsoFails);
        };
        stages.emit = [&](PageJob& job) {
            std::lock_guard<std::mutex> lock(mutex);
            emitted.push_back(job.page);
            return failOn(job.page, c.emitFails);
        };
        Error e = pages::pipePages(file, 1, 6, stages);
        EXPECT_EQ(e.what, c.what);
        EXPECT_EQ(emitted, c.emitted);
    }
}

TEST(PagePipeline, AThrownFailureComesBackThrown) {
    SixPages six;
    flichost::FlicFile file(hosttest::module(), six.path);
    ASSERT_EQ(file.open(), FLT_SUCCESS);
    pages::PageStages stages;
    // Throws for page 2 instead of returning an Error, with only this stage set. The exception has
    // to leave pipePages as std::bad_alloc itself; an Error returned in its place, or another
    // exception type, fails the test.
    stages.loaded = [](PageJob& job) {
        if (job.page == 2) throw std::bad_alloc();
        return Error();
    };
    EXPECT_THROW(pages::pipePages(file, 1, 6, stages), std::bad_alloc);
}

TEST(PageWalk, APageThatDoesNotLoadIsAnErrorWithTheModulesCode) {
    SixPages six;
    // Cut inside the fourth frame (128-byte header; each frame's chunks hold
    // a palette and 16 x 8 indices).
    testsupport::Bytes bytes = testsupport::readFile(six.path);
    // The mean frame size, header excluded. Were it 900 bytes, the file would be cut to 128 + 2700
    // + 450 = 3278, leaving three whole frames and half of the fourth.
    size_t frame = (bytes.size() - 128) / 6;
    bytes.resize(128 + 3 * frame + frame / 2);
    testsupport::writeFile(six.path, bytes);
    flichost::FlicFile file(hosttest::module(), six.path);
    // Opening still succeeds on the shortened file; the damage has to surface only when page 4 is
    // loaded.
    ASSERT_EQ(file.open(), FLT_SUCCESS);
    int32_t visited = 0;
    Error e = pages::walkPages(file, 1, 6, [&](int32_t, flichost::Image&) {
        ++visited;
        return Error();
    });
    ASSERT_TRUE(e);
    // The callback runs for pages 1 to 3 and is not called for the page that failed to load.
    EXPECT_EQ(visited, 3);
    EXPECT_EQ(e.subject, six.path);
    EXPECT_NE(e.code, FLT_SUCCESS);
    EXPECT_EQ(e.what, "page 4: " + flichost::resultText(e.code));
}

}  // namespace
