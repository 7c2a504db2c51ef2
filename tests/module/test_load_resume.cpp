// Stepping forward from where the last load stopped: pages in any order are
// the file's pages, a step reads only the next frame, and a file changed
// between loads gives what a walk over its frames gives.
#include "test_edit_fixtures.h"

using namespace editfix;
using decodefix::LoadHost;

namespace {

const int kWidth = 8, kHeight = 4, kPages = 12;

// Pages with their frames: a new palette every third page (COLOR_256 and
// FLI_COPY), deltas in between, and every fourth frame from frame 1 on
// padded by one byte that its size counts.
struct ModelFile {
    std::vector<Page> pages;
    std::vector<Bytes> frames;
    std::vector<size_t> pads;
    uint32_t oframe1 = 128;
    size_t gap = 0;    // bytes between the header and frame 0
    Bytes trailer;     // bytes after the last frame

    explicit ModelFile(int count) {
        std::mt19937 rng(21);
        for (int i = 0; i < count; ++i) {
            bool fresh = i % 3 == 0;
            pages.push_back(fresh ? randomPage(kWidth, kHeight, rng) : nearPage(pages.back(), 3, rng));
            frames.push_back(fresh ? frameOfPage(pages.back())
                                   : deltaFrame(pages[i - 1].pixels, pages[i].pixels, kWidth, kHeight));
            pads.push_back(i % 4 == 1 ? 1 : 0);
        }
    }
    Bytes build() const {
        FlicBuilder b;
        b.width = kWidth;
        b.height = kHeight;
        b.oframe1 = oframe1;
        b.prefix = Bytes(gap, 0);
        for (size_t i = 0; i < frames.size(); ++i) {
            Bytes f = frames[i];
            f.insert(f.end(), pads[i], 0);
            flicPutU32(f.data(), static_cast<uint32_t>(f.size()));
            b.frames.push_back(f);
        }
        Bytes file = b.build();
        file.insert(file.end(), trailer.begin(), trailer.end());
        flicPutU32(file.data(), static_cast<uint32_t>(file.size()));
        return file;
    }
    // Bytes of frame k that a decode reads: all but its pad.
    uint64_t frameBytes(int k) const { return frames[static_cast<size_t>(k)].size(); }
};

struct Loaded {
    int32_t result;
    Bytes plane, colors;
};

Loaded loadOn(LoadHost& host, const std::string& path, int32_t page) {
    int32_t result = host.load(path, page);
    return {result, host.plane(), host.fileData.decodeRecord ? host.colors() : Bytes()};
}

}  // namespace

TEST(LoadResume, PagesInAnyOrderAreTheFilesPages) {
    ModelFile model(kPages);
    testsupport::TempDir dir;
    std::string path = dir.file("pages.flc");
    testsupport::writeFile(path, model.build());
    std::vector<int32_t> ascending, descending, shuffled;
    for (int p = 1; p <= kPages; ++p) ascending.push_back(p);
    descending.assign(ascending.rbegin(), ascending.rend());
    for (int i = 0; i < 3; ++i) shuffled.insert(shuffled.end(), ascending.begin(), ascending.end());
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(5));
    const struct {
        const char* name;
        std::vector<int32_t> pages;
    } orders[] = {{"1 to N", ascending}, {"N to 1", descending}, {"random, each page three times", shuffled}};
    for (const auto& order : orders) {
        LoadHost host;
        for (int32_t p : order.pages) {
            ASSERT_EQ(host.load(path, p), FLT_SUCCESS) << order.name << ", page " << p;
            const Page& want = model.pages[static_cast<size_t>(p - 1)];
            EXPECT_TRUE(host.plane() == want.pixels && host.colors() == want.rgb) << order.name << ", page " << p;
        }
    }
}

// Each step past page 1 reads the header and the 16 bytes after the new
// frame (what the next step checks); the new frame's header (the check
// that the file still holds it there) and the frame itself are read in
// place from the kernel's buffer, filled for them by one system read. So
// page 12 costs what page 2 costs, where a walk would read 16 bytes more
// for every earlier frame.
TEST(LoadResume, AForwardStepReadsOnlyTheNextFrame) {
    ModelFile model(kPages);
    testsupport::TempDir dir;
    std::string path = dir.file("pages.flc");
    testsupport::writeFile(path, model.build());
    LoadHost host;
    ASSERT_EQ(host.load(path, 1), FLT_SUCCESS);
    for (int p = 2; p <= kPages; ++p) {
        krnTestResetCalls();
        ASSERT_EQ(host.load(path, p), FLT_SUCCESS) << p;
        uint64_t following = p < kPages ? FLIC_FRAME_HEADER_SIZE : 0;
        EXPECT_EQ(decodefix::counters().bytesRead, FLIC_HEADER_SIZE + following) << "page " << p;
        EXPECT_LE(decodefix::counters().systemReads, 2u) << "page " << p;
    }
}

// Pages 1 to 5 are loaded, the file is changed, then pages 6 and 7 follow.
// A twin record that has forgotten where it stopped walks the frames, as
// every load did before the place was kept: both must give the same.
TEST(LoadResume, AChangedFileGivesWhatAWalkGives) {
    const int loaded = 5;
    ModelFile base(kPages);
    base.trailer = Bytes(4, 0);
    const struct {
        const char* name;
        void (*edit)(ModelFile&);
        bool samePages;  // the change leaves every page as it was
    } cases[] = {
        // Length and header unchanged, frame 5 one byte further on.
        {"a pad byte moves from frame 5 to frame 4", [](ModelFile& m) { std::swap(m.pads[4], m.pads[5]); }, true},
        // Length unchanged, oframe1 and every frame 4 bytes further on.
        {"the frames move down behind a gap",
         [](ModelFile& m) {
             m.gap = 4;
             m.oframe1 = 132;
             m.trailer.clear();
         },
         true},
        {"a frame appended",
         [](ModelFile& m) {
             m.pages.push_back(m.pages.front());
             m.frames.push_back(frameOfPage(m.pages.back()));
             m.pads.push_back(0);
         },
         true},
        {"frame 5 redrawn, nothing moved",
         [](ModelFile& m) {
             Bytes& f = m.frames[5];
             std::fill(f.end() - 4, f.end(), 0x5A);
         },
         false},
        {"frame 5 broken, same length", [](ModelFile& m) { m.frames[5][16 + 4] = 5; }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        std::string path = dir.file("changed.flc");
        testsupport::writeFile(path, base.build());
        LoadHost stepping, walking;
        for (int p = 1; p <= loaded; ++p) {
            ASSERT_EQ(stepping.load(path, p), FLT_SUCCESS);
            ASSERT_EQ(walking.load(path, p), FLT_SUCCESS);
        }
        ModelFile changed = base;
        c.edit(changed);
        Bytes bytes = changed.build();
        if (std::string(c.name) != "a frame appended") {
            ASSERT_EQ(bytes.size(), base.build().size());
        }
        testsupport::writeFile(path, bytes);
        for (int p = loaded + 1; p <= loaded + 2; ++p) {
            walking.fileData.decodeRecord->resume.frames = 0;
            Loaded a = loadOn(stepping, path, p), b = loadOn(walking, path, p);
            EXPECT_EQ(a.result, b.result) << "page " << p;
            EXPECT_TRUE(a.plane == b.plane && a.colors == b.colors) << "page " << p;
            if (c.samePages) {
                const Page& want = base.pages[static_cast<size_t>(p - 1)];
                EXPECT_TRUE(a.plane == want.pixels && a.colors == want.rgb) << "page " << p;
            }
            EXPECT_EQ(stepping.fileData.decodeRecord->framesDecoded, walking.fileData.decodeRecord->framesDecoded);
        }
    }
}
