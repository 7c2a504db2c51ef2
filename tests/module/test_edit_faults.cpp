// Kernel failures injected at every call of a delete and of an insert: the
// call reports a failure, closes the file and frees everything, and a
// failure before anything is written leaves the file byte for byte as it
// was. A failure whose result the edit may ignore must leave the file as
// the clean edit does.
#include <functional>

#include "test_edit_fixtures.h"

using namespace editfix;

namespace {

using Edit = std::function<int32_t(const std::string& path)>;

// firstCall skips calls the edit routines do not make: a save whose open
// fails treats the file as new, by the save's mode table.
void sweep(const Bytes& original, Edit edit, const std::string& name, uint32_t firstCall = 1) {
    SCOPED_TRACE(name);
    testsupport::TempDir dir;
    std::string path = dir.file("f.flc");
    testsupport::writeFile(path, original);
    krnTestResetCalls();
    ASSERT_EQ(edit(path), FLT_SUCCESS);
    uint32_t calls = decodefix::counters().calls;
    Bytes clean = testsupport::readFile(path);
    ASSERT_GT(calls, 10u);
    int untouched = 0;
    for (uint32_t n = firstCall; n <= calls + 1; ++n) {
        testsupport::writeFile(path, original);
        std::string what = name + ", fault at call " + std::to_string(n);
        KrnCounters before = decodefix::counters();
        krnTestResetCalls();
        krnTestFailAt(n);
        int32_t rc = edit(path);
        int32_t fired = krnTestFaultFired();
        krnTestFailAt(0);
        uint32_t writes = decodefix::counters().fileWrites;
        decodefix::expectNothingLeft(before, what);
        Bytes now = testsupport::readFile(path);
        if (!fired || rc == FLT_SUCCESS) {
            EXPECT_EQ(rc, FLT_SUCCESS) << what << " (fired " << fired << ")";
            EXPECT_TRUE(now == clean) << what << ": an ignored failure changed the result";
            continue;
        }
        EXPECT_LT(rc, 0) << what;
        if (writes == 0) {
            ++untouched;
            EXPECT_TRUE(now == original) << what << ": the file changed before any write";
        }
    }
    // The lookups and the decode come before the first write.
    EXPECT_GT(untouched, 8) << "too few failures stopped the edit before it wrote";
}

Bytes fiveFrames(uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<Page> pages;
    for (int i = 0; i < 5; ++i) pages.push_back(i == 2 ? nearPage(pages.back(), 4, rng) : randomPage(8, 6, rng));
    return flicOf(8, 6, pages, true);
}

Edit deleting(int32_t page) {
    return [page](const std::string& path) { return deletePage(path, page); };
}

// A save whose host page (and stamp source) exist before the fault is
// armed, so every counted kernel call is one the edit makes.
struct PreparedSave {
    savehost::SavePage host{8, 6};
    StampSource source{8, 6, 3};
    savehost::SaveMode mode;
    int32_t page;
    bool stamp;
    PreparedSave(savehost::SaveMode m, int32_t p, bool s) : mode(m), page(p), stamp(s) {
        std::mt19937 rng(static_cast<uint32_t>(p) * 7 + 1);
        Page image = randomPage(8, 6, rng);
        host.setImage(image.pixels);
        host.setPalette(image.rgb);
    }
    int32_t operator()(const std::string& path) {
        FltSaveArgs args;
        savehost::fillSaveArgs(&args, &host, path, mode, page, stamp ? source.bitmap() : nullptr);
        return fltSave(&args);
    }
};

}  // namespace

TEST(EditFaults, EveryKernelCallOfADelete) {
    Bytes file = fiveFrames(11);
    sweep(file, deleting(1), "delete page 1");
    sweep(file, deleting(2), "delete page 2");
    sweep(file, deleting(5), "delete the last page");
}

TEST(EditFaults, EveryKernelCallOfAnInsertReplaceAppend) {
    Bytes file = fiveFrames(12);
    using savehost::SaveMode;
    PreparedSave insertFirst(SaveMode::Insert, 1, true), insertThird(SaveMode::Insert, 3, false);
    PreparedSave replaceFirst(SaveMode::Replace, 1, false), replaceLast(SaveMode::Replace, 5, true);
    PreparedSave append(SaveMode::Append, 0, false);
    sweep(file, std::ref(insertFirst), "insert at page 1 with a stamp", 2);
    sweep(file, std::ref(insertThird), "insert at page 3", 2);
    sweep(file, std::ref(replaceFirst), "replace page 1", 2);
    sweep(file, std::ref(replaceLast), "replace the last page", 2);
    sweep(file, std::ref(append), "append", 2);
}
