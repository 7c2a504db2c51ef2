// fltGetStamp under injected kernel failures and on hostile files: a clean
// code or a right stamp, and nothing left open or allocated.
#include "test_stamp_fixtures.h"

using namespace stampfix;

namespace {

Bytes stampFile(const std::string& form) {
    Bytes pixels = {1, 2, 3, 200, 201, 215};
    if (form == "copy") return oneFrame(8, 4, {FlicBuilder::color256(grey768()), pstamp(3, 2, 16, pixels)}).build();
    if (form == "brun") return oneFrame(8, 4, {pstamp(3, 2, 15, byteRunLiterals(pixels, 3, 2))}).build();
    Bytes table(256);
    for (int p = 0; p < 256; ++p) table[p] = static_cast<uint8_t>(p % 216);
    // The prefix chunk takes one step of the search; the image follows in
    // frame 0 and an empty frame 1 keeps it within the header's count.
    FlicBuilder b = oneFrame(8, 4, {pstamp(4, 2, 18, table), FlicBuilder::chunk(15, byteRunLiterals(Bytes(32, 250), 8, 4))});
    b.prefix = FlicBuilder::frame({}, 0xF100);
    b.oframe1 = 144;
    b.frames.push_back(FlicBuilder::frame({}));
    return b.build();
}

void sweep(const std::string& form) {
    SCOPED_TRACE(form);
    testsupport::TempDir dir;
    std::string path = dir.file("stamp.flc");
    testsupport::writeFile(path, stampFile(form));
    Bytes reference;
    uint32_t calls = 0;
    {
        HostBitmap host;
        krnTestResetCalls();
        ASSERT_EQ(getStamp(path, &host.bm), FLT_SUCCESS);
        calls = counters().calls;
        reference = host.pixels();
    }
    ASSERT_GT(calls, 5u);
    for (uint32_t n = 1; n <= calls + 1; ++n) {
        HostBitmap host;
        Bytes untouched = host.snapshot();
        KrnCounters before = counters();
        krnTestFailAt(n);
        int32_t rc = getStamp(path, &host.bm);
        int32_t fired = krnTestFaultFired();
        krnTestFailAt(0);
        std::string what = "fault at call " + std::to_string(n);
        expectNothingLeft(before, what, host.bm.paletteHandle ? 1 : 0);
        if (!fired) {
            EXPECT_EQ(rc, FLT_SUCCESS) << what;
        } else if (rc == FLT_SUCCESS) {
            // Only a call whose result does not matter may fail unnoticed:
            // the stamp must still be whole.
            EXPECT_EQ(host.pixels(), reference) << what;
        } else {
            EXPECT_LT(rc, 0) << what;
            EXPECT_EQ(host.snapshot(), untouched) << what;
        }
    }
}

}  // namespace

TEST(StampFaults, EveryKernelCallFailingOnce) {
    for (const char* form : {"copy", "brun", "xlat"}) sweep(form);
}

TEST(StampFaults, HostileSamples) {
    std::string dir = testsupport::samplePath("bad");
    if (dir.empty() || testsupport::listDir(dir).empty()) GTEST_SKIP() << "bad samples absent";
    for (const auto& name : testsupport::listDir(dir)) {
        HostBitmap host;
        Bytes untouched = host.snapshot();
        KrnCounters before = counters();
        int32_t rc = getStamp(dir + "/" + name, &host.bm);
        expectNothingLeft(before, name, host.bm.paletteHandle ? 1 : 0);
        if (rc == FLT_SUCCESS) {
            EXPECT_GT(host.bm.width, 0) << name;
            EXPECT_GT(host.bm.height, 0) << name;
        } else {
            EXPECT_LT(rc, 0) << name;
            EXPECT_EQ(host.snapshot(), untouched) << name;
        }
    }
}
