// locateFrame on the real samples, on a truncated copy and on frame sizes
// that would walk backwards.
#include "test_decode_fixtures.h"
#include "flic/flic_io.h"

using namespace decodefix;

namespace {

struct Located {
    int32_t result;
    uint32_t offset;
};

Located locate(const Bytes& bytes, int32_t n, int32_t startAt = 0) {
    KernelFile file(bytes);
    FlicHeader header;
    EXPECT_EQ(flicReadHeader(file.handle, &header), FLT_SUCCESS);
    krnFileSeek(file.handle, startAt, KRN_SEEK_SET);
    Located l = {0, 0xDEADBEEF};
    l.result = locateFrame(n, &header, file.handle, &l.offset);
    if (l.result == FLT_SUCCESS) {
        EXPECT_EQ(file.position(), startAt) << "file position not restored";
    }
    return l;
}

Bytes sample(const std::string& name) {
    std::string path = testsupport::samplePath(name);
    return testsupport::fileExists(path) ? testsupport::readFile(path) : Bytes();
}

}  // namespace

TEST(LocateSample, FramesOfThePrefixedFlcAndOfTheFliWithOframe1Zero) {
    // 2422.flc: a prefix chunk at 128, oframe1 2906, frames 0 .. 26, a ring
    // frame at 27, the file end at 28. a.fli: oframe1 0, so frame 0 is at
    // 128; 384 frames, then the ring frame and the file end.
    const struct {
        const char* sample;
        int32_t n;
        uint32_t offset;
    } cases[] = {{"2422.flc", 0, 2906},  {"2422.flc", 1, 6508}, {"2422.flc", 2, 8380},   {"2422.flc", 27, 14556},
                 {"2422.flc", 28, 14572}, {"a.fli", 0, 128},     {"a.fli", 1, 6188},      {"a.fli", 2, 6204},
                 {"a.fli", 384, 95908},   {"a.fli", 385, 102180}};
    for (const auto& c : cases) {
        Bytes f = sample(c.sample);
        if (f.empty()) GTEST_SKIP() << "sample " << c.sample << " absent";
        Located l = locate(f, c.n, 1000);
        EXPECT_EQ(l.result, FLT_SUCCESS) << c.sample << " frame " << c.n;
        EXPECT_EQ(l.offset, c.offset) << c.sample << " frame " << c.n;
    }
}

TEST(LocateSample, PrefixChunkIsFrameZeroWhenOframe1IsZero) {
    Bytes f = sample("2422.flc");
    if (f.empty()) GTEST_SKIP() << "sample 2422.flc absent";
    std::fill(f.begin() + 80, f.begin() + 84, 0);
    EXPECT_EQ(locate(f, 0).offset, 128u);
    EXPECT_EQ(locate(f, 1).offset, 2906u);
}

TEST(LocateTruncated, WalkPastTheEndIsAReadError) {
    Bytes f = sample("2422.flc");
    if (f.empty()) GTEST_SKIP() << "sample 2422.flc absent";
    f.resize(9000);
    EXPECT_EQ(locate(f, 2).result, FLT_SUCCESS);
    EXPECT_EQ(locate(f, 27).result, FLT_ERR_READ);
}

TEST(LocateHostile, FrameSizesBelowTheirHeaderAreRefusedNotWalked) {
    // Frame 0 is sound; frame 1 claims 0 bytes and frame 2 claims 8, either
    // of which would make the walk stand still or run back.
    for (uint32_t bad : {0u, 8u}) {
        FlicBuilder b;
        b.width = 2;
        b.height = 1;
        b.frames.push_back(FlicBuilder::frame({}));
        Bytes stuck = FlicBuilder::frame({});
        stuck[0] = static_cast<uint8_t>(bad);
        b.frames.push_back(stuck);
        Bytes f = b.build();
        EXPECT_EQ(locate(f, 1).offset, 144u);
        EXPECT_EQ(locate(f, 3).result, FLT_ERR_READ) << bad;
    }
}
