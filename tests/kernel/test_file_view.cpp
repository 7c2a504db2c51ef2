// Views of a file in place (krnFileView): the bytes at the position, at
// least as many as asked for unless the file ends, the position left where
// it was; views that run on read no byte twice; writes through the same or
// another handle show in the next view; a reader that gives a few bytes a
// call is read until the view has what it asked for.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "kernel/kernel_fixtures.h"

using kt::Bytes;

namespace {

class FileView : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    std::string path = dir.file("view.bin");
};

// The view at `at`: its bytes, or {0xBA, 0xD0} when the view failed.
Bytes viewAt(int32_t h, int32_t at, uint32_t need, uint32_t want) {
    if (krnFileSeek(h, at, KRN_SEEK_SET) != at) return Bytes{0xBA, 0xD0};
    const uint8_t* bytes = nullptr;
    int32_t got = krnFileView(h, need, want, &bytes);
    if (got < 0) return Bytes{0xBA, 0xD0};
    return Bytes(bytes, bytes + got);
}

bool startsWith(const Bytes& view, const Bytes& file, size_t at) {
    if (view.empty()) return true;
    return at + view.size() <= file.size() && std::equal(view.begin(), view.end(), file.begin() + static_cast<long>(at));
}

}  // namespace

TEST_F(FileView, BytesAtThePositionWhichStays) {
    const Bytes content = kt::pattern(200000);
    testsupport::writeFile(path, content);
    int32_t h = krnFileOpen(path.c_str(), KRN_OPEN_READ, KRN_PERMISSION_READ);
    ASSERT_GE(h, 0);
    struct Case { int32_t at; uint32_t need, want; };
    for (Case c : {Case{0, 16, 0}, Case{100, 1, 4096}, Case{5000, 65536, 0}, Case{70000, 300, 200000},
                   Case{199990, 16, 4096}, Case{200000, 1, 0}, Case{250000, 1, 0}, Case{3, 0, 0}}) {
        SCOPED_TRACE(c.at);
        Bytes view = viewAt(h, c.at, c.need, c.want);
        size_t there = c.at < 200000 ? 200000 - static_cast<size_t>(c.at) : 0;
        EXPECT_GE(view.size(), std::min<size_t>(c.need, there));
        EXPECT_LE(view.size(), static_cast<size_t>(KRN_VIEW_LIMIT));
        EXPECT_TRUE(startsWith(view, content, static_cast<size_t>(c.at)));
        EXPECT_EQ(krnFileSeek(h, 0, KRN_SEEK_CUR), c.at) << "the position moved";
        uint8_t next = 0;
        if (there) {
            EXPECT_TRUE(krnFileRead(h, &next, 1) == 1 && next == content[static_cast<size_t>(c.at)]);
        }
    }
    const uint8_t* bytes = nullptr;
    ASSERT_EQ(krnFileSeek(h, 0, KRN_SEEK_SET), 0);
    EXPECT_EQ(krnFileView(h, KRN_VIEW_LIMIT + 1, 0, &bytes), -1);
    EXPECT_EQ(krnFileView(h, 1, 0, nullptr), -1);
    krnTestFailAt(1);
    EXPECT_EQ(krnFileView(h, 1, 0, &bytes), -1);
    EXPECT_EQ(bytes, nullptr);
    EXPECT_NE(krnTestFaultFired(), 0);
    krnTestFailAt(0);
    EXPECT_EQ(krnFileView(-1, 1, 0, &bytes), -1);
    krnFileClose(h);
}

// A reader taking a few bytes at a time and viewing again when the view
// runs out, as the decoders read: every byte once from the system, in few
// system reads (the fills grow to the whole buffer).
TEST_F(FileView, ViewsThatRunOnReadNoByteTwice) {
    const Bytes content = kt::pattern(1 << 20, 3);
    testsupport::writeFile(path, content);
    int32_t h = krnFileOpen(path.c_str(), KRN_OPEN_READ, KRN_PERMISSION_READ);
    ASSERT_GE(h, 0);
    std::mt19937 rng(7);
    krnTestResetCalls();
    Bytes taken;
    const uint8_t* bytes = nullptr;
    int32_t held = 0, used = 0;
    while (taken.size() < content.size()) {
        uint32_t n = 1 + rng() % 700;
        if (held - used < static_cast<int32_t>(n)) {
            ASSERT_EQ(krnFileSeek(h, static_cast<int32_t>(taken.size()), KRN_SEEK_SET), static_cast<int32_t>(taken.size()));
            held = krnFileView(h, n, 0, &bytes);
            used = 0;
            ASSERT_GT(held, 0);
        }
        n = std::min<uint32_t>(n, static_cast<uint32_t>(held - used));
        taken.insert(taken.end(), bytes + used, bytes + used + n);
        used += static_cast<int32_t>(n);
    }
    EXPECT_EQ(taken, content);
    EXPECT_EQ(kt::counters().systemBytes, content.size());
    EXPECT_LE(kt::counters().systemReads, 6u + content.size() / KRN_VIEW_LIMIT);
    krnFileClose(h);
}

TEST_F(FileView, WritesShowInTheNextView) {
    Bytes model = kt::pattern(30000);
    testsupport::writeFile(path, model);
    int32_t writer = krnFileOpen(path.c_str(), KRN_OPEN_READWRITE | KRN_OPEN_WRITE_BEHIND, KRN_PERMISSION_WRITE);
    int32_t reader = krnFileOpen(path.c_str(), KRN_OPEN_READ, KRN_PERMISSION_READ);
    ASSERT_GE(writer, 0);
    ASSERT_GE(reader, 0);
    std::mt19937 rng(11);
    for (int step = 0; step < 300; ++step) {
        SCOPED_TRACE(step);
        int32_t at = static_cast<int32_t>(rng() % model.size());
        Bytes data = kt::pattern(1 + rng() % 100, static_cast<uint8_t>(step));
        ASSERT_EQ(krnFileSeek(writer, at, KRN_SEEK_SET), at);
        ASSERT_EQ(krnFileWrite(writer, data.data(), static_cast<uint32_t>(data.size())), static_cast<int32_t>(data.size()));
        if (model.size() < at + data.size()) model.resize(at + data.size());
        std::copy(data.begin(), data.end(), model.begin() + at);
        int32_t from = std::max(0, at - static_cast<int32_t>(rng() % 50));
        for (int32_t h : {writer, reader}) EXPECT_TRUE(startsWith(viewAt(h, from, 120, 0), model, static_cast<size_t>(from)));
    }
    krnFileClose(writer);
    krnFileClose(reader);
    EXPECT_EQ(testsupport::readFile(path), model);
}

namespace {

struct Trickle {
    Bytes bytes;
};

// Gives at most 100 bytes a call.
int32_t KRN_CALL trickleAt(void* context, int64_t offset, void* buffer, uint32_t count) {
    const Bytes& b = static_cast<Trickle*>(context)->bytes;
    if (offset >= static_cast<int64_t>(b.size())) return 0;
    uint32_t n = std::min<uint32_t>({count, 100u, static_cast<uint32_t>(b.size() - static_cast<size_t>(offset))});
    std::copy(b.begin() + offset, b.begin() + offset + n, static_cast<uint8_t*>(buffer));
    return static_cast<int32_t>(n);
}

}  // namespace

TEST(FileViewReader, FewBytesACallStillFillTheView) {
    Trickle t{kt::pattern(5000, 9)};
    KrnFileReader reader = {trickleAt, static_cast<int64_t>(t.bytes.size()), &t};
    int32_t h = krnFileOpenReader(&reader);
    ASSERT_GE(h, 0);
    for (int32_t at : {0, 1234, 4600}) {
        SCOPED_TRACE(at);
        Bytes view = viewAt(h, at, 700, 0);
        EXPECT_GE(view.size(), std::min<size_t>(700, t.bytes.size() - static_cast<size_t>(at)));
        EXPECT_TRUE(startsWith(view, t.bytes, static_cast<size_t>(at)));
    }
    krnFileClose(h);
}
