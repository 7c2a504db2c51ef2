// test_pack_threads.cpp -- frames encoded on worker threads are written
// byte for byte as one thread writes them, in a ring of many slots and of
// the fewest, with progress reported frame by frame in order, on the
// calling thread (whose callbacks need not be thread-safe).
#include <cstdlib>
#include <random>
#include <thread>

#include "pack_fixtures.h"

using namespace packtest;

namespace {

// FLIC_THREADS for the life of the value.
struct Threads {
    explicit Threads(const char* n) { set(n); }
    // Leaves the variable unset, not put back to an earlier value, so two of these must not be
    // nested: the end of the inner one would take away the outer one's setting.
    ~Threads() { set(""); }
    // An empty n removes the variable. _putenv_s does so by itself, while setenv would leave it
    // defined but empty, hence the unsetenv.
    static void set(const char* n) {
#ifdef _WIN32
        _putenv_s("FLIC_THREADS", n);
#else
        if (*n) setenv("FLIC_THREADS", n, 1);
        else unsetenv("FLIC_THREADS");
#endif
    }
};

// Pages of a moving block over noise, their colours changing now and then.
std::vector<Page> movingPages(int w, int h, int count) {
    std::mt19937 random(11);
    Page p{Bytes(static_cast<size_t>(w) * h), ramp()};
    for (uint8_t& v : p.pixels) v = static_cast<uint8_t>(random() % 6);
    std::vector<Page> pages;
    for (int k = 0; k < count; ++k) {
        // The block is w/4 by h/3 pixels of value k. Its top moves down a row a page and wraps at
        // h - h/3, which keeps it inside the page; its columns move right by 3 and wrap at w. At
        // 64x40 it is 16x13, and for k = 17 it starts at column 51, its last three columns landing
        // in 0 to 2. Earlier blocks are not erased.
        for (int y = 0; y < h / 3; ++y)
            for (int x = 0; x < w / 4; ++x) p.pixels[(size_t)(y + k % (h - h / 3)) * w + (x + k * 3) % w] = (uint8_t)k;
        if (k % 7 == 3) p.colors[random() % 768] = static_cast<uint8_t>(random());
        pages.push_back(p);
    }
    return pages;
}

int32_t streamPages(const std::string& path, int w, int h, const std::vector<Page>& pages, uint16_t type) {
    FlicPackStream* stream = nullptr;
    int32_t rc = packStreamOpenAs(path.c_str(), w, h, type, &stream);
    for (size_t k = 0; rc == FLT_SUCCESS && k < pages.size(); ++k)
        rc = packStreamAdd(stream, pages[k].pixels.data(), w, h, pages[k].colors.data(), k == 0);
    FlicPackOptions options = {type, 1, 40, nullptr, nullptr, 0};
    FlicPackReport report;
    if (rc == FLT_SUCCESS) rc = packStreamFinish(stream, &options, &report);
    packStreamClose(stream);
    return rc;
}

// packFlic's own pages, whatever their size against the source's.
int32_t packAs(const std::string& from, const std::string& to, uint16_t type) {
    // No speed is set here, so the source's own is kept.
    FlicPackOptions options = {type, 0, 0, nullptr, nullptr, 0};
    FlicPackReport report;
    return packFlic(from.c_str(), to.c_str(), &options, &report);
}

// Gathers the progress calls of one packFlic run. caller is taken when the value is made, so it
// must be made on the thread that then calls packFlic. Nothing here is locked, as the calls are
// expected on that thread alone.
struct Seen {
    std::vector<int32_t> done;
    std::thread::id caller = std::this_thread::get_id();
    int32_t elsewhere = 0;  // calls on another thread
};

void noteProgress(void* context, int32_t done, int32_t frames) {
    auto* seen = static_cast<Seen*>(context);
    seen->done.push_back(done);
    seen->elsewhere += std::this_thread::get_id() != seen->caller;
    // 150 is the page count of the test that passes this callback; the two must change together.
    EXPECT_EQ(frames, 150);
}

}  // namespace

TEST(PackThreads, ManyWorkersWriteWhatOneWrites) {
    struct Case {
        int w, h, pages;  // 64x40: a ring of many slots; 1500x1400: of two
    };
    for (Case c : {Case{64, 40, 150}, Case{1500, 1400, 7}}) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        std::vector<Page> pages = movingPages(c.w, c.h, c.pages);
        testsupport::TempDir dir;
        testsupport::writeFile(dir.file("plain.flc"), plainFlc(c.w, c.h, pages));
        std::vector<Bytes> first;
        // One thread comes first, as its files become the reference for the other counts.
        for (const char* n : {"1", "2", "8"}) {
            SCOPED_TRACE(std::string("FLIC_THREADS=") + n);
            Threads threads(n);
            std::vector<Bytes> made;
            ASSERT_EQ(streamPages(dir.file("s.flc"), c.w, c.h, pages, FLIC_TYPE_FLC), FLT_SUCCESS);
            made.push_back(testsupport::readFile(dir.file("s.flc")));
            ASSERT_EQ(packAs(dir.file("plain.flc"), dir.file("p.flc"), FLIC_TYPE_FLC), FLT_SUCCESS);
            made.push_back(testsupport::readFile(dir.file("p.flc")));
            // The width alone decides whether the FLI pair is made, so a size has the same number
            // of files in every round. Their order in made must not vary either, as the vectors
            // are compared place by place.
            if (c.w <= FLI_MAX_WIDTH) {
                ASSERT_EQ(packAs(dir.file("plain.flc"), dir.file("p.fli"), FLIC_TYPE_FLI), FLT_SUCCESS);
                made.push_back(testsupport::readFile(dir.file("p.fli")));
                ASSERT_EQ(streamPages(dir.file("s.fli"), c.w, c.h, pages, FLIC_TYPE_FLI), FLT_SUCCESS);
                made.push_back(testsupport::readFile(dir.file("s.fli")));
            }
            // Only the one-thread stream is decoded; a later file that equals it byte for byte
            // needs no decoding of its own.
            if (first.empty()) {
                first = made;
                EXPECT_EQ(decodeAll(dir.file("s.flc"), false), pages);
            }
            EXPECT_EQ(made, first);
        }
    }
}

TEST(PackThreads, ProgressComesFrameByFrame) {
    std::vector<Page> pages = movingPages(64, 40, 150);
    testsupport::TempDir dir;
    testsupport::writeFile(dir.file("plain.flc"), plainFlc(64, 40, pages));
    Threads threads("4");
    Seen seen;
    FlicPackOptions options = {0, 0, 0, noteProgress, &seen, 0};
    FlicPackReport report;
    ASSERT_EQ(packFlic(dir.file("plain.flc").c_str(), dir.file("p.flc").c_str(), &options, &report), FLT_SUCCESS);
    std::vector<int32_t> expected;
    // Each frame must be reported once and in rising order, even when the worker of a later frame
    // finishes first.
    for (int32_t k = 1; k <= 150; ++k) expected.push_back(k);
    EXPECT_EQ(seen.done, expected);
    EXPECT_EQ(seen.elsewhere, 0);
}
