// host_fixtures.h -- what the host tests share: the loaded module, small
// images, FLIC files made of self-contained frames, reference digests.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "host/flic_host.h"
#include "support/test_support.h"

namespace hosttest {

using testsupport::Bytes;

// The module beside the test executable, loaded once for all tests.
inline const flichost::Module& module() {
    static flichost::Module* m = [] {
        auto* loaded = new flichost::Module();
        std::string error;
        if (!loaded->load(flichost::Module::defaultPath(), &error))
            ADD_FAILURE() << "module did not load: " << error;
        return loaded;
    }();
    return *m;
}

// A random image; palette entries are distinct so a palette mix-up shows.
inline flichost::Image randomImage(int32_t width, int32_t height, uint32_t seed) {
    std::mt19937 rng(seed);
    flichost::Image image;
    image.width = width;
    image.height = height;
    image.indices.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (auto& p : image.indices) p = static_cast<uint8_t>(rng());
    for (auto& c : image.palette) c = static_cast<uint8_t>(rng());
    return image;
}

// An FLC (or FLI) file whose frames are COLOR_256 + FLI_COPY, one per image.
inline Bytes selfContainedFlic(const std::vector<flichost::Image>& images, uint16_t type = 0xAF12,
                               uint32_t speed = 40) {
    testsupport::FlicBuilder b;
    b.type = type;
    b.width = static_cast<uint16_t>(images.at(0).width);
    b.height = static_cast<uint16_t>(images.at(0).height);
    b.speed = speed;
    for (const auto& im : images) {
        Bytes rgb(im.palette.begin(), im.palette.end());
        b.frames.push_back(testsupport::FlicBuilder::frame(
            {testsupport::FlicBuilder::color256(rgb), testsupport::FlicBuilder::copyChunk(im.indices)}));
    }
    return b.build();
}

// Pages that must equal: indices and palette.
inline void expectSamePage(const flichost::Image& expected, const flichost::Image& actual, const std::string& what) {
    ASSERT_EQ(expected.width, actual.width) << what;
    ASSERT_EQ(expected.height, actual.height) << what;
    EXPECT_TRUE(expected.indices == actual.indices) << what << ": indices differ";
    EXPECT_TRUE(expected.palette == actual.palette) << what << ": palette differs";
}

struct ReferenceLine {
    std::string indices, palette, paletteShifted;
};

// shared/reference/NAME.txt: "page indices palette palette>>2" per line.
inline std::vector<ReferenceLine> readReference(const std::string& name) {
    std::vector<ReferenceLine> lines;
    std::ifstream in(testsupport::referencePath(name + ".txt"));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        int page = 0;
        ReferenceLine r;
        if (fields >> page >> r.indices >> r.palette >> r.paletteShifted) lines.push_back(r);
    }
    return lines;
}

}  // namespace hosttest
