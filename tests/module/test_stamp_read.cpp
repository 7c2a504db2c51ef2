// fltGetStamp on small made files: the three stamp forms, where the stamp
// may sit, and every way the file can be wrong.
#include "test_stamp_fixtures.h"

#include <sys/stat.h>

#include "support/other_user.h"

using namespace stampfix;

namespace {

struct StampCase {
    std::string name;
    Bytes file;
    int32_t expect;
    int width = 0, height = 0;
    Bytes pixels;  // with FLT_SUCCESS: the stamp's rows
};

const Bytes kCopy3x2 = {1, 2, 3, 200, 201, 215};
const Bytes kOther3x2 = {9, 9, 9, 9, 9, 9};

Bytes copyStamp() { return pstamp(3, 2, 16, kCopy3x2); }

Bytes image(int width, int height, int seed) {
    Bytes px(static_cast<size_t>(width * height));
    for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>(i * 37 + seed);
    return px;
}

Bytes byteRunChunk(const Bytes& pixels, int width, int height) {
    return FlicBuilder::chunk(15, byteRunLiterals(pixels, width, height));
}

Bytes table(uint8_t (*map)(int)) {
    Bytes t(256);
    for (int p = 0; p < 256; ++p) t[p] = map(p);
    return t;
}

Bytes xlat(uint16_t width, uint16_t height, const Bytes& tbl) { return pstamp(width, height, 18, tbl); }

StampCase successCase(const std::string& name, const Bytes& file, int width, int height, const Bytes& pixels) {
    return StampCase{name, file, FLT_SUCCESS, width, height, pixels};
}

StampCase failCase(const std::string& name, const Bytes& file, int32_t code) {
    return StampCase{name, file, code, 0, 0, {}};
}

std::vector<StampCase> formCases() {
    std::vector<StampCase> cases;
    cases.push_back(successCase("copy 3x2", oneFrame(8, 4, {copyStamp()}).build(), 3, 2, kCopy3x2));
    cases.push_back(successCase("colour chunk first",
                                oneFrame(8, 4, {FlicBuilder::color256(grey768()), copyStamp()}).build(), 3, 2,
                                kCopy3x2));
    Bytes brun = {3, 0x03, 7, 0xFE, 200, 201, 1, 9,  // run of 3, literal of 2, run of 1
                  1, 0x06, 215,                        // one run of 6
                  2, 0x00, 5, 0xFA, 1, 2, 3, 4, 5, 6}; // an empty run, then a literal of 6
    cases.push_back(successCase("brun 6x3", oneFrame(8, 4, {pstamp(6, 3, 15, brun)}).build(), 6, 3,
                                {7, 7, 7, 200, 201, 9, 215, 215, 215, 215, 215, 215, 1, 2, 3, 4, 5, 6}));
    cases.push_back(successCase("two stamps, the first read",
                                oneFrame(8, 4, {copyStamp(), pstamp(3, 2, 16, kOther3x2)}).build(), 3, 2,
                                kCopy3x2));
    cases.push_back(successCase("two stamps, the second never tried",
                                oneFrame(8, 4, {copyStamp(), pstamp(3, 2, 17, kOther3x2)}).build(), 3, 2,
                                kCopy3x2));
    // Stamps larger than the image, up to 100 x 63, are read at their own size.
    Bytes big = image(50, 40, 5);
    cases.push_back(successCase("copy 50x40 in a 16x8 image", oneFrame(16, 8, {pstamp(50, 40, 16, big)}).build(),
                                50, 40, big));
    cases.push_back(successCase("copy 3x2 in a 2x1 image", oneFrame(2, 1, {copyStamp()}).build(), 3, 2, kCopy3x2));
    Bytes widest = image(100, 63, 9);
    cases.push_back(successCase("copy 100x63 in a 1x1 image",
                                oneFrame(1, 1, {pstamp(100, 63, 16, widest)}).build(), 100, 63, widest));
    return cases;
}

std::vector<StampCase> translationCases() {
    std::vector<StampCase> cases;
    auto all215 = table([](int) -> uint8_t { return 215; });
    cases.push_back(successCase("xlat all to 215",
                                oneFrame(16, 8, {xlat(8, 4, all215), byteRunChunk(image(16, 8, 3), 16, 8)}).build(),
                                8, 4, Bytes(32, 215)));
    // At the image's own size the resize keeps every pixel, so each stamp
    // pixel is the table entry of the image pixel, indices above 127 too.
    auto spread = table([](int p) -> uint8_t { return static_cast<uint8_t>((p * 7 + 3) % 216); });
    Bytes img = image(6, 3, 130), mapped;
    for (uint8_t p : img) mapped.push_back(spread[p]);
    cases.push_back(successCase("xlat at full size",
                                oneFrame(6, 3, {xlat(6, 3, spread), byteRunChunk(img, 6, 3)}).build(), 6, 3, mapped));
    auto only200 = table([](int p) -> uint8_t { return p == 200 ? 77 : 1; });
    cases.push_back(successCase("xlat 120 wide",
                                oneFrame(130, 10, {xlat(120, 5, only200),
                                                   byteRunChunk(Bytes(1300, 200), 130, 10)}).build(),
                                120, 5, Bytes(600, 77)));
    cases.push_back(successCase("xlat 50x40 in a 16x8 image",
                                oneFrame(16, 8, {xlat(50, 40, all215), byteRunChunk(image(16, 8, 3), 16, 8)}).build(),
                                50, 40, Bytes(2000, 215)));
    // A prefix chunk after the header is no frame: a one-frame file still
    // reaches its image.
    FlicBuilder prefixed = oneFrame(6, 3, {xlat(6, 3, spread), byteRunChunk(img, 6, 3)});
    prefixed.prefix = FlicBuilder::frame({}, 0xF100);
    prefixed.oframe1 = static_cast<uint32_t>(128 + prefixed.prefix.size());
    cases.push_back(successCase("xlat after a prefix chunk", prefixed.build(), 6, 3, mapped));
    // A frame of the old type 0xF5FA is a frame: its BYTE_RUN is the image.
    FlicBuilder oldType = oneFrame(6, 3, {xlat(6, 3, spread), byteRunChunk(img, 6, 3)});
    flicPutU16(&oldType.frames[0][4], 0xF5FA);
    cases.push_back(successCase("xlat image in a frame of the old type", oldType.build(), 6, 3, mapped));
    FlicBuilder later = oneFrame(16, 8, {xlat(8, 4, all215)});
    later.frames.push_back(FlicBuilder::frame({byteRunChunk(image(16, 8, 1), 16, 8)}));
    cases.push_back(successCase("xlat image in frame 1", later.build(), 8, 4, Bytes(32, 215)));
    // Frame 0's size counts pad bytes after its sub-chunks: the search steps
    // by the size to frame 1, not into the pad.
    FlicBuilder padded = later;
    padded.frames[0].insert(padded.frames[0].end(), {0xFF, 0xFF, 0xFF});
    padded.frames[0][0] = static_cast<uint8_t>(padded.frames[0].size());
    padded.frames[0][1] = static_cast<uint8_t>(padded.frames[0].size() >> 8);
    cases.push_back(successCase("xlat image after a padded frame", padded.build(), 8, 4, Bytes(32, 215)));
    cases.push_back(failCase("xlat without a byte-run frame",
                             oneFrame(16, 8, {xlat(8, 4, all215), FlicBuilder::copyChunk(image(16, 8, 2))}).build(),
                             FLT_ERR_FORMAT));
    // The image sits in a frame the header does not count: the search stops.
    later.ringFrame = true;
    cases.push_back(failCase("xlat search bounded by frames", later.build(), FLT_ERR_FORMAT));
    return cases;
}

Bytes withChunkSize(Bytes file, size_t at, uint32_t size) {
    for (int i = 0; i < 4; ++i) file[at + i] = static_cast<uint8_t>(size >> (8 * i));
    return file;
}

std::vector<StampCase> failureCases() {
    std::vector<StampCase> cases;
    cases.push_back(failCase("unknown inner type 17", oneFrame(8, 4, {pstamp(3, 2, 17, kCopy3x2)}).build(),
                             FLT_ERR_FORMAT));
    FlicBuilder second = oneFrame(8, 4, {FlicBuilder::color256(grey768())});
    second.frames.push_back(FlicBuilder::frame({copyStamp()}));
    cases.push_back(failCase("stamp in frame 1 only", second.build(), FLT_ERR_NO_STAMP));
    cases.push_back(failCase("no stamp",
                             oneFrame(8, 4, {FlicBuilder::color256(grey768()), FlicBuilder::copyChunk(Bytes(32))})
                                 .build(),
                             FLT_ERR_NO_STAMP));
    cases.push_back(failCase("frame without chunks", oneFrame(8, 4, {}).build(), FLT_ERR_NO_STAMP));
    cases.push_back(failCase("stamp width 0", oneFrame(8, 4, {pstamp(0, 2, 16, {})}).build(), FLT_ERR_FORMAT));
    cases.push_back(failCase("stamp height 0", oneFrame(8, 4, {pstamp(3, 0, 16, {})}).build(), FLT_ERR_FORMAT));
    // Past 100 x 63 a stamp must fit the image.
    cases.push_back(failCase("stamp wider than 100 and the image",
                             oneFrame(8, 4, {pstamp(101, 1, 16, Bytes(101, 1))}).build(), FLT_ERR_FORMAT));
    cases.push_back(failCase("stamp higher than 63 and the image",
                             oneFrame(8, 4, {pstamp(1, 64, 16, Bytes(64, 1))}).build(), FLT_ERR_FORMAT));
    cases.push_back(failCase("xlat wider than 100 and the image",
                             oneFrame(4, 4, {xlat(101, 4, Bytes(256, 1)), byteRunChunk(Bytes(16), 4, 4)}).build(),
                             FLT_ERR_FORMAT));
    // A colour chunk of size 2 before the stamp would seek back into itself.
    Bytes small = oneFrame(8, 4, {FlicBuilder::color256(grey768()), copyStamp()}).build();
    cases.push_back(failCase("sub-chunk size below 6", withChunkSize(small, 144, 2), FLT_ERR_FORMAT));
    // Sizes that would not move the translation search forward. Read as it
    // stands, each lands on a BYTE_RUN header hidden in the bytes after it.
    Bytes hiddenRun = byteRunChunk(Bytes(32, 4), 8, 4);
    Bytes shortChunk = {2, 0, 0, 0, 1, 0};  // size 2: the next header would start at its type
    shortChunk.insert(shortChunk.end(), hiddenRun.begin() + 4, hiddenRun.end());
    cases.push_back(failCase("search sub-chunk size below 6",
                             oneFrame(8, 4, {xlat(3, 2, Bytes(256, 1)), shortChunk, FlicBuilder::chunk(1, {})}).build(), FLT_ERR_FORMAT));
    Bytes fakeFrame = FlicBuilder::frame({hiddenRun});
    Bytes shortPrefix = {8, 0, 0, 0, 0x00, 0xF1, 0, 0};  // size 8: the next header would start inside it
    shortPrefix.insert(shortPrefix.end(), fakeFrame.begin(), fakeFrame.end());
    FlicBuilder prefixed = oneFrame(8, 4, {xlat(3, 2, Bytes(256, 1))});
    prefixed.frames.push_back(FlicBuilder::frame({}));
    prefixed.prefix = shortPrefix;
    prefixed.oframe1 = static_cast<uint32_t>(128 + shortPrefix.size());
    cases.push_back(failCase("search chunk size below 16", prefixed.build(), FLT_ERR_FORMAT));
    Bytes cut = oneFrame(8, 4, {copyStamp()}).build();
    cases.push_back(failCase("file ends inside the stamp image", Bytes(cut.begin(), cut.end() - 2), FLT_ERR_READ));
    cases.push_back(failCase("file ends inside the stamp head", Bytes(cut.begin(), cut.begin() + 150), FLT_ERR_READ));
    cases.push_back(failCase("file ends inside a chunk header", Bytes(cut.begin(), cut.begin() + 147), FLT_ERR_READ));
    cases.push_back(failCase("file ends inside the frame header", Bytes(cut.begin(), cut.begin() + 140), FLT_ERR_READ));
    cases.push_back(failCase("file ends inside the header", Bytes(cut.begin(), cut.begin() + 100), FLT_ERR_READ));
    Bytes table_cut = oneFrame(8, 4, {xlat(3, 2, Bytes(256, 1))}).build();
    cases.push_back(failCase("file ends inside the table", Bytes(table_cut.begin(), table_cut.end() - 10),
                             FLT_ERR_READ));
    return cases;
}

void runCase(const StampCase& c) {
    SCOPED_TRACE(c.name);
    testsupport::TempDir dir;
    std::string path = dir.file("stamp.flc");
    testsupport::writeFile(path, c.file);
    HostBitmap host;
    Bytes untouched = host.snapshot();
    KrnCounters before = counters();
    ASSERT_EQ(getStamp(path, &host.bm), c.expect);
    expectNothingLeft(before, c.name, host.bm.paletteHandle ? 1 : 0);
    if (c.expect != FLT_SUCCESS) {
        EXPECT_EQ(host.snapshot(), untouched) << "the host's bitmap changed";
        return;
    }
    EXPECT_EQ(host.bm.width, c.width);
    EXPECT_EQ(host.bm.height, c.height);
    EXPECT_EQ(host.bm.bitsPerPixel, 8);
    EXPECT_EQ(host.bm.flags & KRN_BITMAP_PALETTE_FLAG, 0u);
    EXPECT_EQ(host.pixels(), c.pixels);
    ASSERT_NE(host.bm.paletteHandle, nullptr);
    KrnRgbQuad entries[256];
    EXPECT_EQ(krnPaletteGetEntries(host.bm.paletteHandle, entries, 256), 216);
}

}  // namespace

TEST(StampForms, CopyBrunAndWhereTheStampSits) {
    for (const auto& c : formCases()) runCase(c);
}

TEST(StampForms, TranslatedStamps) {
    for (const auto& c : translationCases()) runCase(c);
}

TEST(StampFailures, CleanCodesHostUntouchedNothingLeft) {
    for (const auto& c : failureCases()) runCase(c);
}

TEST(StampFailures, FileThatCannotBeOpened) {
    HostBitmap host;
    Bytes untouched = host.snapshot();
    testsupport::TempDir dir;
    EXPECT_EQ(getStamp(dir.file("missing.flc"), &host.bm), FLT_ERR_OPEN);
    FltStampArgs noName = {nullptr, &host.bm};
    EXPECT_EQ(fltGetStamp(&noName), FLT_ERR_NO_FILENAME);
    EXPECT_EQ(fltGetStamp(nullptr), FLT_ERR_NO_FILENAME);
    EXPECT_EQ(host.snapshot(), untouched);
}

// A file the caller may only read gives its stamp: the module opens it for
// reading alone when it may not be written. Root may write a 0444 file, so
// a second test reads it as nobody, for whom it is another owner's.
namespace {

bool readsCopyStampOf(const std::string& path) {
    HostBitmap host;
    return getStamp(path, &host.bm) == FLT_SUCCESS && host.bm.width == 3 && host.bm.height == 2 &&
           host.pixels() == kCopy3x2;
}

struct ReadOnlyStampFile {
    testsupport::TempDir dir;
    std::string path = dir.file("ro.flc");
    ReadOnlyStampFile() {
        testsupport::writeFile(path, oneFrame(8, 4, {copyStamp()}).build());
        chmod(path.c_str(), 0444);
    }
    ~ReadOnlyStampFile() { chmod(path.c_str(), 0644); }
};

}  // namespace

TEST(StampOpen, ReadOnlyFileGivesItsStamp) {
    ReadOnlyStampFile file;
    EXPECT_TRUE(readsCopyStampOf(file.path));
}

TEST(StampOpen, AnotherUsersReadOnlyFileGivesItsStamp) {
    std::string why = testsupport::whyNoOtherUser();
    if (!why.empty()) GTEST_SKIP() << why;
    ReadOnlyStampFile file;
    EXPECT_EQ(testsupport::runAsNobody([&file] { return readsCopyStampOf(file.path) ? 0 : 1; }), 0);
}
