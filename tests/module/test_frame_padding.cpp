// A frame whose size counts a pad byte after its sub-chunks: the next frame
// starts where the size says, so every way to a later page gives the same
// image, the one FFmpeg and Pillow give.
#include "test_edit_fixtures.h"
#include "flic/flic_io.h"

using namespace editfix;

namespace {

const int kWidth = 8, kHeight = 2;

// Page 1 as an odd-sized BYTE_RUN frame padded to an even size (as frame 0
// of hopper.fli is), then pages 2 and 3 as DELTA_FLC frames.
Bytes paddedFile(std::vector<Page>* pages) {
    Page first;
    for (int i = 0; i < 768; ++i) first.rgb.push_back(static_cast<uint8_t>(i * 7));
    first.pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 9, 9, 9, 9, 9, 9, 9};
    Bytes runs = {0, 0xF8, 1, 2, 3, 4, 5, 6, 7, 8, 0, 8, 9};  // 8 literals, then a run of 8
    Bytes frame0 = FlicBuilder::frame({FlicBuilder::color256(first.rgb), FlicBuilder::chunk(BYTE_RUN, runs)});
    EXPECT_EQ(frame0.size() % 2, 1u);
    frame0.push_back(0);
    flicPutU32(frame0.data(), static_cast<uint32_t>(frame0.size()));
    Page second = first, third = first;
    second.pixels[2] = 20;
    third.pixels = second.pixels;
    third.pixels[9] = 30;
    *pages = {first, second, third};
    FlicBuilder b;
    b.width = kWidth;
    b.height = kHeight;
    b.frames = {frame0, deltaFrame(first.pixels, second.pixels, kWidth, kHeight),
                deltaFrame(second.pixels, third.pixels, kWidth, kHeight)};
    return b.build();
}

// The image and colours of a record after each run of decodeFrames (frame
// count, first frame) in turn, on one record.
Page decodedRuns(const std::string& path, const std::vector<std::pair<uint16_t, int32_t>>& runs) {
    int32_t file = krnFileOpen(path.c_str(), KRN_OPEN_READ, 0x100);
    FlicHeader header;
    EXPECT_EQ(flicReadHeader(file, &header), FLT_SUCCESS);
    FltFileData data = {0, nullptr, 0};
    EXPECT_EQ(ensureDecodeRecord(&header, &data), FLT_SUCCESS);
    for (const auto& run : runs) EXPECT_EQ(decodeFrames(&header, file, data.decodeRecord, run.first, run.second), FLT_SUCCESS);
    Page page{Bytes(), Bytes(data.decodeRecord->colors, data.decodeRecord->colors + 768)};
    Bytes row(header.width);
    for (int y = 0; y < header.height; ++y) {
        krnBitmapGetRow(&data.decodeRecord->bitmap, row.data(), y, header.width);
        page.pixels.insert(page.pixels.end(), row.begin(), row.end());
    }
    fltFreeData(data.decodeRecord, 0);
    krnFileClose(file);
    return page;
}

// Page `last` after loading each page of `pages` in turn on one record.
Page loadedAfter(const std::string& path, const std::vector<int32_t>& pages) {
    decodefix::LoadHost host;
    for (int32_t p : pages) EXPECT_EQ(host.load(path, p), FLT_SUCCESS) << "page " << p;
    return {host.plane(), host.colors()};
}

}  // namespace

TEST(FramePadding, EveryWayToPageTwoGivesTheSameImage) {
    testsupport::TempDir dir;
    std::vector<Page> pages;
    std::string path = dir.file("padded.flc");
    testsupport::writeFile(path, paddedFile(&pages));
    const struct {
        const char* name;
        Page page;
    } ways[] = {
        {"frames 0 and 1 in one decode", decodedRuns(path, {{2, 0}})},
        {"frame 0, then frame 1 located", decodedRuns(path, {{1, 0}, {1, 1}})},
        {"page 2 loaded first", loadedAfter(path, {2})},
        {"page 2 after page 1", loadedAfter(path, {1, 2})},
        {"page 2 after page 3", loadedAfter(path, {3, 2})},
    };
    for (const auto& way : ways) EXPECT_TRUE(way.page == pages[1]) << way.name;
    EXPECT_TRUE(loadedAfter(path, {1, 2, 3}) == pages[2]) << "page 3 after pages 1 and 2";

    // Deleting page 1 rebuilds page 2 from frames 0 and 1 in one decode.
    std::string edited = dir.file("edited.flc");
    testsupport::writeFile(edited, testsupport::readFile(path));
    ASSERT_EQ(deletePage(edited, 1), FLT_SUCCESS);
    EXPECT_TRUE(loadedAfter(edited, {1}) == pages[1]) << "page 1 after deleting page 1";
}

TEST(FramePadding, FfmpegAndPillowReadThePaddedFileAlike) {
    testsupport::TempDir dir;
    std::vector<Page> pages;
    std::string path = dir.file("padded.flc");
    testsupport::writeFile(path, paddedFile(&pages));
    bool ffmpeg = !testsupport::ffmpegPath().empty(), pillow = !pillowPython().empty();
    if (!ffmpeg && !pillow) GTEST_SKIP() << "neither ffmpeg nor Pillow available";
    if (ffmpeg) {
        std::vector<Page> frames = ffmpegFrames(path, kWidth, kHeight, dir.file("ffmpeg.raw"));
        ASSERT_EQ(frames.size(), pages.size());
        for (size_t i = 0; i < pages.size(); ++i) EXPECT_TRUE(frames[i] == pages[i]) << "FFmpeg page " << i + 1;
    }
    if (pillow) {
        std::vector<Bytes> planes = pillowPlanes(path, kWidth, kHeight, dir.file("pillow.raw"));
        ASSERT_EQ(planes.size(), pages.size());
        for (size_t i = 0; i < pages.size(); ++i) EXPECT_EQ(planes[i], pages[i].pixels) << "Pillow page " << i + 1;
    }
}
