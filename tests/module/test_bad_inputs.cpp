// Every malformed or hostile sample through fltInfo and fltLoad of every
// page: a clean code or an image, quickly, with nothing left open.
#include "support/info_args.h"
#include "test_decode_fixtures.h"

#include <algorithm>
#include <chrono>

using namespace decodefix;

namespace {

// A result the contract allows: success, or a failure code (negative).
bool clean(int32_t result) { return result == FLT_SUCCESS || result < 0; }

struct Outcome {
    int32_t info;
    int32_t pages;
    int loaded = 0, refused = 0;
    int32_t firstRefusal = 0;
};

Outcome runAllPages(const std::string& path) {
    Outcome o = {0, 0};
    LoadHost host;
    FltFileInfo info;
    std::memset(&info, 0, sizeof info);
    FltInfoArgs args;
    infoargs::fillInfoArgs(&args, infoargs::openForInfo(path), &info, &host.fileData, 1);
    EXPECT_GE(args.fileHandle, 0) << path;
    o.info = fltInfo(&args);
    krnFileClose(args.fileHandle);
    o.pages = o.info == FLT_SUCCESS ? info.totalPages : 1;
    for (int32_t p = 1; p <= o.pages; ++p) {
        int32_t r = host.load(path, p);
        EXPECT_TRUE(clean(r)) << path << " page " << p << ": " << r;
        if (r == FLT_SUCCESS) {
            ++o.loaded;
            EXPECT_EQ(host.rows.size(), static_cast<size_t>(info.height)) << path << " page " << p;
        } else {
            if (o.refused++ == 0) o.firstRefusal = r;
        }
    }
    return o;
}

std::vector<std::string> badNames() {
    std::string dir = testsupport::samplePath("bad");
    return dir.empty() ? std::vector<std::string>() : testsupport::listDir(dir);
}

// Runs every page of the file and checks time and resources.
void expectCleanRun(const std::string& path, const std::string& name) {
    KrnCounters start = counters();
    auto t0 = std::chrono::steady_clock::now();
    Outcome o = runAllPages(path);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_TRUE(clean(o.info)) << name << ": fltInfo " << o.info;
    EXPECT_LT(seconds, 1.0) << name;
    expectNothingLeft(start, name);
    std::printf("  %-56s info %3d  pages %3d  loaded %3d  refused %3d (%3d)  %.3f s\n", name.c_str(), o.info,
                o.pages, o.loaded, o.refused, o.firstRefusal, seconds);
}

// The same bytes behind a header the module accepts (at most 320 x 200,
// depth 8, the first frame inside the file), so that their frames reach
// the decoders instead of being refused at the header.
Bytes acceptedHeader(Bytes f) {
    if (f.size() < 128) return f;
    auto u16 = [&](size_t at) { return static_cast<unsigned>(f[at] | (f[at + 1] << 8)); };
    auto put16 = [&](size_t at, unsigned v) {
        f[at] = static_cast<uint8_t>(v);
        f[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    put16(8, std::min(u16(8), 320u));
    put16(10, std::min(u16(10), 200u));
    put16(12, 8);
    uint32_t oframe1 = f[80] | (f[81] << 8) | (f[82] << 16) | (static_cast<uint32_t>(f[83]) << 24);
    if (oframe1 >= f.size()) std::fill(f.begin() + 80, f.begin() + 84, 0);
    return f;
}

}  // namespace

TEST(BadInputs, AcceptedHeadersSendTheHostileFramesThroughTheDecoders) {
    std::vector<std::string> names = badNames();
    if (names.empty()) GTEST_SKIP() << "samples/bad absent";
    testsupport::TempDir dir;
    for (const std::string& name : names) {
        std::string path = dir.file(name);
        testsupport::writeFile(path, acceptedHeader(testsupport::readFile(testsupport::samplePath("bad/" + name))));
        expectCleanRun(path, name + " (header accepted)");
    }
}

TEST(BadInputs, EveryFileEndsCleanlyQuicklyAndReleasesAll) {
    std::vector<std::string> names = badNames();
    if (names.empty()) GTEST_SKIP() << "samples/bad absent";
    for (const std::string& name : names) expectCleanRun(testsupport::samplePath("bad/" + name), name);
}
