// The line cache behind small reads after a seek: coherent with writes and
// truncations through the same and through other handles, across line
// boundaries and at the end of the file; kept across a close only while the
// file is unchanged; and a repeated walk over headers costs no system read.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>

#include "kernel/kernel_fixtures.h"

using kt::Bytes;

namespace {

class FileCache : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    std::string path = dir.file("cache.bin");
};

// Reads n bytes at an absolute offset: a jump, so served through the lines.
Bytes readAt(int32_t h, int32_t at, uint32_t n) {
    Bytes out(n, 0xEE);
    if (krnFileSeek(h, at, KRN_SEEK_SET) != at) return Bytes{0xBA, 0xD0};
    int32_t got = krnFileRead(h, out.data(), n);
    out.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return out;
}

void writeAt(int32_t h, int32_t at, const Bytes& data) {
    ASSERT_EQ(krnFileSeek(h, at, KRN_SEEK_SET), at);
    ASSERT_EQ(krnFileWrite(h, data.data(), static_cast<uint32_t>(data.size())), static_cast<int32_t>(data.size()));
}

Bytes slice(const Bytes& b, size_t at, size_t n) {
    if (at >= b.size()) return {};
    return Bytes(b.begin() + static_cast<long>(at), b.begin() + static_cast<long>(std::min(b.size(), at + n)));
}

}  // namespace

TEST_F(FileCache, ReadsSeeWritesAcrossLineBoundaries) {
    Bytes model = kt::pattern(5000);
    testsupport::writeFile(path, model);
    int32_t h = krnFileOpen(path.c_str(), KRN_OPEN_READWRITE, 0x80);
    ASSERT_GE(h, 0);
    // Cache the lines around 100, 127/128 (a line boundary) and 4090.
    for (int32_t at : {100, 120, 250, 4090}) EXPECT_EQ(readAt(h, at, 16), slice(model, static_cast<size_t>(at), 16));
    // Writes inside one line, across a boundary, and over several lines.
    struct Case { int32_t at; size_t n; };
    for (Case c : {Case{104, 4}, Case{125, 6}, Case{60, 300}, Case{4095, 1}}) {
        SCOPED_TRACE(c.at);
        Bytes data = kt::pattern(c.n, static_cast<uint8_t>(c.at));
        writeAt(h, c.at, data);
        std::copy(data.begin(), data.end(), model.begin() + c.at);
        for (int32_t at : {100, 120, 124, 250, 4090})
            EXPECT_EQ(readAt(h, at, 16), slice(model, static_cast<size_t>(at), 16)) << at;
    }
    krnFileClose(h);
    EXPECT_EQ(testsupport::readFile(path), model);
}

TEST_F(FileCache, EndOfFileTruncationAndGrowth) {
    Bytes model = kt::pattern(1000);
    testsupport::writeFile(path, model);
    int32_t h = krnFileOpen(path.c_str(), KRN_OPEN_READWRITE, 0x80);
    ASSERT_GE(h, 0);
    EXPECT_EQ(readAt(h, 990, 16), slice(model, 990, 16)) << "a line that ends the file";
    EXPECT_EQ(readAt(h, 700, 16), slice(model, 700, 16));
    // Cut inside a cached line, then past the end of the file: zeros between.
    ASSERT_EQ(krnFileSeek(h, 705, KRN_SEEK_SET), 705);
    ASSERT_EQ(krnFileWrite(h, nullptr, 0), 0);
    model.resize(705);
    EXPECT_EQ(readAt(h, 700, 16), slice(model, 700, 16));
    EXPECT_EQ(readAt(h, 990, 16), Bytes{});
    writeAt(h, 710, Bytes{7, 8});
    model.resize(710, 0);
    model.insert(model.end(), {7, 8});
    EXPECT_EQ(readAt(h, 700, 16), slice(model, 700, 16));
    // A cut beyond the end of the file grows it with zeros.
    ASSERT_EQ(krnFileSeek(h, 900, KRN_SEEK_SET), 900);
    ASSERT_EQ(krnFileWrite(h, nullptr, 0), 0);
    model.resize(900, 0);
    EXPECT_EQ(readAt(h, 700, 64), slice(model, 700, 64));
    EXPECT_EQ(readAt(h, 890, 16), slice(model, 890, 16));
    // Appending grows a line that ended the file.
    writeAt(h, 900, kt::pattern(40, 9));
    Bytes tail = kt::pattern(40, 9);
    model.insert(model.end(), tail.begin(), tail.end());
    EXPECT_EQ(readAt(h, 890, 60), slice(model, 890, 60));
    krnFileClose(h);
    EXPECT_EQ(testsupport::readFile(path), model);
}

// Two handles on one file, small reads after seeks, sequential reads,
// writes and truncations from either, against an in-memory model.
TEST_F(FileCache, TwoHandlesMatchModel) {
    Bytes model = kt::pattern(30000);
    testsupport::writeFile(path, model);
    int32_t h[2] = {krnFileOpen(path.c_str(), KRN_OPEN_READWRITE, 0x80), krnFileOpen(path.c_str(), KRN_OPEN_READ, 0x100)};
    ASSERT_GE(h[0], 0);
    ASSERT_GE(h[1], 0);
    std::mt19937 rng(99);
    for (int step = 0; step < 4000; ++step) {
        SCOPED_TRACE(step);
        int32_t which = static_cast<int32_t>(rng() % 2);
        int32_t at = static_cast<int32_t>(rng() % (model.size() + 300));
        uint32_t kind = rng() % 10;
        if (kind < 6) {
            uint32_t n = rng() % 3 == 0 ? rng() % 300 : rng() % 20;
            ASSERT_EQ(readAt(h[which], at, n), slice(model, static_cast<size_t>(at), n));
            // And on from there, as a decoder would.
            Bytes next(8);
            int32_t got = krnFileRead(h[which], next.data(), 8);
            next.resize(got > 0 ? static_cast<size_t>(got) : 0);
            ASSERT_EQ(next, slice(model, static_cast<size_t>(at) + std::min<size_t>(n, model.size() > static_cast<size_t>(at) ? model.size() - at : 0), 8));
        } else if (kind < 9) {
            Bytes data = kt::pattern(1 + rng() % 200, static_cast<uint8_t>(step));
            writeAt(h[0], at, data);
            if (model.size() < at + data.size()) model.resize(at + data.size(), 0);
            std::copy(data.begin(), data.end(), model.begin() + at);
        } else {
            ASSERT_EQ(krnFileSeek(h[0], at, KRN_SEEK_SET), at);
            ASSERT_EQ(krnFileWrite(h[0], nullptr, 0), 0);
            model.resize(static_cast<size_t>(at), 0);
        }
    }
    krnFileClose(h[0]);
    krnFileClose(h[1]);
    EXPECT_EQ(testsupport::readFile(path), model);
}

// A walk over 16-byte headers 2 KB apart: the first costs system reads, the
// same walk again on the same handle none.
TEST_F(FileCache, RepeatedWalkCostsNoSystemRead) {
    const Bytes content = kt::pattern(1 << 20);
    testsupport::writeFile(path, content);
    int32_t h = krnFileOpen(path.c_str(), KRN_OPEN_READ, 0x100);
    ASSERT_GE(h, 0);
    auto walk = [&] {
        bool right = true;
        for (int32_t at = 0; at + 16 <= (1 << 20); at += 2000 + at % 7) {
            Bytes got = readAt(h, at, 16);
            right &= got == slice(content, static_cast<size_t>(at), 16);
        }
        return right;
    };
    EXPECT_TRUE(walk());
    krnTestResetCalls();
    EXPECT_TRUE(walk());
    EXPECT_EQ(kt::counters().systemReads, 0u);
    krnFileClose(h);
}

// Lines outlive a close only for a file that had not changed for a while
// when it was opened, and only until it changes: a rewrite of the same size
// by someone else is seen at the next open.
TEST_F(FileCache, KeptAcrossCloseUntilTheFileChanges) {
    Bytes first = kt::pattern(8000, 1), second = kt::pattern(8000, 2);
    testsupport::writeFile(path, first);
    auto walk = [&](const Bytes& expect) {
        int32_t h = krnFileOpen(path.c_str(), KRN_OPEN_READ, 0x100);
        bool right = h >= 0;
        for (int32_t at = 0; right && at < 8000; at += 1000) right &= readAt(h, at, 16) == slice(expect, static_cast<size_t>(at), 16);
        krnFileClose(h);
        return right;
    };
    EXPECT_TRUE(walk(first));
    krnTestResetCalls();
    EXPECT_TRUE(walk(first));
    EXPECT_GT(kt::counters().systemReads, 0u) << "a file changed just now is not trusted past its close";

    std::this_thread::sleep_for(std::chrono::milliseconds(2200));
    EXPECT_TRUE(walk(first));
#if !defined(_WIN32)
    krnTestResetCalls();
    EXPECT_TRUE(walk(first));
    EXPECT_EQ(kt::counters().systemReads, 0u) << "a settled file's lines are kept";
#endif
    testsupport::writeFile(path, second);  // same size, at once
    EXPECT_TRUE(walk(second));
    // Written through the kernel: dropped at its close, the next open reads.
    int32_t w = krnFileOpen(path.c_str(), KRN_OPEN_READWRITE, 0x80);
    ASSERT_GE(w, 0);
    writeAt(w, 3000, Bytes(16, 0x55));
    krnFileClose(w);
    std::copy_n(Bytes(16, 0x55).begin(), 16, second.begin() + 3000);
    EXPECT_TRUE(walk(second));
}
