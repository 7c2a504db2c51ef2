// decodeFrames: the frame and sub-chunk walk, the colour chunks, and the
// sizes and types that a hostile file may put there.
#include "test_decode_fixtures.h"
#include "flic/flic_io.h"

using namespace decodefix;

namespace {

using Chunks = std::vector<Bytes>;

// A decode record for a file's header, and decodeFrames over the file.
struct Decoding {
    KernelFile file;
    FlicHeader header;
    FltFileData data = {0, nullptr, 0};
    FlicDecodeRecord* record = nullptr;
    explicit Decoding(const Bytes& bytes) : file(bytes) {
        EXPECT_EQ(flicReadHeader(file.handle, &header), FLT_SUCCESS);
        EXPECT_EQ(ensureDecodeRecord(&header, &data), FLT_SUCCESS);
        record = data.decodeRecord;
    }
    // The record is released before file is, since members are destroyed after this body. Leak
    // counts are therefore compared once the object's scope has closed.
    ~Decoding() { fltFreeData(record, 0); }
    // Starts at frame index start, so run(1, 2) decodes the third frame alone. The record's image,
    // colours and framesDecoded carry over between calls.
    int32_t run(uint16_t count, int32_t start = 0) { return decodeFrames(&header, file.handle, record, count, start); }
    Bytes pixels() {
        Bytes all, row(header.width);
        for (int y = 0; y < header.height; ++y) {
            krnBitmapGetRow(&record->bitmap, row.data(), y, header.width);
            all.insert(all.end(), row.begin(), row.end());
        }
        return all;
    }
    Bytes color(int entry) const { return Bytes(record->colors + 3 * entry, record->colors + 3 * entry + 3); }
};

Bytes fileOf(uint16_t width, uint16_t height, const std::vector<Chunks>& frames) {
    FlicBuilder b;
    b.width = width;
    b.height = height;
    for (const Chunks& f : frames) b.frames.push_back(FlicBuilder::frame(f));
    return b.build();
}

// A colour chunk of the given packets: each skip, count, then its bytes.
Bytes colorChunk(uint16_t type, const std::vector<Bytes>& packets) {
    Bytes p;
    testsupport::putU16(p, static_cast<uint16_t>(packets.size()));
    for (const Bytes& packet : packets) p.insert(p.end(), packet.begin(), packet.end());
    return FlicBuilder::chunk(type, p);
}

Bytes copyOf(const Bytes& pixels) { return FlicBuilder::copyChunk(pixels); }

// Overwrites only the four size bytes, low byte first; the payload keeps its length, so the two
// can disagree. 0x7FFFFF00 is stored as 00 FF FF 7F.
Bytes withSize(Bytes chunk, uint32_t size) {
    for (int i = 0; i < 4; ++i) chunk[static_cast<size_t>(i)] = static_cast<uint8_t>(size >> (8 * i));
    return chunk;
}

}  // namespace

TEST(DecodeColor, PacketsSkipFromWhereTheLastEndedAndMakeAFullPalette) {
    Decoding d(fileOf(2, 1, {{colorChunk(COLOR_256, {{2, 1, 10, 20, 30}, {1, 2, 1, 2, 3, 4, 5, 6}})}}));
    // Set beforehand so that the check below can see the decode clear it.
    d.record->bitmap.flags |= KRN_BITMAP_PALETTE_FLAG;
    ASSERT_EQ(d.run(1), FLT_SUCCESS);
    // The first packet skips 2 and fills entry 2, leaving the position at 3. The second skips 1
    // from there and fills 4 and 5, so entry 3 stays zero.
    EXPECT_EQ(d.color(2), (Bytes{10, 20, 30}));
    EXPECT_EQ(d.color(4), (Bytes{1, 2, 3}));
    EXPECT_EQ(d.color(5), (Bytes{4, 5, 6}));
    EXPECT_EQ(d.color(3), (Bytes{0, 0, 0}));
    EXPECT_EQ(d.record->bitmap.flags & KRN_BITMAP_PALETTE_FLAG, 0u);
    ASSERT_NE(d.record->bitmap.paletteHandle, nullptr);
    KrnRgbQuad q[256];
    ASSERT_EQ(krnPaletteGetEntries(d.record->bitmap.paletteHandle, q, 256), 256);
    EXPECT_EQ(q[2].red, 10);
    EXPECT_EQ(q[2].green, 20);
    EXPECT_EQ(q[2].blue, 30);
    EXPECT_EQ(q[2].reserved, 0);
    EXPECT_EQ(d.record->framesDecoded, 1);
}

TEST(DecodeColor, Color64ScalesByFourKeepingTheLowByte) {
    // Each component is multiplied by 4 and cut to a byte: 63 gives 252, 64 gives 256 and so 0, 65
    // gives 260 and so 4.
    Decoding d(fileOf(2, 1, {{colorChunk(COLOR_64, {{0, 2, 63, 64, 65, 1, 0, 32}})}}));
    ASSERT_EQ(d.run(1), FLT_SUCCESS);
    EXPECT_EQ(d.color(0), (Bytes{252, 0, 4}));
    EXPECT_EQ(d.color(1), (Bytes{4, 0, 128}));
}

TEST(DecodeColor, CountZeroMeans256AndEntriesPast255AreReadAndDropped) {
    // Skip 0, count 0, then 256 * 3 = 768 bytes. Entry 84 starts at byte 252, and 252 % 251 = 1,
    // so it must be 1, 2, 3.
    Bytes all = {0, 0};
    for (int i = 0; i < 768; ++i) all.push_back(static_cast<uint8_t>(i % 251));
    // The second chunk runs one colour past entry 255: the surplus is
    // consumed and the frame's next chunk (a copy) still decodes.
    Decoding d(fileOf(2, 1, {{colorChunk(COLOR_256, {all}),
                              colorChunk(COLOR_256, {{254, 3, 1, 2, 3, 4, 5, 6, 7, 8, 9}}), copyOf({5, 6})}}));
    ASSERT_EQ(d.run(1), FLT_SUCCESS);
    // Entries 254 and 255 are left out because the second chunk overwrites them.
    for (int e = 0; e < 254; ++e)
        ASSERT_EQ(d.color(e), (Bytes{static_cast<uint8_t>(3 * e % 251), static_cast<uint8_t>((3 * e + 1) % 251),
                                     static_cast<uint8_t>((3 * e + 2) % 251)}))
            << e;
    EXPECT_EQ(d.color(254), (Bytes{1, 2, 3}));
    EXPECT_EQ(d.color(255), (Bytes{4, 5, 6}));
    EXPECT_EQ(d.pixels(), (Bytes{5, 6}));
}

TEST(DecodeColor, SkipPastTheLastEntryStoresNothing) {
    // After entry 255 the position is 256, and skipping 200 more gives 456. A position that
    // wrapped at 256 would store 4, 5, 6 in entry 200, which the loop over the other entries would
    // catch.
    Decoding d(fileOf(2, 1, {{colorChunk(COLOR_256, {{255, 1, 1, 2, 3}, {200, 1, 4, 5, 6}})}}));
    ASSERT_EQ(d.run(1), FLT_SUCCESS);
    EXPECT_EQ(d.color(255), (Bytes{1, 2, 3}));
    for (int e = 0; e < 255; ++e) ASSERT_EQ(d.color(e), (Bytes{0, 0, 0})) << e;
}

TEST(DecodeColor, ShortPacketIsAReadErrorAndKeepsTheColours) {
    // Two colours need six bytes and only four follow. Entry 0 stays zero even though its three
    // bytes were there, so a packet that cannot be read whole stores nothing.
    Bytes cut = colorChunk(COLOR_256, {{0, 2, 9, 9, 9, 8}});
    Decoding d(fileOf(2, 1, {{cut}}));
    EXPECT_EQ(d.run(1), FLT_ERR_READ);
    EXPECT_EQ(d.color(0), (Bytes{0, 0, 0}));
    EXPECT_EQ(d.record->framesDecoded, 0);
}

TEST(DecodeColor, FailedPaletteObjectIsAFormatError) {
    uint8_t colors[768] = {0};
    KrnPalette* handle = nullptr;
    // The first kernel call made from here fails; the call with 0 afterwards disarms this for
    // later tests.
    krnTestFailAt(1);
    EXPECT_EQ(makePaletteHandle(colors, &handle, 256), FLT_ERR_FORMAT);
    krnTestFailAt(0);
}

TEST(DecodeFrameLoop, SubChunkTypesAndSizesThatCannotBeWalked) {
    // A sub-chunk header takes 6 bytes, so sizes 0, 3 and 5 cannot cover it. Size 7 leaves one
    // payload byte where the 2 x 1 image needs two.
    const struct {
        const char* name;
        Bytes chunk;
        int32_t result;
    } cases[] = {
        {"sub-chunk size 0", withSize(copyOf({1, 2}), 0), FLT_ERR_FORMAT},
        {"sub-chunk size 5", withSize(copyOf({1, 2}), 5), FLT_ERR_FORMAT},
        {"PSTAMP size 3", withSize(FlicBuilder::chunk(PSTAMP, {}), 3), FLT_ERR_FORMAT},
        {"type 3", FlicBuilder::chunk(3, {}), FLT_ERR_FORMAT},
        {"type 5", FlicBuilder::chunk(5, {}), FLT_ERR_FORMAT},
        {"type 14", FlicBuilder::chunk(14, {}), FLT_ERR_FORMAT},
        {"type 19", FlicBuilder::chunk(19, {}), FLT_ERR_FORMAT},
        {"payload longer than its chunk", withSize(copyOf({1, 2}), 7), FLT_ERR_FORMAT},
        {"size past any 32-bit offset", withSize(copyOf({1, 2}), 0xFFFFFFFFu), FLT_ERR_READ},
        {"size past the file end", withSize(copyOf({1, 2}), 0x7FFFFF00u), FLT_ERR_READ},
    };
    for (const auto& c : cases) {
        KrnCounters before = counters();
        {
            // The good chunk after the bad one matters: a last sub-chunk may declare an end past
            // its frame, so alone the oversized cases would fall under that looser rule.
            Decoding d(fileOf(2, 1, {{c.chunk, copyOf({3, 4})}}));
            EXPECT_EQ(d.run(1), c.result) << c.name;
            EXPECT_EQ(d.record->framesDecoded, 0) << c.name;
        }
        expectNothingLeft(before, c.name);
    }
}

TEST(DecodeFrameLoop, PstampIsSkippedAndEmptyFramesAddNothing) {
    Decoding d(fileOf(2, 1, {{FlicBuilder::chunk(PSTAMP, {9, 9, 9, 9}), copyOf({3, 4})}, {}, {copyOf({5, 6})}}));
    ASSERT_EQ(d.run(2), FLT_SUCCESS);
    EXPECT_EQ(d.pixels(), (Bytes{3, 4}));
    EXPECT_EQ(d.record->framesDecoded, 2);
    ASSERT_EQ(d.run(1, 2), FLT_SUCCESS);
    EXPECT_EQ(d.pixels(), (Bytes{5, 6}));
    EXPECT_EQ(d.record->framesDecoded, 3);
}

TEST(DecodeFrameLoop, NextFrameStartsWhereTheFrameSizeSays) {
    // Frame 0 counts three bytes after its sub-chunk that are no frame header.
    Bytes padded = FlicBuilder::frame({copyOf({3, 4})});
    // The frame is now 16 + 8 + 3 = 27 bytes: header, copy chunk of 6 + 2, extra bytes.
    padded.insert(padded.end(), {0xFF, 0xFF, 0xFF});
    Bytes f = fileOf(2, 1, {{}, {copyOf({5, 6})}});
    // The padded frame takes the place of the empty first frame, a bare 16-byte header right after
    // the 128-byte file header.
    f.erase(f.begin() + 128, f.begin() + 128 + 16);
    f.insert(f.begin() + 128, padded.begin(), padded.end());
    f[128] = static_cast<uint8_t>(padded.size());
    {
        Decoding d(f);
        ASSERT_EQ(d.run(2), FLT_SUCCESS);
        EXPECT_EQ(d.pixels(), (Bytes{5, 6}));
    }
    // A size short of the sub-chunks: the next frame would start inside
    // bytes already decoded.
    f[128] = static_cast<uint8_t>(padded.size() - 4);
    // The size is now 23, one less than the 24 bytes that the frame's header and sub-chunk take.
    Decoding d(f);
    EXPECT_EQ(d.run(2), FLT_ERR_FORMAT);
    EXPECT_EQ(d.record->framesDecoded, 0);
}

// A last sub-chunk may declare an end past its frame's as long as what it
// decodes stays inside the frame; the next frame is read where the frame's
// size says. Any other sub-chunk past the frame, or data past it, fails.
TEST(DecodeFrameLoop, LastSubChunkIsHeldToItsFramesEnd) {
    const struct {
        const char* name;
        Chunks chunks;
        uint32_t overrun;     // added to the first sub-chunk's size
        uint32_t frameShort;  // taken from the frame's size
        int32_t result;
    } cases[] = {
        {"one byte past", {copyOf({3, 4})}, 1, 0, FLT_SUCCESS},
        {"far past", {copyOf({3, 4})}, 0x7FFFFF00u, 0, FLT_SUCCESS},
        {"past any 32-bit offset", {copyOf({3, 4})}, 0xFFFFFFF0u, 0, FLT_SUCCESS},
        {"data one byte past the frame", {copyOf({3, 4})}, 1, 1, FLT_ERR_FORMAT},
        {"a sub-chunk before the last past the frame", {copyOf({3, 4}), FlicBuilder::chunk(PSTAMP, {})}, 7, 0,
         FLT_ERR_FORMAT},
    };
    for (const auto& c : cases) {
        Bytes file = fileOf(2, 1, {c.chunks, {copyOf({5, 6})}});
        uint32_t frameSize = flicGetU32(&file[128]);
        flicPutU32(&file[128], frameSize - c.frameShort);
        // The first sub-chunk starts 16 bytes into its frame. In the PSTAMP case the frame has 16
        // + 8 + 6 = 30 bytes and this sub-chunk grows from 8 to 15, so it ends at 31, one past the
        // frame.
        flicPutU32(&file[128 + 16], flicGetU32(&file[128 + 16]) + c.overrun);
        // Drops the frame's last byte too, so the next frame still starts where the shortened size
        // of 23 says, and the image's second byte would come from that next frame.
        if (c.frameShort) file.erase(file.begin() + 128 + frameSize - 1);
        Decoding d(file);
        EXPECT_EQ(d.run(1), c.result) << c.name;
        if (c.result != FLT_SUCCESS) continue;
        EXPECT_EQ(d.pixels(), (Bytes{3, 4})) << c.name;
        // Starting at frame 1 has to step over frame 0 by the frame's size; the sub-chunk's
        // declared end would lead elsewhere.
        ASSERT_EQ(d.run(1, 1), FLT_SUCCESS) << c.name;
        EXPECT_EQ(d.pixels(), (Bytes{5, 6})) << c.name;
        ASSERT_EQ(d.run(2), FLT_SUCCESS) << c.name;
        EXPECT_EQ(d.pixels(), (Bytes{5, 6})) << c.name;
    }
}

TEST(DecodeFrameLoop, PrefixAndUnknownFrameChunksCountAsFramesAndAreSkipped) {
    FlicBuilder b;
    b.width = 2;
    b.height = 1;
    b.oframe1 = 0;  // frame 0 is the prefix chunk
    // Type 3 gives FLT_ERR_FORMAT in an ordinary frame, so a successful run shows that the
    // prefix's contents were passed over.
    b.prefix = FlicBuilder::frame({FlicBuilder::chunk(3, {})}, PREFIX_TYPE);
    b.frames.push_back(FlicBuilder::frame({copyOf({3, 4})}, 0x1234));
    b.frames.push_back(FlicBuilder::frame({copyOf({5, 6})}));
    Decoding d(b.build());
    ASSERT_EQ(d.run(3), FLT_SUCCESS);  // the chunk of type 3 inside the prefix is never read
    EXPECT_EQ(d.pixels(), (Bytes{5, 6}));
    EXPECT_EQ(d.record->framesDecoded, 3);
}

TEST(DecodeFrameLoop, FrameLevelChunksTooSmallForTheirHeaderAreRefused) {
    for (uint16_t type : {static_cast<uint16_t>(FRAME_TYPE), static_cast<uint16_t>(PREFIX_TYPE),
                          static_cast<uint16_t>(0x1234)}) {
        // A frame header takes 16 bytes: 15 is the largest size too small for it, and a step of 0
        // would never move the walk forward.
        for (uint32_t size : {0u, 15u}) {
            FlicBuilder b;
            b.width = 2;
            b.height = 1;
            b.frames.push_back(withSize(FlicBuilder::frame({}, type), size));
            b.frames.push_back(FlicBuilder::frame({copyOf({5, 6})}));
            Decoding d(b.build());
            EXPECT_EQ(d.run(2), FLT_ERR_FORMAT) << type << " size " << size;
        }
    }
}

TEST(DecodeFrameLoop, ManySubChunksClaimedInASmallFileEndQuickly) {
    // 65535 sub-chunks announced, ten present: a read error after them.
    Bytes frame = FlicBuilder::frame(Chunks(10, FlicBuilder::chunk(PSTAMP, {})));
    frame[6] = 0xFF;
    frame[7] = 0xFF;
    FlicBuilder b;
    b.width = 2;
    b.height = 1;
    b.frames.push_back(frame);
    Decoding d(b.build());
    // Taken after the header was read, so the decode alone is counted. A walk that went on after
    // the failed read would soon pass the bound of 40.
    KrnCounters before = counters();
    EXPECT_EQ(d.run(1), FLT_ERR_READ);
    EXPECT_LT(counters().fileReads - before.fileReads, 40u);
}
