// Bytes after the last frame of a file without a ring frame (its last page
// deleted, then padded as old file transfers did) are no ring frame: every
// edit keeps the header's size right and the pages right, and an edit that
// writes or rebuilds the ring frame, or cuts the frames' end, cuts them.
#include "test_edit_fixtures.h"

using namespace editfix;
using savehost::SaveMode;

namespace {

const int kW = 8, kH = 6;

// Three pages with nothing after their frames but `tail`.
Bytes paddedFile(const std::vector<Page>& four, const Bytes& tail, const std::string& path) {
    testsupport::writeFile(path, flicOf(kW, kH, four, true));
    EXPECT_EQ(deletePage(path, 4), FLT_SUCCESS);
    Bytes f = testsupport::readFile(path);
    EXPECT_EQ(frameOffset(f, 3), f.size()) << "no ring frame is left";
    EXPECT_EQ(headerOf(f).size, f.size());
    f.insert(f.end(), tail.begin(), tail.end());
    return f;
}

// A frame header of type 0xF1FA whose size passes the end of the file.
Bytes frameLikeTail() {
    Bytes t;
    testsupport::putU32(t, 1000);
    testsupport::putU16(t, FRAME_TYPE);
    t.resize(23, 0);
    return t;
}

}  // namespace

TEST(EditPadding, BytesAfterTheLastFrameAreNoRingFrame) {
    std::mt19937 rng(29);
    std::vector<Page> four;
    for (int i = 0; i < 4; ++i) four.push_back(randomPage(kW, kH, rng));
    const Page& a = four[0];
    const Page& b = four[1];
    const Page& c = four[2];
    Page x = randomPage(kW, kH, rng);
    const struct {
        EditRow edit;
        bool cut, ring;  // the padding cut; a ring frame after the edit
    } edits[] = {
        {{"append", SaveMode::Append, 0, {a, b, c, x}}, true, true},
        {{"replace the last page", SaveMode::Replace, 3, {a, b, x}}, true, true},
        {{"insert at page 1", SaveMode::Insert, 1, {x, a, b, c}}, true, false},
        {{"insert at page 2", SaveMode::Insert, 2, {a, x, b, c}}, false, false},
        {{"replace page 1", SaveMode::Replace, 1, {x, b, c}}, true, false},
        {{"replace page 2", SaveMode::Replace, 2, {a, x, c}}, false, false},
        {{"delete page 1", SaveMode::Default, 1, {b, c}}, true, false},
        {{"delete page 2", SaveMode::Default, 2, {a, c}}, false, false},
        {{"delete the last page", SaveMode::Default, 3, {a, b}}, true, false},
    };
    const struct {
        const char* name;
        Bytes bytes;
    } tails[] = {{"23 bytes of 0x1A", Bytes(23, 0x1A)}, {"a frame header past the end", frameLikeTail()}};
    testsupport::TempDir dir;
    std::string path = dir.file("padded.flc");
    for (const auto& tail : tails) {
        Bytes padded = paddedFile(four, tail.bytes, path);
        for (const auto& e : edits) {
            std::string what = std::string(tail.name) + ", " + e.edit.name;
            SCOPED_TRACE(what);
            testsupport::writeFile(path, padded);
            ASSERT_EQ(e.edit.apply(path, kW, kH, x), FLT_SUCCESS);
            if (e.cut) {
                expectFile(path, e.edit.model, e.ring, what);
                continue;
            }
            // The padding moves with the tail, still outside the counted frames.
            Bytes f = testsupport::readFile(path);
            Header h = headerOf(f);
            ASSERT_EQ(h.frames, e.edit.model.size());
            EXPECT_EQ(h.size, frameOffset(f, h.frames)) << "header size against the frames' end";
            ASSERT_EQ(f.size(), h.size + tail.bytes.size());
            EXPECT_TRUE(Bytes(f.begin() + h.size, f.end()) == tail.bytes) << "the padding after the frames";
            EXPECT_TRUE(loadPages(path) == e.edit.model) << "the pages";
        }
    }
}

// A ring frame of the old frame type 0xF5FA is a ring frame all the same:
// an append takes its place and a page-1 edit rebuilds it.
TEST(EditPadding, RingFrameOfTheOldTypeIsARingFrame) {
    std::mt19937 rng(31);
    std::vector<Page> pages;
    for (int i = 0; i < 3; ++i) pages.push_back(randomPage(kW, kH, rng));
    Bytes file = flicOf(kW, kH, pages, true);
    flicPutU16(&file[frameOffset(file, 3) + 4], 0xF5FA);
    Page x = randomPage(kW, kH, rng);
    testsupport::TempDir dir;
    std::string path = dir.file("ring.flc");
    testsupport::writeFile(path, file);
    ASSERT_EQ(savePage(path, kW, kH, x, SaveMode::Append, 0), FLT_SUCCESS);
    expectFile(path, {pages[0], pages[1], pages[2], x}, true, "append");
    testsupport::writeFile(path, file);
    ASSERT_EQ(deletePage(path, 1), FLT_SUCCESS);
    expectFile(path, {pages[1], pages[2]}, true, "delete page 1");
}
