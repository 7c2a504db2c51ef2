// insertPage and replacePage through fltSave on made files whose frames are
// deltas: the frames written, the frames kept, the record, the stamp of
// page 1, the loop, and page numbers outside the file.
#include "test_edit_fixtures.h"

using namespace editfix;
using savehost::SaveMode;

namespace {

const int w = 8, h = 6;
const uint32_t W = 48;

// Five pages, 2 to 5 deltas of the page before, so a frame that loses its
// predecessor shows.
std::vector<Page> deltaPages(int n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<Page> pages;
    while (static_cast<int>(pages.size()) < n)
        pages.push_back(pages.empty() ? randomPage(w, h, rng) : nearPage(pages.back(), 6, rng));
    return pages;
}

Page freshPage(uint32_t seed) {
    std::mt19937 rng(seed);
    return randomPage(w, h, rng);
}

// The bytes of `before` after one save of a fresh page into a copy.
Bytes savedInto(const Bytes& before, SaveMode mode, int32_t page, uint32_t seed) {
    testsupport::TempDir dir;
    std::string path = dir.file("e.flc");
    testsupport::writeFile(path, before);
    EXPECT_EQ(savePage(path, w, h, freshPage(seed), mode, page), FLT_SUCCESS);
    return testsupport::readFile(path);
}

Bytes tail(const Bytes& f, uint64_t from) { return Bytes(f.begin() + static_cast<long>(from), f.end()); }

}  // namespace

TEST(InsertReplace, PageNumbersMapToFrames) {
    struct Case {
        const char* name;
        SaveMode mode;
        int frames;
        int32_t page;
        int index;  // where the page lands in the model; -1 refused
        bool insert;
    };
    const std::vector<Case> cases = {
        {"replace 1 of 1", SaveMode::Replace, 1, 1, 0, false},
        {"replace 2 of 5", SaveMode::Replace, 5, 2, 1, false},
        {"replace 1 of 5", SaveMode::Replace, 5, 1, 0, false},
        {"replace 5 of 5", SaveMode::Replace, 5, 5, 4, false},
        {"replace 9 of 5: the last", SaveMode::Replace, 5, 9, 4, false},
        {"replace 0 of 5: the first", SaveMode::Replace, 5, 0, 0, false},
        {"replace -3 of 5: the first", SaveMode::Replace, 5, -3, 0, false},
        {"replace in a file without frames", SaveMode::Replace, 0, 1, -1, false},
        {"insert at 1 of 1", SaveMode::Insert, 1, 1, 0, true},
        {"insert at 1 of 5", SaveMode::Insert, 5, 1, 0, true},
        {"insert at 3 of 5", SaveMode::Insert, 5, 3, 2, true},
        {"insert at 5 of 5: before the last", SaveMode::Insert, 5, 5, 4, true},
        {"insert at 6 of 5: an append", SaveMode::Insert, 5, 6, 5, true},
        {"insert at 40 of 5: an append", SaveMode::Insert, 5, 40, 5, true},
        {"insert at 0 of 5: page 1", SaveMode::Insert, 5, 0, 0, true},
        {"insert at 1 of none: an append", SaveMode::Insert, 0, 1, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        std::string path = dir.file("e.flc");
        std::vector<Page> model = deltaPages(c.frames, 40u + static_cast<uint32_t>(c.frames));
        Bytes before = flicOf(w, h, model, c.frames > 0);
        testsupport::writeFile(path, before);
        Page page = freshPage(7);
        KrnCounters start = decodefix::counters();
        int32_t rc = savePage(path, w, h, page, c.mode, c.page);
        decodefix::expectNothingLeft(start, c.name);
        if (c.index < 0) {
            EXPECT_EQ(rc, FLT_ERR_READ);
            EXPECT_TRUE(testsupport::readFile(path) == before) << "refused, yet the file changed";
            continue;
        }
        ASSERT_EQ(rc, FLT_SUCCESS);
        if (c.insert) model.insert(model.begin() + c.index, page);
        else model[static_cast<size_t>(c.index)] = page;
        expectFile(path, model, true, c.name);
    }
}

// Replacing page 2 of five: the new frame at the old second frame's place,
// the old page 3 as a self-contained frame after it, the rest byte for byte.
TEST(InsertReplace, ReplaceInsideKeepsTheFramesAfter) {
    Bytes before = flicOf(w, h, deltaPages(5, 3), true);
    Bytes f = savedInto(before, SaveMode::Replace, 2, 1);
    uint64_t at = frameOffset(before, 1);
    EXPECT_EQ(frameOffset(f, 1), at);
    EXPECT_EQ(flicGetU32(&f[at]), W + 800);
    EXPECT_EQ(flicGetU32(&f[at + W + 800]), W + 800);
    EXPECT_TRUE(tail(f, at + 2 * (W + 800)) == tail(before, frameOffset(before, 3)));
    EXPECT_EQ(headerOf(f).oframe2, headerOf(before).oframe2);
    EXPECT_EQ(headerOf(f).frames, 5);
}

// Page 1 with a stamp source carries the stamp and oframe2 moves past it;
// a later page 1 without one drops it.
TEST(InsertReplace, StampOfPageOne) {
    std::vector<Page> pages = deltaPages(3, 5);
    testsupport::TempDir dir;
    std::string path = dir.file("e.flc");
    StampSource source(w, h, 77);
    for (SaveMode mode : {SaveMode::Insert, SaveMode::Replace}) {
        SCOPED_TRACE(mode == SaveMode::Insert ? "insert" : "replace");
        std::vector<Page> model = pages;
        testsupport::writeFile(path, flicOf(w, h, model, true));
        Page first = freshPage(11);
        ASSERT_EQ(savePage(path, w, h, first, mode, 1, source.bitmap()), FLT_SUCCESS);
        if (mode == SaveMode::Insert) model.insert(model.begin(), first);
        else model[0] = first;
        expectFile(path, model, true, "with a stamp");
        EXPECT_EQ(stampOf(path), FLT_SUCCESS);
        Bytes f = testsupport::readFile(path);
        uint32_t stampSize = W + 18;  // a page-sized source fits 100 x 63 as it is
        EXPECT_EQ(flicGetU32(&f[128]), W + 800 + stampSize);
        EXPECT_EQ(headerOf(f).oframe2, 128 + W + 800 + stampSize);

        Page second = freshPage(12);
        ASSERT_EQ(savePage(path, w, h, second, mode, 1), FLT_SUCCESS);
        if (mode == SaveMode::Insert) model.insert(model.begin(), second);
        else model[0] = second;
        expectFile(path, model, true, "without a stamp");
        EXPECT_EQ(stampOf(path), FLT_ERR_NO_STAMP);
        EXPECT_EQ(headerOf(testsupport::readFile(path)).oframe2, 128 + W + 800);
    }
}

// Inserting beyond the last page writes what an append writes.
TEST(InsertReplace, InsertBeyondIsAnAppend) {
    Bytes before = flicOf(w, h, deltaPages(3, 9), true);
    EXPECT_TRUE(savedInto(before, SaveMode::Insert, 4, 2) == savedInto(before, SaveMode::Append, 0, 2));
}

// Inserting before the last page leaves the ring frame as it was.
TEST(InsertReplace, InsertBeforeTheLastKeepsTheRingFrame) {
    Bytes before = flicOf(w, h, deltaPages(4, 13), true);
    Bytes f = savedInto(before, SaveMode::Insert, 4, 3);
    EXPECT_TRUE(tail(f, frameOffset(f, 5)) == tail(before, frameOffset(before, 4)));
    EXPECT_EQ(frameOffset(f, 5) - frameOffset(f, 3), 2 * (W + 800));
}
