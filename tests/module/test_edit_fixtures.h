// test_edit_fixtures.h -- what the editing tests share: pages as pixels and
// palette, FLIC files built from them (self-contained or delta frames, with
// or without a ring frame), saving and deleting through the entry points,
// the whole-file check (pages, frame walk, ring frame, header size), and
// the small file and prepared save that the fault sweeps run on.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "decode/decode.h"
#include "filter/filter_internal.h"
#include "imgkernel/kernel_test.h"
#include "support/save_host.h"
#include "support/test_support.h"
#include "test_decode_fixtures.h"
#include "flic/flic_io.h"

namespace editfix {

using testsupport::Bytes;
using testsupport::FlicBuilder;

struct Page {
    Bytes pixels;  // width * height, top row first
    Bytes rgb;     // 768
};

inline bool operator==(const Page& a, const Page& b) { return a.pixels == b.pixels && a.rgb == b.rgb; }

inline Page randomPage(int w, int h, std::mt19937& rng) {
    Page p;
    p.pixels.resize(static_cast<size_t>(w * h));
    p.rgb.resize(768);
    for (auto& v : p.pixels) v = static_cast<uint8_t>(rng());
    for (auto& v : p.rgb) v = static_cast<uint8_t>(rng());
    return p;
}

// A page like `base` with `n` pixels changed and the same palette, so a
// file can store it as a delta.
inline Page nearPage(const Page& base, int n, std::mt19937& rng) {
    Page p = base;
    for (int i = 0; i < n; ++i) p.pixels[rng() % p.pixels.size()] = static_cast<uint8_t>(rng());
    return p;
}

inline Bytes frameOfPage(const Page& p) {
    return FlicBuilder::frame({FlicBuilder::color256(p.rgb), FlicBuilder::copyChunk(p.pixels)});
}

// A DELTA_FLC frame from prev to next (even width up to 254): unchanged rows
// as line-skip words, each changed row as one literal packet of its words.
inline Bytes deltaFrame(const Bytes& prev, const Bytes& next, int w, int h) {
    Bytes body;
    uint16_t lines = 0;
    int skipped = 0;
    for (int y = 0; y < h; ++y) {
        auto a = prev.begin() + y * w, b = next.begin() + y * w;
        if (std::equal(a, a + w, b)) {
            ++skipped;
            continue;
        }
        if (skipped) testsupport::putU16(body, static_cast<uint16_t>(65536 - skipped));
        skipped = 0;
        ++lines;
        testsupport::putU16(body, 1);
        body.push_back(0);
        body.push_back(static_cast<uint8_t>(w / 2));
        body.insert(body.end(), b, b + w);
    }
    Bytes payload;
    testsupport::putU16(payload, lines);
    payload.insert(payload.end(), body.begin(), body.end());
    return FlicBuilder::frame({FlicBuilder::chunk(7, payload)});
}

// A ring frame from last to first as the module writes it: page 1's
// palette first when the two differ, then the delta of the pixels.
inline Bytes ringFrameOf(const Page& last, const Page& first, int w, int h) {
    Bytes delta = deltaFrame(last.pixels, first.pixels, w, h);
    if (last.rgb == first.rgb) return delta;
    return FlicBuilder::frame({FlicBuilder::color256(first.rgb), Bytes(delta.begin() + 16, delta.end())});
}

// Frames for the pages: a page with the palette of the one before (and
// `deltas` set) is a DELTA_FLC frame, any other COLOR_256 + FLI_COPY. The
// ring frame, when asked for, is ringFrameOf the last page and the first
// (an odd width gets self-contained frames and a copy of page 1 as ring).
inline Bytes flicOf(int w, int h, const std::vector<Page>& pages, bool ring, bool deltas = true) {
    deltas = deltas && w % 2 == 0;
    FlicBuilder b;
    b.width = static_cast<uint16_t>(w);
    b.height = static_cast<uint16_t>(h);
    b.speed = 70;
    for (size_t i = 0; i < pages.size(); ++i) {
        bool delta = deltas && i > 0 && pages[i].rgb == pages[i - 1].rgb;
        b.frames.push_back(delta ? deltaFrame(pages[i - 1].pixels, pages[i].pixels, w, h) : frameOfPage(pages[i]));
    }
    if (ring && !pages.empty()) {
        b.frames.push_back(w % 2 ? frameOfPage(pages.front()) : ringFrameOf(pages.back(), pages.front(), w, h));
        b.ringFrame = true;
    }
    return b.build();
}

struct Header {
    uint32_t size = 0, oframe1 = 0, oframe2 = 0, speed = 0;
    uint16_t type = 0, frames = 0, width = 0, height = 0;
};

inline Header headerOf(const Bytes& f) {
    Header h;
    if (f.size() < 128) return h;
    h.size = flicGetU32(&f[0]);
    h.type = flicGetU16(&f[4]);
    h.frames = flicGetU16(&f[6]);
    h.width = flicGetU16(&f[8]);
    h.height = flicGetU16(&f[10]);
    h.speed = flicGetU32(&f[16]);
    h.oframe1 = flicGetU32(&f[80]);
    h.oframe2 = flicGetU32(&f[84]);
    return h;
}

// Offset of frame n, walking sizes from oframe1; 0 when a size runs off.
inline uint64_t frameOffset(const Bytes& f, int n) {
    Header h = headerOf(f);
    uint64_t at = h.oframe1 ? h.oframe1 : 128;
    for (int i = 0; i < n; ++i) {
        if (at + 16 > f.size()) return 0;
        uint32_t size = flicGetU32(&f[at]);
        if (size < 16) return 0;
        at += size;
    }
    return at;
}

inline std::vector<Page> loadPages(const std::string& path) {
    std::vector<Page> pages;
    Header h = headerOf(testsupport::readFile(path));
    decodefix::LoadHost host;
    for (int p = 1; p <= h.frames; ++p) {
        int32_t rc = host.load(path, p);
        EXPECT_EQ(rc, FLT_SUCCESS) << "fltLoad page " << p;
        if (rc != FLT_SUCCESS) break;
        pages.push_back({host.plane(), host.colors()});
    }
    return pages;
}

// The image and palette after frames 0 .. count - 1 (the ring frame
// included when count is frames + 1), decoded by the module.
inline Page pageAfter(const std::string& path, int count) {
    int32_t file = krnFileOpen(path.c_str(), KRN_OPEN_READ, 0x100);
    EXPECT_GE(file, 0);
    FlicHeader header;
    EXPECT_EQ(flicReadHeader(file, &header), FLT_SUCCESS);
    FlicDecodeRecord* record = static_cast<FlicDecodeRecord*>(krnBlockAlloc(sizeof(FlicDecodeRecord)));
    std::memset(record, 0, sizeof *record);
    krnBitmapInit(&record->bitmap, header.width, header.height, 8);
    krnBitmapAllocate(&record->bitmap, 1);
    Page out;
    EXPECT_EQ(decodeFrames(&header, file, record, static_cast<uint16_t>(count), 0), FLT_SUCCESS);
    Bytes row(header.width);
    for (int y = 0; y < header.height; ++y) {
        krnBitmapGetRow(&record->bitmap, row.data(), y, header.width);
        out.pixels.insert(out.pixels.end(), row.begin(), row.end());
    }
    out.rgb.assign(record->colors, record->colors + 768);
    krnBitmapFree(&record->bitmap);
    krnBlockFree(record);
    krnFileClose(file);
    return out;
}

// Everything a finished edit must leave: the model's pages, the walk of
// `frames` frames landing on the ring frame (or the end when there is
// none), the ring frame turning the last page into the first, pixels and
// palette, and the header's size equal to the file's length.
inline void expectFile(const std::string& path, const std::vector<Page>& model, bool ring, const std::string& what) {
    SCOPED_TRACE(what);
    Bytes f = testsupport::readFile(path);
    Header h = headerOf(f);
    ASSERT_EQ(h.frames, model.size());
    EXPECT_EQ(h.size, f.size()) << "header size against file length";
    uint64_t end = frameOffset(f, h.frames);
    ASSERT_NE(end, 0u) << "frame walk runs off the file";
    if (ring) {
        ASSERT_LE(end + 16, f.size()) << "no ring frame";
        EXPECT_EQ(end + flicGetU32(&f[end]), f.size()) << "ring frame does not end the file";
    } else {
        EXPECT_EQ(end, f.size()) << "walk should end at the end of the file";
    }
    std::vector<Page> pages = loadPages(path);
    ASSERT_EQ(pages.size(), model.size());
    for (size_t i = 0; i < model.size(); ++i) {
        EXPECT_TRUE(pages[i].pixels == model[i].pixels) << "pixels of page " << i + 1;
        EXPECT_TRUE(pages[i].rgb == model[i].rgb) << "palette of page " << i + 1;
    }
    if (ring && !model.empty()) {
        Page looped = pageAfter(path, h.frames + 1);
        EXPECT_TRUE(looped.pixels == model.front().pixels) << "ring frame does not loop to page 1";
        EXPECT_TRUE(looped.rgb == model.front().rgb) << "ring frame does not restore page 1's palette";
    }
}

// Every frame FFmpeg decodes (see testsupport::ffmpegPath for where it
// runs): w * h indices, then 256 entries of blue, green, red, alpha.
inline std::vector<Page> ffmpegFrames(const std::string& path, int w, int h, const std::string& out) {
    std::string cmd = testsupport::ffmpegPath() + " -hide_banner -v error -y -i '" + path +
                      "' -fps_mode passthrough -f rawvideo -pix_fmt pal8 '" + out + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    Bytes raw = testsupport::readFile(out);
    size_t frame = static_cast<size_t>(w * h) + 1024;
    EXPECT_EQ(raw.size() % frame, 0u);
    std::vector<Page> frames;
    for (size_t at = 0; at + frame <= raw.size(); at += frame) {
        Page p;
        p.pixels.assign(raw.begin() + static_cast<long>(at), raw.begin() + static_cast<long>(at + w * h));
        for (size_t e = 0; e < 256; ++e) {
            const uint8_t* q = &raw[at + static_cast<size_t>(w * h) + 4 * e];
            p.rgb.insert(p.rgb.end(), {q[2], q[1], q[0]});
        }
        frames.push_back(p);
    }
    return frames;
}

// The Python that has Pillow, or "" (also on Windows, whose tests run
// under an emulator).
inline std::string pillowPython() {
#if defined(_WIN32)
    return std::string();
#else
    const char* python = "/usr/bin/python3";
    std::string probe = std::string(python) + " -c 'import PIL' 2>/dev/null";
    return testsupport::fileExists(python) && std::system(probe.c_str()) == 0 ? python : std::string();
#endif
}

// The index plane of every frame Pillow decodes, one after the other.
inline std::vector<Bytes> pillowPlanes(const std::string& path, int w, int h, const std::string& out) {
    std::string cmd = pillowPython() +
                      " -c 'import sys; from PIL import Image, ImageSequence; "
                      "open(sys.argv[2], \"wb\").write(b\"\".join(f.tobytes() for f in "
                      "ImageSequence.Iterator(Image.open(sys.argv[1]))))' '" +
                      path + "' '" + out + "'";
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    Bytes raw = testsupport::readFile(out);
    size_t frame = static_cast<size_t>(w * h);
    std::vector<Bytes> planes;
    for (size_t at = 0; at + frame <= raw.size(); at += frame)
        planes.emplace_back(raw.begin() + static_cast<long>(at), raw.begin() + static_cast<long>(at + frame));
    return planes;
}

// Saves a page through fltSave and the test host.
inline int32_t savePage(const std::string& path, int w, int h, const Page& page,
                        savehost::SaveMode mode = savehost::SaveMode::Default, int32_t pageNumber = 1,
                        KrnBitmap* stampSource = nullptr) {
    savehost::SavePage host(w, h);
    host.setImage(page.pixels);
    host.setPalette(page.rgb);
    FltSaveArgs args;
    savehost::fillSaveArgs(&args, &host, path, mode, pageNumber, stampSource);
    return fltSave(&args);
}

inline int32_t deletePage(const std::string& path, int32_t page) {
    FltDeleteArgs args = {path.c_str(), page};
    return fltDeletePage(&args);
}

// One row of a table of edits: a save of an image in `mode` at `page`, or
// with SaveMode::Default the deletion of the page, and the pages after it.
struct EditRow {
    const char* name;
    savehost::SaveMode mode;
    int32_t page;
    std::vector<Page> model;
    int32_t apply(const std::string& path, int w, int h, const Page& image) const {
        if (mode == savehost::SaveMode::Default) return deletePage(path, page);
        return savePage(path, w, h, image, mode, page);
    }
};

inline int32_t stampOf(const std::string& path) {
    KrnBitmap bm;
    std::memset(&bm, 0, sizeof bm);
    FltStampArgs args = {path.c_str(), &bm};
    int32_t rc = fltGetStamp(&args);
    krnBitmapFree(&bm);
    return rc;
}

// A stamp source: an 8-bit bitmap with a palette, freed with the object.
struct StampSource {
    savehost::SavePage page;
    StampSource(int w, int h, uint32_t seed) : page(w, h) { page.fillRandom(seed); }
    KrnBitmap* bitmap() { return &page.bitmap; }
};

// The small file the fault sweeps edit: five pages of kSmallWidth x
// kSmallHeight, the third a few pixels off the second (a delta frame),
// and a ring frame.
constexpr int kSmallWidth = 8, kSmallHeight = 6;

inline Bytes fiveFrames(uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<Page> pages;
    for (int i = 0; i < 5; ++i)
        pages.push_back(i == 2 ? nearPage(pages.back(), 4, rng) : randomPage(kSmallWidth, kSmallHeight, rng));
    return flicOf(kSmallWidth, kSmallHeight, pages, true);
}

// A save of one small page whose host page and stamp source exist before
// it runs, so a sweep that arms a fault counts only the calls the save
// makes. Callable again and again with the same page.
struct PreparedSave {
    savehost::SavePage host{kSmallWidth, kSmallHeight};
    StampSource source{kSmallWidth, kSmallHeight, 3};
    savehost::SaveMode mode;
    int32_t page;
    bool stamp;
    PreparedSave(savehost::SaveMode m, int32_t p, bool s) : mode(m), page(p), stamp(s) {
        host.fillRandom(static_cast<uint32_t>(p) + 40);
    }
    int32_t operator()(const std::string& path) {
        FltSaveArgs args;
        savehost::fillSaveArgs(&args, &host, path, mode, page, stamp ? source.bitmap() : nullptr);
        return fltSave(&args);
    }
};

}  // namespace editfix
