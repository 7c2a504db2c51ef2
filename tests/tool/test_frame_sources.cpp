// test_frame_sources.cpp -- frame sources that wrap others: read ahead on a
// thread, or a range of frames: the same frames, delays and errors as the
// source read directly, through rewinds and skips; and folder order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imageio/frame_source.h"
#include "imageio/image_dir.h"
#include "imageio/prefetch.h"

namespace {

using imageio::Error;
using imageio::Frame;
using imageio::FrameSource;

// Frames numbered 1 to count, each with a delay of 10 times its number;
// frame failAt (0: none) is an error.
class Numbered : public FrameSource {
public:
    Numbered(int32_t count, int32_t failAt) : count_(count), failAt_(failAt) {}
    Error next(Frame* frame, bool* got) override {
        *got = at_ < count_;
        if (!*got) return Error();
        ++at_;
        if (at_ == failAt_) return filesafe::failure("frame " + std::to_string(at_), "broken");
        frame->name = "frame " + std::to_string(at_);
        frame->image.pixels.assign(1, static_cast<uint8_t>(at_));
        delays_.push_back(10u * at_);
        return Error();
    }
    Error rewind() override {
        at_ = 0;
        delays_.clear();
        return Error();
    }
    int32_t count() const override { return count_; }
    const std::vector<uint32_t>& delaysMs() const override { return delays_; }

private:
    int32_t count_, failAt_, at_ = 0;
    std::vector<uint32_t> delays_;
};

// What a source gives until its end or an error: the frame numbers, and
// "error" for an error.
std::vector<std::string> readAll(FrameSource& source) {
    std::vector<std::string> seen;
    for (;;) {
        Frame frame;
        bool got = false;
        if (Error e = source.next(&frame, &got)) {
            seen.push_back("error " + e.subject);
            return seen;
        }
        if (!got) return seen;
        seen.push_back(std::to_string(frame.image.pixels.at(0)));
    }
}

TEST(FrameSources, ReadAheadGivesWhatTheSourceGives) {
    struct Case {
        int32_t count, failAt, first, last, skipped;
    } cases[] = {{20, 0, 1, 20, 0}, {20, 7, 1, 20, 0}, {20, 0, 5, 12, 3}, {1, 0, 1, 1, 0}, {20, 15, 3, 18, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE("count " + std::to_string(c.count) + " fail " + std::to_string(c.failAt) + " pages " +
                     std::to_string(c.first) + "-" + std::to_string(c.last));
        auto direct = imageio::someFrames(std::make_unique<Numbered>(c.count, c.failAt), c.first, c.last);
        auto ahead = imageio::someFrames(imageio::prefetched(std::make_unique<Numbered>(c.count, c.failAt)), c.first,
                                         c.last);
        for (int round = 0; round < 2; ++round) {
            ASSERT_FALSE(direct->skip(c.skipped));
            ASSERT_FALSE(ahead->skip(c.skipped));
            EXPECT_EQ(readAll(*ahead), readAll(*direct));
            EXPECT_EQ(ahead->delaysMs(), direct->delaysMs());
            EXPECT_EQ(ahead->count(), c.last - c.first + 1);
            ASSERT_FALSE(direct->rewind());
            ASSERT_FALSE(ahead->rewind());
        }
    }
}

TEST(FrameSources, ARangeKeepsTheDelaysOfFramesPassedOver) {
    auto some = imageio::someFrames(std::make_unique<Numbered>(10, 0), 3, 6);
    ASSERT_FALSE(some->skip(2));
    EXPECT_EQ(readAll(*some), (std::vector<std::string>{"5", "6"}));
    EXPECT_EQ(some->delaysMs(), (std::vector<uint32_t>{30, 40, 50, 60}));
}

TEST(ImageDir, NamesInOrderWithNumbersAsNumbers) {
    std::vector<std::string> names = {"b.png", "frame10.png", "frame2.png", "frame02.png", "a.png", "frame1.png"};
    std::sort(names.begin(), names.end(), imageio::nameOrder);
    EXPECT_EQ(names, (std::vector<std::string>{"a.png", "b.png", "frame1.png", "frame02.png", "frame2.png", "frame10.png"}));
}

}  // namespace
