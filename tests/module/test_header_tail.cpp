// Header upkeep, frame headers and tail moving, on real files through the
// kernel; the tail moves also under a kernel failure at every call.
#include "filter/filter_api.h"
#include "test_decode_fixtures.h"
#include "flic/flic_io.h"

using namespace decodefix;

namespace {

// The result depends only on n and seed, so a failure repeats exactly. The product i * 131 alone
// repeats every 256 bytes; the terms i >> 8 and i >> 3 break that up, and bytes 1024 apart always
// differ, so a piece put down 1024 bytes from its place shows in a comparison.
Bytes patterned(size_t n, uint32_t seed) {
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>((i * 131 + seed * 7 + (i >> 8)) ^ (i >> 3));
    return b;
}

using RwFile = testsupport::KernelFile;

// Bytes outside the size and frame count keep the pattern instead of zeros, so a write to a field
// that should stay alone shows up. The size is little-endian: 00 10 00 00 is 0x1000, or 4096.
Bytes headerBytes() {
    Bytes h = patterned(128, 3);
    h[0] = 0x00, h[1] = 0x10, h[2] = 0, h[3] = 0;  // size 4096
    h[6] = 5, h[7] = 0;                           // frames 5
    return h;
}

}  // namespace

TEST(HeaderUpdate, CodesAndRecords) {
    struct Case {
        const char* name;
        FlicHeaderUpdate code;
        bool record;
        uint32_t n;
        uint32_t size;
        uint16_t frames;
    };
    // Each row starts from size 4096 and 5 frames. Removing a frame with a record gives size 4096
    // - 96 = 4000, but frames 9, since the record's count replaces the counted-down 4. In the wrap
    // row 4096 + 0xFFFFF001 is 0x100000001, which keeps only 1 in 32 bits.
    std::vector<Case> cases = {
        {"frame added, no record", FLT_HDR_FRAME_ADDED, false, 100, 4196, 6},
        {"frame removed, record", FLT_HDR_FRAME_REMOVED, true, 96, 4000, 9},
        {"size grown ignores the record", FLT_HDR_SIZE_GROWN, true, 24, 4120, 5},
        {"size wraps in 32 bits", FLT_HDR_FRAME_ADDED, false, 0xFFFFF000u + 1, 1, 6},
        {"fields set: the record's, the size kept", FLT_HDR_FIELDS_SET, true, 50, 4096, 9},
        {"fields set without a record changes nothing", FLT_HDR_FIELDS_SET, false, 50, 4096, 5},
    };
    FlicHeaderValues values = {9, 321, 201, 0x11223344, 0x80, 0x55667788};
    for (const Case& c : cases) {
        Bytes before = headerBytes();
        // The file goes on past the 128-byte header, so the whole-file comparison also covers the
        // bytes after it. Position 200 lies outside the header, which makes it plain whether
        // updateHeader put the caller's position back.
        before.resize(300, 0xAB);
        RwFile f(before);
        ASSERT_EQ(krnFileSeek(f.handle, 200, KRN_SEEK_SET), 200);
        EXPECT_EQ(updateHeader(f.handle, c.n, c.code, c.record ? &values : nullptr), FLT_SUCCESS) << c.name;
        EXPECT_EQ(krnFileSeek(f.handle, 0, KRN_SEEK_CUR), 200) << c.name;
        Bytes after = f.bytes();
        ASSERT_EQ(after.size(), 300u);
        EXPECT_EQ(flicGetU32(&after[0]), c.size) << c.name;
        EXPECT_EQ(flicGetU16(&after[6]), c.frames) << c.name;
        // Only the added, removed and fields-set codes take the record; a grown size leaves the
        // other fields as they were even when one is passed.
        bool applied = c.record && c.code != FLT_HDR_SIZE_GROWN;
        Bytes expect = before;
        flicPutU32(&expect[0], c.size);
        flicPutU16(&expect[6], c.frames);
        if (applied) {
            flicPutU16(&expect[8], 321);
            flicPutU16(&expect[10], 201);
            flicPutU32(&expect[16], 0x11223344);
            flicPutU32(&expect[80], 0x80);
            flicPutU32(&expect[84], 0x55667788);
        }
        EXPECT_EQ(after, expect) << c.name;
    }
}

// Removing a frame from a count of 0 wraps to 0xFFFF in 16 bits and still succeeds. A file of 100
// bytes cannot supply the 128-byte header, so the update ends as a read error before anything is
// written.
TEST(HeaderUpdate, FramesWrapAndShortFiles) {
    Bytes h = headerBytes();
    h[6] = 0, h[7] = 0;
    RwFile f(h);
    EXPECT_EQ(updateHeader(f.handle, 0, FLT_HDR_FRAME_REMOVED, nullptr), FLT_SUCCESS);
    EXPECT_EQ(flicGetU16(&f.bytes()[6]), 0xFFFF);

    Bytes shortHeader(100, 7);
    RwFile s(shortHeader);
    EXPECT_EQ(updateHeader(s.handle, 5, FLT_HDR_SIZE_GROWN, nullptr), FLT_ERR_READ);
    EXPECT_EQ(s.bytes(), shortHeader);
}

TEST(HeaderUpdate, FrameHeaderBytes) {
    RwFile f(Bytes(4, 0xCC));
    ASSERT_EQ(krnFileSeek(f.handle, 2, KRN_SEEK_SET), 2);
    EXPECT_EQ(writeFrameHeader(0x01020304, FRAME_TYPE, 3, f.handle), FLT_SUCCESS);
    EXPECT_EQ(krnFileSeek(f.handle, 0, KRN_SEEK_CUR), 18);
    // The header goes in at the current position, 2, and leaves the position at 2 + 16 = 18. After
    // the two kept bytes come the size in four bytes, the type and the sub-chunk count in two
    // each, all low byte first, then eight zeros.
    Bytes expect = {0xCC, 0xCC, 4, 3, 2, 1, 0xFA, 0xF1, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(f.bytes(), expect);
}

namespace {

// The file after moving the tail at `from` to `to`, as the format wants it:
// closing drops the bytes between, opening leaves the gap unspecified (old
// bytes or zero filler), which the caller overwrites.
Bytes shifted(const Bytes& file, uint32_t from, uint32_t to) {
    // When a gap opens past the old end, only the bytes that exist can be copied, and resize fills
    // the rest. With from 1000, one tail byte and to 2000, 1001 old bytes are padded to 2000 and
    // the tail byte lands at 2000. When closing, resize changes nothing.
    Bytes out(file.begin(), file.begin() + std::min<size_t>(to, file.size()));
    out.resize(to, 0);
    out.insert(out.end(), file.begin() + from, file.end());
    return out;
}

// The size is asserted first because the ranges below index after up to its end and from to on.
// When a gap closes, keep equals to and the filler loop does not run.
void expectShift(const Bytes& before, const Bytes& after, uint32_t from, uint32_t to, const std::string& what) {
    Bytes want = shifted(before, from, to);
    ASSERT_EQ(after.size(), want.size()) << what;
    // Compare the part before the gap and everything from `to` on.
    uint32_t keep = std::min(from, to);
    EXPECT_TRUE(std::equal(after.begin(), after.begin() + keep, want.begin())) << what;
    EXPECT_TRUE(std::equal(after.begin() + to, after.end(), want.begin() + to)) << what;
    for (uint32_t i = keep; i < to; ++i) {
        bool old = i < before.size() && after[i] == before[i];
        if (!old && after[i] != 0) {
            ADD_FAILURE() << what << ": gap byte " << i << " neither old nor filler";
            break;
        }
    }
}

}  // namespace

TEST(TailShift, OpenAndCloseGaps) {
    const uint32_t from = 1000;
    // The sizes sit on both sides of 1024, the piece size of the filler writes, along with the
    // empty tail and the gap of 0, where the file must come back unchanged.
    std::vector<uint32_t> tails = {0, 1, 1023, 1024, 1025, 3000};
    std::vector<uint32_t> gaps = {0, 1, 1023, 1024, 1025, 5000};
    for (uint32_t tail : tails) {
        for (uint32_t gap : gaps) {
            Bytes before = patterned(from + tail, tail + gap);
            std::string what = "tail " + std::to_string(tail) + " gap " + std::to_string(gap);
            {
                RwFile f(before);
                EXPECT_EQ(shiftFileTail(f.handle, from, from + gap), FLT_SUCCESS) << what;
                expectShift(before, f.bytes(), from, from + gap, "open " + what);
            }
            // A tail cannot move to before the start of the file: from - gap is unsigned, so 1000
            // - 1023 would wrap to a huge offset.
            if (gap > from) continue;
            RwFile f(before);
            EXPECT_EQ(shiftFileTail(f.handle, from, from - gap), FLT_SUCCESS) << what;
            expectShift(before, f.bytes(), from, from - gap, "close " + what);
        }
    }
}

// With no tail to move, closing is just a cut: the first 1200 of 3000 bytes remain.
TEST(TailShift, CutsAtToWhenFromIsTheEnd) {
    Bytes before = patterned(3000, 1);
    RwFile f(before);
    EXPECT_EQ(shiftFileTail(f.handle, 3000, 1200), FLT_SUCCESS);
    EXPECT_EQ(f.bytes(), Bytes(before.begin(), before.begin() + 1200));
}

TEST(TailShift, OpeningWritesTheFillerInPiecesOf1024) {
    struct Case {
        uint32_t gap;
        uint32_t writes;
    };
    for (Case c : std::vector<Case>{{1024, 1}, {1025, 2}, {1, 1}}) {
        RwFile f(patterned(500, 2));  // tail 0: only filler is written
        // Counting starts after the file has been set up, so only the writes of the move are
        // counted. A gap of 1025 needs two, one of 1024 bytes and one of 1.
        krnTestResetCalls();
        EXPECT_EQ(shiftFileTail(f.handle, 500, 500 + c.gap), FLT_SUCCESS);
        EXPECT_EQ(counters().fileWrites, c.writes) << c.gap;
        EXPECT_EQ(f.bytes().size(), 500u + c.gap);
    }
}

namespace {

// The bytes of `after` at each position must be either the old byte there,
// a zero filler, or the byte that the move brought there: anything else was
// written without having been read.
void expectOnlyReadBytes(const Bytes& before, const Bytes& after, uint32_t from, uint32_t to,
                         const std::string& what) {
    // A move that failed halfway leaves a mix of old and new places, so each byte is judged by
    // itself. The bounds are tested before each comparison, since after can be longer than before
    // or than the finished result.
    Bytes want = shifted(before, from, to);
    for (size_t i = 0; i < after.size(); ++i) {
        bool old = i < before.size() && after[i] == before[i];
        bool moved = i < want.size() && after[i] == want[i];
        if (!old && !moved && after[i] != 0) {
            ADD_FAILURE() << what << ": byte " << i << " was never read";
            return;
        }
    }
}

}  // namespace

// A kernel failure at the n-th call, for every n until the move runs
// through: the failure is reported, and no byte is written that was not read.
TEST(TailShift, KernelFailureAtEveryCallIsReported) {
    struct Case {
        uint32_t tail, from, to;
    };
    // Two moves open a gap, by 700 and 2100 bytes, and two close one, by 700 and 1024. Each
    // distance is smaller than its tail, so source and target overlap and a wrong copying order
    // would overwrite bytes not yet read.
    std::vector<Case> cases = {{2600, 1000, 1700}, {2600, 1000, 3100}, {2600, 1000, 300}, {2048, 2000, 976}};
    for (const Case& c : cases) {
        Bytes before = patterned(c.from + c.tail, c.to);
        // The loop needs no count of kernel calls: once n is beyond the last call of the move, the
        // fault does not fire, the result must be a full success, and the case ends.
        for (uint32_t n = 1;; ++n) {
            std::string what = std::to_string(c.from) + "->" + std::to_string(c.to) + " fail at " +
                               std::to_string(n);
            RwFile f(before);
            krnTestFailAt(n);
            int32_t r = shiftFileTail(f.handle, c.from, c.to);
            bool fired = krnTestFaultFired() != 0;
            // The fault is switched off before the file is read back, so one that has not fired
            // cannot strike a later call.
            krnTestFailAt(0);
            Bytes after = f.bytes();
            if (!fired) {
                EXPECT_EQ(r, FLT_SUCCESS) << what;
                expectShift(before, after, c.from, c.to, what);
                break;
            }
            EXPECT_TRUE(r == FLT_ERR_READ || r == FLT_ERR_WRITE) << what << " gave " << r;
            expectOnlyReadBytes(before, after, c.from, c.to, what);
            // A bound on the loop, so that a move which keeps hitting the fault fails the test
            // instead of running forever.
            ASSERT_LT(n, 200u);
        }
    }
}
