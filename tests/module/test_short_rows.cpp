// A bitmap row copy that moves fewer bytes than the row is a failure
// wherever it happens: in the frame writers, the ring frame's delta and the
// delivery of a loaded page (the decoders write the image in place). A
// count of 1 would otherwise read as success and a row would be dropped
// without a word.
#include <functional>
#include <memory>

#include "test_edit_fixtures.h"

using namespace editfix;
using savehost::SaveMode;

namespace {

using Call = std::function<int32_t(const std::string& path)>;

// Runs call on a fresh copy of original once for every row copy it makes,
// that copy moving `bytes` bytes only: each run must fail (a host callback
// may report its own 0) and leave nothing open or allocated. The call must
// make more than `least` copies.
void sweepShortRows(const Bytes& original, Call call, const std::string& name, int least = 10) {
    testsupport::TempDir dir;
    std::string path = dir.file("s.flc");
    for (int32_t bytes : {1, 3}) {
        int fired = 0;
        for (uint32_t n = 1;; ++n) {
            std::string what = name + ", " + std::to_string(bytes) + " bytes at row copy " + std::to_string(n);
            testsupport::writeFile(path, original);
            KrnCounters before = decodefix::counters();
            krnTestShortRowAt(n, bytes);
            int32_t rc = call(path);
            bool fell = krnTestFaultFired() != 0;
            krnTestShortRowAt(0, 0);
            decodefix::expectNothingLeft(before, what);
            if (!fell) break;
            ++fired;
            EXPECT_LT(rc, 1) << what;
        }
        EXPECT_GT(fired, least) << name << ": too few row copies";
    }
}

std::vector<Page> threePages() {
    std::mt19937 rng(41);
    std::vector<Page> pages = {randomPage(8, 6, rng)};
    pages.push_back(nearPage(pages.back(), 4, rng));
    pages.push_back(randomPage(8, 6, rng));
    return pages;
}

// A save whose host page is filled before the sweep arms the short copy,
// so every copy counted is one the save makes (or the host's row callback).
Call saving(SaveMode mode, int32_t page) {
    auto host = std::make_shared<savehost::SavePage>(8, 6);
    std::mt19937 rng(static_cast<uint32_t>(page) + 3);
    Page image = randomPage(8, 6, rng);
    host->setImage(image.pixels);
    host->setPalette(image.rgb);
    return [host, mode, page](const std::string& path) {
        FltSaveArgs args;
        savehost::fillSaveArgs(&args, host.get(), path, mode, page);
        return fltSave(&args);
    };
}

}  // namespace

TEST(ShortRows, EveryRowCopyOfALoad) {
    Bytes file = flicOf(8, 6, threePages(), true);
    sweepShortRows(
        file,
        [](const std::string& path) {
            decodefix::LoadHost host;
            return host.load(path, 3);
        },
        "load page 3", 5);
}

TEST(ShortRows, EveryRowCopyOfAnEdit) {
    Bytes file = flicOf(8, 6, threePages(), true);
    sweepShortRows(Bytes(), saving(SaveMode::Default, 1), "new file");
    sweepShortRows(file, saving(SaveMode::Append, 0), "append");
    sweepShortRows(file, saving(SaveMode::Replace, 1), "replace page 1");
    sweepShortRows(file, saving(SaveMode::Insert, 2), "insert at page 2");
    sweepShortRows(file, [](const std::string& path) { return deletePage(path, 1); }, "delete page 1");
}
