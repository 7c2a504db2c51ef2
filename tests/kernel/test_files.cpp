// File handles: open modes, truncation, coherence of reads and writes,
// seek rules and the cost of small reads in system calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>

#include "kernel/kernel_fixtures.h"

using kt::Bytes;

namespace {

// Checks the file calls through open, read, write, seek and close, against expected bytes, an
// in-memory model, the content on disk and the kernel's call counters. Handle opens in its
// constructor and closes at scope end, so a test that wants the file as it stands after closing
// puts the handle in an inner block. KernelFile gives each test its own temporary directory and
// one file name, which make fills. Tests that count system calls reset the counters just before
// the part they measure.
struct Handle {
    int32_t h;
    Handle(const std::string& path, int32_t flags) : h(krnFileOpen(path.c_str(), flags, 0x80)) {}
    ~Handle() {
        // Skips handles whose open failed, and one that a test has closed itself and set to -1.
        if (h >= 0) krnFileClose(h);
    }
    // The 0xEE fill makes bytes the call claims but did not write stand out from zeros. The buffer
    // is then cut to the count, empty on failure, while the raw result is returned so that callers
    // can tell an error from the end of the file.
    int32_t read(Bytes& out, uint32_t n) {
        out.assign(n, 0xEE);
        int32_t got = krnFileRead(h, out.data(), n);
        out.resize(got > 0 ? static_cast<size_t>(got) : 0);
        return got;
    }
    // An empty vector is not a no-op here: a write of 0 bytes cuts the file at the position.
    int32_t write(const Bytes& in) { return krnFileWrite(h, in.data(), static_cast<uint32_t>(in.size())); }
    int32_t seek(int32_t offset, int32_t origin = KRN_SEEK_SET) { return krnFileSeek(h, offset, origin); }
    int32_t tell() { return krnFileSeek(h, 0, KRN_SEEK_CUR); }
};

class KernelFile : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    std::string path = dir.file("data.bin");
    void make(const Bytes& content) { testsupport::writeFile(path, content); }
    void checkAgainstModel(int32_t flags);
};

}  // namespace

TEST_F(KernelFile, OpenModes) {
    std::string missing = dir.file("missing.bin");
    EXPECT_LT(krnFileOpen(missing.c_str(), KRN_OPEN_READ, 0x100), 0);
    EXPECT_LT(krnFileOpen(missing.c_str(), KRN_OPEN_READWRITE, 0x80), 0);
    EXPECT_LT(krnFileOpen(nullptr, KRN_OPEN_READ, 0x100), 0);
    make(kt::pattern(10));
    // The file exists by now, so a refusal comes from the flags and not from a missing name.
    for (int32_t flags : {0, 0x8001, 0x0302, -1}) EXPECT_LT(krnFileOpen(path.c_str(), flags, 0x80), 0) << flags;

    // Open handles are counted relative to this value; both handles below close at the end of
    // their block, which must bring the count back to it.
    int32_t before = kt::counters().openFiles;
    {
        Handle a(path, KRN_OPEN_READ), b(path, KRN_OPEN_READWRITE);
        ASSERT_GE(a.h, 0);
        ASSERT_GE(b.h, 0);
        EXPECT_NE(a.h, b.h);
        EXPECT_LT(a.h, 1024);
        EXPECT_EQ(kt::counters().openFiles, before + 2);
        Bytes got;
        EXPECT_EQ(a.read(got, 100), 10);
        EXPECT_EQ(got, kt::pattern(10));
        EXPECT_LT(a.write(Bytes{1, 2}), 0) << "read-only handle";
        // Handle a has already read to the end, yet this write lands at byte 0, because each
        // handle keeps its own position.
        EXPECT_EQ(b.write(Bytes{7, 7}), 2);
    }
    EXPECT_EQ(kt::counters().openFiles, before);
    EXPECT_EQ(testsupport::readFile(path)[0], 7);

    {  // create truncates an existing file
        Handle c(path, KRN_OPEN_CREATE);
        ASSERT_GE(c.h, 0);
        EXPECT_EQ(c.seek(0, KRN_SEEK_END), 0);
    }
    EXPECT_TRUE(testsupport::readFile(path).empty());
    EXPECT_LT(krnFileClose(12345), 0);
    EXPECT_LT(krnFileRead(-1, nullptr, 0), 0);
}

TEST_F(KernelFile, ZeroLengthWriteTruncatesAtPosition) {
    make(kt::pattern(10000));
    {
        Handle f(path, KRN_OPEN_READWRITE);
        Bytes got;
        ASSERT_EQ(f.read(got, 1), 1);  // the buffer now holds the start of the file
        ASSERT_EQ(f.seek(40), 40);
        EXPECT_EQ(krnFileWrite(f.h, nullptr, 0), 0);
        EXPECT_EQ(f.tell(), 40) << "truncation does not move the position";
        EXPECT_EQ(f.seek(0, KRN_SEEK_END), 40);
        // Bytes 30 to 39 are what is left before the new end at 40, so a request for 100 gives 10
        // and the next read gives 0.
        ASSERT_EQ(f.seek(30), 30);
        EXPECT_EQ(f.read(got, 100), 10) << "buffered bytes past the new end are gone";
        Bytes start = kt::pattern(40);
        EXPECT_EQ(got, Bytes(start.begin() + 30, start.end()));
        EXPECT_EQ(f.read(got, 1), 0);
        // Growing again after the cut leaves no stale bytes behind.
        ASSERT_EQ(f.seek(50), 50);
        ASSERT_EQ(f.write(Bytes{9}), 1);
        ASSERT_EQ(f.seek(38), 38);
        // The file is now 51 bytes long, so 13 remain from 38: two old bytes, ten zeros for 40 to
        // 49, and the 9 written at 50.
        EXPECT_EQ(f.read(got, 100), 13);
        EXPECT_EQ(got, (Bytes{start[38], start[39], 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9}));
    }
    EXPECT_EQ(testsupport::readFile(path).size(), 51u);
}

TEST_F(KernelFile, ReadAfterWriteIsCoherent) {
    make(kt::pattern(10000));
    Handle f(path, KRN_OPEN_READWRITE);
    Bytes got;
    // Fills the handle's buffer before the first write, so that a write which failed to update or
    // drop it would show as old bytes. The pattern seed 77 below keeps the new data apart from the
    // old.
    ASSERT_EQ(f.read(got, 1), 1);
    // Inside the buffered range, across its end, and far from it.
    struct Case { int32_t at; size_t length; };
    for (Case c : {Case{100, 8}, Case{4090, 12}, Case{4096, 1}, Case{0, 5000}, Case{9000, 2000}}) {
        SCOPED_TRACE(c.at);
        Bytes data = kt::pattern(c.length, 77);
        ASSERT_EQ(f.seek(c.at), c.at);
        ASSERT_EQ(f.write(data), static_cast<int32_t>(c.length));
        ASSERT_EQ(f.seek(c.at), c.at);
        EXPECT_EQ(f.read(got, static_cast<uint32_t>(c.length)), static_cast<int32_t>(c.length));
        EXPECT_EQ(got, data);
    }
    // Only the last case passes the old end of 10000: 2000 bytes from 9000 end at 11000.
    EXPECT_EQ(f.seek(0, KRN_SEEK_END), 11000);
}

// Random reads, writes, seeks and truncations against an in-memory model,
// on a handle that writes at once and on one that writes behind.
TEST_F(KernelFile, MatchesModelUnderMixedTraffic) {
    for (int32_t flags : {0 | KRN_OPEN_READWRITE, KRN_OPEN_READWRITE | KRN_OPEN_WRITE_BEHIND}) {
        SCOPED_TRACE(flags);
        checkAgainstModel(flags);
    }
}

// Applies each random step to the file and to the model, with pos as the position the handle
// should have. Of ten kinds, 0 to 4 read, 5 to 7 write, 8 seeks relatively, and 9 cuts the file
// one time in eight and otherwise seeks absolutely. The fixed seed repeats the same steps on each
// run, so the step number in a failure is enough to find it again.
void KernelFile::checkAgainstModel(int32_t flags) {
    Bytes model = kt::pattern(20000);
    make(model);
    Handle f(path, flags);
    std::mt19937 rng(12345);
    int64_t pos = 0;
    for (int step = 0; step < 3000; ++step) {
        SCOPED_TRACE(step);
        int kind = static_cast<int>(rng() % 10);
        // Three quarters of the sizes are below 20 bytes; the rest go up to 8999, so that small
        // buffered transfers mix with large ones.
        uint32_t n = rng() % 4 == 0 ? rng() % 9000 : rng() % 20;
        if (kind < 5) {
            Bytes got;
            int32_t r = f.read(got, n);
            // The position may lie past the end, where the unsigned subtraction would wrap; such a
            // read must give 0.
            size_t avail = pos < static_cast<int64_t>(model.size()) ? model.size() - static_cast<size_t>(pos) : 0;
            size_t want = std::min<size_t>(n, avail);
            ASSERT_EQ(r, static_cast<int32_t>(want));
            ASSERT_TRUE(std::equal(got.begin(), got.end(), model.begin() + pos));
            pos += r;
        } else if (kind < 8) {
            n = std::max<uint32_t>(n, 1);  // a write of 0 bytes would truncate
            Bytes data = kt::pattern(n, static_cast<uint8_t>(step));
            ASSERT_EQ(f.write(data), static_cast<int32_t>(n));
            // A write past the end fills the gap with zeros: 10 bytes at 20050 in a 20000-byte
            // file make it 20060 long.
            if (static_cast<int64_t>(model.size()) < pos + n) model.resize(static_cast<size_t>(pos + n), 0);
            std::copy(data.begin(), data.end(), model.begin() + pos);
            pos += n;
        } else if (kind < 9) {
            int32_t offset = static_cast<int32_t>(rng() % 400) - 200;
            int64_t target = pos + offset;
            int32_t r = f.seek(offset, KRN_SEEK_CUR);
            // A seek to before the start is refused and must not move the handle, so pos stays as
            // it is.
            if (target < 0) {
                ASSERT_EQ(r, -1);
            } else {
                ASSERT_EQ(r, target);
                pos = target;
            }
        } else if (rng() % 8 == 0) {
            ASSERT_EQ(krnFileWrite(f.h, nullptr, 0), 0);
            // Works both ways: it cuts the model when pos is inside it, and extends it with zeros
            // when pos is past its end.
            model.resize(static_cast<size_t>(pos), 0);
        } else {
            int32_t target = static_cast<int32_t>(rng() % (model.size() + 100));
            ASSERT_EQ(f.seek(target), target);
            pos = target;
        }
    }
    // Closed by hand to check the result, and before the file is read back, since a write-behind
    // handle may still hold bytes until then. Setting h to -1 keeps the destructor from closing it
    // a second time.
    EXPECT_EQ(krnFileClose(f.h), 0);
    f.h = -1;
    EXPECT_EQ(testsupport::readFile(path), model);
}

// A file written as the packer writes one: sizes written first as
// placeholders, the data after a skipped chunk header, the sizes patched by
// seeking back. Nothing reaches the system until a block is full, a read
// needs it or the file is cut; the bytes are those of the handle that
// writes at once, and another handle sees them once they are flushed.
TEST_F(KernelFile, WriteBehindPatchesPlaceholdersInItsBlock) {
    // Each frame is a 16-byte header, a 6-byte gap and a body of 20 to 26 bytes. Frame 0 starts at
    // 0, has its body at 22 and ends at 42; its header is then rewritten with 42 in the first
    // byte, and the gap at 16 is filled. The last seek returns to the end, without which the next
    // frame would overwrite this body.
    auto writeFrames = [](int32_t h, int32_t frames) {
        bool ok = true;
        for (int32_t k = 0; k < frames; ++k) {
            int32_t start = krnFileSeek(h, 0, KRN_SEEK_CUR);
            Bytes header(16, 0), body = kt::pattern(static_cast<size_t>(20 + k % 7), static_cast<uint8_t>(k));
            ok &= krnFileWrite(h, header.data(), 16) == 16;
            ok &= krnFileSeek(h, 6, KRN_SEEK_CUR) == start + 22;  // a chunk header written last
            ok &= krnFileWrite(h, body.data(), static_cast<uint32_t>(body.size())) == static_cast<int32_t>(body.size());
            int32_t end = krnFileSeek(h, 0, KRN_SEEK_CUR);
            header[0] = static_cast<uint8_t>(end - start);
            ok &= krnFileSeek(h, start, KRN_SEEK_SET) == start && krnFileWrite(h, header.data(), 16) == 16;
            ok &= krnFileSeek(h, start + 16, KRN_SEEK_SET) == start + 16 && krnFileWrite(h, header.data(), 6) == 6;
            ok &= krnFileSeek(h, end, KRN_SEEK_SET) == end;
        }
        return ok;
    };
    std::string plain = dir.file("plain.bin");
    {
        Handle f(plain, KRN_OPEN_CREATE);
        ASSERT_TRUE(writeFrames(f.h, 5000));
    }
    Bytes want = testsupport::readFile(plain);
    // The 5000 frames come to 224995 bytes, which is more than three blocks of 65536, so full
    // blocks must be written out along the way.
    ASSERT_GT(want.size(), 3u * 65536);

    Handle f(path, KRN_OPEN_CREATE | KRN_OPEN_WRITE_BEHIND);
    ASSERT_GE(f.h, 0);
    krnTestResetCalls();
    ASSERT_TRUE(writeFrames(f.h, 5000));
    // A frame across a block's end costs two more: its patched header, and the block after it.
    EXPECT_LE(kt::counters().systemWrites, 3 * (want.size() / 65536 + 1)) << "a few writes a block";
    EXPECT_EQ(f.seek(0, KRN_SEEK_END), static_cast<int32_t>(want.size()));

    Bytes got;  // the last frame's header, back through the same handle
    // The last frame has k = 4999, and 4999 % 7 is 1, so it is 43 bytes long and starts at 224952.
    int32_t last = static_cast<int32_t>(want.size()) - (22 + 20 + 4999 % 7);
    ASSERT_EQ(f.seek(last), last);
    ASSERT_EQ(f.read(got, 16), 16);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), want.begin() + last));
    // The read left the position just after the last header; cutting there would lose the rest of
    // that frame.
    ASSERT_EQ(f.seek(static_cast<int32_t>(want.size())), static_cast<int32_t>(want.size()));
    ASSERT_EQ(krnFileWrite(f.h, nullptr, 0), 0) << "cut at the end: all of it written";
    EXPECT_EQ(testsupport::readFile(path), want);

    for (int32_t flags : {KRN_OPEN_READ | KRN_OPEN_WRITE_BEHIND, 0 | KRN_OPEN_WRITE_BEHIND})
        EXPECT_LT(krnFileOpen(path.c_str(), flags, 0x80), 0) << flags;
}

TEST_F(KernelFile, SeekRules) {
    make(kt::pattern(100));
    Handle f(path, KRN_OPEN_READWRITE);
    struct Case { int32_t offset, origin, expected, after; };
    // The cases run in order on one handle, each starting where the one before left it. The third
    // reaches 15 only because the refused seek before it stayed at 5, and 150 must likewise
    // survive two refusals.
    const Case cases[] = {
        {5, KRN_SEEK_SET, 5, 5},
        {-10, KRN_SEEK_CUR, -1, 5},      // before the start: refused, not moved
        {10, KRN_SEEK_CUR, 15, 15},
        {0, KRN_SEEK_END, 100, 100},
        {-1, KRN_SEEK_END, 99, 99},
        {50, KRN_SEEK_END, 150, 150},    // past the end is allowed
        {-101, KRN_SEEK_END, -1, 150},
        {3, 7, -1, 150},                 // unknown origin
        {INT32_MAX, KRN_SEEK_SET, INT32_MAX, INT32_MAX},
        {1, KRN_SEEK_CUR, -1, INT32_MAX},  // beyond 2^31 - 1
        {-1, KRN_SEEK_SET, -1, INT32_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.offset << "," << c.origin);
        EXPECT_EQ(f.seek(c.offset, c.origin), c.expected);
        EXPECT_EQ(f.tell(), c.after);
    }
    EXPECT_EQ(krnFileSeek(-1, 0, KRN_SEEK_SET), -1);
    EXPECT_EQ(krnFileSeek(999, 0, KRN_SEEK_SET), -1);

    Bytes got;
    ASSERT_EQ(f.seek(150), 150);
    EXPECT_EQ(f.read(got, 10), 0) << "reading past the end gives 0";
    ASSERT_EQ(f.write(Bytes{1}), 1);
    EXPECT_EQ(f.seek(0, KRN_SEEK_END), 151);
    ASSERT_EQ(f.seek(98), 98);
    // The write at 150 made the file 151 bytes long, so 53 remain from 98: two original bytes,
    // zeros for 100 to 149, and the 1 at index 52.
    EXPECT_EQ(f.read(got, 100), 53);
    EXPECT_EQ(got[2], 0) << "the gap reads as zeros";
    EXPECT_EQ(got[52], 1);
}

TEST_F(KernelFile, SmallReadsCostFewSystemReads) {
    const size_t size = 1 << 20;
    make(kt::pattern(size));
    Handle f(path, KRN_OPEN_READ);
    krnTestResetCalls();
    uint8_t byte = 0;
    bool same = true;
    for (size_t i = 0; i < 100000; ++i) {
        // Results gather in one flag rather than in 100000 assertions; i % 251 is the byte the
        // pattern holds at i.
        same &= krnFileRead(f.h, &byte, 1) == 1 && byte == static_cast<uint8_t>(i % 251);
        if (i % 7 == 0) {  // a short step back and forward inside the buffer
            same &= krnFileSeek(f.h, -1, KRN_SEEK_CUR) == static_cast<int32_t>(i);
            same &= krnFileSeek(f.h, 1, KRN_SEEK_CUR) == static_cast<int32_t>(i + 1);
        }
    }
    EXPECT_TRUE(same);
    KrnCounters c = kt::counters();
    // Allows 24 + 2 = 26 system reads for 100000 calls, so the short seeks back and forward must
    // not throw the buffer away.
    EXPECT_LE(c.systemReads, 100000u / 4096 + 2);
    EXPECT_EQ(c.fileReads, 100000u);
    EXPECT_EQ(c.bytesRead, 100000u);

    // A walk of 16-byte headers 64 KB apart: one small read each.
    krnTestResetCalls();
    Bytes header(16);
    for (int32_t at = 0; at + 16 <= static_cast<int32_t>(size); at += 65536) {
        ASSERT_EQ(krnFileSeek(f.h, at, KRN_SEEK_SET), at);
        ASSERT_EQ(krnFileRead(f.h, header.data(), 16), 16);
        ASSERT_EQ(header[0], static_cast<uint8_t>(at % 251));
    }
    // 1 MB holds 16 such headers, at 0 to 983040, so the limit is one system read for each.
    EXPECT_LE(kt::counters().systemReads, 16u);

    // One large read goes straight through.
    krnTestResetCalls();
    Bytes all(size);
    ASSERT_EQ(krnFileSeek(f.h, 10, KRN_SEEK_SET), 10);
    // Asks for 10 bytes more than remain after the seek, so the count stops at the end of the
    // file.
    ASSERT_EQ(krnFileRead(f.h, all.data(), static_cast<uint32_t>(size)), static_cast<int32_t>(size - 10));
    EXPECT_LE(kt::counters().systemReads, 3u);
    EXPECT_EQ(all[0], 10);
}
