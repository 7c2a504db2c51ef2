// test_pack_speed.cpp -- speed fields in either unit, kept or set by the
// packer and rewritten in place.
#include "pack_fixtures.h"

using namespace packtest;

// Checks the conversion between milliseconds and a header's speed field, then the packer and the
// in-place rewrite that store such a field. An FLC field holds milliseconds and an FLI field ticks
// of 1/70 second, so going from one unit to the other can lose a fraction. The tests share no
// state; those that need a file build it in a temporary directory of their own.
TEST(PackSpeed, UnitsRoundToTheNearestAndSaySo) {
    struct SpeedCase {
        uint16_t type;
        uint32_t ms, speed;
        bool rounded;
    };
    // 71 ms is 4.97 ticks, so it becomes 5 and is flagged; 100 ms is exactly 7. 3 ms is only 0.21
    // ticks yet gives 1, as a delay that is not zero must not become zero.
    const SpeedCase cases[] = {
        {FLIC_TYPE_FLC, 67, 67, false}, {FLIC_TYPE_FLI, 100, 7, false}, {FLIC_TYPE_FLI, 71, 5, true},
        {FLIC_TYPE_FLI, 0, 0, false},   {FLIC_TYPE_FLI, 3, 1, true},    {FLIC_TYPE_FLI, 1000, 70, false},
    };
    for (const SpeedCase& c : cases) {
        // Neither 0 nor 1, so a call that leaves the flag unwritten fails.
        int32_t rounded = -1;
        EXPECT_EQ(flicSpeedFromMs(c.type, c.ms, &rounded), c.speed) << c.ms;
        EXPECT_EQ(rounded, c.rounded ? 1 : 0) << c.ms;
    }
}

// The delay of a speed field is the one fltLoad gives: an FLI's ticks in
// milliseconds rounded down, held at the longest 32-bit delay.
TEST(PackSpeed, DelayOfASpeedFieldIsTheLoadsDelay) {
    // 5 ticks are 71.43 ms and give 71; 6 are 85.71 and still give 85.
    const struct {
        uint16_t type;
        uint32_t speed, ms;
    } cases[] = {{FLIC_TYPE_FLI, 5, 71},          {FLIC_TYPE_FLI, 2, 28}, {FLIC_TYPE_FLI, 6, 85},
                 {FLIC_TYPE_FLI, 0xFFFFFFFFu, 0xFFFFFFFFu}, {FLIC_TYPE_FLC, 5, 5}};
    for (const auto& c : cases) EXPECT_EQ(flicSpeedToMs(c.type, c.speed), c.ms) << c.speed;
}

TEST(PackSpeed, KeptInTheTargetsUnitOrSet) {
    struct KeepCase {
        uint16_t sourceType, targetType;
        uint32_t sourceSpeed;
        int32_t setSpeed;
        uint32_t ms, want;
    };
    // With setSpeed 0 the source's speed is converted, 5 FLI ticks to 71 ms; with 1 the given ms
    // replace it, 200 ms becoming 14 ticks whatever the source holds.
    const KeepCase cases[] = {
        {FLIC_TYPE_FLC, FLIC_TYPE_FLC, 40, 0, 0, 40},
        {FLIC_TYPE_FLI, FLIC_TYPE_FLC, 5, 0, 0, 71},
        {FLIC_TYPE_FLI, FLIC_TYPE_FLC, 2, 0, 0, 28},
        {FLIC_TYPE_FLI, FLIC_TYPE_FLI, 5, 0, 0, 5},
        {FLIC_TYPE_FLC, FLIC_TYPE_FLI, 100, 0, 0, 7},
        {FLIC_TYPE_FLC, FLIC_TYPE_FLC, 40, 1, 67, 67},
        {FLIC_TYPE_FLC, FLIC_TYPE_FLI, 40, 1, 200, 14},
    };
    for (const KeepCase& c : cases) {
        testsupport::FlicBuilder b;
        b.type = c.sourceType;
        b.width = 4;
        b.height = 2;
        b.speed = c.sourceSpeed;
        b.frames.push_back(testsupport::FlicBuilder::frame({testsupport::FlicBuilder::color256(ramp())}));
        testsupport::TempDir dir;
        testsupport::writeFile(dir.file("in"), b.build());
        FlicPackReport report;
        ASSERT_EQ(pack(dir.file("in"), dir.file("out"), c.targetType, &report, c.setSpeed, c.ms), FLT_SUCCESS);
        EXPECT_EQ(readHeader(dir.file("out")).speed, c.want);
        EXPECT_EQ(report.speed, c.want);
    }
}

TEST(PackSpeed, RewrittenInPlaceAndNothingElse) {
    std::vector<Page> pages = {{Bytes(8, 1), ramp()}, {Bytes(8, 2), ramp()}};
    testsupport::TempDir dir;
    testsupport::writeFile(dir.file("a.flc"), plainFlc(4, 2, pages, 40));
    Bytes before = testsupport::readFile(dir.file("a.flc"));
    FlicPackReport report{};
    ASSERT_EQ(setFlicSpeed(dir.file("a.flc").c_str(), 67, &report), FLT_SUCCESS);
    Bytes after = testsupport::readFile(dir.file("a.flc"));
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(flicGetU32(&after[16]), 67u);
    // The speed field fills bytes 16 to 19, so these four are left out of the comparison.
    for (size_t i = 0; i < after.size(); ++i)
        if (i < 16 || i >= 20) {
            ASSERT_EQ(after[i], before[i]) << "byte " << i;
        }
    EXPECT_EQ(setFlicSpeed(dir.file("missing").c_str(), 67, &report), FLT_ERR_OPEN);
}
