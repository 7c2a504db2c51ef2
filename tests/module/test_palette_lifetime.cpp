// Palette objects over a host's life: the pages' palettes go when the
// bitmaps and records that carry them are freed, and a palette handed to
// the host outlives the decode record it came from.
#include "test_decode_fixtures.h"

using namespace decodefix;

namespace {

constexpr int kPalettesPerFile = 50;

// Frames of one COLOR_256 each, with colours no other file of the set has,
// and a copy chunk.
Bytes paletteFile(int fileIndex) {
    FlicBuilder b;
    b.width = 4;
    b.height = 2;
    for (int k = 0; k < kPalettesPerFile; ++k) {
        Bytes rgb(768);
        for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<uint8_t>(i + k);
        rgb[0] = static_cast<uint8_t>(fileIndex);
        b.frames.push_back(FlicBuilder::frame({FlicBuilder::color256(rgb), FlicBuilder::copyChunk(Bytes(8, 1))}));
    }
    return b.build();
}

int32_t livePalettes() { return counters().livePalettes; }

}  // namespace

// A viewer: opens each of 20 files, steps through every page, goes back to
// page 1, frees the file's data and its bitmap. At most the current page's
// palette is alive at any time, none afterwards, and memory stays flat.
TEST(PaletteLifetime, ViewerLoopKeepsNoPalettes) {
    constexpr int kFiles = 20;
    testsupport::TempDir dir;
    for (int f = 0; f < kFiles; ++f) testsupport::writeFile(dir.file(std::to_string(f) + ".flc"), paletteFile(f));
    int32_t base = livePalettes();
    uint64_t start = 0;
    for (int pass = 0; pass < 3; ++pass) {
        for (int f = 0; f < kFiles; ++f) {
            std::string path = dir.file(std::to_string(f) + ".flc");
            LoadHost host;
            for (int page = 1; page <= kPalettesPerFile; ++page) {
                ASSERT_EQ(host.load(path, page), FLT_SUCCESS) << path << " page " << page;
                ASSERT_LE(livePalettes(), base + 1) << path << " page " << page << ": earlier palettes stayed";
            }
            ASSERT_EQ(host.load(path, 1), FLT_SUCCESS);
            ASSERT_LE(livePalettes(), base + 1) << path << " back at page 1";
        }
        EXPECT_EQ(livePalettes(), base) << "pass " << pass;
        if (pass == 0) start = testsupport::residentBytes();
    }
    uint64_t end = testsupport::residentBytes();
    if (start && end) {
        EXPECT_LT(end, start + testsupport::kFlatMemoryBytes) << "grew by " << (end - start) << " bytes";
    }
}

// The host's bitmap keeps the page's palette after fltFreeData released the
// record that made it; freeing the host's bitmap then lets it go.
TEST(PaletteLifetime, HostPaletteOutlivesTheDecodeRecord) {
    KernelFile file(paletteFile(99));
    int32_t base = livePalettes();
    LoadHost host;
    ASSERT_EQ(host.load(file.path(), 3), FLT_SUCCESS);
    Bytes colors = host.colors();
    host.release();
    ASSERT_NE(host.bitmap.paletteHandle, nullptr);
    KrnRgbQuad entries[256];
    ASSERT_EQ(krnPaletteGetEntries(host.bitmap.paletteHandle, entries, 256), 256);
    Bytes held;
    for (const KrnRgbQuad& e : entries) held.insert(held.end(), {e.red, e.green, e.blue});
    EXPECT_EQ(held, colors) << "page 3's colours";
    EXPECT_EQ(livePalettes(), base + 1);
    krnBitmapFree(&host.bitmap);
    EXPECT_EQ(livePalettes(), base);
}
