// test_decode_fixtures.h -- what the decoding and loading tests share: a
// kernel bitmap with a known pattern, a payload opened as a kernel file, a
// small in-test host for fltLoad, and the kernel's resource counters.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "decode/decode.h"
#include "filter/filter_internal.h"
#include "imgkernel/kernel_test.h"
#include "support/test_support.h"

namespace decodefix {

using testsupport::Bytes;
using testsupport::FlicBuilder;

inline KrnCounters counters() {
    KrnCounters c;
    krnTestCounters(&c);
    return c;
}

// Files closed, memory, blocks and bitmaps back where they were.
// Palettes count too, less those the caller's own bitmaps still carry.
inline void expectNothingLeft(const KrnCounters& before, const std::string& what, int32_t palettesHeld = 0) {
    KrnCounters now = counters();
    EXPECT_EQ(now.openFiles, before.openFiles) << what;
    EXPECT_EQ(now.liveMem, before.liveMem) << what;
    EXPECT_EQ(now.liveBlocks, before.liveBlocks) << what;
    EXPECT_EQ(now.liveBitmaps, before.liveBitmaps) << what;
    EXPECT_EQ(now.livePalettes, before.livePalettes + palettesHeld) << what << ": palettes";
}

// An 8-bit kernel bitmap whose pixel at (x, y) starts as pattern(x, y), so a
// decoder that touches a pixel it should not shows.
inline uint8_t pattern(int x, int y) { return static_cast<uint8_t>(0x80 + y * 16 + x); }

struct Image {
    KrnBitmap bm;
    int width, height;
    Image(int w, int h) : width(w), height(h) {
        std::memset(&bm, 0, sizeof bm);
        EXPECT_EQ(krnBitmapInit(&bm, w, h, 8), 1);
        EXPECT_EQ(krnBitmapAllocate(&bm, 1), 1);
        Bytes row(static_cast<size_t>(w));
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) row[x] = pattern(x, y);
            krnBitmapPutRow(&bm, row.data(), y, w);
        }
    }
    ~Image() { krnBitmapFree(&bm); }
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    Bytes pixels() {
        Bytes all, row(static_cast<size_t>(width));
        for (int y = 0; y < height; ++y) {
            EXPECT_EQ(krnBitmapGetRow(&bm, row.data(), y, width), width);
            all.insert(all.end(), row.begin(), row.end());
        }
        return all;
    }
    // The starting pattern, as expected pixels to edit.
    Bytes original() const {
        Bytes all;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) all.push_back(pattern(x, y));
        return all;
    }
};

// Bytes written to a temp file and opened read-only through the kernel.
struct KernelFile {
    testsupport::TempDir dir;
    int32_t handle = -1;
    explicit KernelFile(const Bytes& bytes, const std::string& name = "payload.bin") {
        testsupport::writeFile(dir.file(name), bytes);
        handle = krnFileOpen(dir.file(name).c_str(), KRN_OPEN_READ, 0x100);
        EXPECT_GE(handle, 0);
    }
    ~KernelFile() {
        if (handle >= 0) krnFileClose(handle);
    }
    std::string path(const std::string& name = "payload.bin") const { return dir.file(name); }
    int32_t position() const { return krnFileSeek(handle, 0, KRN_SEEK_CUR); }
};

// One pixel that a case expects changed from the starting pattern.
struct Px {
    int x, y;
    uint8_t value;
};

// A hand-made payload for one decoder on a width x height image: the result,
// the pixels afterwards (all of them in `full`, or the pattern with `edits`)
// and how many payload bytes were consumed (-1: not checked).
struct DecoderCase {
    const char* name;
    int width, height;
    Bytes payload;
    int32_t result;
    std::vector<Px> edits;
    Bytes full;
    int consumed;
};

// Calls a decoder on an image of the case's size, the payload open as a file.
using DecoderCall = int32_t (*)(const FlicHeader* header, KrnBitmap* bitmap, int32_t file);

// A header as the decoders see it: only width and height matter to them.
inline FlicHeader headerOf(int width, int height) {
    FlicHeader h;
    std::memset(&h, 0, sizeof h);
    h.type = FLIC_TYPE_FLC;
    h.width = static_cast<uint16_t>(width);
    h.height = static_cast<uint16_t>(height);
    h.depth = 8;
    return h;
}

inline void runDecoderCases(DecoderCall call, const std::vector<DecoderCase>& cases) {
    for (const DecoderCase& c : cases) {
        KrnCounters before = counters();
        {
            Image image(c.width, c.height);
            KernelFile file(c.payload);
            FlicHeader header = headerOf(c.width, c.height);
            EXPECT_EQ(call(&header, &image.bm, file.handle), c.result) << c.name;
            Bytes expected = c.full;
            if (expected.empty()) {
                expected = image.original();
                for (const Px& p : c.edits) expected[static_cast<size_t>(p.y * c.width + p.x)] = p.value;
            }
            EXPECT_EQ(image.pixels(), expected) << c.name;
            if (c.consumed >= 0) {
                EXPECT_EQ(file.position(), c.consumed) << c.name;
            }
        }
        expectNothingLeft(before, c.name);
    }
}

// The host side of fltLoad: a bitmap, the per-file block and a row callback
// that copies each row it is handed.
struct LoadHost {
    KrnBitmap bitmap;
    FltFileData fileData = {0x5EED, nullptr, 0};
    int width = 0;
    std::vector<Bytes> rows;
    std::vector<int32_t> flags;
    int stopAtRow = -1;  // the callback returns 0 on this row

    LoadHost() { std::memset(&bitmap, 0, sizeof bitmap); }
    ~LoadHost() {
        release();
        krnBitmapFree(&bitmap);  // the palette the module attached
    }
    LoadHost(const LoadHost&) = delete;
    LoadHost& operator=(const LoadHost&) = delete;

    void release() {
        if (fileData.decodeRecord) fltFreeData(fileData.decodeRecord, 0);
        fileData.decodeRecord = nullptr;
    }

    static int32_t FLT_CALL onRow(uintptr_t context, KrnBitmap*, uint8_t* row, int32_t rowFlags, int32_t index,
                                  int32_t count, uintptr_t userData) {
        LoadHost* self = reinterpret_cast<LoadHost*>(userData);
        EXPECT_EQ(context, reinterpret_cast<uintptr_t>(self) ^ 0xC0FFEE);
        EXPECT_EQ(count, 1);
        if (index >= static_cast<int32_t>(self->rows.size())) self->rows.resize(static_cast<size_t>(index) + 1);
        self->rows[static_cast<size_t>(index)].assign(row, row + self->width);
        self->flags.push_back(rowFlags);
        return index == self->stopAtRow ? 0 : 1;
    }

    int32_t load(const std::string& path, int32_t page) {
        width = headerWidth(path);
        rows.clear();
        flags.clear();
        FltLoadArgs args;
        std::memset(&args, 0, sizeof args);
        args.fileName = path.c_str();
        args.bitmap = &bitmap;
        args.rowCallback = &LoadHost::onRow;
        args.userData = reinterpret_cast<uintptr_t>(this);
        args.hostContext = reinterpret_cast<uintptr_t>(this) ^ 0xC0FFEE;
        args.fileData = &fileData;
        args.pageNumber = page;
        return fltLoad(&args);
    }

    // The header's width, which is the length of every delivered row.
    static int headerWidth(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        unsigned char head[10] = {0};
        in.read(reinterpret_cast<char*>(head), sizeof head);
        return in ? head[8] | (head[9] << 8) : 0;
    }

    // The delivered index plane, top row first.
    Bytes plane() const {
        Bytes all;
        for (const Bytes& r : rows) all.insert(all.end(), r.begin(), r.end());
        return all;
    }
    Bytes colors() const {
        const uint8_t* c = fileData.decodeRecord->colors;
        return Bytes(c, c + 768);
    }
};

}  // namespace decodefix
