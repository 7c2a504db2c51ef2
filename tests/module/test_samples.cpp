// Every page of the four good samples through fltLoad, against the
// reference digests of the index plane and the palette.
#include "test_decode_fixtures.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <random>
#include <sstream>

using namespace decodefix;

namespace {

// Reads a table of digests for each sample file, loads the sample's pages through LoadHost, and
// compares SHA-256 digests of the index plane and palette with the table. The parameterized tests
// share this path and differ in page order: forward, a few jumps, then descending and shuffled. In
// each, a single host serves the whole sequence, so state left by one page can show up in the
// next. A separate test pins a palette change that lasts one page. Samples or tables that are
// absent lead to a skip, not a failure.
struct PageDigest {
    std::string plane, palette, paletteShifted;
};

// page -> digests, from a reference file; empty when it is absent.
std::vector<PageDigest> readReference(const std::string& name) {
    std::vector<PageDigest> pages;
    std::ifstream in(testsupport::referencePath(name + ".txt"));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        size_t page = 0;
        PageDigest d;
        // A line that does not parse as a number and three digests is passed over.
        if (!(fields >> page >> d.plane >> d.palette >> d.paletteShifted)) continue;
        // Pages count from 1, so page 3 lands at index 2. A page the file leaves out keeps empty
        // digests, which no computed digest equals.
        if (pages.size() < page) pages.resize(page);
        pages[page - 1] = d;
    }
    return pages;
}

// The palette the host received with the page, red, green, blue.
Bytes hostPalette(const LoadHost& host) {
    Bytes rgb(768, 0);
    KrnRgbQuad q[256];
    // Without a full set of 256 entries the result stays all black, so the failure surfaces as a
    // palette mismatch in expectPage.
    if (!host.bitmap.paletteHandle || krnPaletteGetEntries(host.bitmap.paletteHandle, q, 256) != 256) return rgb;
    for (int i = 0; i < 256; ++i) {
        rgb[3 * i] = q[i].red;
        rgb[3 * i + 1] = q[i].green;
        rgb[3 * i + 2] = q[i].blue;
    }
    return rgb;
}

// a.fli holds 6-bit colours, widened differently by the oracle: compare
// the palette shifted right by 2 there, the exact palette elsewhere.
void expectPage(const LoadHost& host, const PageDigest& want, bool sixBit, const std::string& what) {
    EXPECT_EQ(testsupport::sha256Hex(host.plane()), want.plane) << what << ": index plane";
    Bytes rgb = hostPalette(host);
    if (sixBit) {
        // Dropping the two low bits removes the difference between widenings: 63 may become 252 or
        // 255, and both shift back to 63.
        for (uint8_t& c : rgb) c = static_cast<uint8_t>(c >> 2);
        EXPECT_EQ(testsupport::sha256Hex(rgb), want.paletteShifted) << what << ": palette >> 2";
    } else {
        EXPECT_EQ(testsupport::sha256Hex(rgb), want.palette) << what << ": palette";
    }
}

class SampleReference : public ::testing::TestWithParam<const char*> {};

}  // namespace

TEST_P(SampleReference, EveryPageInOrderMatches) {
    std::string name = GetParam();
    std::string path = testsupport::samplePath(name);
    std::vector<PageDigest> pages = readReference(name);
    if (!testsupport::fileExists(path) || pages.empty()) GTEST_SKIP() << name << " or its reference absent";
    bool sixBit = name == "a.fli";
    // Taken before the host exists; the inner scope then destroys the host before
    // expectNothingLeft compares against this.
    KrnCounters start = counters();
    {
        LoadHost host;
        for (size_t p = 1; p <= pages.size(); ++p) {
            ASSERT_EQ(host.load(path, static_cast<int32_t>(p)), FLT_SUCCESS) << name << " page " << p;
            ASSERT_EQ(host.plane().size(), host.rows.size() * static_cast<size_t>(host.width));
            expectPage(host, pages[p - 1], sixBit, name + " page " + std::to_string(p));
        }
    }
    expectNothingLeft(start, name);
}

TEST_P(SampleReference, PagesOutOfOrderMatchToo) {
    std::string name = GetParam();
    std::string path = testsupport::samplePath(name);
    std::vector<PageDigest> pages = readReference(name);
    if (!testsupport::fileExists(path) || pages.empty()) GTEST_SKIP() << name << " or its reference absent";
    const size_t n = pages.size();
    LoadHost host;
    // For 10 pages this loads 10, 5, 1, 10, 4: a start at the end, jumps both ways and a repeat.
    // With one page every entry is 1.
    for (size_t p : {n, (n + 1) / 2, size_t(1), n, (n + 2) / 3}) {
        ASSERT_EQ(host.load(path, static_cast<int32_t>(p)), FLT_SUCCESS) << name << " page " << p;
        expectPage(host, pages[p - 1], name == "a.fli", name + " page " + std::to_string(p));
    }
}

// Every page last to first, each a start from frame 0, then every page
// once more in a random order, on one record.
TEST_P(SampleReference, PagesDescendingAndRandomMatch) {
    std::string name = GetParam();
    std::string path = testsupport::samplePath(name);
    std::vector<PageDigest> pages = readReference(name);
    if (!testsupport::fileExists(path) || pages.empty()) GTEST_SKIP() << name << " or its reference absent";
    std::vector<size_t> order;
    // The unsigned counter stops at 0, before it could wrap.
    for (size_t p = pages.size(); p >= 1; --p) order.push_back(p);
    std::vector<size_t> shuffled(order);
    // The fixed seed repeats the same order on every run with a given standard library.
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
    order.insert(order.end(), shuffled.begin(), shuffled.end());
    LoadHost host;
    for (size_t p : order) {
        ASSERT_EQ(host.load(path, static_cast<int32_t>(p)), FLT_SUCCESS) << name << " page " << p;
        expectPage(host, pages[p - 1], name == "a.fli", name + " page " + std::to_string(p));
    }
}

INSTANTIATE_TEST_SUITE_P(Samples, SampleReference,
                         ::testing::Values("a.fli", "2422.flc", "hopper.fli", "hopper_palette_chunk_second.fli"),
                         [](const ::testing::TestParamInfo<const char*>& param) {
                             std::string s = param.param;
                             // GoogleTest accepts only letters, digits and underscores here, so
                             // a.fli becomes a_fli. The cast keeps isalnum defined for negative
                             // chars.
                             for (char& c : s)
                                 if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                             return s;
                         });

TEST(SampleReference275, OnePagePaletteChangeOfAFliIsShownOnItsPage) {
    std::string path = testsupport::samplePath("a.fli");
    std::vector<PageDigest> pages = readReference("a.fli");
    if (!testsupport::fileExists(path) || pages.size() < 276) GTEST_SKIP() << "a.fli or its reference absent";
    // Checks the reference first: page 275 must differ from 274, and 276 must return to 274's
    // palette. Otherwise a change shown one page early or late could go unnoticed below.
    ASSERT_NE(pages[274].paletteShifted, pages[273].paletteShifted);
    ASSERT_EQ(pages[275].paletteShifted, pages[273].paletteShifted);
    LoadHost host;
    for (int p : {274, 275, 276}) {
        ASSERT_EQ(host.load(path, p), FLT_SUCCESS);
        expectPage(host, pages[static_cast<size_t>(p - 1)], true, "a.fli page " + std::to_string(p));
    }
}
