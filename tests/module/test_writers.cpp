// The frame writers: colour packet, copy frame layout, the ring frame's
// DELTA_FLC lines (skips, last pixels, long skips), row order, and host
// failures; every delta decoded back with the module's decoder.
#include "encode/encode.h"
#include "filter/filter_internal.h"
#include "support/save_host.h"
#include "test_decode_fixtures.h"

using namespace decodefix;
using savehost::SavePage;

namespace {

// Holds the image and palette the writers encode. The constructor allocates the bitmap and the
// destructor frees it, which the counters in HostRowFailureStopsAndFrees rely on.
struct Record {
    FlicDecodeRecord rec;
    Record(int w, int h) {
        std::memset(&rec, 0, sizeof rec);
        EXPECT_EQ(krnBitmapInit(&rec.bitmap, w, h, 8), 1);
        EXPECT_EQ(krnBitmapAllocate(&rec.bitmap, 1), 1);
        // Each channel byte runs 255, 254, ... 0, three times over, so the palette differs from
        // the zeros memset left and a copy taken from a wrong offset shows in Layout.
        for (int i = 0; i < 768; ++i) rec.colors[i] = static_cast<uint8_t>(255 - i % 256);
    }
    ~Record() { krnBitmapFree(&rec.bitmap); }
    // Copies the bitmap's full width, so `row` must hold at least that many bytes.
    void setLine(int y, const Bytes& row) { krnBitmapPutRow(&rec.bitmap, row.data(), y, rec.bitmap.width); }
};

// A new empty file open for reading and writing.
using OutFile = testsupport::KernelFile;

// Neighbouring pixels differ by 3 (modulo 256), so a row has no two equal bytes side by side:
// rowOf(5, 10) is 10, 13, 16, 19, 22.
Bytes rowOf(int w, uint8_t base) {
    Bytes r(static_cast<size_t>(w));
    for (int x = 0; x < w; ++x) r[static_cast<size_t>(x)] = static_cast<uint8_t>(base + x * 3);
    return r;
}

// Page and record with the same image, except the rows in `changed`.
struct DeltaFixture {
    SavePage page;
    Record record;
    FltSaveArgs args;
    HostPage host;  // the page's rows through the host's callback
    // Page and record start out equal in each row; a test then alters one side before calling
    // write(), and only those rows should reach the delta.
    DeltaFixture(int w, int h) : page(w, h), record(w, h) {
        for (int y = 0; y < h; ++y) {
            Bytes r = rowOf(w, static_cast<uint8_t>(y));
            page.setLine(y, r);
            record.setLine(y, r);
        }
        savehost::fillSaveArgs(&args, &page, "unused");
        initHostPage(&host, &args, &page.info, &page.bitmap);
    }
    // Writes the sub-chunk into a fresh file: its bytes and D.
    Bytes write(uint32_t* d) {
        OutFile out;
        // The delta leads from the host page to the record, so the bytes it carries are the
        // record's.
        EXPECT_EQ(writeDeltaFrame(&host.rows, &record.rec, d, out.handle), FLT_SUCCESS);
        // A fresh file starts at 0, so the position after the write has to equal the size reported
        // in D.
        EXPECT_EQ(krnFileSeek(out.handle, 0, KRN_SEEK_CUR), static_cast<int32_t>(*d));
        return out.bytes();
    }
    // The sub-chunk's payload applied by the decoder to the page's image
    // gives the record's image, and ends exactly at the sub-chunk's end.
    void expectDecodesToRecord(const Bytes& chunk) {
        int w = page.width(), h = page.height();
        Image image(w, h);
        // The decoder changes an existing image, so the image must hold the page's rows before the
        // delta is applied; on a blank one the skipped rows would come out wrong.
        for (int y = 0; y < h; ++y) krnBitmapPutRow(&image.bm, page.line(y).data(), y, w);
        // The decoder gets the payload alone: 4 bytes of size and 2 of type are cut off.
        KernelFile file(Bytes(chunk.begin() + 6, chunk.end()));
        FlicHeader header = headerOf(w, h);
        ASSERT_EQ(decodeDeltaFlc(&header, &image.bm, file.handle), FLT_SUCCESS);
        EXPECT_EQ(file.position(), static_cast<int32_t>(chunk.size() - 6));
        Bytes want, row(static_cast<size_t>(w));
        for (int y = 0; y < h; ++y) {
            krnBitmapGetRow(&record.rec.bitmap, row.data(), y, w);
            want.insert(want.end(), row.begin(), row.end());
        }
        EXPECT_EQ(image.pixels(), want);
    }
};

}  // namespace

TEST(WriterColor, PacketBytes) {
    Bytes pal(768);
    for (int i = 0; i < 768; ++i) pal[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 7);
    OutFile a;
    EXPECT_EQ(writeColorPacket(pal.data(), 0, 0, a.handle), FLT_SUCCESS);
    Bytes want = {0, 0};
    want.insert(want.end(), pal.begin(), pal.end());
    EXPECT_EQ(a.bytes(), want);
    OutFile b;
    // Start entry 3 and count 2 go into the packet as its first two bytes, but the colours are
    // read from the start of the pointer, not from entry 3: 2 * 3 bytes, 0 to 35. A count of 0
    // above stands for all 256 entries.
    EXPECT_EQ(writeColorPacket(pal.data(), 3, 2, b.handle), FLT_SUCCESS);
    EXPECT_EQ(b.bytes(), Bytes({3, 2, 0, 7, 14, 21, 28, 35}));
}

TEST(WriterCopyFrame, Layout) {
    Record rec(5, 3);
    for (int y = 0; y < 3; ++y) rec.setLine(y, rowOf(5, static_cast<uint8_t>(10 * y)));
    OutFile out;
    ASSERT_EQ(writeCopyFrame(&rec.rec, 5, 3, out.handle), FLT_SUCCESS);
    Bytes f = out.bytes();
    // 16 bytes of frame header, 6 + 2 + 2 + 768 = 778 of colours and 6 + 5 * 3 = 21 of pixels make
    // 815. The pixel chunk therefore starts at 794 and its rows at 800, with no padding for the
    // odd width or the odd total.
    ASSERT_EQ(f.size(), 815u);
    EXPECT_EQ(flicGetU32(&f[0]), 815u);
    EXPECT_EQ(flicGetU16(&f[4]), FRAME_TYPE);
    EXPECT_EQ(flicGetU16(&f[6]), 2);
    EXPECT_EQ(Bytes(f.begin() + 8, f.begin() + 16), Bytes(8, 0));
    EXPECT_EQ(flicGetU32(&f[16]), 778u);
    EXPECT_EQ(flicGetU16(&f[20]), COLOR_256);
    EXPECT_EQ(flicGetU16(&f[22]), 1);
    EXPECT_EQ(f[24], 0);
    EXPECT_EQ(f[25], 0);
    EXPECT_EQ(Bytes(f.begin() + 26, f.begin() + 794), Bytes(rec.rec.colors, rec.rec.colors + 768));
    EXPECT_EQ(flicGetU32(&f[794]), 21u);
    EXPECT_EQ(flicGetU16(&f[798]), FLI_COPY);
    for (int y = 0; y < 3; ++y)
        EXPECT_EQ(Bytes(f.begin() + 800 + 5 * y, f.begin() + 805 + 5 * y), rowOf(5, static_cast<uint8_t>(10 * y)));

    Record big(320, 200);
    OutFile out2;
    ASSERT_EQ(writeCopyFrame(&big.rec, 320, 200, out2.handle), FLT_SUCCESS);
    EXPECT_EQ(out2.bytes().size(), 320u * 200u + 800u);
}

TEST(WriterDelta, UnchangedPageGivesAnEmptyDelta) {
    DeltaFixture fx(8, 4);
    uint32_t d = 0;
    Bytes chunk = fx.write(&d);
    // The 6-byte header and a line count of 0: rows without a change leave no record at all, not
    // even a skip.
    EXPECT_EQ(chunk, Bytes({8, 0, 0, 0, DELTA_FLC, 0, 0, 0}));
    // The flag has to be set in the caller's args after the call and also among the flags the page
    // recorded while its rows were fetched.
    EXPECT_NE(fx.args.flags & FLT_SAVE_ROWS_FETCHED, 0u);
    EXPECT_EQ(fx.page.flagsSeen & FLT_SAVE_ROWS_FETCHED, static_cast<uint32_t>(FLT_SAVE_ROWS_FETCHED));
}

TEST(WriterDelta, LineRecords) {
    struct Case {
        const char* name;
        int w, h;
        std::vector<int> changedRows;
        bool lastPixelOnly;
        Bytes head;  // line count, then the first words of the first record
    };
    // Words are little-endian. A skip of n rows is stored as -n, so 5 rows give 0xFFFB. One skip
    // word reaches 16384 rows at most (0xC000): 16389 rows take 0xC000 and then 0xFFFB, while
    // exactly 16384 take 0xC000 alone, followed at once by the packet count 1 and not by an empty
    // skip. The line count counts changed rows only, so skipped ones are not in it.
    std::vector<Case> cases = {
        {"rows 5 and 6 of 10", 8, 10, {5, 6}, false, {2, 0, 0xFB, 0xFF}},
        {"row 0: no skip word", 8, 10, {0}, false, {1, 0, 1, 0}},
        {"odd width, last pixel only", 7, 4, {2}, true, {1, 0, 0xFE, 0xFF}},
        {"more than 16384 unchanged rows", 2, 16390, {16389}, false, {1, 0, 0x00, 0xC0, 0xFB, 0xFF}},
        {"exactly 16384 unchanged rows", 4, 16385, {16384}, false, {1, 0, 0x00, 0xC0, 1, 0}},
    };
    for (const Case& c : cases) {
        DeltaFixture fx(c.w, c.h);
        // Adding 1 modulo 256 always gives another value, so the chosen pixel surely differs from
        // the record's.
        for (int y : c.changedRows) {
            Bytes r = fx.page.line(y);
            if (c.lastPixelOnly) r.back() = static_cast<uint8_t>(r.back() + 1);
            else r[0] = static_cast<uint8_t>(r[0] + 1);
            fx.page.setLine(y, r);
        }
        uint32_t d = 0;
        Bytes chunk = fx.write(&d);
        ASSERT_EQ(chunk.size(), d) << c.name;
        EXPECT_EQ(flicGetU32(&chunk[0]), d) << c.name;
        EXPECT_EQ(flicGetU16(&chunk[4]), DELTA_FLC) << c.name;
        EXPECT_EQ(Bytes(chunk.begin() + 6, chunk.begin() + 6 + static_cast<long>(c.head.size())), c.head) << c.name;
        if (c.lastPixelOnly) {
            Bytes rec(static_cast<size_t>(c.w));
            krnBitmapGetRow(&fx.record.rec.bitmap, rec.data(), 2, c.w);
            // After header, line count and skip word (6 + 2 + 2 bytes) comes a word with 0x80 in
            // its high byte and the record's pixel in its low byte, then a packet count of 0.
            // Packets hold pairs of pixels, so the odd seventh pixel needs this word of its own.
            // Row 2 is read above because that case changes row 2.
            EXPECT_EQ(Bytes(chunk.begin() + 10, chunk.end()), Bytes({rec.back(), 0x80, 0, 0})) << c.name;
        }
        fx.expectDecodesToRecord(chunk);
    }
}

// Random pages against random records: the delta always restores the record.
TEST(WriterDelta, RandomImagesDecodeBack) {
    for (int w : {1, 2, 7, 255, 256, 301, 700}) {
        DeltaFixture fx(w, 6);
        fx.page.fillRandom(static_cast<uint32_t>(w));
        // Rows 0, 2 and 4 become equal on both sides while the others keep the record's own
        // pattern, so the delta has to step over rows between changed ones.
        for (int y = 0; y < 6; y += 2) fx.record.setLine(y, fx.page.line(y));
        uint32_t d = 0;
        Bytes chunk = fx.write(&d);
        SCOPED_TRACE(w);
        fx.expectDecodesToRecord(chunk);
    }
}

TEST(WriterRows, BottomUpRowsAreAskedLastFirst) {
    SavePage page(4, 3, true);
    for (int y = 0; y < 3; ++y) page.setLine(y, rowOf(4, static_cast<uint8_t>(50 * y)));
    FltSaveArgs args;
    savehost::fillSaveArgs(&args, &page, "unused");
    HostPage host;
    initHostPage(&host, &args, &page.info, &page.bitmap);
    OutFile out;
    ASSERT_EQ(writeCopyRows(&host.rows, out.handle), FLT_SUCCESS);
    // The host numbers the rows of a bottom-up page from the bottom, so the top line is its row 2.
    // Asking for 2, 1, 0 puts the lines into the file from the top down, as `want` lists them.
    EXPECT_EQ(page.rowsAsked, std::vector<int32_t>({2, 1, 0}));
    Bytes want;
    for (int y = 0; y < 3; ++y) {
        Bytes r = rowOf(4, static_cast<uint8_t>(50 * y));
        want.insert(want.end(), r.begin(), r.end());
    }
    EXPECT_EQ(out.bytes(), want);
}

TEST(WriterRows, HostRowFailureStopsAndFrees) {
    KrnCounters before = counters();
    {
        DeltaFixture fx(6, 5);
        // Calls are counted from 0, so the third one fails; this is why three calls are expected
        // at the end and rows 3 and 4 are not asked for.
        fx.page.failRowCall = 2;
        uint32_t n = 0;
        OutFile a, b, c;
        EXPECT_EQ(writeByteRunRows(&fx.host.rows, &n, a.handle), 0);
        // The page counts calls across writers, so the count goes back to 0 for the failure to
        // strike the next writer at the same row.
        fx.page.rowCalls = 0;
        EXPECT_EQ(writeCopyRows(&fx.host.rows, b.handle), 0);
        fx.page.rowCalls = 0;
        fx.page.rowFailResult = -3;
        // The host's own result comes back unchanged, here -3 and 0 for the two writers before.
        EXPECT_EQ(writeDeltaFrame(&fx.host.rows, &fx.record.rec, &n, c.handle), -3);
        EXPECT_EQ(fx.page.rowCalls, 3);
    }
    expectNothingLeft(before, "row failure");
}
