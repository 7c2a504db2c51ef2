// fltDeletePage on small made files: which frames go, what is rebuilt, the
// header's record, the ring frame kept or gone, and refused pages.
#include "test_edit_fixtures.h"

using namespace editfix;

namespace {

// One row holds the file to build, the page asked for, and what must be left. page counts from 1
// as the caller gives it, removed from 0 as an index into the model.
struct DeleteCase {
    const char* name;
    int frames;
    bool ring;
    int32_t page;
    int32_t result;
    int removed;      // index of the page that goes (-1: none)
    bool ringAfter;
};

// Pages at even indexes are random with a palette of their own; odd ones change at most five
// pixels of the page before and keep its palette, so at an even width flicOf stores them as delta
// frames. Deletes thus meet both kinds.
std::vector<Page> pagesFor(int w, int h, int n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<Page> pages;
    for (int i = 0; i < n; ++i)
        pages.push_back(i % 2 == 0 || pages.empty() ? randomPage(w, h, rng) : nearPage(pages.back(), 5, rng));
    return pages;
}

}  // namespace

TEST(DeletePages, CasesOnMadeFiles) {
    // A file of one frame loses it whatever page is asked, even 0 or -4. With more frames, asking
    // for exactly the last page removes the ring frame too, while a number above the count removes
    // the last page but keeps the ring frame, and needs one to succeed.
    const std::vector<DeleteCase> cases = {
        {"the only frame", 1, true, 1, FLT_SUCCESS, 0, false},
        {"the only frame, page 7 asked", 1, true, 7, FLT_SUCCESS, 0, false},
        {"last page of three", 3, true, 3, FLT_SUCCESS, 2, false},
        {"page 1 of three", 3, true, 1, FLT_SUCCESS, 0, true},
        {"page 1 of two", 2, true, 1, FLT_SUCCESS, 0, true},
        {"page 1 of three, no ring frame", 3, false, 1, FLT_SUCCESS, 0, false},
        {"page 2 of five", 5, true, 2, FLT_SUCCESS, 1, true},
        {"page 4 of five", 5, true, 4, FLT_SUCCESS, 3, true},
        {"above frames, ring frame", 5, true, 9, FLT_SUCCESS, 4, true},
        {"above frames, no ring frame", 5, false, 6, FLT_ERR_READ, -1, false},
        {"last but one, no ring frame", 4, false, 3, FLT_SUCCESS, 2, false},
        {"page 0", 3, true, 0, FLT_ERR_BAD_PAGE, -1, true},
        {"the only frame, page 0 asked", 1, true, 0, FLT_SUCCESS, 0, false},
        {"the only frame, page -4 asked", 1, true, -4, FLT_SUCCESS, 0, false},
        {"page -4 of two", 2, true, -4, FLT_ERR_BAD_PAGE, -1, true},
        {"a file without frames", 0, false, 1, FLT_ERR_BAD_PAGE, -1, false},
    };
    // Width 8 lets flicOf write delta frames; width 7 makes each frame self-contained and the ring
    // frame a copy of page 1.
    for (int w : {8, 7}) {
        int h = w == 8 ? 6 : 5;
        for (const DeleteCase& c : cases) {
            std::string what = std::string(c.name) + " at width " + std::to_string(w);
            SCOPED_TRACE(what);
            testsupport::TempDir dir;
            std::string path = dir.file("d.flc");
            std::vector<Page> model = pagesFor(w, h, c.frames, 17u + static_cast<uint32_t>(c.frames));
            Bytes before = flicOf(w, h, model, c.ring);
            testsupport::writeFile(path, before);
            KrnCounters start = decodefix::counters();
            ASSERT_EQ(deletePage(path, c.page), c.result);
            decodefix::expectNothingLeft(start, what);
            if (c.removed < 0) {
                EXPECT_TRUE(testsupport::readFile(path) == before) << "a refused delete changed the file";
                continue;
            }
            model.erase(model.begin() + c.removed);
            expectFile(path, model, c.ringAfter, what);
        }
    }
}

// The record: oframe2 follows the rebuilt first frame after page 1 goes,
// stays as read otherwise, and equals oframe1 once no frame is left; the
// frames after the rebuilt one are the old bytes, moved.
TEST(DeletePages, HeaderRecordAndUntouchedFrames) {
    const int w = 8, h = 6, W = w * h;
    std::vector<Page> pages = pagesFor(w, h, 5, 99);
    testsupport::TempDir dir;
    std::string path = dir.file("d.flc");
    Bytes five = flicOf(w, h, pages, true);

    testsupport::writeFile(path, five);
    ASSERT_EQ(deletePage(path, 2), FLT_SUCCESS);
    Bytes f = testsupport::readFile(path);
    EXPECT_EQ(headerOf(f).oframe2, headerOf(five).oframe2);
    uint64_t rebuilt = frameOffset(f, 1);
    // A full frame is 16 + (6 + 2 + 2 + 768) + (6 + W) = W + 800 bytes: frame header, colour
    // chunk, copy chunk. For W = 48 that is 848.
    EXPECT_EQ(flicGetU32(&f[rebuilt]), static_cast<uint32_t>(W + 800));
    // Old frames 3, 4 and the ring frame follow the rebuilt frame unchanged.
    uint64_t oldTail = frameOffset(five, 3);
    EXPECT_TRUE(Bytes(f.begin() + static_cast<long>(rebuilt + W + 800), f.end()) ==
                Bytes(five.begin() + static_cast<long>(oldTail), five.end()));

    testsupport::writeFile(path, five);
    // Old page 2 was a delta against page 1 and cannot stand first, so it is rebuilt in full; the
    // second frame then starts at 128 + 848 = 976.
    ASSERT_EQ(deletePage(path, 1), FLT_SUCCESS);
    f = testsupport::readFile(path);
    EXPECT_EQ(headerOf(f).oframe2, 128u + W + 800);
    EXPECT_EQ(flicGetU32(&f[128]), static_cast<uint32_t>(W + 800));

    testsupport::writeFile(path, five);
    ASSERT_EQ(deletePage(path, 5), FLT_SUCCESS);
    f = testsupport::readFile(path);
    EXPECT_EQ(headerOf(f).oframe2, headerOf(five).oframe2) << "last page: oframe2 as read";
    // The file ends where the last frame began, so that frame and the ring frame are both cut off.
    EXPECT_EQ(f.size(), frameOffset(five, 4));

    std::vector<Page> one(pages.begin(), pages.begin() + 1);
    testsupport::writeFile(path, flicOf(w, h, one, true));
    ASSERT_EQ(deletePage(path, 1), FLT_SUCCESS);
    f = testsupport::readFile(path);
    EXPECT_EQ(f.size(), 128u);
    EXPECT_EQ(headerOf(f).oframe2, headerOf(f).oframe1);
    // Still the 70 that flicOf wrote, so emptying the file does not reset it.
    EXPECT_EQ(headerOf(f).speed, 70u);
}

// Deleting page after page from the front keeps the loop right each time,
// down to a file of no frames, which refuses further deletes.
TEST(DeletePages, FromTheFrontToEmpty) {
    const int w = 8, h = 6;
    std::vector<Page> model = pagesFor(w, h, 4, 5);
    testsupport::TempDir dir;
    std::string path = dir.file("d.flc");
    testsupport::writeFile(path, flicOf(w, h, model, true));
    while (!model.empty()) {
        ASSERT_EQ(deletePage(path, 1), FLT_SUCCESS);
        model.erase(model.begin());
        // The ring frame has to change each round, since it must lead back to a new page 1; it is
        // gone once the model is empty.
        expectFile(path, model, !model.empty(), "after deleting page 1 of " + std::to_string(model.size() + 1));
    }
    Bytes empty = testsupport::readFile(path);
    EXPECT_EQ(deletePage(path, 1), FLT_ERR_BAD_PAGE);
    EXPECT_TRUE(testsupport::readFile(path) == empty);
}

TEST(DeletePages, MissingFileAndNoName) {
    testsupport::TempDir dir;
    EXPECT_EQ(deletePage(dir.file("absent.flc"), 1), FLT_ERR_OPEN);
    // A null argument block is answered like a missing name.
    EXPECT_EQ(fltDeletePage(nullptr), FLT_ERR_NO_FILENAME);
}
