// FFmpeg as an outside reader of edited files: it walks the frames to the
// end of the file, so it sees the ring frame as one more frame, and any
// stale bytes as frames too. Width 8 keeps to its FLI_COPY fault.
#include <cstdlib>

#include "test_edit_fixtures.h"

using namespace editfix;
using savehost::SaveMode;

TEST(EditFfmpeg, EditedFileDecodesToThePagesAndLoops) {
    if (testsupport::ffmpegPath().empty()) GTEST_SKIP() << "ffmpeg not available";
    const int w = 8, h = 6;
    std::mt19937 rng(4);
    testsupport::TempDir dir;
    std::string path = dir.file("e.flc");
    std::vector<Page> model;
    auto fresh = [&] { return randomPage(w, h, rng); };
    Page p = fresh();
    ASSERT_EQ(savePage(path, w, h, p), FLT_SUCCESS);
    model.push_back(p);
    for (int i = 0; i < 4; ++i) {
        p = i == 2 ? nearPage(model.back(), 3, rng) : fresh();
        ASSERT_EQ(savePage(path, w, h, p, SaveMode::Append, 0), FLT_SUCCESS);
        model.push_back(p);
    }
    StampSource source(w, h, 5);
    p = fresh();
    ASSERT_EQ(savePage(path, w, h, p, SaveMode::Insert, 1, source.bitmap()), FLT_SUCCESS);
    model.insert(model.begin(), p);
    p = fresh();
    ASSERT_EQ(savePage(path, w, h, p, SaveMode::Replace, 3), FLT_SUCCESS);
    model[2] = p;
    ASSERT_EQ(deletePage(path, 2), FLT_SUCCESS);
    model.erase(model.begin() + 1);
    ASSERT_EQ(deletePage(path, 1), FLT_SUCCESS);
    model.erase(model.begin());
    p = fresh();
    ASSERT_EQ(savePage(path, w, h, p, SaveMode::Replace, 1), FLT_SUCCESS);
    model[0] = p;
    expectFile(path, model, true, "the edited file");

    std::vector<Page> frames = ffmpegFrames(path, w, h, dir.file("out.raw"));
    ASSERT_EQ(frames.size(), model.size() + 1) << "the pages and the ring frame, nothing more";
    for (size_t i = 0; i < model.size(); ++i) {
        EXPECT_TRUE(frames[i].pixels == model[i].pixels) << "pixels of page " << i + 1;
        EXPECT_TRUE(frames[i].rgb == model[i].rgb) << "palette of page " << i + 1;
    }
    EXPECT_TRUE(frames.back().pixels == model.front().pixels) << "the ring frame loops to page 1";
    EXPECT_TRUE(frames.back().rgb == model.front().rgb) << "the ring frame restores page 1's palette";

    // A file whose last page was deleted ends at its last frame.
    ASSERT_EQ(deletePage(path, static_cast<int32_t>(model.size())), FLT_SUCCESS);
    model.pop_back();
    frames = ffmpegFrames(path, w, h, dir.file("out2.raw"));
    ASSERT_EQ(frames.size(), model.size());
    for (size_t i = 0; i < model.size(); ++i) EXPECT_TRUE(frames[i].pixels == model[i].pixels) << "page " << i + 1;
}
