// Bounded work on hostile input: counts and sizes that the file does not
// back with bytes, and frame walks that would run backwards, end quickly.
// The kernel's call count measures the work: a file of N bytes may cost a
// few calls per byte and per image row, never a count the header made up.
#include <gtest/gtest.h>

#include <chrono>

#include "fuzz/entry_drive.h"
#include "support/test_support.h"
#include "support/save_host.h"
#include "test_decode_fixtures.h"

namespace {

using testsupport::Bytes;
using testsupport::FlicBuilder;
using testsupport::putU16;
using testsupport::putU32;

enum class Entry { LoadLast, LoadAll, Stamp, DeleteFirst };

struct BoundCase {
    const char* name;
    Bytes file;
    Entry entry;
};

Bytes header(uint16_t frames, uint16_t width, uint16_t height, uint32_t oframe1 = 128) {
    Bytes h;
    putU32(h, 0);
    putU16(h, 0xAF12);
    putU16(h, frames);
    putU16(h, width);
    putU16(h, height);
    putU16(h, 8);
    putU16(h, 3);
    h.resize(80, 0);
    putU32(h, oframe1);
    h.resize(128, 0);
    return h;
}

Bytes frameHead(uint32_t size, uint16_t type, uint16_t chunks) {
    Bytes b;
    putU32(b, size);
    putU16(b, type);
    putU16(b, chunks);
    b.resize(16, 0);
    return b;
}

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes repeat(const Bytes& unit, int n) {
    Bytes all;
    for (int i = 0; i < n; ++i) all = all + unit;
    return all;
}

// A frame that claims 65535 sub-chunks, with the 100 bytes after the header
// holding 14 sub-chunks of 6 bytes of the given type.
Bytes manySixByteChunks(uint16_t type) {
    return header(1, 320, 200) + frameHead(100, 0xF1FA, 65535) + repeat(FlicBuilder::chunk(type, {}), 14);
}

// Frame 1 holds `blacks` BLACK sub-chunks; frame 2 is a prefix chunk whose
// size leads back to frame 1, so a walk that obeyed it would go round until
// the header's 4000 frames were used up.
Bytes prefixLoop(int blacks) {
    Bytes f0 = frameHead(16, 0xF1FA, 0);
    Bytes f1 = FlicBuilder::frame(std::vector<Bytes>(static_cast<size_t>(blacks), FlicBuilder::chunk(13, {})));
    Bytes back = frameHead(16, 0xF100, 0);  // 128 + 16: frame 1 again
    return header(4000, 320, 200) + f0 + f1 + back;
}

// A payload whose count asks for far more than the chunk and the file hold.
Bytes countChunk(uint16_t type, const Bytes& payload) {
    return header(1, 320, 200) + FlicBuilder::frame({FlicBuilder::chunk(type, payload)});
}

Bytes word(uint16_t v) {
    Bytes b;
    putU16(b, v);
    return b;
}

// A first frame of 65535 sub-chunks of 6 bytes, none a stamp.
Bytes stampSearchChunks() { return header(1, 320, 200) + frameHead(100, 0xF1FA, 65535) + repeat(FlicBuilder::chunk(4, {}), 14); }

// An FPS_XLAT256 stamp in a file of 4000 frames that are not there.
Bytes xlatSearch() {
    Bytes stamp;
    putU16(stamp, 10);
    putU16(stamp, 10);
    putU16(stamp, 1);
    putU32(stamp, 262);
    putU16(stamp, 18);
    stamp.resize(stamp.size() + 256, 0);
    return header(4000, 320, 200) + FlicBuilder::frame({FlicBuilder::chunk(18, stamp)});
}

std::vector<BoundCase> cases() {
    return {
        {"65535 BLACK sub-chunks of 6 bytes, 100 bytes there", manySixByteChunks(13), Entry::LoadLast},
        {"65535 PSTAMP sub-chunks of 6 bytes, 100 bytes there", manySixByteChunks(18), Entry::LoadLast},
        {"prefix chunk leading back to the frame before it", prefixLoop(40), Entry::LoadLast},
        {"prefix chunk leading back, every page", prefixLoop(40), Entry::LoadAll},
        {"prefix chunk leading back, delete page 1", prefixLoop(40), Entry::DeleteFirst},
        {"frame sizes of 0 under 4000 frames", header(4000, 320, 200) + repeat(frameHead(0, 0x1234, 0), 8), Entry::LoadLast},
        {"4000 frames, 3 there", header(4000, 320, 200) + repeat(frameHead(16, 0xF1FA, 0), 3), Entry::LoadAll},
        {"COLOR_256 of 65535 packets", countChunk(4, word(65535) + Bytes(8, 0)), Entry::LoadLast},
        {"DELTA_FLC of 65535 lines", countChunk(7, word(65535) + word(0) + word(0)), Entry::LoadLast},
        {"DELTA_FLC of 65535 lines of 65535 packets", countChunk(7, word(65535) + word(65535) + Bytes(4, 0)), Entry::LoadLast},
        {"DELTA_FLC of 65535 skip words", countChunk(7, word(65535) + repeat(word(0xFFFF), 20)), Entry::LoadLast},
        {"DELTA_FLI of 65535 lines", countChunk(12, word(0) + word(65535) + Bytes(3, 0)), Entry::LoadLast},
        {"BYTE_RUN of zero-length runs", countChunk(15, repeat(Bytes{0, 0}, 40)), Entry::LoadLast},
        {"stamp search over 65535 sub-chunks", stampSearchChunks(), Entry::Stamp},
        {"FPS_XLAT256 search over 4000 frames", xlatSearch(), Entry::Stamp},
    };
}

struct Cost {
    int32_t result = 0;
    uint32_t calls = 0;
    double seconds = 0;
};

// Runs the case's entry point on a copy and measures it.
Cost run(const BoundCase& c, const testsupport::TempDir& dir, entrydrive::Findings& f) {
    std::string path = dir.file("bound.flc");
    testsupport::writeFile(path, c.file);
    Cost cost;
    krnTestResetCalls();
    auto t0 = std::chrono::steady_clock::now();
    switch (c.entry) {
    case Entry::LoadLast:
    case Entry::LoadAll: {
        entrydrive::LoadSide side;
        int32_t first = c.entry == Entry::LoadLast ? 4000 : 1;
        for (int32_t p = first; p <= 4000; ++p) cost.result = side.load(path, p, 200);
        side.release();
        break;
    }
    case Entry::Stamp:
        cost.result = entrydrive::driveStamp(path, c.file.data(), c.file.size(), f);
        break;
    case Entry::DeleteFirst: {
        FltDeleteArgs args = {path.c_str(), 1};
        cost.result = fltDeletePage(&args);
        break;
    }
    }
    cost.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    cost.calls = decodefix::counters().calls;
    return cost;
}

}  // namespace

TEST(BoundedWork, CountsAndSizesTheFileDoesNotBackEndQuickly) {
    testsupport::TempDir dir;
    for (const BoundCase& c : cases()) {
        SCOPED_TRACE(c.name);
        KrnCounters before = decodefix::counters();
        entrydrive::Findings f;
        Cost cost = run(c, dir, f);
        EXPECT_TRUE(f.clean()) << f.text;
        EXPECT_TRUE(entrydrive::cleanResult(cost.result)) << cost.result;
        decodefix::expectNothingLeft(before, c.name);
        // Every page of the 4000 is one call; the rest a few per byte and
        // per row of the 200-row image.
        uint64_t pages = c.entry == Entry::LoadAll ? 4000 : 1;
        uint64_t allowed = pages * 64 + 4 * static_cast<uint64_t>(c.file.size()) * (200 + 4);
        EXPECT_LT(cost.calls, allowed) << "kernel calls";
        // The call count above is the measure; the clock only catches a hang
        // (sanitizer builds, and file opens under an emulator, run many times
        // slower on a loaded machine).
        EXPECT_LT(cost.seconds, 10.0);
        std::printf("  %-58s result %4d  calls %8u  %.3f s\n", c.name, cost.result, cost.calls, cost.seconds);
    }
}

// A frame whose size places the next frame far beyond the end of the file:
// cutting the file there would grow it by the gap. Each deletion that would
// cut there is refused, the file unchanged.
TEST(BoundedWork, DeletionNeverCutsBeyondTheEnd) {
    Bytes pixels(48, 7);
    Bytes f0 = FlicBuilder::frame({FlicBuilder::copyChunk(pixels)});
    Bytes far = frameHead(0x60000000u, 0x1234, 0);
    struct Case {
        const char* name;
        Bytes file;
        int32_t page;
    } cases[] = {
        {"last page, located beyond the end", header(3, 8, 6) + f0 + far, 3},
        {"only frame, oframe1 beyond the end", header(1, 8, 6, 0x50000000u) + f0, 1},
    };
    testsupport::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir.file("far.flc");
        testsupport::writeFile(path, c.file);
        KrnCounters before = decodefix::counters();
        FltDeleteArgs args = {path.c_str(), c.page};
        EXPECT_EQ(fltDeletePage(&args), FLT_ERR_READ);
        decodefix::expectNothingLeft(before, c.name);
        ASSERT_EQ(entrydrive::fileSize(path), c.file.size());
        EXPECT_EQ(testsupport::readFile(path), c.file);
    }
}

// The same far frame as the last counted one: the ring frame's place lies
// beyond the end, and an append there would grow the file by the gap.
TEST(BoundedWork, AppendNeverWritesBeyondTheEnd) {
    Bytes f0 = FlicBuilder::frame({FlicBuilder::copyChunk(Bytes(48, 7))});
    Bytes file = header(2, 8, 6) + f0 + frameHead(0x60000000u, 0x1234, 0);
    testsupport::TempDir dir;
    std::string path = dir.file("far.flc");
    testsupport::writeFile(path, file);
    KrnCounters before = decodefix::counters();
    {
        savehost::SavePage page(8, 6);
        FltSaveArgs args;
        savehost::fillSaveArgs(&args, &page, path, savehost::SaveMode::Append, 3);
        EXPECT_EQ(fltSave(&args), FLT_ERR_READ);
        EXPECT_EQ(page.releaseCalls, page.prepareCalls);
    }
    decodefix::expectNothingLeft(before, "append");
    ASSERT_EQ(entrydrive::fileSize(path), file.size());
    EXPECT_EQ(testsupport::readFile(path), file);
}
