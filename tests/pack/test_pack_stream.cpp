// test_pack_stream.cpp -- a packed file written page by page is the file
// packFlic makes of the same pages saved as plain frames, and the stream
// keeps the limits a saved file has.
#include <random>

#include "pack_fixtures.h"

using namespace packtest;

namespace {

// Pages that change a little, a lot, not at all and in their colours only,
// the last page's colours differing from page 1's.
std::vector<Page> changingPages(int w, int h, int count) {
    // The seed is fixed, so a failure can be repeated with the same pages.
    std::mt19937 random(7);
    Page p{Bytes(static_cast<size_t>(w) * h, 3), ramp()};
    std::vector<Page> pages;
    // p carries over from page to page, so each change adds to those before it. With 9 pages, k =
    // 0, 4 and 8 write one pixel, 1 and 5 redraw them all, 2 and 6 repeat the page before, and 3
    // and 7 write one colour byte.
    for (int k = 0; k < count; ++k) {
        switch (k % 4) {
        case 0: p.pixels[random() % p.pixels.size()] = static_cast<uint8_t>(random()); break;
        case 1:
            for (uint8_t& v : p.pixels) v = static_cast<uint8_t>(random() % 4);
            break;
        case 2: break;
        case 3: p.colors[random() % 768] = static_cast<uint8_t>(random()); break;
        }
        pages.push_back(p);
    }
    return pages;
}

// Runs a whole stream and returns the code of the first call that fails. A failure skips the adds
// and the finish after it but not the close, so no path leaves the stream open.
int32_t streamPages(const std::string& path, int w, int h, const std::vector<Page>& pages) {
    FlicPackStream* stream = nullptr;
    int32_t rc = packStreamOpen(path.c_str(), w, h, &stream);
    for (size_t k = 0; rc == FLT_SUCCESS && k < pages.size(); ++k)
        rc = packStreamAdd(stream, pages[k].pixels.data(), w, h, pages[k].colors.data(), 0);
    // Sets the speed to 40 ms, as the pack call this output is compared with does; another value
    // here would change the header and break the byte comparison.
    FlicPackOptions options = {FLIC_TYPE_FLC, 1, 40, nullptr, nullptr, 0};
    FlicPackReport report;
    if (rc == FLT_SUCCESS) rc = packStreamFinish(stream, &options, &report);
    packStreamClose(stream);
    return rc;
}

}  // namespace

TEST(PackStream, WritesWhatPackingTheSavedPagesWrites) {
    struct Size {
        int w, h, pages;
    };
    // A single page has no page before it to differ from; 7 and 33 are odd widths, whose last
    // pixel has no partner to form a word.
    for (Size s : {Size{8, 4, 1}, Size{8, 4, 2}, Size{7, 5, 9}, Size{33, 3, 13}}) {
        SCOPED_TRACE(std::to_string(s.w) + "x" + std::to_string(s.h) + ", " + std::to_string(s.pages) + " pages");
        std::vector<Page> pages = changingPages(s.w, s.h, s.pages);
        testsupport::TempDir dir;
        testsupport::writeFile(dir.file("plain.flc"), plainFlc(s.w, s.h, pages));
        FlicPackReport report;
        ASSERT_EQ(pack(dir.file("plain.flc"), dir.file("packed.flc"), FLIC_TYPE_FLC, &report, 1, 40), FLT_SUCCESS);
        ASSERT_EQ(streamPages(dir.file("streamed.flc"), s.w, s.h, pages), FLT_SUCCESS);
        EXPECT_EQ(testsupport::readFile(dir.file("streamed.flc")), testsupport::readFile(dir.file("packed.flc")));
        EXPECT_EQ(decodeAll(dir.file("streamed.flc"), false), pages);
    }
}

TEST(PackStream, KeepsTheLimitsOfASavedFile) {
    testsupport::TempDir dir;
    const std::string path = dir.file("s.flc");
    FlicPackStream* stream = nullptr;
    EXPECT_EQ(packStreamOpen(path.c_str(), 0, 4, &stream), FLT_ERR_SIZE);
    EXPECT_EQ(packStreamOpen(path.c_str(), 65536, 4, &stream), FLT_ERR_SIZE);
    EXPECT_EQ(stream, nullptr);

    ASSERT_EQ(packStreamOpen(path.c_str(), 1, 1, &stream), FLT_SUCCESS);
    FlicPackOptions options = {FLIC_TYPE_FLC, 0, 0, nullptr, nullptr, 0};
    FlicPackReport report;
    // Finishing without a page is refused but leaves the stream usable: the adds below go to this
    // same stream.
    EXPECT_EQ(packStreamFinish(stream, &options, &report), FLT_ERR_FORMAT) << "no page";
    Bytes colors = ramp();
    for (int k = 0; k < FLIC_MAX_FRAMES; ++k) {
        // The cast wraps, page 257 being 0 again, yet neighbouring pages still differ.
        uint8_t pixel = static_cast<uint8_t>(k);
        ASSERT_EQ(packStreamAdd(stream, &pixel, 1, 1, colors.data(), 0), FLT_SUCCESS) << "page " << k + 1;
    }
    uint8_t pixel = 0;
    EXPECT_EQ(packStreamAdd(stream, &pixel, 1, 1, colors.data(), 0), FLT_ERR_FORMAT) << "page 4001";
    // The refused page must not spoil those already added: the finish succeeds and the header
    // counts just them.
    ASSERT_EQ(packStreamFinish(stream, &options, &report), FLT_SUCCESS);
    packStreamClose(stream);
    EXPECT_EQ(readHeader(path).frames, FLIC_MAX_FRAMES);
    EXPECT_EQ(report.size, testsupport::readFile(path).size());
}
