// A model check of editing: a fixed-seed random run of create, append,
// insert, replace and delete on small files of pages with palettes of their
// own, each step mirrored on a list of pages, and the whole file checked
// against the list after every step (the ring frame's loop to page 1's
// pixels and palette included).
#include "test_edit_fixtures.h"

using namespace editfix;
using savehost::SaveMode;

namespace {

// What the file should hold: its pages, whether a ring frame follows them,
// whether frame 0 carries a postage stamp.
struct Model {
    std::vector<Page> pages;
    bool ring = false;
    bool stamp = false;
    int frames() const { return static_cast<int>(pages.size()); }
};

enum Op { CREATE, APPEND, INSERT, REPLACE, DELETE, OP_COUNT };

struct Runner {
    int w, h;
    std::mt19937 rng;
    std::string path;
    Model model;
    int done[OP_COUNT] = {};  // successful steps of each kind
    int refused = 0;
    size_t longest = 0;
    StampSource source;  // the size of the page, as a host passes the page itself

    Runner(int width, int height, uint32_t seed, std::string file)
        : w(width), h(height), rng(seed), path(std::move(file)), source(width, height, seed) {}

    // Pages asked for range over 1 .. frames + 2 and now and then 0 or -1.
    int32_t pickPage() {
        int32_t n = static_cast<int32_t>(rng() % static_cast<uint32_t>(model.frames() + 4)) - 1;
        return n;
    }

    // One step: the operation, the model's change, and what fltSave or
    // fltDeletePage must return.
    std::string step() {
        Op op = model.frames() == 0 && rng() % 2 ? CREATE : static_cast<Op>(rng() % OP_COUNT);
        if (op == CREATE && rng() % 3) op = APPEND;  // keep files growing
        int32_t page = pickPage();
        bool withStamp = rng() % 2 == 0;
        KrnBitmap* stamp = withStamp ? source.bitmap() : nullptr;
        Page image = model.frames() && rng() % 3 == 0 ? nearPage(model.pages.back(), 3, rng) : randomPage(w, h, rng);
        // Now and then page 1's palette, so the ring frame meets equal
        // palettes as well as different ones.
        if (model.frames() && rng() % 4 == 0) image.rgb = model.pages.front().rgb;
        int32_t expected = FLT_SUCCESS, rc = 0;
        std::string what;
        Bytes before = testsupport::readFile(path);
        switch (op) {
        case CREATE:
            what = "create";
            rc = savePage(path, w, h, image, SaveMode::Default, 1, stamp);
            model = {{image}, true, withStamp};
            break;
        case APPEND:
            what = "append";
            rc = savePage(path, w, h, image, SaveMode::Append, page);
            if (model.frames() == 0) model.stamp = false;
            model.pages.push_back(image);
            model.ring = true;
            break;
        case INSERT: {
            what = "insert at " + std::to_string(page);
            rc = savePage(path, w, h, image, SaveMode::Insert, page, stamp);
            if (page > model.frames()) {
                if (model.frames() == 0) model.stamp = false;
                model.pages.push_back(image);
                model.ring = true;
                break;
            }
            if (model.frames() == 0) {  // page 0 or below: page 1 of a file with none
                expected = FLT_ERR_READ;
                break;
            }
            int32_t p = page < 1 ? 1 : page;
            model.pages.insert(model.pages.begin() + (p - 1), image);
            if (p == 1) model.stamp = withStamp;
            break;
        }
        case REPLACE: {
            what = "replace " + std::to_string(page);
            rc = savePage(path, w, h, image, SaveMode::Replace, page, stamp);
            if (model.frames() == 0) {
                expected = FLT_ERR_READ;
                break;
            }
            int32_t p = page > model.frames() ? model.frames() : (page < 1 ? 1 : page);
            model.pages[static_cast<size_t>(p - 1)] = image;
            if (p == model.frames()) model.ring = true;
            if (p == 1) model.stamp = withStamp;
            break;
        }
        default: {
            what = "delete " + std::to_string(page);
            rc = deletePage(path, page);
            if (model.frames() == 0 || (page < 1 && model.frames() > 1)) {
                expected = FLT_ERR_BAD_PAGE;
            } else if (model.frames() == 1) {
                model = Model();
            } else if (page == model.frames()) {
                model.pages.pop_back();
                model.ring = false;
            } else if (page > model.frames() && !model.ring) {
                expected = FLT_ERR_READ;
            } else {
                int32_t p = page > model.frames() ? model.frames() : page;
                model.pages.erase(model.pages.begin() + (p - 1));
                if (p == 1) model.stamp = false;
            }
        }
        }
        EXPECT_EQ(rc, expected) << what;
        if (expected == FLT_SUCCESS) ++done[op];
        refused += expected != FLT_SUCCESS;
        longest = std::max(longest, model.pages.size());
        if (expected != FLT_SUCCESS) {
            EXPECT_TRUE(testsupport::readFile(path) == before) << what << ": a refused edit changed the file";
        }
        return what;
    }
};

void runModel(int w, int h, uint32_t seed, int steps) {
    testsupport::TempDir dir;
    Runner run(w, h, seed, dir.file("model.flc"));
    std::mt19937 first(seed);
    Page start = randomPage(w, h, first);
    ASSERT_EQ(savePage(run.path, w, h, start), FLT_SUCCESS);
    run.model = {{start}, true, false};
    std::string history;
    for (int i = 0; i < steps; ++i) {
        KrnCounters before = decodefix::counters();
        std::string what = run.step();
        history += what + "; ";
        decodefix::expectNothingLeft(before, what);
        std::string trace = "step " + std::to_string(i) + " (" + what + ")";
        expectFile(run.path, run.model.pages, run.model.ring, trace);
        if (!run.model.pages.empty()) {
            EXPECT_EQ(stampOf(run.path), run.model.stamp ? FLT_SUCCESS : FLT_ERR_NO_STAMP) << trace;
        }
        if (::testing::Test::HasFailure()) {
            ADD_FAILURE() << "steps so far: " << history;
            return;
        }
    }
    // The run must have reached every kind of edit and a few refusals.
    for (int op = 0; op < OP_COUNT; ++op) EXPECT_GE(run.done[op], 10) << "operation " << op;
    EXPECT_GE(run.refused, 5);
    EXPECT_GE(run.longest, 6u);
}

}  // namespace

TEST(ModelEdits, RandomRunEvenWidth) { runModel(8, 6, 20240601u, 300); }

TEST(ModelEdits, RandomRunOddWidth) { runModel(7, 5, 777u, 300); }
