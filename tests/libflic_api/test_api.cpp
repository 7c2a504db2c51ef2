// test_api.cpp -- the C library's refusals and recoveries: bad arguments,
// pages outside the file, a file cut inside a frame (earlier pages still
// read, in any order), the writer's limits and what a failed or aborted
// writer leaves, a stream whose reads fail, a page as RGBA, and pages
// read by the rows that changed.
#include <gtest/gtest.h>

#include <flicfilter/flic.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "support/test_support.h"

using testsupport::Bytes;
using testsupport::FlicBuilder;

namespace {

// Three 4x2 pages: page k has every pixel k, over a grey palette.
Bytes threePages() {
    FlicBuilder b;
    b.width = 4;
    b.height = 2;
    b.speed = 50;
    Bytes grey(768);
    for (int i = 0; i < 768; ++i) grey[i] = (uint8_t)(i / 3);
    for (uint8_t k = 1; k <= 3; ++k) {
        std::vector<Bytes> chunks;
        if (k == 1) chunks.push_back(FlicBuilder::color256(grey));
        chunks.push_back(FlicBuilder::copyChunk(Bytes(8, k)));
        b.frames.push_back(FlicBuilder::frame(chunks));
    }
    return b.build();
}

struct Opened {
    flic_file* f = nullptr;
    ~Opened() { flic_close(f); }
};

int readPage(flic_file* f, int page, uint8_t* first) {
    uint8_t pixels[8];
    uint8_t palette[768];
    int rc = flic_read_page(f, page, pixels, 4, palette);
    *first = pixels[0];
    return rc;
}

TEST(LibflicRead, PagesInAnyOrderAndOutsideTheFile) {
    Bytes file = threePages();
    Opened o;
    ASSERT_EQ(flic_open_memory(file.data(), file.size(), &o.f), FLIC_OK);
    flic_info info;
    ASSERT_EQ(flic_get_info(o.f, &info), FLIC_OK);
    EXPECT_EQ(info.frames, 3);
    EXPECT_EQ(info.delay_ms, 50);
    uint8_t first = 0;
    for (int page : {3, 1, 2, 2, 3, 1}) {
        ASSERT_EQ(readPage(o.f, page, &first), FLIC_OK) << page;
        EXPECT_EQ(first, page);
    }
    EXPECT_EQ(readPage(o.f, 0, &first), FLIC_E_PAGE);
    EXPECT_EQ(readPage(o.f, 4, &first), FLIC_E_PAGE);
    uint8_t pixels[8];
    EXPECT_EQ(flic_read_page(o.f, 1, pixels, 3, nullptr), FLIC_E_ARGUMENT);
    EXPECT_EQ(flic_read_page(o.f, 1, pixels + 4, -4, nullptr), FLIC_OK);  // bottom row first
    uint8_t stamp[8];
    EXPECT_EQ(flic_read_stamp(o.f, stamp, 4, nullptr), FLIC_E_NO_STAMP);
}

// Every pixel as its colour's red, green, blue and 255, rows at the stride
// given (padding untouched), top row first or, with a negative stride,
// bottom row first.
TEST(LibflicRead, RgbaIsEachIndexThroughItsColour) {
    const int w = 5, h = 3;
    FlicBuilder b;
    b.width = w;
    b.height = h;
    Bytes colors(768), pixels(w * h);
    for (int i = 0; i < 256; ++i) {
        colors[3 * i] = (uint8_t)i;
        colors[3 * i + 1] = (uint8_t)(255 - i);
        colors[3 * i + 2] = (uint8_t)(7 * i);
    }
    for (int p = 0; p < w * h; ++p) pixels[p] = (uint8_t)(37 * p + 11);
    b.frames.push_back(FlicBuilder::frame({FlicBuilder::color256(colors), FlicBuilder::copyChunk(pixels)}));
    Bytes file = b.build();
    Opened o;
    ASSERT_EQ(flic_open_memory(file.data(), file.size(), &o.f), FLIC_OK);
    const ptrdiff_t stride = 4 * w + 3;
    for (bool bottomFirst : {false, true}) {
        std::vector<uint8_t> rgba(stride * h, 0xAB);
        uint8_t* start = bottomFirst ? rgba.data() + (h - 1) * stride : rgba.data();
        ASSERT_EQ(flic_read_page_rgba(o.f, 1, start, bottomFirst ? -stride : stride), FLIC_OK);
        for (int y = 0; y < h; ++y) {
            const uint8_t* row = start + (bottomFirst ? -y : y) * stride;
            for (int x = 0; x < w; ++x) {
                const uint8_t* c = &colors[3 * pixels[y * w + x]];
                const uint8_t want[4] = {c[0], c[1], c[2], 255};
                EXPECT_EQ(std::memcmp(row + 4 * x, want, 4), 0) << x << "," << y << " bottom first " << bottomFirst;
            }
            for (int pad = 4 * w; pad < stride; ++pad) EXPECT_EQ(row[pad], 0xAB);
        }
    }
    std::vector<uint8_t> small(4 * w * h);
    EXPECT_EQ(flic_read_page_rgba(o.f, 1, small.data(), 4 * w - 1), FLIC_E_ARGUMENT);
}

// Four 4x3 pages: a copy of every row, then a DELTA_FLC line on row 1, a
// DELTA_FLI line on row 2, and a copy again.
Bytes fourPagesOfFewRows() {
    FlicBuilder b;
    b.width = 4;
    b.height = 3;
    Bytes grey(768);
    for (int i = 0; i < 768; ++i) grey[i] = (uint8_t)(i / 3);
    const Bytes flcRow1 = {1, 0, 0xFF, 0xFF, 1, 0, 0, 2, 21, 22, 23, 24};  // 1 line: skip 1, 2 words
    const Bytes fliRow2 = {2, 0, 1, 0, 1, 1, 2, 31, 32};                  // line 2: skip 1, 2 bytes
    b.frames.push_back(FlicBuilder::frame({FlicBuilder::color256(grey), FlicBuilder::copyChunk(Bytes(12, 5))}));
    b.frames.push_back(FlicBuilder::frame({FlicBuilder::chunk(7, flcRow1)}));
    b.frames.push_back(FlicBuilder::frame({FlicBuilder::chunk(12, fliRow2)}));
    b.frames.push_back(FlicBuilder::frame({FlicBuilder::copyChunk(Bytes(12, 9))}));
    return b.build();
}

// Each call writes the rows the frames since the last one touched (all of
// them at the first, going back, and after a failure) and leaves the
// buffer equal to the page flic_read_page gives; flic_read_page between
// two calls counts towards the next one.
TEST(LibflicRead, ChangesWriteOnlyTheRowsTheFramesTouched) {
    Bytes file = fourPagesOfFewRows();
    Opened o, ref;
    ASSERT_EQ(flic_open_memory(file.data(), file.size(), &o.f), FLIC_OK);
    ASSERT_EQ(flic_open_memory(file.data(), file.size(), &ref.f), FLIC_OK);
    struct Step {
        int page;
        bool plainReadFirst;  // flic_read_page of the page before, first
        const char* changed;  // the rows written, or the failure
        int rc;
    };
    const Step steps[] = {
        {1, false, "111", FLIC_OK}, {2, false, "010", FLIC_OK}, {3, false, "001", FLIC_OK},
        {3, false, "000", FLIC_OK}, {1, false, "111", FLIC_OK}, {3, true, "011", FLIC_OK},
        {4, false, "111", FLIC_OK}, {5, false, "", FLIC_E_PAGE}, {4, false, "111", FLIC_OK},
    };
    uint8_t buffer[12], want[12], scratch[12], palette[768], wantPalette[768];
    std::memset(buffer, 0xEE, sizeof buffer);
    for (const Step& step : steps) {
        if (step.plainReadFirst) {
            ASSERT_EQ(flic_read_page(o.f, step.page - 1, scratch, 4, nullptr), FLIC_OK);
        }
        uint8_t changed[3] = {7, 7, 7};
        ASSERT_EQ(flic_read_page_changes(o.f, step.page, buffer, 4, palette, changed), step.rc) << step.page;
        if (step.rc != FLIC_OK) continue;
        std::string rows;
        for (uint8_t c : changed) rows += (char)('0' + c);
        EXPECT_EQ(rows, step.changed) << "page " << step.page;
        ASSERT_EQ(flic_read_page(ref.f, step.page, want, 4, wantPalette), FLIC_OK);
        EXPECT_EQ(std::memcmp(buffer, want, sizeof want), 0) << "page " << step.page;
        EXPECT_EQ(std::memcmp(palette, wantPalette, sizeof palette), 0) << "page " << step.page;
    }
    EXPECT_EQ(flic_read_page_changes(o.f, 1, buffer, 3, nullptr, nullptr), FLIC_E_ARGUMENT);
}

// A packed file of small moving changes read in a random order: the buffer
// always holds the page, and stepping on writes fewer rows than there are.
TEST(LibflicRead, ChangesFollowAWrittenFileInAnyOrder) {
    const int w = 16, h = 12, pages = 40;
    testsupport::TempDir dir;
    std::string path = dir.file("moving.flc");
    flic_write_options options = {w, h, FLIC_FLC, 50, 1};
    flic_writer* writer = nullptr;
    ASSERT_EQ(flic_writer_open(path.c_str(), &options, &writer), FLIC_OK);
    uint8_t page[w * h], palette[768];
    for (int i = 0; i < 768; ++i) palette[i] = (uint8_t)(i * 7);
    std::memset(page, 3, sizeof page);
    unsigned seed = 12345;
    auto next = [&seed](unsigned n) { return (seed = seed * 1103515245u + 12345u) / 65536u % n; };
    for (int p = 0; p < pages; ++p) {
        int y = (int)next(h - 2), x = (int)next(w - 3);
        for (int dy = 0; dy < 2; ++dy)
            for (int dx = 0; dx < 3; ++dx) page[(y + dy) * w + x + dx] = (uint8_t)next(256);
        if (p % 9 == 8) palette[3 * (int)next(256)] ^= 0x55;
        ASSERT_EQ(flic_writer_add_page(writer, page, w, palette, 0), FLIC_OK);
    }
    ASSERT_EQ(flic_writer_close(writer), FLIC_OK);
    Opened o, ref;
    ASSERT_EQ(flic_open(path.c_str(), &o.f), FLIC_OK);
    ASSERT_EQ(flic_open(path.c_str(), &ref.f), FLIC_OK);
    uint8_t buffer[w * h], want[w * h], changed[h], got[768], wantPalette[768];
    int stepsOn = 0, rowsWritten = 0;
    for (int i = 0, at = 1; i < 200; ++i) {
        int target = i % 5 == 4 ? 1 + (int)next(pages) : (at % pages) + 1;
        ASSERT_EQ(flic_read_page_changes(o.f, target, buffer, w, got, changed), FLIC_OK);
        ASSERT_EQ(flic_read_page(ref.f, target, want, w, wantPalette), FLIC_OK);
        ASSERT_EQ(std::memcmp(buffer, want, sizeof want), 0) << "page " << target << " after " << at;
        ASSERT_EQ(std::memcmp(got, wantPalette, sizeof got), 0) << "page " << target;
        if (i > 0 && target == at + 1) {
            ++stepsOn;
            for (uint8_t c : changed) rowsWritten += c;
        }
        at = target;
    }
    ASSERT_GT(stepsOn, 100);
    EXPECT_LT(rowsWritten, stepsOn * h / 2);  // 2 changed rows a frame, 12 rows
}

TEST(LibflicRead, ACutFrameFailsAndTheEarlierPagesStillRead) {
    Bytes file = threePages();
    file.resize(file.size() - 4);  // into frame 2
    Opened o;
    ASSERT_EQ(flic_open_memory(file.data(), file.size(), &o.f), FLIC_OK);
    uint8_t first = 0;
    EXPECT_EQ(readPage(o.f, 2, &first), FLIC_OK);
    EXPECT_LT(readPage(o.f, 3, &first), 0);
    EXPECT_LT(readPage(o.f, 3, &first), 0);
    ASSERT_EQ(readPage(o.f, 2, &first), FLIC_OK);
    EXPECT_EQ(first, 2);
}

TEST(LibflicRead, RefusalsAtTheOpen) {
    flic_file* f = nullptr;
    EXPECT_EQ(flic_open("/nonexistent/x.flc", &f), FLIC_E_OPEN);
    EXPECT_EQ(f, nullptr);
    Bytes notFlic(200, 7);
    EXPECT_EQ(flic_open_memory(notFlic.data(), notFlic.size(), &f), FLIC_E_FORMAT);
    EXPECT_EQ(flic_open_memory(notFlic.data(), 10, &f), FLIC_E_READ);
    flic_io none = {nullptr, nullptr};
    EXPECT_EQ(flic_open_io(&none, nullptr, &f), FLIC_E_ARGUMENT);
    EXPECT_STREQ(flic_strerror(FLIC_E_PAGE), "no such page");
    EXPECT_STREQ(flic_version(), FLIC_VERSION_STRING);
}

// A stream whose reads fail after `good` bytes.
struct FailingStream {
    Bytes data;
    int64_t at = 0;
    size_t good = 0;
};
ptrdiff_t failingRead(void* user, void* buffer, size_t size) {
    FailingStream* s = static_cast<FailingStream*>(user);
    if ((size_t)s->at >= s->good) return -1;
    size_t n = std::min(size, s->good - (size_t)s->at);
    std::memcpy(buffer, s->data.data() + s->at, n);
    s->at += (int64_t)n;
    return (ptrdiff_t)n;
}
int64_t failingSeek(void* user, int64_t offset, int whence) {
    FailingStream* s = static_cast<FailingStream*>(user);
    s->at = whence == FLIC_SEEK_END ? (int64_t)s->data.size() + offset : offset;
    return s->at;
}

TEST(LibflicRead, AStreamWhoseReadsFail) {
    FailingStream s;
    s.data = threePages();
    s.good = 128 + 16;  // the header and frame 0's header
    flic_io io = {failingRead, failingSeek};
    Opened o;
    ASSERT_EQ(flic_open_io(&io, &s, &o.f), FLIC_OK);
    uint8_t first = 0;
    EXPECT_EQ(readPage(o.f, 1, &first), FLIC_E_READ);
    s.good = s.data.size();
    ASSERT_EQ(readPage(o.f, 3, &first), FLIC_OK);
    EXPECT_EQ(first, 3);
}

struct WriterCase {
    const char* what;
    flic_write_options options;
    int open;
};

TEST(LibflicWrite, OptionsRefusedBeforeAnythingIsWritten) {
    const WriterCase cases[] = {
        {"FLI larger than 320x200", {321, 200, FLIC_FLI, 0, 0}, FLIC_E_SIZE},
        {"no width", {0, 10, 0, 0, 0}, FLIC_E_SIZE},
        {"too high", {10, 65536, 0, 0, 0}, FLIC_E_SIZE},
        {"unknown variant", {10, 10, 3, 0, 0}, FLIC_E_ARGUMENT},
        {"negative delay", {10, 10, 0, -1, 0}, FLIC_E_ARGUMENT},
    };
    testsupport::TempDir dir;
    for (const WriterCase& c : cases) {
        flic_writer* w = nullptr;
        EXPECT_EQ(flic_writer_open(dir.file("x.flc").c_str(), &c.options, &w), c.open) << c.what;
        EXPECT_EQ(w, nullptr) << c.what;
    }
    EXPECT_TRUE(testsupport::listDir(dir.path()).empty());
}

TEST(LibflicWrite, NoPagesAndAbortLeaveNothing) {
    testsupport::TempDir dir;
    flic_write_options options = {8, 8, 0, 0, 0};
    flic_writer* w = nullptr;
    ASSERT_EQ(flic_writer_open(dir.file("x.flc").c_str(), &options, &w), FLIC_OK);
    EXPECT_EQ(flic_writer_close(w), FLIC_E_STATE);
    ASSERT_EQ(flic_writer_open(dir.file("x.flc").c_str(), &options, &w), FLIC_OK);
    uint8_t pixels[64] = {0}, palette[768] = {0};
    EXPECT_EQ(flic_writer_add_page(w, pixels, 7, palette, 0), FLIC_E_ARGUMENT);
    EXPECT_EQ(flic_writer_add_page(w, pixels, 8, palette, 0), FLIC_OK);
    flic_writer_abort(w);
    EXPECT_TRUE(testsupport::listDir(dir.path()).empty());
}

// 4000 pages fit; page 4001 is refused and the 4000 are kept. Timing that
// would need more frames than that fails at the close and leaves nothing.
TEST(LibflicWrite, TheFrameLimit) {
    testsupport::TempDir dir;
    flic_write_options options = {2, 2, 0, 10, 1};
    uint8_t pixels[4] = {0}, palette[768] = {0};
    for (int delays : {1, 2}) {
        flic_writer* w = nullptr;
        ASSERT_EQ(flic_writer_open(dir.file("full.flc").c_str(), &options, &w), FLIC_OK);
        for (int page = 0; page < 4000; ++page) {
            pixels[0] = (uint8_t)page;
            ASSERT_EQ(flic_writer_add_page(w, pixels, 2, palette, delays == 2 && page == 0 ? 20 : 0), FLIC_OK);
        }
        EXPECT_EQ(flic_writer_add_page(w, pixels, 2, palette, 0), FLIC_E_FULL);
        EXPECT_EQ(flic_writer_close(w), delays == 1 ? FLIC_OK : FLIC_E_FULL);
        EXPECT_EQ(testsupport::listDir(dir.path()), std::vector<std::string>{"full.flc"}) << delays;
    }
    Opened o;
    ASSERT_EQ(flic_open(dir.file("full.flc").c_str(), &o.f), FLIC_OK);
    flic_info info;
    flic_get_info(o.f, &info);
    EXPECT_EQ(info.frames, 4000);
}

// The writer's flags: unknown ones and module frames for an FLI refused;
// no delay is speed 0 and cannot be mixed with timed pages; the delay set
// after the pages holds for them; an image of another size is scaled; an
// FLI says what it rounded; a direct writer leaves only its path, and
// nothing when aborted.
TEST(LibflicWrite, TheFlags) {
    testsupport::TempDir dir;
    const std::string path = dir.file("x.flc");
    flic_write_options flc = {4, 2, 0, 0, 1}, fli = {4, 2, FLIC_FLI, 0, 1};
    flic_writer* w = nullptr;
    EXPECT_EQ(flic_writer_open_flags(path.c_str(), &flc, 8, &w), FLIC_E_ARGUMENT);
    EXPECT_EQ(flic_writer_open_flags(path.c_str(), &fli, FLIC_WRITE_MODULE_FRAMES, &w), FLIC_E_ARGUMENT);
    EXPECT_TRUE(testsupport::listDir(dir.path()).empty());

    uint8_t pixels[8] = {1, 2, 3, 4, 5, 6, 7, 8}, palette[768] = {0};
    palette[3] = 5;  // not a multiple of 4
    struct Case {
        const char* what;
        flic_write_options options;
        int flags, pageDelay, setDelay, close, speed, frames, colorsRounded;
    } cases[] = {
        {"no delay", flc, FLIC_WRITE_NO_DELAY, 0, -1, FLIC_OK, 0, 2, 0},
        {"no delay among timed pages", flc, FLIC_WRITE_NO_DELAY, 30, -1, FLIC_E_ARGUMENT, 0, 0, 0},
        {"the delay set after the pages", flc, FLIC_WRITE_MODULE_FRAMES, 0, 40, FLIC_OK, 40, 2, 0},
        {"an FLI, direct", fli, FLIC_WRITE_DIRECT, 0, 30, FLIC_OK, 2, 2, 1},
        {"repeats, direct", flc, FLIC_WRITE_DIRECT, 300, -1, FLIC_OK, 100, 4, 0},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(flic_writer_open_flags(path.c_str(), &c.options, c.flags, &w), FLIC_OK) << c.what;
        ASSERT_EQ(flic_writer_add_page(w, pixels, 4, palette, 0), FLIC_OK) << c.what;
        ASSERT_EQ(flic_writer_add_page(w, pixels, 4, palette, c.pageDelay), FLIC_OK) << c.what;
        if (c.setDelay >= 0) {
            ASSERT_EQ(flic_writer_set_delay(w, c.setDelay), FLIC_OK) << c.what;
        }
        flic_write_report report = {-1, -1, -1};
        ASSERT_EQ(flic_writer_close_report(w, &report), c.close) << c.what;
        const std::vector<std::string> left = c.close == FLIC_OK ? std::vector<std::string>{"x.flc"} : std::vector<std::string>{};
        EXPECT_EQ(testsupport::listDir(dir.path()), left) << c.what;
        if (c.close != FLIC_OK) continue;
        EXPECT_EQ(report.speed, c.speed) << c.what;
        EXPECT_EQ(report.colors_rounded, c.colorsRounded) << c.what;
        Opened o;
        ASSERT_EQ(flic_open(path.c_str(), &o.f), FLIC_OK) << c.what;
        flic_info info;
        flic_get_info(o.f, &info);
        EXPECT_EQ(info.frames, c.frames) << c.what;
        std::remove(path.c_str());
    }

    // A 2x1 image scaled to 4x2, each pixel twice across and down.
    ASSERT_EQ(flic_writer_open_flags(path.c_str(), &flc, FLIC_WRITE_DIRECT, &w), FLIC_OK);
    const uint8_t two[2] = {7, 9};
    flic_image image = {two, 2, 2, 1, palette};
    ASSERT_EQ(flic_writer_add_image(w, &image, 0), FLIC_OK);
    ASSERT_EQ(flic_writer_close(w), FLIC_OK);
    Opened o;
    ASSERT_EQ(flic_open(path.c_str(), &o.f), FLIC_OK);
    uint8_t got[8];
    ASSERT_EQ(flic_read_page(o.f, 1, got, 4, nullptr), FLIC_OK);
    EXPECT_EQ(Bytes(got, got + 8), (Bytes{7, 7, 9, 9, 7, 7, 9, 9}));

    const std::string other = dir.file("y.flc");
    ASSERT_EQ(flic_writer_open_flags(other.c_str(), &flc, FLIC_WRITE_DIRECT, &w), FLIC_OK);
    ASSERT_EQ(flic_writer_add_page(w, pixels, 4, palette, 0), FLIC_OK);
    flic_writer_abort(w);
    EXPECT_EQ(testsupport::listDir(dir.path()), std::vector<std::string>{"x.flc"});
}

}  // namespace
