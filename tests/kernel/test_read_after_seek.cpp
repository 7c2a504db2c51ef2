// Reads after a seek: exactly the bytes asked for come from the system, a
// repeated walk over headers on one handle costs no system read, and what
// the handle remembers is coherent with writes and truncations through the
// same and through other handles and at the end of the file. Nothing is
// kept past a close, so a file changed in between is read afresh, and
// nothing is left behind, however old the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>

#include "kernel/kernel_fixtures.h"

using kt::Bytes;

namespace {

class ReadAfterSeek : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    std::string path = dir.file("seek.bin");
};

// Reads n bytes at an absolute offset: a read after a seek.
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

TEST_F(ReadAfterSeek, ReadsSeeWritesAcrossLineBoundaries) {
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

TEST_F(ReadAfterSeek, EndOfFileTruncationAndGrowth) {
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
TEST_F(ReadAfterSeek, TwoHandlesMatchModel) {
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

// Walks over 16-byte headers at strides below, near and above the read-ahead
// block, from a seek: the first walk reads 16 bytes a header from the
// system, one read each; the same walk again on the handle reads nothing.
TEST_F(ReadAfterSeek, WalkReadsSixteenBytesAHeaderOnce) {
    const Bytes content = kt::pattern(3 << 20);
    testsupport::writeFile(path, content);
    for (int32_t stride : {100, 2000, 65000, 300000}) {
        SCOPED_TRACE(stride);
        int32_t h = krnFileOpen(path.c_str(), KRN_OPEN_READ, 0x100);
        ASSERT_GE(h, 0);
        uint32_t headers = 0;
        auto walk = [&] {
            bool right = true;
            headers = 0;
            for (int32_t at = 777; at + 16 <= static_cast<int32_t>(content.size()); at += stride + at % 7, ++headers)
                right &= readAt(h, at, 16) == slice(content, static_cast<size_t>(at), 16);
            return right;
        };
        krnTestResetCalls();
        EXPECT_TRUE(walk());
        EXPECT_EQ(kt::counters().systemBytes, 16u * headers);
        EXPECT_EQ(kt::counters().systemReads, headers);
        krnTestResetCalls();
        EXPECT_TRUE(walk());
        EXPECT_EQ(kt::counters().systemReads, 0u);
        krnFileClose(h);
    }
}

// Reads that run on from the start of the file or from a seek go through
// the read-ahead buffer, whose fills grow to 64 KB: few system reads, and
// no byte read twice.
TEST_F(ReadAfterSeek, SequentialReadsAreReadAhead) {
    const Bytes content = kt::pattern(1 << 20);
    testsupport::writeFile(path, content);
    int32_t h = krnFileOpen(path.c_str(), KRN_OPEN_READ, 0x100);
    ASSERT_GE(h, 0);
    for (int32_t start : {0, 5000}) {
        SCOPED_TRACE(start);
        ASSERT_EQ(krnFileSeek(h, start, KRN_SEEK_SET), start);
        krnTestResetCalls();
        Bytes got, piece(6);
        while (krnFileRead(h, piece.data(), 6) == 6) got.insert(got.end(), piece.begin(), piece.end());
        EXPECT_TRUE(std::equal(got.begin(), got.end(), content.begin() + start));
        EXPECT_EQ(got.size(), (content.size() - start) / 6 * 6);
        EXPECT_LE(kt::counters().systemBytes, content.size() - start);
        EXPECT_LE(kt::counters().systemReads, 6u + (content.size() - start) / (64 * 1024));
    }
    krnFileClose(h);
}

// A file rewritten by someone else between two opens, with the same size,
// however old: the next open reads what is there now. And the handles of
// old files leave nothing allocated behind once closed (checked by the leak
// sanitizer where it runs).
TEST_F(ReadAfterSeek, NothingOutlivesAClose) {
    Bytes first = kt::pattern(8000, 1), second = kt::pattern(8000, 2);
    auto age = [&] {
        namespace fs = std::filesystem;
        fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(1));
    };
    auto walk = [&](const Bytes& expect) {
        int32_t h = krnFileOpen(path.c_str(), KRN_OPEN_READ, 0x100);
        bool right = h >= 0;
        for (int32_t at = 0; right && at < 8000; at += 1000) right &= readAt(h, at, 16) == slice(expect, static_cast<size_t>(at), 16);
        krnFileClose(h);
        return right;
    };
    testsupport::writeFile(path, first);
    age();
    EXPECT_TRUE(walk(first));
    EXPECT_TRUE(walk(first));
    testsupport::writeFile(path, second);
    age();
    EXPECT_TRUE(walk(second));
    // Written through the kernel on one handle, read on another.
    int32_t w = krnFileOpen(path.c_str(), KRN_OPEN_READWRITE, 0x80);
    ASSERT_GE(w, 0);
    writeAt(w, 3000, Bytes(16, 0x55));
    krnFileClose(w);
    std::copy_n(Bytes(16, 0x55).begin(), 16, second.begin() + 3000);
    age();
    EXPECT_TRUE(walk(second));
    if (!kt::leakCheckAvailable()) {
        GTEST_SKIP() << "no leak sanitizer in this build";
    }
    EXPECT_EQ(kt::leaksNow(), 0);
}
