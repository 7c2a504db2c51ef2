// The host library lets go of every palette it made or was handed: loading,
// saving and stamp reading leave the kernel holding none of them.
#include <gtest/gtest.h>

#include "imgkernel/kernel_test.h"
#include "tests/host/host_fixtures.h"

namespace {

using hosttest::module;

int32_t livePalettes() {
    KrnCounters c;
    krnTestCounters(&c);
    return c.livePalettes;
}

}  // namespace

// A viewer opening 20 files of 50 palettes each, every page loaded.
TEST(HostPalettes, ViewerLoopLeavesNone) {
    testsupport::TempDir dir;
    int32_t base = livePalettes();
    for (uint32_t f = 0; f < 20; ++f) {
        std::vector<flichost::Image> images;
        for (uint32_t k = 0; k < 50; ++k) images.push_back(hosttest::randomImage(8, 6, 1000 * f + k));
        std::string path = dir.file(std::to_string(f) + ".flc");
        testsupport::writeFile(path, hosttest::selfContainedFlic(images));
        flichost::FlicFile file(module(), path);
        flichost::Image page;
        for (int32_t p = 1; p <= 50; ++p) {
            ASSERT_EQ(FLT_SUCCESS, file.loadPage(p, &page)) << path << " page " << p;
            ASSERT_TRUE(page.palette == images[static_cast<size_t>(p - 1)].palette) << path << " page " << p;
        }
    }
    EXPECT_EQ(livePalettes(), base);
}

// A new file with a postage stamp, a page appended, the stamp read back.
TEST(HostPalettes, SaveAndStampLeaveNone) {
    testsupport::TempDir dir;
    std::string path = dir.file("saved.flc");
    flichost::Image first = hosttest::randomImage(16, 10, 7), second = hosttest::randomImage(16, 10, 8);
    int32_t base = livePalettes();
    flichost::SaveOptions options;
    options.stampSource = &first;
    ASSERT_EQ(FLT_SUCCESS, flichost::savePage(module(), path, first, options));
    options.mode = flichost::SaveMode::Append;
    options.stampSource = nullptr;
    ASSERT_EQ(FLT_SUCCESS, flichost::savePage(module(), path, second, options));
    flichost::Image stamp;
    ASSERT_EQ(FLT_SUCCESS, flichost::readStamp(module(), path, &stamp));
    EXPECT_EQ(stamp.palette[3 * 215], 213) << "the six-cube palette came through";
    EXPECT_EQ(livePalettes(), base);
}
