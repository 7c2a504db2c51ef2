// What an edit near the end of a long file reads from the system: 16 bytes
// for each frame header it walks over, however many walks it makes, and
// the frames it decodes (an edit with a frame after it rebuilds that
// frame's image from frame 0) once each, never a byte twice. Each edit is
// made on a file of many frames and on one of few, with frames larger than a
// read-ahead block; the difference in bytes read is what the extra frames
// may cost.
#include "test_edit_fixtures.h"

using namespace editfix;
using savehost::SaveMode;

namespace {

constexpr int kW = 80, kH = 60;
constexpr uint64_t kFrameBytes = kW * kH + 800;
// The frames around the edit differ in content between the two files (a
// ring frame's delta and colour chunk, say), so their sizes may differ by
// up to a frame.
constexpr uint64_t kNeighbourhood = kFrameBytes;

struct Edit {
    const char* name;
    SaveMode mode;       // Default: a deletion
    int32_t fromEnd;     // the page, counted back from the last (0 = the last)
    bool decodes;        // rebuilds an image by decoding from frame 0
};

uint64_t bytesReadBy(const std::string& path, int frames, const Edit& e, const Page& page) {
    std::mt19937 rng(5);
    std::vector<Page> pages;
    for (int i = 0; i < frames; ++i) pages.push_back(randomPage(kW, kH, rng));
    testsupport::writeFile(path, flicOf(kW, kH, pages, true, false));
    int32_t target = frames - e.fromEnd;
    krnTestResetCalls();
    int32_t rc = e.mode == SaveMode::Default ? deletePage(path, target) : savePage(path, kW, kH, page, e.mode, target);
    EXPECT_EQ(rc, FLT_SUCCESS);
    KrnCounters c;
    krnTestCounters(&c);
    return c.systemBytes;
}

}  // namespace

TEST(EditReads, LongFileCostsSixteenBytesAHeader) {
    testsupport::TempDir dir;
    std::string path = dir.file("long.flc");
    std::mt19937 rng(9);
    Page page = randomPage(kW, kH, rng);
    const int few = 10, many = 1500;
    for (const Edit& e : {Edit{"append", SaveMode::Append, 0, false},
                          Edit{"insert before the last", SaveMode::Insert, 0, true},
                          Edit{"replace the last", SaveMode::Replace, 0, false},
                          Edit{"replace the one before", SaveMode::Replace, 1, true},
                          Edit{"delete the last", SaveMode::Default, 0, false},
                          Edit{"delete the one before", SaveMode::Default, 1, true}}) {
        SCOPED_TRACE(e.name);
        uint64_t shortFile = bytesReadBy(path, few, e, page), longFile = bytesReadBy(path, many, e, page);
        EXPECT_LE(longFile, shortFile + kNeighbourhood + (many - few) * (16 + (e.decodes ? kFrameBytes : 0)));
    }
}
