// appendPage through fltSave: where the frame goes, the header's record,
// the new ring frame, and the stale tail of a long old ring frame cut off.
#include "test_edit_fixtures.h"

using namespace editfix;
using savehost::SaveMode;

namespace {

std::vector<Page> somePages(int n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<Page> pages;
    for (int i = 0; i < n; ++i) pages.push_back(randomPage(8, 6, rng));
    return pages;
}

// A file whose ring frame is far longer than a frame the module writes: a
// copy of page 1 padded with a 3000-byte PSTAMP chunk, which decoders skip.
Bytes longRingFile(const std::vector<Page>& pages) {
    Bytes f = flicOf(8, 6, pages, false);
    Bytes ring = FlicBuilder::frame({FlicBuilder::color256(pages.front().rgb),
                                     FlicBuilder::copyChunk(pages.front().pixels),
                                     FlicBuilder::chunk(18, Bytes(3000, 0xEE))});
    f.insert(f.end(), ring.begin(), ring.end());
    flicPutU32(&f[0], static_cast<uint32_t>(f.size()));
    return f;
}

}  // namespace

TEST(AppendPages, WhereTheFrameGoesAndTheRecord) {
    const uint32_t W = 48;
    std::vector<Page> pages = somePages(4, 3);
    testsupport::TempDir dir;
    std::string path = dir.file("a.flc");
    struct Case {
        const char* name;
        int frames;
        bool ring;
    };
    for (const Case& c : std::vector<Case>{{"no frames", 0, false}, {"one frame", 1, true},
                                           {"three frames", 3, true}, {"no ring frame", 3, false}}) {
        SCOPED_TRACE(c.name);
        std::vector<Page> model(pages.begin(), pages.begin() + c.frames);
        Bytes before = flicOf(8, 6, model, c.ring);
        testsupport::writeFile(path, before);
        uint64_t at = frameOffset(before, c.frames);
        ASSERT_EQ(savePage(path, 8, 6, pages[3], SaveMode::Append, 0), FLT_SUCCESS);
        model.push_back(pages[3]);
        expectFile(path, model, true, c.name);
        Bytes f = testsupport::readFile(path);
        EXPECT_EQ(frameOffset(f, c.frames), at) << "the new frame starts where the ring frame did";
        EXPECT_EQ(flicGetU32(&f[at]), W + 800);
        Header h = headerOf(f), old = headerOf(before);
        EXPECT_EQ(h.oframe2, c.frames == 0 ? 128 + W + 800 : old.oframe2);
        EXPECT_EQ(h.speed, old.speed);
    }
}

// Blue 1, green 2, red 3 in the colour table is stored red first.
TEST(AppendPages, ColourTableStoredRedFirst) {
    std::vector<Page> pages = somePages(2, 8);
    pages[1].rgb[0] = 3;
    pages[1].rgb[1] = 2;
    pages[1].rgb[2] = 1;
    testsupport::TempDir dir;
    std::string path = dir.file("a.flc");
    testsupport::writeFile(path, flicOf(8, 6, {pages[0]}, true));
    ASSERT_EQ(savePage(path, 8, 6, pages[1], SaveMode::Append, 0), FLT_SUCCESS);
    Bytes f = testsupport::readFile(path);
    uint64_t frame = frameOffset(f, 1);
    EXPECT_EQ(flicGetU32(&f[frame + 16]), 778u);
    EXPECT_EQ(flicGetU16(&f[frame + 20]), 4u);
    EXPECT_EQ(Bytes(f.begin() + static_cast<long>(frame + 26), f.begin() + static_cast<long>(frame + 29)),
              (Bytes{3, 2, 1}));
}

// A long old ring frame: after an append, and after replacing the last
// page, the file ends at its new ring frame, with nothing stale behind.
TEST(AppendPages, StaleTailOfALongRingFrameIsCut) {
    std::vector<Page> pages = somePages(3, 21);
    testsupport::TempDir dir;
    std::string path = dir.file("a.flc");
    for (SaveMode mode : {SaveMode::Append, SaveMode::Replace}) {
        std::vector<Page> model(pages.begin(), pages.begin() + 2);
        Bytes before = longRingFile(model);
        testsupport::writeFile(path, before);
        ASSERT_EQ(savePage(path, 8, 6, pages[2], mode, 2), FLT_SUCCESS);
        if (mode == SaveMode::Append) model.push_back(pages[2]);
        else model[1] = pages[2];
        expectFile(path, model, true, mode == SaveMode::Append ? "append" : "replace the last page");
        EXPECT_LT(testsupport::readFile(path).size(), before.size());
    }
}

// The last frame says it ends past the end of the file (its pad byte, or a
// few more, missing): a gap shorter than a frame header is filled with
// zeros and the page appended after it; a larger gap is refused unchanged.
TEST(AppendPages, MissingPadBytesAtTheEnd) {
    std::vector<Page> pages = somePages(3, 30);
    testsupport::TempDir dir;
    std::string path = dir.file("a.flc");
    for (uint32_t gap : {1u, 15u, 16u}) {
        SCOPED_TRACE(gap);
        std::vector<Page> model(pages.begin(), pages.begin() + 2);
        Bytes before = flicOf(8, 6, model, false);
        uint64_t last = frameOffset(before, 1), end = before.size();
        flicPutU32(&before[last], flicGetU32(&before[last]) + gap);
        flicPutU32(&before[0], static_cast<uint32_t>(end + gap));
        testsupport::writeFile(path, before);
        int32_t rc = savePage(path, 8, 6, pages[2], SaveMode::Append, 0);
        Bytes f = testsupport::readFile(path);
        if (gap >= 16) {
            EXPECT_EQ(rc, FLT_ERR_READ);
            EXPECT_TRUE(f == before) << "a refused append changed the file";
            continue;
        }
        ASSERT_EQ(rc, FLT_SUCCESS);
        Bytes framesBefore(before.begin() + 128, before.end());
        EXPECT_TRUE(Bytes(f.begin() + 128, f.begin() + static_cast<long>(end)) == framesBefore) << "the frames before";
        EXPECT_TRUE(Bytes(f.begin() + static_cast<long>(end), f.begin() + static_cast<long>(end + gap)) ==
                    Bytes(gap, 0))
            << "the gap is zeros";
        EXPECT_EQ(frameOffset(f, 2), end + gap) << "the new frame starts where the last one ends";
        model.push_back(pages[2]);
        Header h = headerOf(f);
        EXPECT_EQ(h.frames, 3);
        EXPECT_EQ(h.size, f.size());
        std::vector<Page> read = loadPages(path);
        EXPECT_TRUE(read == model) << "the pages, loaded one after another";
    }
}
