// fltLoad: page choice, frame delay, row delivery, the incremental decode
// record, and the failures that must leave the host's bitmap alone.
#include "test_decode_fixtures.h"

using namespace decodefix;

namespace {

// Frame k is one FLI_COPY chunk filling every pixel with k + 1, after a
// COLOR_256 in frame 0.
Bytes pagesFile(int frames, uint16_t width = 3, uint16_t height = 4, uint16_t type = 0xAF12, uint32_t speed = 40) {
    FlicBuilder b;
    b.type = type;
    b.width = width;
    b.height = height;
    b.speed = speed;
    // Entry n of the palette gets red, green and blue all equal to n: bytes 600 to 602 hold 600 /
    // 3 = 200, so entry 200 is (200, 200, 200).
    Bytes grey(768);
    for (int i = 0; i < 768; ++i) grey[static_cast<size_t>(i)] = static_cast<uint8_t>(i / 3);
    for (int k = 0; k < frames; ++k) {
        std::vector<Bytes> chunks;
        // Later frames bring no colours, so the palette of a later page still comes from decoding
        // frame 0.
        if (k == 0) chunks.push_back(FlicBuilder::color256(grey));
        chunks.push_back(FlicBuilder::copyChunk(Bytes(size_t(width) * height, static_cast<uint8_t>(k + 1))));
        b.frames.push_back(FlicBuilder::frame(chunks));
    }
    return b.build();
}

// Page p ends on frame p - 1, which fills the image with p, so the first pixel is the page number.
// 0 marks a load that delivered no pixels.
uint8_t pageValue(const LoadHost& host) { return host.plane().empty() ? 0 : host.plane()[0]; }

}  // namespace

TEST(LoadPage, RequestsOutsideTheFramesLoadTheLastFrame) {
    KernelFile file(pagesFile(3));
    const struct {
        int32_t page;
        uint8_t value;
    } cases[] = {{1, 1}, {2, 2}, {3, 3}, {0, 3}, {-1, 3}, {4, 3}};
    for (const auto& c : cases) {
        // A new host for each request, so no decode record carries over from the case before.
        LoadHost host;
        ASSERT_EQ(host.load(file.path(), c.page), FLT_SUCCESS) << c.page;
        EXPECT_EQ(host.plane(), Bytes(12, c.value)) << c.page;
    }
}

TEST(LoadPage, RowsFlagsAndHostBitmapFields) {
    KernelFile file(pagesFile(1));
    LoadHost host;
    // Starting values the load would not produce from this 3 by 4 file, so a write shows: bit
    // 0x20000 must go, 0x5 must stay and width 77 must survive.
    host.bitmap.width = 77;
    host.bitmap.flags = 0x20000u | 0x5u;
    host.bitmap.rowOrder = 2;
    ASSERT_EQ(host.load(file.path(), 1), FLT_SUCCESS);
    // The middle rows carry 35; the first row adds 4 (39) and the last adds 8 (43).
    EXPECT_EQ(host.flags, (std::vector<int32_t>{39, 35, 35, 43}));
    EXPECT_EQ(host.bitmap.flags, 0x5u);
    EXPECT_EQ(host.bitmap.rowOrder, 0);
    EXPECT_EQ(host.bitmap.pixelOrder, 1);
    EXPECT_EQ(host.bitmap.width, 77);  // the size is the host's business
    ASSERT_NE(host.bitmap.paletteHandle, nullptr);
    // Host and record name one palette object, not two copies of it.
    EXPECT_EQ(host.bitmap.paletteHandle, host.fileData.decodeRecord->bitmap.paletteHandle);
    KrnRgbQuad q[256];
    ASSERT_EQ(krnPaletteGetEntries(host.bitmap.paletteHandle, q, 256), 256);
    EXPECT_EQ(q[200].red, 200);
    EXPECT_EQ(q[200].blue, 200);
}

TEST(LoadPage, OneRowImageGetsFirstAndLastFlag) {
    KernelFile file(pagesFile(1, 5, 1));
    LoadHost host;
    ASSERT_EQ(host.load(file.path(), 1), FLT_SUCCESS);
    // A single row is first and last at once: 35 + 4 + 8 = 47.
    EXPECT_EQ(host.flags, (std::vector<int32_t>{47}));
}

TEST(LoadPage, CallbackThatStopsEndsTheLoadWithItsResult) {
    // Taken before the inner block and compared after it, when the file and the host have been
    // destroyed, so anything still counted was left behind by the stopped load.
    KrnCounters start = counters();
    {
        // Twelve rows, so a stop at row 10 really cuts the delivery short of row 11.
        KernelFile file(pagesFile(2, 4, 12));
        LoadHost host;
        host.stopAtRow = 10;
        EXPECT_EQ(host.load(file.path(), 2), 0);
        // Rows count from 0 and the stopping row is itself delivered: 0 to 10 make 11.
        EXPECT_EQ(host.flags.size(), 11u);
        // The stop ends delivery, not decoding: the record still stands at page 2.
        EXPECT_EQ(host.fileData.decodeRecord->framesDecoded, 2);
    }
    expectNothingLeft(start, "after a stopped load");
}

TEST(LoadDelay, FliCountsSeventiethsFlcMilliseconds) {
    // An FLI delay is speed * 1000 / 70, rounded down: 5 gives 71.4, so 71. Speed 300647710 gives
    // 4294967285.7 and is the largest that still fits in 32 bits; one more would give about
    // 4294967300 and be held at the maximum.
    const struct {
        uint16_t type;
        uint32_t speed, delay;
    } cases[] = {{0xAF11, 5, 71}, {0xAF11, 70, 1000}, {0xAF11, 0, 0}, {0xAF12, 40, 40},
                 {0xAF12, 0xFFFFFFFFu, 0xFFFFFFFFu},
                 // Longer than 32 bits of milliseconds: held at the longest delay.
                 {0xAF11, 0xFFFFFFFFu, 0xFFFFFFFFu}, {0xAF11, 300647710u, 4294967285u}};
    for (const auto& c : cases) {
        KernelFile file(pagesFile(1, 2, 2, c.type, c.speed));
        LoadHost host;
        ASSERT_EQ(host.load(file.path(), 1), FLT_SUCCESS);
        EXPECT_EQ(host.bitmap.frameDelay, c.delay) << c.type << " speed " << c.speed;
    }
}

TEST(LoadIncremental, ForwardStepsDecodeOnlyTheNewFrames) {
    KernelFile file(pagesFile(6, 3, 4));
    // One host serves all the steps, so each step's cost depends on the page before it. Asking for
    // page 5 while the record stands at 5 also starts over, not just going back.
    LoadHost host;
    const struct {
        int32_t page;
        uint32_t framesApplied;  // whole-image frames, each written in place
        bool startsOver;         // the image is cleared first, once more
    } steps[] = {{3, 3, false}, {5, 2, false}, {3, 3, true}, {5, 2, false},
                 {5, 5, true},  {5, 5, true},  {6, 1, false}};
    for (const auto& s : steps) {
        // Reset per step, so the count covers this load alone.
        krnTestResetCalls();
        ASSERT_EQ(host.load(file.path(), s.page), FLT_SUCCESS) << s.page;
        // Page 3 after page 5 takes one view to clear and three for frames 0 to 2, 4 in all; page
        // 5 after page 3 takes 2.
        EXPECT_EQ(counters().pixelViews, s.framesApplied + (s.startsOver ? 1 : 0)) << "page " << s.page;
        EXPECT_EQ(pageValue(host), s.page) << s.page;
        EXPECT_EQ(host.fileData.decodeRecord->framesDecoded, s.page);
    }
}

// Frame 0 draws over black and frame 1 adds a pixel and a colour: page 1
// loaded after page 2 starts over from a record as new, so it equals page
// 1 loaded first, colours and palette object included.
TEST(LoadIncremental, GoingBackStartsOverFromABlackRecord) {
    FlicBuilder b;
    b.width = 4;
    b.height = 2;
    Bytes frame0 = {1, 0, 1, 0, 1, 1, 7, 8};         // one line: skip 1, one word 7 8
    // At width 4, skipping 3 leaves one column for a two-byte word: the first 9 lands in the last
    // pixel and the second falls outside the row and is dropped.
    Bytes frame1 = {1, 0, 0xFF, 0xFF, 1, 0, 3, 1, 9, 9};  // skip a line; skip 3, one word
    b.frames.push_back(FlicBuilder::frame({FlicBuilder::chunk(DELTA_FLC, frame0)}));
    Bytes color = {1, 0, 3, 1, 50, 60, 70};  // entry 3
    b.frames.push_back(FlicBuilder::frame({FlicBuilder::chunk(COLOR_256, color), FlicBuilder::chunk(DELTA_FLC, frame1)}));
    KernelFile file(b.build());
    LoadHost host;
    ASSERT_EQ(host.load(file.path(), 1), FLT_SUCCESS);
    const Bytes page1 = host.plane(), colors1 = host.colors();
    ASSERT_EQ(page1, (Bytes{0, 7, 8, 0, 0, 0, 0, 0}));
    // Frame 0 has no colour chunk, so there is no palette object until frame 1 is decoded.
    EXPECT_EQ(host.bitmap.paletteHandle, nullptr);
    ASSERT_EQ(host.load(file.path(), 2), FLT_SUCCESS);
    ASSERT_EQ(host.plane(), (Bytes{0, 7, 8, 0, 0, 0, 0, 9}));
    ASSERT_NE(host.bitmap.paletteHandle, nullptr);
    ASSERT_EQ(host.load(file.path(), 1), FLT_SUCCESS);
    EXPECT_EQ(host.plane(), page1);
    EXPECT_EQ(host.colors(), colors1);
    // Starting over must also take back the palette that page 2 gave the host, or page 1 would be
    // shown with frame 1's colour.
    EXPECT_EQ(host.bitmap.paletteHandle, nullptr);
    ASSERT_EQ(host.load(file.path(), 2), FLT_SUCCESS);
    EXPECT_EQ(host.plane(), (Bytes{0, 7, 8, 0, 0, 0, 0, 9}));
}

TEST(LoadIncremental, EmptyFileDeliversTheRecordAsItStands) {
    KernelFile file(pagesFile(0));
    LoadHost host;
    ASSERT_EQ(host.load(file.path(), 1), FLT_SUCCESS);
    // All 12 pixels still arrive, as zeros, since no frame has drawn on the cleared image.
    EXPECT_EQ(host.plane(), Bytes(12, 0));
    EXPECT_EQ(host.fileData.decodeRecord->framesDecoded, 0);
}

TEST(LoadFailure, RefusalsReturnTheirCodeAndLeaveNothingOpen) {
    KernelFile good(pagesFile(2));
    Bytes wrongType = pagesFile(2);
    // Low byte of the little-endian type field: 0xAF12 becomes 0xAF13.
    wrongType[4] = 0x13;
    KernelFile badType(wrongType, "type.flc");
    Bytes deep = pagesFile(2);
    deep[12] = 16;
    KernelFile badDepth(deep, "depth.flc");
    Bytes shortHeader = pagesFile(1);
    // Cuts into the 128-byte header itself, so not even that can be read whole.
    shortHeader.resize(100);
    KernelFile cut(shortHeader, "short.flc");
    const struct {
        const char* name;
        std::string path;
        int32_t result;
        bool delaySet;
    } cases[] = {
        {"missing file", good.dir.file("absent.flc"), FLT_ERR_OPEN_READ, false},
        {"short header", cut.path("short.flc"), FLT_ERR_READ, false},
        {"neither FLI nor FLC", badType.path("type.flc"), FLT_ERR_FORMAT, false},
        {"FLC of depth 16", badDepth.path("depth.flc"), FLT_ERR_FORMAT, true},
    };
    for (const auto& c : cases) {
        KrnCounters start = counters();
        {
            LoadHost host;
            // A marker value: the depth is refused after the delay has been stored, so that case
            // shows the file's 40, while the other refusals leave 12345.
            host.bitmap.frameDelay = 12345;
            EXPECT_EQ(host.load(c.path, 1), c.result) << c.name;
            EXPECT_EQ(host.bitmap.frameDelay, c.delaySet ? 40u : 12345u) << c.name;
            EXPECT_EQ(host.bitmap.paletteHandle, nullptr) << c.name;
            EXPECT_EQ(host.fileData.decodeRecord, nullptr) << c.name;
            EXPECT_TRUE(host.rows.empty()) << c.name;
        }
        expectNothingLeft(start, c.name);
    }
}

// A load without its file name, FltFileData block or row callback: a code
// before the kernel is called, the host's bitmap and block untouched.
TEST(LoadFailure, NoFileNameFileDataOrRowCallbackTouchesNothing) {
    KernelFile file(pagesFile(1));
    std::string path = file.path();
    KrnBitmap bitmap;
    // A non-zero fill makes a stray write visible, even one that stores zero.
    std::memset(&bitmap, 0x3C, sizeof bitmap);
    KrnBitmap before = bitmap;
    FltLoadArgs args;
    std::memset(&args, 0, sizeof args);
    args.bitmap = &bitmap;
    args.pageNumber = 1;
    // Reset after the file is set up, so the count covers just the three refused calls below,
    // which supply the missing arguments one at a time.
    krnTestResetCalls();
    EXPECT_EQ(fltLoad(&args), FLT_ERR_NO_FILENAME);
    args.fileName = path.c_str();
    EXPECT_EQ(fltLoad(&args), FLT_ERR_NO_FILEDATA);
    FltFileData data;
    std::memset(&data, 0, sizeof data);
    args.fileData = &data;
    EXPECT_EQ(fltLoad(&args), FLT_ERR_NO_FILEDATA) << "no row callback";
    EXPECT_EQ(data.decodeRecord, nullptr);
    EXPECT_EQ(counters().calls, 0u) << "the kernel was called";
    EXPECT_EQ(std::memcmp(&bitmap, &before, sizeof bitmap), 0);
}

TEST(LoadFailure, BrokenLaterFrameKeepsTheRecordAndTheHostPalette) {
    Bytes f = pagesFile(3);
    // Frame 2's copy chunk gets an unknown type.
    size_t frame2 = f.size() - (16 + 6 + 12);
    f[frame2 + 16 + 4] = 5;
    KernelFile file(f);
    LoadHost host;
    ASSERT_EQ(host.load(file.path(), 2), FLT_SUCCESS);
    // Clears what the good load set, so a failing load that touched the palette or the row order
    // would show.
    krnBitmapSetPalette(&host.bitmap, nullptr);
    host.bitmap.rowOrder = 2;
    EXPECT_EQ(host.load(file.path(), 3), FLT_ERR_FORMAT);
    EXPECT_EQ(host.fileData.decodeRecord->framesDecoded, 2);
    EXPECT_EQ(host.bitmap.paletteHandle, nullptr);
    EXPECT_EQ(host.bitmap.rowOrder, 2);
    EXPECT_TRUE(host.rows.empty());
    // Going back decodes frame 0 again, and its colours give the host a palette once more.
    ASSERT_EQ(host.load(file.path(), 1), FLT_SUCCESS);
    EXPECT_NE(host.bitmap.paletteHandle, nullptr);
}
