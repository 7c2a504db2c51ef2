// Saving through the host: new files read back to the page in either row
// order, the postage stamp, a model of edits (append, insert, replace,
// delete) read back page by page, and the callbacks' accounting.
#include "tests/host/host_fixtures.h"

namespace {

using hosttest::module;
using testsupport::Bytes;

// Opens the path through a new FlicFile, so the pages come from the file as it now stands and not
// from an object that lived through the save. A file that does not open records a failure and
// gives an empty vector. A page that fails to load is still pushed, so element i stays page i + 1.
std::vector<flichost::Image> loadAll(const std::string& path) {
    std::vector<flichost::Image> pages;
    flichost::FlicFile file(module(), path);
    if (file.open() != FLT_SUCCESS) {
        ADD_FAILURE() << path << " does not open";
        return pages;
    }
    for (int32_t page = 1; page <= file.info().frames; ++page) {
        flichost::Image image;
        EXPECT_EQ(FLT_SUCCESS, file.loadPage(page, &image)) << path << " page " << page;
        pages.push_back(image);
    }
    return pages;
}

// The size check must come first and be fatal: it leaves this function before the loop could index
// past the shorter vector. ASSERT_EQ returns from this helper only, so the calling test goes on to
// its next step.
void expectPages(const std::vector<flichost::Image>& model, const std::string& path, const std::string& step) {
    std::vector<flichost::Image> pages = loadAll(path);
    ASSERT_EQ(model.size(), pages.size()) << step;
    for (size_t i = 0; i < model.size(); ++i)
        hosttest::expectSamePage(model[i], pages[i], step + ", page " + std::to_string(i + 1));
}

TEST(HostSave, NewFileReadsBackInEitherRowOrder) {
    testsupport::TempDir dir;
    struct Case {
        int32_t width, height;
        bool bottomUp;
    } cases[] = {{1, 1, false}, {7, 5, false}, {7, 5, true}, {320, 200, true}, {256, 3, false}};
    uint32_t seed = 20;
    for (const Case& c : cases) {
        std::string what = std::to_string(c.width) + "x" + std::to_string(c.height) + (c.bottomUp ? " bottom-up" : "");
        // The name takes the seed before the next line increments it, so the five cases write
        // new-20.flc to new-24.flc and none saves over another's file.
        std::string path = dir.file("new-" + std::to_string(seed) + ".flc");
        flichost::Image image = hosttest::randomImage(c.width, c.height, seed++);
        flichost::SaveOptions options;
        options.bottomUp = c.bottomUp;
        flichost::SaveReport report;
        ASSERT_EQ(FLT_SUCCESS, flichost::savePage(module(), path, image, options, &report)) << what;
        EXPECT_EQ(1, report.prepareCalls) << what;
        EXPECT_EQ(0, report.releaseCalls) << what << ": release after a successful save";
        // A lower bound, since a row may be asked for more than once; fewer calls than rows would
        // mean that some row was never fetched.
        EXPECT_GE(report.rowCalls, c.height) << what;
        EXPECT_TRUE(report.flagsSeen & FLT_SAVE_ROWS_FETCHED) << what;
        EXPECT_FALSE(report.resized) << what;
        expectPages({image}, path, what);
    }
}

TEST(HostSave, StampIsMadeFromTheStampSourceOnly) {
    testsupport::TempDir dir;
    flichost::Image image = hosttest::randomImage(320, 200, 30);
    flichost::SaveOptions withStamp;
    withStamp.stampSource = &image;
    ASSERT_EQ(FLT_SUCCESS, flichost::savePage(module(), dir.file("stamp.flc"), image, withStamp));
    flichost::Image stamp;
    ASSERT_EQ(FLT_SUCCESS, flichost::readStamp(module(), dir.file("stamp.flc"), &stamp));
    EXPECT_EQ(100, stamp.width);
    // 200 rows scaled by 100/320 come to 62.5, and the stamp is expected to have 62.
    EXPECT_EQ(62, stamp.height);
    // The six-cube palette has 6 * 6 * 6 = 216 entries, so 215 is the highest index a stamp pixel
    // may hold.
    for (uint8_t p : stamp.indices) ASSERT_LT(p, 216);
    expectPages({image}, dir.file("stamp.flc"), "with a stamp");

    ASSERT_EQ(FLT_SUCCESS, flichost::savePage(module(), dir.file("plain.flc"), image, flichost::SaveOptions()));
    EXPECT_EQ(FLT_ERR_NO_STAMP, flichost::readStamp(module(), dir.file("plain.flc"), &stamp));
}

// A sequence of edits on one file; after each, every page equals the model.
TEST(HostSave, EditsFollowTheModel) {
    testsupport::TempDir dir;
    std::string path = dir.file("edited.flc");
    const int32_t w = 12, h = 9;
    uint32_t seed = 100;
    // Each call moves the seed on, so every saved page has its own pixels and palette, and a page
    // left in the wrong place or not replaced shows up in the comparison.
    auto next = [&] { return hosttest::randomImage(w, h, seed++); };
    std::vector<flichost::Image> model;

    // Saves one new page, makes the same edit to the model, then compares the whole file. The
    // fatal assertion leaves only the lambda: after a failed save the model stays as it was and
    // the later steps still run.
    auto save = [&](flichost::SaveMode mode, int32_t page, const std::string& step) {
        flichost::Image image = next();
        flichost::SaveOptions options;
        options.mode = mode;
        options.page = page;
        flichost::SaveReport report;
        ASSERT_EQ(FLT_SUCCESS, flichost::savePage(module(), path, image, options, &report)) << step;
        EXPECT_EQ(0, report.releaseCalls) << step;
        switch (mode) {
            case flichost::SaveMode::NewFile: model = {image}; break;
            case flichost::SaveMode::Append: model.push_back(image); break;
            case flichost::SaveMode::Insert:
                // A position past the end is clamped to the end. With five pages, inserting at
                // page 6 gives min(5, 5), which is the end, so the model appends.
                model.insert(model.begin() + std::min<size_t>(static_cast<size_t>(page - 1), model.size()), image);
                break;
            case flichost::SaveMode::Replace: model[static_cast<size_t>(page - 1)] = image; break;
        }
        expectPages(model, path, step);
    };
    // The page must lie within the model, 1 to its size, because erase has no clamp like the one
    // for inserts.
    auto remove = [&](int32_t page, const std::string& step) {
        ASSERT_EQ(FLT_SUCCESS, flichost::deletePage(module(), path, page)) << step;
        model.erase(model.begin() + (page - 1));
        expectPages(model, path, step);
    };

    // The steps depend on their order, as the page numbers fit the count reached so far: the saves
    // grow the file to six pages, the replacements keep six, and the deletions leave three. Page 4
    // is the last one only after the first two deletions.
    save(flichost::SaveMode::NewFile, 1, "new file");
    save(flichost::SaveMode::Append, 0, "append to one page");
    save(flichost::SaveMode::Append, 0, "append to two");
    save(flichost::SaveMode::Insert, 1, "insert before page 1");
    save(flichost::SaveMode::Insert, 3, "insert before page 3");
    save(flichost::SaveMode::Insert, 6, "insert past the last page appends");
    save(flichost::SaveMode::Replace, 1, "replace page 1");
    save(flichost::SaveMode::Replace, 4, "replace a middle page");
    save(flichost::SaveMode::Replace, 6, "replace the last page");
    remove(2, "delete page 2");
    remove(1, "delete page 1");
    remove(4, "delete the last page");
    save(flichost::SaveMode::Append, 0, "append after deleting the last page");
    save(flichost::SaveMode::NewFile, 1, "new file over the edited one");
}

TEST(HostSave, PageOfAnotherSizeIsFittedToTheFile) {
    testsupport::TempDir dir;
    std::string path = dir.file("fit.flc");
    flichost::Image first = hosttest::randomImage(16, 10, 40);
    ASSERT_EQ(FLT_SUCCESS, flichost::savePage(module(), path, first, flichost::SaveOptions()));
    // A 32x20 page whose pixels are 2x2 blocks: nearest neighbour gives one
    // pixel of each block.
    flichost::Image big = hosttest::randomImage(32, 20, 41);
    flichost::Image small = hosttest::randomImage(16, 10, 41);
    // Pixel (5, 3) of the big page, index 101, takes pixel (2, 1) of the small one, index 18.
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < 32; ++x) big.indices[static_cast<size_t>(y * 32 + x)] = small.indices[static_cast<size_t>((y / 2) * 16 + x / 2)];
    // The same seed does not give the same palette: the generator draws the pixels first, 640 for
    // the big page and 160 for the small one, so the palettes start at different draws.
    small.palette = big.palette;
    flichost::SaveOptions append;
    append.mode = flichost::SaveMode::Append;
    flichost::SaveReport report;
    ASSERT_EQ(FLT_SUCCESS, flichost::savePage(module(), path, big, append, &report));
    EXPECT_TRUE(report.resized);
    EXPECT_EQ(16, report.savedWidth);
    EXPECT_EQ(10, report.savedHeight);
    expectPages({first, small}, path, "append of a 32x20 page");
}

TEST(HostSave, FailuresReleaseThePageOnceAndLeaveFilesAlone) {
    testsupport::TempDir dir;
    flichost::Image image = hosttest::randomImage(8, 4, 50);
    std::string fli = dir.file("old.fli");
    Bytes fliBytes = hosttest::selfContainedFlic({image}, 0xAF11, 5);
    testsupport::writeFile(fli, fliBytes);
    struct Case {
        std::string path;
        flichost::SaveMode mode;
        int32_t code;
        int prepareCalls, releaseCalls;
    } cases[] = {
        // The file cannot be created: prepared, then released once.
        {dir.file("no-such-dir/new.flc"), flichost::SaveMode::NewFile, FLT_ERR_OPEN, 1, 1},
        // An FLI file is refused before the page is prepared.
        {fli, flichost::SaveMode::Append, FLT_ERR_FORMAT, 0, 0},
        {fli, flichost::SaveMode::NewFile, FLT_ERR_FORMAT, 0, 0},
    };
    for (const Case& c : cases) {
        flichost::SaveOptions options;
        options.mode = c.mode;
        // Declared inside the loop so that each case's counts stand alone.
        flichost::SaveReport report;
        EXPECT_EQ(c.code, flichost::savePage(module(), c.path, image, options, &report)) << c.path;
        EXPECT_EQ(c.prepareCalls, report.prepareCalls) << c.path;
        EXPECT_EQ(c.releaseCalls, report.releaseCalls) << c.path;
    }
    // Both refused saves, the append and the new file over it, must leave the bytes on disk
    // untouched.
    EXPECT_EQ(fliBytes, testsupport::readFile(fli));
    EXPECT_EQ(FLT_ERR_OPEN, flichost::deletePage(module(), dir.file("missing.flc"), 1));

    flichost::Image broken = image;
    // One pixel short: 31 indices for an 8x4 page. The save must fail with the host's own code and
    // create no file.
    broken.indices.pop_back();
    EXPECT_EQ(flichost::HOST_ERR_BAD_IMAGE,
              flichost::savePage(module(), dir.file("broken.flc"), broken, flichost::SaveOptions()));
    EXPECT_FALSE(testsupport::fileExists(dir.file("broken.flc")));
}

}  // namespace
