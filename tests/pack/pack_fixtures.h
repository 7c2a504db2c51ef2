// pack_fixtures.h -- animations as lists of pages, written as plain FLC
// files (COLOR_256 + FLI_COPY every frame), packed, and read back frame by
// frame with the module's decoder.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "decode/decode.h"
#include "encode/edit_support.h"
#include "pack/pack.h"
#include "support/test_support.h"
#include "flic/flic_io.h"

namespace packtest {

using testsupport::Bytes;

struct Page {
    Bytes pixels;   // width * height
    Bytes colors;   // 768
    bool operator==(const Page& o) const { return pixels == o.pixels && colors == o.colors; }
};

// One sub-chunk of a frame as stored: its type, size and payload.
struct Chunk {
    uint16_t type;
    uint32_t size;
    Bytes payload;
};
using Frame = std::vector<Chunk>;

inline Bytes plainFlc(int w, int h, const std::vector<Page>& pages, uint32_t speed = 0,
                      const Bytes& stampChunk = Bytes()) {
    testsupport::FlicBuilder b;
    b.width = static_cast<uint16_t>(w);
    b.height = static_cast<uint16_t>(h);
    b.speed = speed;
    for (size_t i = 0; i < pages.size(); ++i) {
        std::vector<Bytes> chunks;
        if (i == 0 && !stampChunk.empty()) chunks.push_back(stampChunk);
        chunks.push_back(testsupport::FlicBuilder::color256(pages[i].colors));
        chunks.push_back(testsupport::FlicBuilder::copyChunk(pages[i].pixels));
        b.frames.push_back(testsupport::FlicBuilder::frame(chunks));
    }
    return b.build();
}

inline FlicHeader readHeader(const std::string& path) {
    FlicHeader h{};
    int32_t f = krnFileOpen(path.c_str(), KRN_OPEN_READ, 0);
    EXPECT_GE(f, 0);
    EXPECT_EQ(flicReadHeader(f, &h), FLT_SUCCESS);
    krnFileClose(f);
    return h;
}

// Every frame, the ring frame too (frames + 1 of them when there is one),
// decoded one at a time from frame 0 on.
inline std::vector<Page> decodeAll(const std::string& path, bool withRing) {
    std::vector<Page> pages;
    int32_t f = krnFileOpen(path.c_str(), KRN_OPEN_READ, 0);
    FlicHeader h{};
    EXPECT_EQ(flicReadHeader(f, &h), FLT_SUCCESS);
    FlicDecodeRecord* r = nullptr;
    EXPECT_EQ(openDecodeRecord(&h, &r), FLT_SUCCESS);
    int32_t count = h.frames + (withRing ? 1 : 0);
    for (int32_t k = 0; k < count; ++k) {
        EXPECT_EQ(decodeFrames(&h, f, r, 1, k), FLT_SUCCESS) << path << " frame " << k;
        Page p;
        p.pixels.resize(static_cast<size_t>(h.width) * h.height);
        for (int y = 0; y < h.height; ++y) krnBitmapGetRow(&r->bitmap, p.pixels.data() + y * h.width, y, h.width);
        p.colors.assign(r->colors, r->colors + 768);
        pages.push_back(p);
    }
    closeDecodeRecord(r);
    krnFileClose(f);
    return pages;
}

// The sub-chunks of every frame, the ring frame included, by the sizes.
inline std::vector<Frame> framesOf(const Bytes& file) {
    std::vector<Frame> frames;
    uint32_t frameCount = flicGetU16(&file[6]) + 1u;
    size_t at = flicGetU32(&file[80]) ? flicGetU32(&file[80]) : 128;
    for (uint32_t k = 0; k < frameCount && at + 16 <= file.size(); ++k) {
        uint32_t size = flicGetU32(&file[at]);
        uint16_t chunks = flicGetU16(&file[at + 6]);
        Frame frame;
        size_t c = at + 16;
        for (uint16_t i = 0; i < chunks; ++i) {
            Chunk chunk{flicGetU16(&file[c + 4]), flicGetU32(&file[c]), {}};
            chunk.payload.assign(file.begin() + c + 6, file.begin() + c + chunk.size);
            frame.push_back(chunk);
            c += chunk.size;
        }
        EXPECT_EQ(c, at + size) << "the sub-chunks of frame " << k << " fill it";
        frames.push_back(frame);
        at += size;
    }
    EXPECT_EQ(at, file.size()) << "the ring frame ends the file";
    return frames;
}

// As flic pack packs: never into a larger file.
inline int32_t pack(const std::string& from, const std::string& to, uint16_t type, FlicPackReport* report,
                    int32_t setSpeed = 0, uint32_t ms = 0) {
    FlicPackOptions options = {type, setSpeed, ms, nullptr, nullptr, 1};
    return packFlic(from.c_str(), to.c_str(), &options, report);
}

// A palette of distinct colours, all multiples of 4 (so an FLI holds it).
inline Bytes ramp(int seed = 0) {
    Bytes c(768);
    for (int i = 0; i < 768; ++i) c[i] = static_cast<uint8_t>(((i * 7 + seed * 13) % 64) * 4);
    return c;
}

}  // namespace packtest
