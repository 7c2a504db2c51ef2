// Every input kept in tests/data/regress (fuzzer finds, kept once fixed),
// the hostile samples and the good samples through every entry point that
// reads a file: clean results, nothing left open or allocated, no broken
// promise of the entry points, and quickly.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

#include "fuzz/entry_drive.h"
#include "support/test_support.h"

namespace {

using testsupport::Bytes;

struct Run {
    entrydrive::Findings findings;
    double seconds = 0;
};

Run driveFile(const std::string& path) {
    Run run;
    Bytes bytes = testsupport::readFile(path);
    testsupport::TempDir dir;
    auto t0 = std::chrono::steady_clock::now();
    entrydrive::driveAll(bytes.data(), bytes.size(), dir.path(), run.findings);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return run;
}

// Every file of dir; each within maxSeconds for all entry points together.
void driveDir(const std::string& dir, double maxSeconds) {
    for (const std::string& name : testsupport::listDir(dir)) {
        if (name.size() > 3 && name.compare(name.size() - 3, 3, ".md") == 0) continue;
        Run run = driveFile(dir + "/" + name);
        EXPECT_TRUE(run.findings.clean()) << name << ":\n" << run.findings.text;
        if (maxSeconds > 0) {
            EXPECT_LT(run.seconds, maxSeconds) << name;
        }
        std::printf("  %-56s %.3f s\n", name.c_str(), run.seconds);
    }
}

}  // namespace

TEST(Regress, EveryKeptInputThroughEveryEntryPoint) {
    std::string dir = std::string(FLIC_SOURCE_DIR) + "/tests/data/regress";
    if (testsupport::listDir(dir).empty()) GTEST_SKIP() << "no regression inputs in " << dir;
    driveDir(dir, 2.0);
}

// About twenty calls per file (loads of the first pages and the last,
// stamp, six deletes and four saves, each edited file loaded again): two seconds in all keeps
// every single call well under one, also under the sanitizers.
TEST(Regress, HostileSamplesThroughEveryEntryPoint) {
    std::string dir = testsupport::samplePath("bad");
    if (dir.empty() || testsupport::listDir(dir).empty()) GTEST_SKIP() << "samples/bad absent";
    driveDir(dir, 2.0);
}

// The good samples hold the frame layouts the edits must get right (a
// prefix chunk, a stamp, hundreds of frames); no time bound, a.fli alone
// is 384 frames decoded a few dozen times.
TEST(Regress, GoodSamplesThroughEveryEntryPoint) {
    if (!testsupport::fileExists(testsupport::samplePath("2422.flc"))) GTEST_SKIP() << "samples absent";
    std::string dir = testsupport::sharedDir() + "/samples";
    driveDir(dir, 0);
}
