// Handles over a caller's reader: reads as from a file, through the
// buffer and after seeks; writes, truncation and stamps refused; a reader
// that claims more than it was asked for held to the count.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "kernel/kernel_fixtures.h"

namespace {

struct Source {
    std::vector<uint8_t> bytes;
    int32_t extra = 0;  // added to what each read reports
    int calls = 0;
};

int32_t KRN_CALL readAt(void* context, int64_t offset, void* buffer, uint32_t count) {
    Source* s = static_cast<Source*>(context);
    ++s->calls;
    if (offset >= (int64_t)s->bytes.size()) return 0;
    uint32_t n = std::min<uint32_t>(count, (uint32_t)(s->bytes.size() - offset));
    std::memcpy(buffer, s->bytes.data() + offset, n);
    return (int32_t)n + s->extra;
}

Source counting(size_t n) {
    Source s;
    for (size_t i = 0; i < n; ++i) s.bytes.push_back((uint8_t)(i * 7));
    return s;
}

TEST(FileReader, ReadsLikeAFile) {
    Source s = counting(100000);
    KrnFileReader reader = {readAt, (int64_t)s.bytes.size(), &s};
    int32_t h = krnFileOpenReader(&reader);
    ASSERT_GE(h, 0);
    EXPECT_EQ(krnFileSeek(h, 0, KRN_SEEK_END), 100000);
    uint8_t b[3];
    for (int32_t at : {5, 70000, 5, 99998}) {
        ASSERT_EQ(krnFileSeek(h, at, KRN_SEEK_SET), at);
        int32_t want = std::min(3, 100000 - at);
        ASSERT_EQ(krnFileRead(h, b, 3), want) << at;
        for (int32_t i = 0; i < want; ++i) EXPECT_EQ(b[i], (uint8_t)((at + i) * 7));
    }
    int calls = s.calls;
    krnFileSeek(h, 70000, KRN_SEEK_SET);
    krnFileRead(h, b, 3);
    EXPECT_EQ(s.calls, calls) << "a small read after a seek is remembered";
    EXPECT_EQ(krnFileWrite(h, b, 3), -1);
    EXPECT_EQ(krnFileWrite(h, b, 0), -1);
    KrnFileStamp stamp;
    EXPECT_EQ(krnFileGetStamp(h, &stamp), -1);
    EXPECT_EQ(krnFileClose(h), 0);
}

TEST(FileReader, HeldToTheCountAndRefusedWithoutAReader) {
    Source s = counting(64);
    s.extra = 1000;
    KrnFileReader reader = {readAt, 64, &s};
    int32_t h = krnFileOpenReader(&reader);
    ASSERT_GE(h, 0);
    uint8_t b[16];
    krnFileSeek(h, 60, KRN_SEEK_SET);
    EXPECT_LE(krnFileRead(h, b, 16), 16);
    krnFileClose(h);
    KrnFileReader none = {nullptr, 0, nullptr};
    EXPECT_EQ(krnFileOpenReader(&none), -1);
    EXPECT_EQ(krnFileOpenReader(nullptr), -1);
}

}  // namespace
