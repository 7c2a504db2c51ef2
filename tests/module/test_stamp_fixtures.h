// test_stamp_fixtures.h -- small FLIC files with postage stamps, and checks
// of what fltGetStamp leaves behind, shared by the stamp tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <cstring>
#include <string>
#include <vector>

#include "filter/filter_api.h"
#include "test_decode_fixtures.h"

namespace stampfix {

using testsupport::Bytes;
using testsupport::FlicBuilder;

// A PSTAMP sub-chunk: height, width, xlate 1, the image sub-chunk header
// (its size counts its own 6 bytes) and the image data.
inline Bytes pstamp(uint16_t width, uint16_t height, uint16_t type, const Bytes& data) {
    Bytes p;
    testsupport::putU16(p, height);
    testsupport::putU16(p, width);
    testsupport::putU16(p, 1);
    testsupport::putU32(p, static_cast<uint32_t>(data.size() + 6));
    testsupport::putU16(p, type);
    p.insert(p.end(), data.begin(), data.end());
    return FlicBuilder::chunk(18, p);
}

// A BYTE_RUN payload of the rows of a width x height image, each line one
// literal packet per run of at most 127 pixels.
inline Bytes byteRunLiterals(const Bytes& pixels, int width, int height) {
    Bytes b;
    for (int r = 0; r < height; ++r) {
        b.push_back(static_cast<uint8_t>((width + 126) / 127));
        for (int x = 0; x < width; x += 127) {
            int n = std::min(127, width - x);
            b.push_back(static_cast<uint8_t>(-n));
            b.insert(b.end(), pixels.begin() + r * width + x, pixels.begin() + r * width + x + n);
        }
    }
    return b;
}

inline Bytes grey768() {
    Bytes rgb(768);
    for (int i = 0; i < 768; ++i) rgb[i] = static_cast<uint8_t>(i / 3);
    return rgb;
}

inline FlicBuilder oneFrame(uint16_t width, uint16_t height, const std::vector<Bytes>& chunks) {
    FlicBuilder b;
    b.width = width;
    b.height = height;
    b.frames.push_back(FlicBuilder::frame(chunks));
    return b;
}

using decodefix::counters;
using decodefix::expectNothingLeft;

// The host's bitmap, holding storage and a pattern, so a failed call that
// touched it shows.
struct HostBitmap : decodefix::Image {
    HostBitmap() : Image(5, 4) {}

    // The record's bytes and then every row, as they stand.
    Bytes snapshot() {
        Bytes s(reinterpret_cast<const uint8_t*>(&bm), reinterpret_cast<const uint8_t*>(&bm) + sizeof bm);
        Bytes rows = pixels();
        s.insert(s.end(), rows.begin(), rows.end());
        return s;
    }
    // Every row at the bitmap's present size.
    Bytes pixels() {
        Bytes all, row(static_cast<size_t>(bm.width));
        for (int r = 0; r < bm.height; ++r) {
            EXPECT_EQ(krnBitmapGetRow(&bm, row.data(), r, bm.width), bm.width);
            all.insert(all.end(), row.begin(), row.end());
        }
        return all;
    }
};

inline int32_t getStamp(const std::string& path, KrnBitmap* bitmap) {
    FltStampArgs args = {path.c_str(), bitmap};
    return fltGetStamp(&args);
}

}  // namespace stampfix
