// fltInfo: header limits, the file description, page clamping, and the
// decode record's creation and release.
#include "support/info_args.h"
#include "test_decode_fixtures.h"

using namespace decodefix;

namespace {

// The fields take 14 bytes and zeros fill the rest up to 128. No frames follow, whatever the count
// says, because fltInfo describes the file from its header alone.
Bytes headerBytes(uint16_t type, uint16_t frames, uint16_t width, uint16_t height, uint16_t depth) {
    Bytes h;
    testsupport::putU32(h, 128);
    testsupport::putU16(h, type);
    testsupport::putU16(h, frames);
    testsupport::putU16(h, width);
    testsupport::putU16(h, height);
    testsupport::putU16(h, depth);
    h.resize(128, 0);
    return h;
}

// fltInfo on a file of these bytes, through a host handle; the description
// and the argument block start filled with a marker so stray writes show.
struct InfoCall {
    // The call is made in the constructor, so result, info and args hold its outcome as soon as
    // the object exists. The argument block is filled with the address of info, so keep the object
    // where it was built rather than copying it.
    KernelFile file;
    FltFileInfo info;
    FltInfoArgs args;
    int32_t result;
    InfoCall(const Bytes& bytes, int32_t page, FltFileData* fileData) : file(bytes) {
        std::memset(&info, 0x5A, sizeof info);
        infoargs::fillInfoArgs(&args, file.handle, &info, fileData, page);
        result = fltInfo(&args);
    }
    // Comparing raw memory works because both structures were filled by memset, padding included;
    // a single changed byte anywhere gives false.
    bool infoUntouched() const {
        FltFileInfo marker;
        std::memset(&marker, 0x5A, sizeof marker);
        return std::memcmp(&marker, &info, sizeof info) == 0;
    }
};

struct HeaderCase {
    const char* name;
    uint16_t type, frames, width, height, depth;
    int32_t expected;
};

}  // namespace

// The limit on the image size is that of a signed 32-bit count: 46340 x 46340 is 2147395600, just
// below 2147483647, while 46341 x 46341 is 2147488281 and is refused. With null file data no
// bitmap is created, so the huge accepted size costs no memory.
TEST(InfoHeader, LimitsAreCheckedInOrderAndRefusalsWriteNothing) {
    const HeaderCase cases[] = {
        {"FLC 4000 frames", 0xAF12, 4000, 320, 200, 8, FLT_SUCCESS},
        {"FLC 4001 frames", 0xAF12, 4001, 320, 200, 8, FLT_ERR_FORMAT},
        {"FLI 320x200", 0xAF11, 10, 320, 200, 8, FLT_SUCCESS},
        {"FLI 321 wide", 0xAF11, 10, 321, 200, 8, FLT_ERR_FORMAT},
        {"FLI 201 high", 0xAF11, 10, 320, 201, 8, FLT_ERR_FORMAT},
        {"FLI depth 16 accepted", 0xAF11, 10, 64, 64, 16, FLT_SUCCESS},
        {"FLC depth 16 refused", 0xAF12, 10, 64, 64, 16, FLT_ERR_FORMAT},
        {"FLC beyond FLI limits", 0xAF12, 10, 1024, 768, 8, FLT_SUCCESS},
        {"neither FLI nor FLC", 0xAF13, 10, 64, 64, 8, FLT_ERR_FORMAT},
        {"FLI 4001 frames", 0xAF11, 4001, 320, 200, 8, FLT_ERR_FORMAT},
        {"FLC width 0", 0xAF12, 10, 0, 200, 8, FLT_ERR_FORMAT},
        {"FLC height 0", 0xAF12, 10, 320, 0, 8, FLT_ERR_FORMAT},
        {"FLI width 0", 0xAF11, 10, 0, 200, 8, FLT_ERR_FORMAT},
        {"FLI height 0", 0xAF11, 10, 320, 0, 8, FLT_ERR_FORMAT},
        {"FLC 46340x46340 fits 31 bits", 0xAF12, 1, 46340, 46340, 8, FLT_SUCCESS},
        {"FLC 46341x46341 does not", 0xAF12, 1, 46341, 46341, 8, FLT_ERR_FORMAT},
        {"FLC 65535x65535", 0xAF12, 1, 65535, 65535, 8, FLT_ERR_FORMAT},
    };
    for (const HeaderCase& c : cases) {
        InfoCall call(headerBytes(c.type, c.frames, c.width, c.height, c.depth), 1, nullptr);
        EXPECT_EQ(call.result, c.expected) << c.name;
        if (c.expected != FLT_SUCCESS) {
            EXPECT_TRUE(call.infoUntouched()) << c.name;
            EXPECT_EQ(call.args.pageNumber, 1) << c.name;
        } else {
            // The depth is passed on from the header as it stands, so the accepted FLI of depth 16
            // is reported with 16 bits per pixel.
            EXPECT_EQ(call.info.bitsPerPixel, c.depth) << c.name;
            EXPECT_EQ(call.info.format, c.type == 0xAF12 ? FLT_FORMAT_FLC : FLT_FORMAT_FLI) << c.name;
        }
    }
}

TEST(InfoHeader, ShortHeaderIsAReadErrorAndWritesNothing) {
    Bytes h = headerBytes(0xAF12, 1, 8, 8, 8);
    // One byte short of the 128 that a header needs.
    h.resize(127);
    InfoCall call(h, 1, nullptr);
    EXPECT_EQ(call.result, FLT_ERR_READ);
    EXPECT_TRUE(call.infoUntouched());
}

// The marker tells written fields from kept ones. A width of 321 rounds up to rows of 324 bytes,
// so the size is 324 * 7 = 2268.
TEST(InfoDescribe, EveryFieldWrittenAndHostFieldsKept) {
    InfoCall call(headerBytes(0xAF12, 5, 321, 7, 8), 3, nullptr);
    ASSERT_EQ(call.result, FLT_SUCCESS);
    const FltFileInfo& i = call.info;
    EXPECT_EQ(i.format, FLT_FORMAT_FLC);
    EXPECT_EQ(i.width, 321);
    EXPECT_EQ(i.height, 7);
    EXPECT_EQ(i.bitsPerPixel, 8);
    EXPECT_EQ(i.sizeInBytes, 324 * 7);  // rows rounded up to whole 32-bit words
    EXPECT_EQ(std::memcmp(i.compression, "Raw, RLE, Delta.\0", 17), 0);
    EXPECT_EQ(i.compression[17], 0x5A);  // nothing past the terminating zero
    EXPECT_EQ(i.rowOrder, 0);
    EXPECT_EQ(i.pixelOrder, 1);
    EXPECT_EQ(i.pageNumber, 3);
    EXPECT_EQ(i.totalPages, 5);
    EXPECT_EQ(i.resolutionX, 10000);
    EXPECT_EQ(i.resolutionY, 10000);
    // The flag is added to what the host had there, not stored over it. Bit 0x20 is clear in the
    // marker, so the sum 0x5A5A5A7A proves both that it was set and that the other bits survived.
    EXPECT_EQ(i.infoFlags, 0x5A5A5A5Au | 0x20u);
    EXPECT_EQ(i.reserved0, 0);
    EXPECT_EQ(i.displayWidth, 321);
    EXPECT_EQ(i.displayHeight, 7);
    EXPECT_EQ(i.hostFormatInfo[0], 0x5A5A5A5A);
    EXPECT_EQ(i.hostFormatInfo[1], 0x5A5A5A5A);
    EXPECT_EQ(i.hostColorInfo[0], 0x5A5A5A5A);
    EXPECT_EQ(i.hostColorInfo[1], 0x5A5A5A5A);
    // The host's handle stays open, just past the header.
    EXPECT_EQ(call.file.position(), 128);
}

TEST(InfoDescribe, SizeOf320x200IsExact) {
    InfoCall call(headerBytes(0xAF11, 1, 320, 200, 8), 1, nullptr);
    ASSERT_EQ(call.result, FLT_SUCCESS);
    EXPECT_EQ(call.info.sizeInBytes, 320 * 200);
}

TEST(InfoDescribe, PageOutsideTheFramesBecomesTheLastFrameAndIsWrittenBack) {
    struct {
        uint16_t frames;
        // Too low and too high pages alike go to the last frame: with 5 frames, 0, -1 and 6 all
        // become 5. A file without frames gives 0, so callers can get a page number of 0 back with
        // a success code.
        int32_t requested, reported;
    } cases[] = {{5, 1, 1}, {5, 5, 5}, {5, 3, 3}, {5, 0, 5}, {5, -1, 5}, {5, 6, 5}, {0, 1, 0}, {0, 0, 0}};
    for (const auto& c : cases) {
        InfoCall call(headerBytes(0xAF12, c.frames, 4, 4, 8), c.requested, nullptr);
        ASSERT_EQ(call.result, FLT_SUCCESS);
        EXPECT_EQ(call.info.pageNumber, c.reported) << "frames " << c.frames << " page " << c.requested;
        EXPECT_EQ(call.args.pageNumber, c.reported) << "frames " << c.frames << " page " << c.requested;
        EXPECT_EQ(call.info.totalPages, c.frames);
    }
}

TEST(InfoRecord, CreatedOnceKeptByASecondCallAndReleasedByFreeData) {
    KrnCounters start = counters();
    // The values 1 and 2 belong to the host and are checked at the end, since only the record
    // pointer between them may change.
    FltFileData data = {1, nullptr, 2};
    {
        InfoCall call(headerBytes(0xAF12, 3, 17, 9, 8), 1, &data);
        ASSERT_EQ(call.result, FLT_SUCCESS);
    }
    // The record outlives the call and its file handle. It is reached through the host's file data
    // and stays allocated until fltFreeData is called on it.
    FlicDecodeRecord* record = data.decodeRecord;
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->bitmap.width, 17);
    EXPECT_EQ(record->bitmap.height, 9);
    EXPECT_EQ(record->bitmap.bitsPerPixel, 8);
    EXPECT_NE(record->bitmap.storage, nullptr);
    EXPECT_EQ(record->framesDecoded, 0);
    for (int i = 0; i < 768; ++i) ASSERT_EQ(record->colors[i], 0) << i;
    // A new record costs one memory block and one bitmap; both must be given back at the end.
    EXPECT_EQ(counters().liveBlocks, start.liveBlocks + 1);
    EXPECT_EQ(counters().liveBitmaps, start.liveBitmaps + 1);

    // These values stand in for decoding progress. If the second call cleared or rebuilt the
    // record, they would be lost.
    record->framesDecoded = 2;
    record->colors[5] = 77;
    {
        // Another size in the header changes nothing: the record stays.
        InfoCall again(headerBytes(0xAF12, 3, 40, 40, 8), 1, &data);
        ASSERT_EQ(again.result, FLT_SUCCESS);
    }
    EXPECT_EQ(data.decodeRecord, record);
    EXPECT_EQ(record->framesDecoded, 2);
    EXPECT_EQ(record->colors[5], 77);
    EXPECT_EQ(record->bitmap.width, 17);
    EXPECT_EQ(data.hostTag, 1u);
    EXPECT_EQ(data.hostData, 2u);

    EXPECT_EQ(fltFreeData(record, 0), FLT_SUCCESS);
    expectNothingLeft(start, "after fltFreeData");
}

// Without file data there is nowhere to keep a record, so the description is written and the live
// counts stay level.
TEST(InfoRecord, NullFileDataDescribesAndCreatesNothing) {
    KrnCounters start = counters();
    InfoCall call(headerBytes(0xAF12, 2, 8, 8, 8), 1, nullptr);
    EXPECT_EQ(call.result, FLT_SUCCESS);
    EXPECT_EQ(call.info.width, 8);
    KrnCounters now = counters();
    EXPECT_EQ(now.liveBlocks, start.liveBlocks);
    EXPECT_EQ(now.liveBitmaps, start.liveBitmaps);
}

// The header is judged before the record is made: depth 16 is refused for an FLC, and the pointer
// stays null.
TEST(InfoRecord, RefusedHeaderCreatesNoRecord) {
    FltFileData data = {0, nullptr, 0};
    InfoCall call(headerBytes(0xAF12, 2, 8, 8, 16), 1, &data);
    EXPECT_EQ(call.result, FLT_ERR_FORMAT);
    EXPECT_EQ(data.decodeRecord, nullptr);
}

// Rows of 65536 bytes times 16385 make 1073807360, which passes the 31-bit limit, so the failure
// comes from the allocation and its kernel code is returned. The description comes first and
// remains; the record pointer stays null and nothing half-built is left allocated.
TEST(InfoRecord, ImageTooLargeForMemoryFailsCleanlyAfterDescribing) {
    KrnCounters start = counters();
    FltFileData data = {0, nullptr, 0};
    {
        // 1 GB: a size the host can be told, but more than the kernel allocates.
        InfoCall call(headerBytes(0xAF12, 1, 65535, 16385, 8), 1, &data);
        EXPECT_EQ(call.result, KRN_ERR_NO_MEMORY);
        EXPECT_EQ(call.info.width, 65535);  // the description stays written
    }
    EXPECT_EQ(data.decodeRecord, nullptr);
    expectNothingLeft(start, "after the refused allocation");
}

// This lets a host release file data whose record was never created, for example after a refused
// header.
TEST(InfoRecord, FreeDataOfNullIsANoOp) { EXPECT_EQ(fltFreeData(nullptr, 0), FLT_SUCCESS); }

// Every entry point given no argument block returns a code, never a crash.
TEST(Contract, NullArgumentBlockGivesAFailureCode) {
    KrnCounters start = counters();
    krnTestResetCalls();
    EXPECT_EQ(fltInfo(nullptr), FLT_ERR_READ);
    EXPECT_EQ(fltLoad(nullptr), FLT_ERR_NO_FILENAME);
    EXPECT_EQ(fltSave(nullptr), FLT_ERR_NO_FILENAME);
    EXPECT_EQ(fltGetStamp(nullptr), FLT_ERR_NO_FILENAME);
    EXPECT_EQ(fltDeletePage(nullptr), FLT_ERR_NO_FILENAME);
    // The null test comes before any kernel call, so there is nothing to undo. Note that fltInfo
    // answers with a read error, the other four with the missing file name code.
    EXPECT_EQ(counters().calls, 0u);
    expectNothingLeft(start, "after the null blocks");
}
