// A host row callback that fails part way through a save: the page is
// fetched before the file is changed, so every mode leaves an existing file
// byte for byte as it was (and creates no new one), and the callback's code
// comes back.
#include "test_edit_fixtures.h"

using namespace editfix;
using savehost::SaveMode;

namespace {

const int w = 8, h = 6;
const int32_t kHostCode = -77;

std::vector<Page> fivePages() {
    std::mt19937 rng(31);
    std::vector<Page> pages = {randomPage(w, h, rng)};
    while (pages.size() < 5) pages.push_back(nearPage(pages.back(), 6, rng));
    return pages;
}

// Each save the host may ask for, on the five-page file or on none.
struct FailCase {
    const char* name;
    SaveMode mode;
    int32_t page;
    bool existing;
};
const FailCase kCases[] = {
    {"insert at 2", SaveMode::Insert, 2, true},
    {"insert at 1", SaveMode::Insert, 1, true},
    {"replace 2", SaveMode::Replace, 2, true},
    {"replace the last", SaveMode::Replace, 5, true},
    {"append", SaveMode::Append, 1, true},
    {"new file over an old one", SaveMode::Default, 1, true},
    {"new file", SaveMode::Default, 1, false},
};

}  // namespace

TEST(FailedRows, SecondRowFailingLeavesTheFileAsItWas) {
    const Bytes before = flicOf(w, h, fivePages(), true);
    std::mt19937 rng(8);
    Page fresh = randomPage(w, h, rng);
    for (const FailCase& c : kCases) {
        SCOPED_TRACE(c.name);
        KrnCounters start = decodefix::counters();
        {
            testsupport::TempDir dir;
            std::string path = dir.file("e.flc");
            if (c.existing) testsupport::writeFile(path, before);
            savehost::SavePage host(w, h);
            host.setImage(fresh.pixels);
            host.setPalette(fresh.rgb);
            host.failRowCall = 1;
            host.rowFailResult = kHostCode;
            FltSaveArgs args;
            savehost::fillSaveArgs(&args, &host, path, c.mode, c.page);
            EXPECT_EQ(fltSave(&args), kHostCode);
            EXPECT_EQ(host.rowCalls, 2) << "rows asked after the failure";
            EXPECT_EQ(host.releaseCalls, 1);
            if (c.existing) {
                EXPECT_TRUE(testsupport::readFile(path) == before) << "the file changed";
            } else {
                EXPECT_FALSE(testsupport::fileExists(path)) << "a file was made";
            }
        }
        decodefix::expectNothingLeft(start, c.name);
    }
}
