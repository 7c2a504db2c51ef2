// fltSave end to end: the one-frame file byte by byte, read back by fltLoad
// and by ffmpeg, request checks, releaseCallback accounting (also under a
// kernel failure at every call), the mode table on existing files, and the
// file ending at its header's size.
#include <cstdio>
#include <memory>

#include "support/save_host.h"
#include "test_decode_fixtures.h"

using namespace decodefix;
using savehost::SaveMode;
using savehost::SavePage;
using testsupport::TempDir;

namespace {

Bytes randomPalette(uint32_t seed) {
    Bytes p(768);
    for (size_t i = 0; i < 768; ++i) p[i] = static_cast<uint8_t>((i * 97 + seed * 31) ^ (i >> 2));
    return p;
}

int32_t save(SavePage& page, const std::string& path, SaveMode mode = SaveMode::Default, int32_t pageNumber = 1) {
    FltSaveArgs args;
    savehost::fillSaveArgs(&args, &page, path, mode, pageNumber);
    return fltSave(&args);
}

// Loads every page and compares with the expected image and palette.
void expectLoads(const std::string& path, SavePage& page, int32_t pageNumber = 1) {
    LoadHost host;
    ASSERT_EQ(host.load(path, pageNumber), FLT_SUCCESS);
    EXPECT_EQ(host.plane(), page.image());
    EXPECT_EQ(host.colors(), page.palette);
}

// The file is as long as its header says.
void expectEndsAtSize(const std::string& path) {
    Bytes f = testsupport::readFile(path);
    ASSERT_GE(f.size(), 128u);
    EXPECT_EQ(flicGetU32(&f[0]), f.size());
}

}  // namespace

TEST(SaveNewFile, OneFrameFileByteByByte) {
    TempDir dir;
    std::string path = dir.file("one.flc");
    SavePage page(320, 200);
    page.fillRandom(5);
    page.setPalette(randomPalette(1));
    ASSERT_EQ(save(page, path), FLT_SUCCESS);
    EXPECT_EQ(page.prepareCalls, 1);
    EXPECT_EQ(page.releaseCalls, 0);
    EXPECT_EQ(page.rowCalls, 200);  // each row once, fetched before the file is written

    Bytes f = testsupport::readFile(path);
    ASSERT_GT(f.size(), 128u + 800u + 24u);
    uint32_t frame0 = flicGetU32(&f[128]);
    uint32_t n = frame0 - 800;
    uint32_t ring = 128 + frame0;
    EXPECT_EQ(f.size(), ring + 24u);
    // Header.
    Bytes head(f.begin(), f.begin() + 128), want(128, 0);
    flicPutU32(&want[0], static_cast<uint32_t>(f.size()));
    flicPutU16(&want[4], 0xAF12);
    flicPutU16(&want[6], 1);
    flicPutU16(&want[8], 320);
    flicPutU16(&want[10], 200);
    flicPutU16(&want[12], 8);
    flicPutU16(&want[14], 3);
    flicPutU32(&want[80], 128);
    flicPutU32(&want[84], ring);
    EXPECT_EQ(head, want);
    // Frame 0: header, COLOR_256 with the palette, BYTE_RUN.
    EXPECT_EQ(flicGetU16(&f[132]), FRAME_TYPE);
    EXPECT_EQ(flicGetU16(&f[134]), 2);
    EXPECT_EQ(Bytes(f.begin() + 136, f.begin() + 144), Bytes(8, 0));
    EXPECT_EQ(flicGetU32(&f[144]), 778u);
    EXPECT_EQ(flicGetU16(&f[148]), COLOR_256);
    EXPECT_EQ(flicGetU16(&f[150]), 1);
    EXPECT_EQ(f[152], 0);
    EXPECT_EQ(f[153], 0);
    EXPECT_EQ(Bytes(f.begin() + 154, f.begin() + 922), page.palette);
    EXPECT_EQ(flicGetU32(&f[922]), n + 6);
    EXPECT_EQ(flicGetU16(&f[926]), BYTE_RUN);
    // The ring frame: 24 bytes, an empty delta.
    Bytes ringWant = {24, 0, 0, 0, 0xFA, 0xF1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0, 0, DELTA_FLC, 0, 0, 0};
    EXPECT_EQ(Bytes(f.begin() + ring, f.end()), ringWant);

    expectLoads(path, page);
}

TEST(SaveNewFile, BottomUpAndOddSizesReadBackUpright) {
    struct Case {
        int w, h;
        bool bottomUp;
    };
    for (Case c : std::vector<Case>{{13, 7, true}, {13, 7, false}, {1, 1, true}, {300, 3, true}}) {
        TempDir dir;
        std::string path = dir.file("p.flc");
        SavePage page(c.w, c.h, c.bottomUp);
        page.fillRandom(static_cast<uint32_t>(c.w * 7 + c.h));
        ASSERT_EQ(save(page, path), FLT_SUCCESS) << c.w << "x" << c.h;
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h) + (c.bottomUp ? " bottom-up" : ""));
        expectLoads(path, page);
        // The ring frame of a fresh file has nothing to change.
        Bytes f = testsupport::readFile(path);
        EXPECT_EQ(flicGetU32(&f[flicGetU32(&f[84])]), 24u);
        if (c.bottomUp) {
            std::vector<int32_t> down;
            for (int i = c.h - 1; i >= 0; --i) down.push_back(i);
            EXPECT_EQ(std::vector<int32_t>(page.rowsAsked.begin(), page.rowsAsked.begin() + c.h), down);
        }
    }
}

TEST(SaveNewFile, StampIsWrittenAndReadsBack) {
    TempDir dir;
    std::string path = dir.file("s.flc");
    SavePage page(320, 200), source(320, 200);
    page.fillRandom(9);
    source.fillRandom(10);
    FltSaveArgs args;
    savehost::fillSaveArgs(&args, &page, path, SaveMode::Default, 1, &source.bitmap);
    ASSERT_EQ(fltSave(&args), FLT_SUCCESS);
    Bytes f = testsupport::readFile(path);
    EXPECT_EQ(flicGetU16(&f[134]), 3);
    EXPECT_EQ(flicGetU32(&f[144]), 100u * 62u + 18u);
    EXPECT_EQ(flicGetU16(&f[148]), PSTAMP);
    expectEndsAtSize(path);
    expectLoads(path, page);
    KrnBitmap stamp;
    std::memset(&stamp, 0, sizeof stamp);
    FltStampArgs sargs = {path.c_str(), &stamp};
    EXPECT_EQ(fltGetStamp(&sargs), FLT_SUCCESS);
    EXPECT_EQ(stamp.width, 100);
    EXPECT_EQ(stamp.height, 62);
    if (stamp.storage) krnBitmapFree(&stamp);
}

// Pages far longer one way than the other keep a stamp pixel on the short
// side; before, the stamp came out 0 wide or high and the save failed with a
// file of 0 frames.
TEST(SaveNewFile, LongThinPagesGetAStamp) {
    struct Case {
        int32_t w, h, sw, sh;
    } cases[] = {{101, 1, 100, 1}, {1, 64, 1, 63}, {700, 6, 100, 1}, {1000, 5, 100, 1}};
    for (const Case& c : cases) {
        std::string what = std::to_string(c.w) + " x " + std::to_string(c.h);
        TempDir dir;
        std::string path = dir.file("thin.flc");
        SavePage page(c.w, c.h);
        page.fillRandom(static_cast<uint32_t>(c.w));
        FltSaveArgs args;
        savehost::fillSaveArgs(&args, &page, path, SaveMode::Default, 1, &page.bitmap);
        ASSERT_EQ(fltSave(&args), FLT_SUCCESS) << what;
        Bytes f = testsupport::readFile(path);
        EXPECT_EQ(flicGetU16(&f[6]), 1) << what << ": frames";
        EXPECT_EQ(flicGetU32(&f[144]), static_cast<uint32_t>(c.sw * c.sh + 18)) << what << ": stamp size";
        expectEndsAtSize(path);
        expectLoads(path, page);
        KrnBitmap stamp;
        std::memset(&stamp, 0, sizeof stamp);
        FltStampArgs sargs = {path.c_str(), &stamp};
        EXPECT_EQ(fltGetStamp(&sargs), FLT_SUCCESS) << what;
        EXPECT_EQ(stamp.width, c.sw) << what;
        EXPECT_EQ(stamp.height, c.sh) << what;
        if (stamp.storage) krnBitmapFree(&stamp);
    }
}

// A new file takes its speed from the page's frame delay (milliseconds, as
// FLC counts them), and fltLoad hands the delay back; a delay of 0 keeps
// speed 0 (OneFrameFileByteByByte). Saved over an old file of speed 70 too.
TEST(SaveNewFile, FrameDelayBecomesTheSpeed) {
    for (bool overOld : {false, true}) {
        SCOPED_TRACE(overOld ? "over an old file" : "no file before");
        TempDir dir;
        std::string path = dir.file("d.flc");
        if (overOld) {
            SavePage old(8, 6);
            old.bitmap.frameDelay = 70;
            ASSERT_EQ(save(old, path), FLT_SUCCESS);
        }
        SavePage page(8, 6);
        page.fillRandom(12);
        page.bitmap.frameDelay = 171;
        ASSERT_EQ(save(page, path), FLT_SUCCESS);
        Bytes f = testsupport::readFile(path);
        EXPECT_EQ(flicGetU32(&f[16]), 171u);
        LoadHost host;
        ASSERT_EQ(host.load(path, 1), FLT_SUCCESS);
        EXPECT_EQ(host.bitmap.frameDelay, 171u);
        EXPECT_EQ(host.plane(), page.image());
    }
}

// An independent decoder reads what we write (width a multiple of 4).
TEST(SaveNewFile, FfmpegDecodesTheFile) {
    if (testsupport::ffmpegPath().empty()) GTEST_SKIP() << "ffmpeg not available";
    TempDir dir;
    std::string path = dir.file("ff.flc");
    SavePage page(320, 200);
    page.fillRandom(21);
    page.setPalette(randomPalette(4));
    ASSERT_EQ(save(page, path), FLT_SUCCESS);
    std::string cmd = "/usr/bin/ffmpeg -v error -i '" + path + "' -frames:v 1 -f rawvideo -pix_fmt pal8 - 2>/dev/null";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(cmd.c_str(), "r"), pclose);
    ASSERT_TRUE(pipe);
    Bytes out;
    uint8_t buf[65536];
    for (size_t got; (got = fread(buf, 1, sizeof buf, pipe.get())) > 0;) out.insert(out.end(), buf, buf + got);
    const size_t plane = 320 * 200;
    ASSERT_EQ(out.size(), plane + 1024);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + plane), page.image());
    // The palette follows as 32-bit entries: blue, green, red, alpha.
    Bytes rgb;
    for (size_t i = 0; i < 256; ++i)
        rgb.insert(rgb.end(), {out[plane + 4 * i + 2], out[plane + 4 * i + 1], out[plane + 4 * i]});
    EXPECT_EQ(rgb, page.palette);
}

// A request refused as it stands: no kernel call, no callback, no file
// created, an existing one unchanged.
TEST(SaveRequest, RefusedRequestTouchesNothing) {
    enum Missing { NOTHING, BITMAP, PREPARE, RELEASE, ROW };
    struct Case {
        const char* name;
        int32_t bits, format, width, height, result;
        Missing missing;
    };
    const Case cases[] = {
        {"24 bits", 24, FLT_FORMAT_FLC, 8, 8, FLT_ERR_BITS_PER_PIXEL, NOTHING},
        {"FLI format", 8, 61, 8, 8, FLT_ERR_FORMAT, NOTHING},
        {"negative width", 8, FLT_FORMAT_FLC, -1, 8, FLT_ERR_SIZE, NOTHING},
        {"negative height", 8, FLT_FORMAT_FLC, 8, -3, FLT_ERR_SIZE, NOTHING},
        {"no bitmap", 8, FLT_FORMAT_FLC, 8, 8, FLT_ERR_SIZE, BITMAP},
        // The code of a load without its block or row callback.
        {"no prepare callback", 8, FLT_FORMAT_FLC, 8, 8, FLT_ERR_NO_FILEDATA, PREPARE},
        {"no release callback", 8, FLT_FORMAT_FLC, 8, 8, FLT_ERR_NO_FILEDATA, RELEASE},
        {"no row callback", 8, FLT_FORMAT_FLC, 8, 8, FLT_ERR_NO_FILEDATA, ROW},
    };
    for (const Case& c : cases) {
        for (bool existing : {false, true}) {
            std::string what = std::string(c.name) + (existing ? ", existing file" : ", new file");
            TempDir dir;
            std::string path = dir.file("x.flc");
            Bytes before;
            if (existing) {
                SavePage first(8, 8);
                first.fillRandom(3);
                ASSERT_EQ(save(first, path), FLT_SUCCESS);
                before = testsupport::readFile(path);
            }
            SavePage page(8, 8);
            FltSaveArgs args;
            savehost::fillSaveArgs(&args, &page, path);
            args.bitsPerPixel = c.bits;
            args.format = c.format;
            page.bitmap.width = c.width;
            page.bitmap.height = c.height;
            if (c.missing == BITMAP) args.bitmap = nullptr;
            if (c.missing == PREPARE) args.prepareCallback = nullptr;
            if (c.missing == RELEASE) args.releaseCallback = nullptr;
            if (c.missing == ROW) args.rowCallback = nullptr;
            krnTestResetCalls();
            EXPECT_EQ(fltSave(&args), c.result) << what;
            EXPECT_EQ(counters().calls, 0u) << what;
            EXPECT_EQ(page.prepareCalls + page.rowCalls + page.releaseCalls, 0) << what;
            EXPECT_EQ(testsupport::fileExists(path), existing) << what;
            if (existing) {
                EXPECT_EQ(testsupport::readFile(path), before) << what;
            }
            page.bitmap.width = 8;  // the host frees the storage it made
            page.bitmap.height = 8;
        }
    }
}

// Release is never called on success, once on every failure after prepare.
TEST(SaveRequest, ReleaseAccounting) {
    struct Case {
        const char* name;
        int32_t prepareResult, failRowCall, rowFail;
        bool otherPageSize;
        int32_t result;
        bool fileMade;
    };
    std::vector<Case> cases = {
        {"success", 1, -1, 0, false, FLT_SUCCESS, true},
        {"prepare returns 0", 0, -1, 0, false, 0, false},
        {"prepare returns -5", -5, -1, 0, false, -5, false},
        // The rows are fetched before the file is created.
        {"a row fails with 0", 1, 3, 0, false, 0, false},
        {"the last row fails with -2", 1, 9, -2, false, -2, false},
        {"page bitmap of another size", 1, -1, 0, true, FLT_ERR_SIZE, false},
    };
    for (const Case& c : cases) {
        KrnCounters before = counters();
        {
            TempDir dir;
            std::string path = dir.file("r.flc");
            SavePage page(8, 10), other(8, 9);
            page.prepareResult = c.prepareResult;
            page.failRowCall = c.failRowCall;
            page.rowFailResult = c.rowFail;
            if (c.otherPageSize) page.preparedBitmap = &other.bitmap;
            EXPECT_EQ(save(page, path), c.result) << c.name;
            EXPECT_EQ(page.prepareCalls, 1) << c.name;
            EXPECT_EQ(page.releaseCalls, c.result == FLT_SUCCESS ? 0 : 1) << c.name;
            if (page.releaseCalls) {
                EXPECT_TRUE(page.releaseSawPrepared) << c.name;
            }
            EXPECT_EQ(testsupport::fileExists(path), c.fileMade) << c.name;
        }
        expectNothingLeft(before, c.name);
    }
}

// Sizes a new file cannot hold are refused before the file is created.
TEST(SaveRequest, OversizedNewFileRefusedBeforeWriting) {
    struct Case {
        const char* name;
        int32_t w, h, bytesPerRow;
        int32_t want;
    };
    std::vector<Case> cases = {
        {"width above 16 bits", 70000, 1, 70000, FLT_ERR_SIZE},
        {"row buffers beyond 32 bits", 64, 2, 0x20000000, FLT_ERR_SIZE},
        {"run-length frame beyond 32 bits", 65535, 65535, 65536, FLT_ERR_SIZE},
        // Fits the file's fields, but the working image does not fit the
        // kernel: its allocation fails before the file is created.
        {"image the kernel cannot hold", 46341, 46341, 46344, KRN_ERR_NO_MEMORY},
    };
    for (const Case& c : cases) {
        TempDir dir;
        std::string path = dir.file("big.flc");
        SavePage page(1, 1);
        KrnBitmap fake;
        std::memset(&fake, 0, sizeof fake);
        fake.width = c.w, fake.height = c.h, fake.bitsPerPixel = 8, fake.bytesPerRow = c.bytesPerRow;
        page.preparedBitmap = &fake;
        FltSaveArgs args;
        savehost::fillSaveArgs(&args, &page, path);
        args.bitmap = &fake;
        EXPECT_EQ(fltSave(&args), c.want) << c.name;
        EXPECT_EQ(page.releaseCalls, 1) << c.name;
        EXPECT_EQ(page.rowCalls, 0) << c.name;
        EXPECT_FALSE(testsupport::fileExists(path)) << c.name;
    }
}

// A kernel failure at every call of a save: never success with a failure
// hidden, release exactly once when prepare ran, nothing left open.
TEST(SaveRequest, KernelFailureAtEveryCall) {
    for (uint32_t n = 1;; ++n) {
        KrnCounters before = counters();
        TempDir dir;
        std::string path = dir.file("k.flc");
        int32_t r;
        bool fired;
        {
            SavePage page(12, 6);
            page.fillRandom(n);
            FltSaveArgs args;
            savehost::fillSaveArgs(&args, &page, path);
            krnTestFailAt(n);
            r = fltSave(&args);
            fired = krnTestFaultFired() != 0;
            krnTestFailAt(0);
            EXPECT_EQ(page.releaseCalls, r == FLT_SUCCESS ? 0 : page.prepareCalls) << n;
            if (r == FLT_SUCCESS) {
                expectEndsAtSize(path);
                expectLoads(path, page);
            }
        }
        expectNothingLeft(before, "fail at " + std::to_string(n));
        if (!fired) {
            EXPECT_EQ(r, FLT_SUCCESS);
            break;
        }
        ASSERT_LT(n, 2000u);
    }
}

TEST(SaveExisting, ShortFileIsRecreated) {
    TempDir dir;
    std::string path = dir.file("short.flc");
    testsupport::writeFile(path, Bytes(100, 0xAB));
    SavePage page(16, 4);
    page.fillRandom(3);
    ASSERT_EQ(save(page, path), FLT_SUCCESS);
    expectEndsAtSize(path);
    expectLoads(path, page);
}

namespace {

// An FLC file of w x h with `frames` copy frames and a ring frame, much
// longer than a one-frame file of the same page.
Bytes largeFlc(uint16_t w, uint16_t h, int frames) {
    FlicBuilder b;
    b.width = w, b.height = h;
    b.ringFrame = true;
    for (int i = 0; i <= frames; ++i)
        b.frames.push_back(FlicBuilder::frame(
            {FlicBuilder::color256(randomPalette(static_cast<uint32_t>(i))),
             FlicBuilder::copyChunk(Bytes(static_cast<size_t>(w) * h, static_cast<uint8_t>(i)))}));
    return b.build();
}

}  // namespace

// Page 1 (or below) without mode bits rewrites the file from a fresh
// header; the stale bytes of the old file are cut at the header's size.
TEST(SaveExisting, NewFileOverALargerOneEndsAtSize) {
    struct Case {
        uint32_t flags, modeBits;
        int32_t page;
    };
    for (Case c : std::vector<Case>{{0, 0, 1}, {0, 0, 0}, {0, 0, -5}, {0, 0xC00, 1}}) {
        TempDir dir;
        std::string path = dir.file("big.flc");
        Bytes old = largeFlc(32, 20, 4);
        testsupport::writeFile(path, old);
        SavePage page(32, 20);
        page.fillRandom(c.page + 11);
        FltSaveArgs args;
        savehost::fillSaveArgs(&args, &page, path, SaveMode::Default, c.page);
        args.flags = c.flags, args.modeBits = c.modeBits;
        ASSERT_EQ(fltSave(&args), FLT_SUCCESS) << c.page;
        Bytes f = testsupport::readFile(path);
        EXPECT_LT(f.size(), old.size());
        EXPECT_EQ(flicGetU16(&f[6]), 1);
        expectEndsAtSize(path);
        expectLoads(path, page);
    }
}

// An edit fits the host's bitmap to the file's size before prepare; a new
// file saved over an existing one takes the page's own size and leaves the
// host's bitmap as it was.
TEST(SaveExisting, OnlyAnEditFitsTheBitmapToTheFile) {
    struct Case {
        SaveMode mode;
        int32_t page;
        int32_t width, height;  // of the host's bitmap and the file afterwards
        uint16_t frames;
    };
    for (Case c : std::vector<Case>{{SaveMode::Default, 1, 64, 48, 1},
                                    {SaveMode::Default, 0, 64, 48, 1},
                                    {SaveMode::Append, 1, 32, 20, 2},
                                    {SaveMode::Replace, 1, 32, 20, 1},
                                    {SaveMode::Insert, 1, 32, 20, 2}}) {
        std::string what = "mode " + std::to_string(static_cast<int>(c.mode)) + ", page " + std::to_string(c.page);
        TempDir dir;
        std::string path = dir.file("fit.flc");
        testsupport::writeFile(path, largeFlc(32, 20, 1));
        SavePage page(64, 48);
        page.fillRandom(7);
        ASSERT_EQ(save(page, path, c.mode, c.page), FLT_SUCCESS) << what;
        EXPECT_EQ(page.bitmap.width, c.width) << what;
        EXPECT_EQ(page.bitmap.height, c.height) << what;
        EXPECT_EQ(page.info.width, c.width) << what;
        Bytes f = testsupport::readFile(path);
        EXPECT_EQ(flicGetU16(&f[6]), c.frames) << what;
        EXPECT_EQ(flicGetU16(&f[8]), c.width) << what;
        EXPECT_EQ(flicGetU16(&f[10]), c.height) << what;
        expectEndsAtSize(path);
        expectLoads(path, page, c.mode == SaveMode::Append ? 2 : 1);
    }
}

// The mode is chosen once the host has prepared the page, which may set the
// append flag. The bitmap was fitted only for the mode asked before, so an
// append that the host chose then needs a page of the file's size already:
// otherwise it is refused, the file and the host's bitmap as they were.
TEST(SaveExisting, HostThatTurnsANewFileIntoAnAppend) {
    struct AppendingPrepare {
        static int32_t FLT_CALL prepare(KrnBitmap* bitmap, KrnBitmap** pageBitmap, int32_t bits, uint32_t* flags,
                                        uintptr_t* hostValue, int32_t one, uintptr_t p1, uintptr_t p2,
                                        FltPageInfo** pageInfo) {
            *flags |= FLT_SAVE_APPEND;
            return savehost::savePrepare(bitmap, pageBitmap, bits, flags, hostValue, one, p1, p2, pageInfo);
        }
    };
    for (int32_t width : {32, 64}) {
        SCOPED_TRACE(width);
        TempDir dir;
        std::string path = dir.file("turn.flc");
        Bytes old = largeFlc(32, 20, 1);
        testsupport::writeFile(path, old);
        SavePage page(width, 20);
        page.fillRandom(9);
        FltSaveArgs args;
        savehost::fillSaveArgs(&args, &page, path);
        args.prepareCallback = &AppendingPrepare::prepare;
        int32_t rc = fltSave(&args);
        EXPECT_EQ(page.bitmap.width, width);
        Bytes f = testsupport::readFile(path);
        if (width == 64) {
            EXPECT_EQ(rc, FLT_ERR_SIZE);
            EXPECT_EQ(page.releaseCalls, 1);
            EXPECT_TRUE(f == old) << "a refused save changed the file";
            continue;
        }
        ASSERT_EQ(rc, FLT_SUCCESS);
        EXPECT_EQ(flicGetU16(&f[6]), 2) << "appended";
        expectLoads(path, page, 2);
    }
}

// The append flag comes before the mode bits, and pages above 1 append.
TEST(SaveExisting, AppendChosenByFlagOrPage) {
    struct Case {
        uint32_t flags, modeBits;
        int32_t page;
    };
    for (Case c : std::vector<Case>{{FLT_SAVE_APPEND, FLT_MODE_REPLACE, 1}, {0, 0, 2}, {0, 0, 100}}) {
        TempDir dir;
        std::string path = dir.file("ap.flc");
        SavePage first(16, 8), second(16, 8);
        first.fillRandom(1);
        second.fillRandom(2);
        ASSERT_EQ(save(first, path), FLT_SUCCESS);
        FltSaveArgs args;
        savehost::fillSaveArgs(&args, &second, path, SaveMode::Default, c.page);
        args.flags = c.flags, args.modeBits = c.modeBits;
        ASSERT_EQ(fltSave(&args), FLT_SUCCESS) << c.page;
        Bytes f = testsupport::readFile(path);
        EXPECT_EQ(flicGetU16(&f[6]), 2) << c.page;
        expectEndsAtSize(path);
        expectLoads(path, first, 1);
        expectLoads(path, second, 2);
    }
}

namespace {

// An FLI file of 8 x 2 with one copy frame.
Bytes smallFli() {
    FlicBuilder b;
    b.type = 0xAF11;
    b.width = 8, b.height = 2;
    b.frames.push_back(FlicBuilder::frame({FlicBuilder::copyChunk(Bytes(16, 3))}));
    return b.build();
}

// An FLC file of 4000 empty frames, as many as a file may hold.
Bytes fullFlc() {
    FlicBuilder b;
    b.width = 4, b.height = 2;
    b.frames.assign(4000, FlicBuilder::frame({}));
    return b.build();
}

// Frames said to start inside the header: an edit would write its frames
// over the header.
Bytes framesInsideTheHeader() {
    FlicBuilder b;
    b.width = 8, b.height = 6;
    b.oframe1 = 5;
    b.frames.push_back(FlicBuilder::frame({FlicBuilder::copyChunk(Bytes(48, 1))}));
    return b.build();
}

// A 4 KB file whose header the readers refuse (a depth of 16, or 4001
// frames) and which says 4096 x 36864, so an edit that went ahead would
// write a 150 MB frame first.
Bytes refusedHeader(uint16_t depth, uint16_t frames) {
    FlicBuilder b;
    b.width = 4096, b.height = 36864, b.depth = depth;
    b.frames.push_back(FlicBuilder::frame({FlicBuilder::chunk(13, Bytes(4096 - 128 - 22, 0))}));
    Bytes file = b.build();
    flicPutU16(&file[6], frames);
    return file;
}

}  // namespace

// Saves the module refuses: the code, before the host is asked for the page
// (its bitmap keeps its size) and before anything is written, the file
// byte for byte as it was. Where an edit is refused for the file itself, a
// page deletion is refused too.
TEST(SaveExisting, RefusedSavesLeaveFileAndHostAlone) {
    struct Case {
        const char* name;
        Bytes file;
        SaveMode mode;
        int32_t page;
        int32_t want;
        uint32_t failAt = 0;  // the kernel call made to fail, 0 for none
        bool deleteRefused = false;
    };
    const Bytes fli = smallFli(), full = fullFlc(), inside = framesInsideTheHeader();
    const Bytes depth16 = refusedHeader(16, 1), tooMany = refusedHeader(8, 4001);
    const std::vector<Case> cases = {
        {"an FLI file", fli, SaveMode::Default, 1, FLT_ERR_FORMAT},
        {"an existing file that will not open for writing (not re-created)", largeFlc(8, 4, 2), SaveMode::Default,
         1, FLT_ERR_OPEN, 1},
        {"append to 4000 frames", full, SaveMode::Append, 2, FLT_ERR_FORMAT},
        {"insert into 4000 frames", full, SaveMode::Insert, 2, FLT_ERR_FORMAT},
        {"append, frames inside the header", inside, SaveMode::Append, 1, FLT_ERR_FORMAT},
        {"insert, frames inside the header", inside, SaveMode::Insert, 1, FLT_ERR_FORMAT},
        {"replace, frames inside the header", inside, SaveMode::Replace, 1, FLT_ERR_FORMAT, 0, true},
        {"append, depth 16", depth16, SaveMode::Append, 1, FLT_ERR_FORMAT},
        {"insert, depth 16", depth16, SaveMode::Insert, 1, FLT_ERR_FORMAT},
        {"replace, depth 16", depth16, SaveMode::Replace, 1, FLT_ERR_FORMAT, 0, true},
        {"append, 4001 frames", tooMany, SaveMode::Append, 1, FLT_ERR_FORMAT},
        {"insert, 4001 frames", tooMany, SaveMode::Insert, 1, FLT_ERR_FORMAT},
        {"replace, 4001 frames", tooMany, SaveMode::Replace, 1, FLT_ERR_FORMAT, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string path = dir.file("refused.flc");
        testsupport::writeFile(path, c.file);
        SavePage page(8, 6);
        page.fillRandom(2);
        krnTestResetCalls();
        krnTestFailAt(c.failAt);
        EXPECT_EQ(save(page, path, c.mode, c.page), c.want);
        krnTestFailAt(0);
        EXPECT_EQ(counters().fileWrites, 0u);
        EXPECT_EQ(page.prepareCalls + page.releaseCalls + page.rowCalls, 0);
        EXPECT_EQ(page.bitmap.width, 8) << "the host's bitmap was resized";
        EXPECT_EQ(page.bitmap.height, 6) << "the host's bitmap was resized";
        if (c.deleteRefused) {
            FltDeleteArgs del = {path.c_str(), 1};
            EXPECT_EQ(fltDeletePage(&del), FLT_ERR_FORMAT);
        }
        EXPECT_TRUE(testsupport::readFile(path) == c.file) << "a refused save changed the file";
    }
}

// A file of 4000 frames takes no further frame (above), but its pages can
// still be replaced.
TEST(SaveExisting, FullFileStillTakesAReplace) {
    TempDir dir;
    std::string path = dir.file("full.flc");
    testsupport::writeFile(path, fullFlc());
    SavePage page(4, 2);
    page.fillRandom(5);
    EXPECT_EQ(save(page, path, SaveMode::Replace, 4000), FLT_SUCCESS);
    expectLoads(path, page, 4000);
}

// A header that counts no frames has no page to replace, even with frame
// bytes behind it: refused, the file unchanged.
TEST(SaveExisting, ReplaceInAFileWithoutFramesIsRefused) {
    TempDir dir;
    std::string path = dir.file("none.flc");
    FlicBuilder b;
    b.width = 8, b.height = 6;
    b.ringFrame = true;  // the one frame is not counted
    b.frames.push_back(FlicBuilder::frame({FlicBuilder::copyChunk(Bytes(48, 0x44))}));
    Bytes file = b.build();
    testsupport::writeFile(path, file);
    SavePage page(8, 6);
    page.fillRandom(2);
    EXPECT_EQ(save(page, path, SaveMode::Replace, -1), FLT_ERR_READ);
    EXPECT_EQ(testsupport::readFile(path), file);
}
