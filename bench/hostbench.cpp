// hostbench.cpp -- host operations timed by scripts/bench without the tool
// around them (no safety copy, no PNG):
//   hostbench load-all FILE    fltLoad of every page, one at a time, in order
//   hostbench load-last FILE   one fltLoad of the last page
//   hostbench append FILE      fltSave appending one page of the file's size
// Exit 0 on success; 1 with the failure's name on stderr.
#include <cstdio>
#include <cstring>
#include <string>

#include "host/flic_host.h"

namespace {

int failed(const std::string& what, int32_t code) {
    std::fprintf(stderr, "hostbench: %s: %s\n", what.c_str(), flichost::resultName(code).c_str());
    return 1;
}

// A page that no frame of a benchmark file shows: diagonal bands over a grey
// ramp, so the append writes a frame of ordinary size.
flichost::Image bandedPage(int32_t width, int32_t height) {
    flichost::Image image;
    image.width = width;
    image.height = height;
    image.indices.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            image.indices[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
                static_cast<uint8_t>((x + 2 * y) / 8);
    for (int i = 0; i < 256; ++i) image.palette[3 * i] = image.palette[3 * i + 1] = image.palette[3 * i + 2] =
        static_cast<uint8_t>(i);
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: hostbench load-all|load-last|append FILE\n");
        return 2;
    }
    std::string mode = argv[1], path = argv[2];
    flichost::Module module;
    std::string error;
    if (!module.load(flichost::Module::defaultPath(), &error)) {
        std::fprintf(stderr, "hostbench: %s\n", error.c_str());
        return 1;
    }
    flichost::FlicFile file(module, path);
    int32_t result = file.open();
    if (result != FLT_SUCCESS) return failed(path, result);
    const flichost::FileInfo& info = file.info();
    flichost::Image image;
    if (mode == "load-all" || mode == "load-last") {
        for (int32_t page = mode == "load-all" ? 1 : info.frames; page <= info.frames; ++page) {
            result = file.loadPage(page, &image);
            if (result != FLT_SUCCESS) return failed(path + ": page " + std::to_string(page), result);
        }
        return 0;
    }
    if (mode == "append") {
        flichost::SaveOptions options;
        options.mode = flichost::SaveMode::Append;
        result = flichost::savePage(module, path, bandedPage(info.width, info.height), options);
        return result == FLT_SUCCESS ? 0 : failed(path, result);
    }
    std::fprintf(stderr, "hostbench: no such mode: %s\n", mode.c_str());
    return 2;
}
