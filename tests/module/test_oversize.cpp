// Oversized headers: an FLC whose image does not fit the host's signed
// 32-bit size is refused as malformed before anything is allocated; one the
// kernel cannot hold, or whose frame arithmetic would pass 32 bits, fails
// cleanly where the image would be allocated. Every edit refuses them all
// before anything is written or the host is asked for the page; a new file
// saved over one takes the page's own size.
#include "support/info_args.h"
#include "test_edit_fixtures.h"

using namespace editfix;

namespace {

struct Size {
    uint16_t width, height;
    int32_t readResult;  // of fltInfo and fltLoad
};

// 65535 x 65535 and W x H past 31 bits: refused. 2W + 1600 (two frames)
// past 31 bits: more than the kernel will allocate.
const Size kSizes[] = {{65535, 65535, FLT_ERR_FORMAT}, {46341, 46341, FLT_ERR_FORMAT},
                       {65535, 16385, KRN_ERR_NO_MEMORY}};

Bytes oversized(const Size& s) {
    FlicBuilder b;
    b.width = s.width;
    b.height = s.height;
    b.frames.push_back(FlicBuilder::frame({FlicBuilder::chunk(13, {})}));
    b.frames.push_back(FlicBuilder::frame({}));
    return b.build();
}

}  // namespace

TEST(Oversize, InfoAndLoadFailAtTheImageAllocation) {
    testsupport::TempDir dir;
    for (const Size& s : kSizes) {
        std::string what = std::to_string(s.width) + " x " + std::to_string(s.height);
        std::string path = dir.file("big.flc");
        testsupport::writeFile(path, oversized(s));
        KrnCounters before = decodefix::counters();
        {
            FltFileData fileData = {0, nullptr, 0};
            FltFileInfo fi;
            std::memset(&fi, 0, sizeof fi);
            FltInfoArgs args;
            infoargs::fillInfoArgs(&args, infoargs::openForInfo(path), &fi, &fileData, 1);
            int32_t rc = fltInfo(&args);
            krnFileClose(args.fileHandle);
            EXPECT_EQ(rc, s.readResult) << what;
            EXPECT_EQ(fileData.decodeRecord, nullptr) << what;
            // The description is written before the record, never for a refused header.
            EXPECT_EQ(fi.width, s.readResult == FLT_ERR_FORMAT ? 0 : s.width) << what;
        }
        {
            decodefix::LoadHost host;
            EXPECT_EQ(host.load(path, 1), s.readResult) << what;
            EXPECT_TRUE(host.rows.empty()) << what;
            EXPECT_EQ(host.fileData.decodeRecord, nullptr) << what;
        }
        decodefix::expectNothingLeft(before, what);
    }
}

TEST(Oversize, EveryEditRefusesBeforeWriting) {
    testsupport::TempDir dir;
    using savehost::SaveMode;
    for (const Size& s : kSizes) {
        Bytes file = oversized(s);
        std::string path = dir.file("big.flc");
        for (SaveMode mode : {SaveMode::Default, SaveMode::Append, SaveMode::Insert, SaveMode::Replace}) {
            std::string what = std::to_string(s.width) + " x " + std::to_string(s.height) + ", mode " +
                               std::to_string(static_cast<int>(mode));
            testsupport::writeFile(path, file);
            KrnCounters before = decodefix::counters();
            {
                savehost::SavePage host(8, 6);
                FltSaveArgs args;
                savehost::fillSaveArgs(&args, &host, path, mode, 1);
                krnTestResetCalls();
                int32_t rc = fltSave(&args);
                bool newFile = mode == SaveMode::Default;
                EXPECT_EQ(rc < 0, !newFile) << what << ": " << rc;
                EXPECT_EQ(decodefix::counters().fileWrites > 0, newFile) << what;
                EXPECT_EQ(host.prepareCalls, newFile ? 1 : 0) << what;
                EXPECT_EQ(host.bitmap.width, 8) << what << ": the host's bitmap was resized";
            }
            decodefix::expectNothingLeft(before, what);
            Bytes now = testsupport::readFile(path);
            if (mode != SaveMode::Default) {
                EXPECT_EQ(now, file) << what;
                continue;
            }
            Header h = headerOf(now);
            EXPECT_EQ(h.frames, 1) << what;
            EXPECT_EQ(h.width, 8) << what << ": a new file takes the page's size";
            EXPECT_EQ(h.height, 6) << what;
        }
    }
}
