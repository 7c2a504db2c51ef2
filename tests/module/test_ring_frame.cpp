// The ring frame after every edit that writes one: when the last page's
// palette differs from page 1's, page 1's whole palette as one COLOR_256
// chunk comes before the delta; when they are the same, the delta alone,
// exactly as a one-palette file always had it.
#include <functional>

#include "test_edit_fixtures.h"

using namespace editfix;
using savehost::SaveMode;

namespace {

// The ring frame's layout: a colour chunk holding `first`'s palette when
// `restores`, then the DELTA_FLC chunk, and the frame's size adding up.
void expectRingLayout(const Bytes& f, const Page& first, bool restores) {
    uint64_t ring = frameOffset(f, headerOf(f).frames);
    ASSERT_NE(ring, 0u);
    ASSERT_LE(ring + 16 + 6, f.size());
    uint32_t frameSize = flicGetU32(&f[ring]);
    EXPECT_EQ(flicGetU16(&f[ring + 4]), FRAME_TYPE);
    EXPECT_EQ(flicGetU16(&f[ring + 6]), restores ? 2 : 1) << "chunks";
    uint64_t delta = ring + 16;
    if (restores) {
        ASSERT_LE(ring + 16 + 778 + 6, f.size());
        EXPECT_EQ(flicGetU32(&f[ring + 16]), 778u);
        EXPECT_EQ(flicGetU16(&f[ring + 20]), COLOR_256);
        EXPECT_EQ(flicGetU16(&f[ring + 22]), 1) << "one packet";
        EXPECT_EQ(f[ring + 24], 0);
        EXPECT_EQ(f[ring + 25], 0);
        EXPECT_TRUE(Bytes(f.begin() + static_cast<long>(ring + 26), f.begin() + static_cast<long>(ring + 794)) ==
                    first.rgb)
            << "page 1's palette";
        delta += 778;
    }
    EXPECT_EQ(flicGetU16(&f[delta + 4]), DELTA_FLC);
    EXPECT_EQ(frameSize, delta - ring + flicGetU32(&f[delta])) << "the frame is its chunks";
}

struct RingCase {
    const char* name;
    // Edits the file of pages a, b, c with page p; gives the pages after.
    std::function<int32_t(const std::string&, const Page&, std::vector<Page>&)> edit;
    // The "same palette" variant: of a, b, c, p (0 .. 3), page `to` takes
    // the palette of page `from`, so page 1 and the last page agree.
    int from, to;
};

}  // namespace

TEST(RingFrame, CarriesPageOnesPaletteWhenTheLastDiffers) {
    static const int w = 8, h = 6;
    auto save = [](SaveMode mode, int32_t page) {
        return [=](const std::string& path, const Page& p, std::vector<Page>& pages) {
            int32_t rc = savePage(path, w, h, p, mode, page);
            if (mode == SaveMode::Append) pages.push_back(p);
            else if (mode == SaveMode::Insert) pages.insert(pages.begin() + (page - 1), p);
            else pages[static_cast<size_t>(page - 1)] = p;
            return rc;
        };
    };
    const std::vector<RingCase> cases = {
        {"append", save(SaveMode::Append, 0), 0, 3},
        {"replace the last page", save(SaveMode::Replace, 3), 0, 3},
        {"replace page 1", save(SaveMode::Replace, 1), 2, 3},
        {"insert at page 1", save(SaveMode::Insert, 1), 2, 3},
        {"delete page 1",
         [](const std::string& path, const Page&, std::vector<Page>& pages) {
             pages.erase(pages.begin());
             return deletePage(path, 1);
         },
         2, 1},
    };
    for (const RingCase& c : cases) {
        for (bool same : {false, true}) {
            std::string what = std::string(c.name) + (same ? ", same palette" : ", palettes differ");
            SCOPED_TRACE(what);
            std::mt19937 rng(31);
            std::vector<Page> pages;
            for (int i = 0; i < 4; ++i) pages.push_back(randomPage(w, h, rng));
            if (same) pages[static_cast<size_t>(c.to)].rgb = pages[static_cast<size_t>(c.from)].rgb;
            Page p = pages.back();
            pages.pop_back();
            testsupport::TempDir dir;
            std::string path = dir.file("r.flc");
            testsupport::writeFile(path, flicOf(w, h, pages, true));
            ASSERT_EQ(c.edit(path, p, pages), FLT_SUCCESS);
            expectFile(path, pages, true, what);
            expectRingLayout(testsupport::readFile(path), pages.front(), !same);
        }
    }
}

// A new file loops to itself: the ring frame stays the 24-byte empty delta.
TEST(RingFrame, NewFileKeepsTheEmptyDelta) {
    std::mt19937 rng(5);
    Page p = randomPage(8, 6, rng);
    testsupport::TempDir dir;
    std::string path = dir.file("n.flc");
    ASSERT_EQ(savePage(path, 8, 6, p), FLT_SUCCESS);
    Bytes f = testsupport::readFile(path);
    uint64_t ring = frameOffset(f, 1);
    ASSERT_EQ(ring + 24, f.size());
    expectRingLayout(f, p, false);
}
