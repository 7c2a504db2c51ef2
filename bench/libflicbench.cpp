// libflicbench.cpp -- the C library's reads and writes timed by scripts/bench:
//   libflicbench read-all FILE        every page, in order
//   libflicbench read-rgba FILE       every page, in order, as RGBA
//   libflicbench read-page FILE N     page N alone, after opening
//   libflicbench read-upto FILE N     pages 1 to N, in order
//   libflicbench write-all FILE OUT   every page read and written to OUT in
//                                     the file's variant and delay
// Exit 0 on success; 1 with the failure on stderr.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <flicfilter/flic.h>

namespace {

int failed(const std::string& what, int code) {
    std::fprintf(stderr, "libflicbench: %s: %s\n", what.c_str(), flic_strerror(code));
    return 1;
}

// Reads every page as RGBA into one buffer, as a viewer draws them.
int readRgba(flic_file* f, const flic_info& info) {
    std::vector<uint8_t> rgba(4 * static_cast<size_t>(info.width) * static_cast<size_t>(info.height));
    for (int page = 1; page <= info.frames; ++page) {
        int code = flic_read_page_rgba(f, page, rgba.data(), 4 * static_cast<ptrdiff_t>(info.width));
        if (code != FLIC_OK) return failed("page " + std::to_string(page), code);
    }
    return 0;
}

// Reads pages first..last into one buffer; each is handed to the writer
// when there is one.
int readPages(flic_file* f, const flic_info& info, int first, int last, flic_writer* w) {
    std::vector<uint8_t> indices(static_cast<size_t>(info.width) * static_cast<size_t>(info.height));
    uint8_t palette[768];
    for (int page = first; page <= last; ++page) {
        int code = flic_read_page(f, page, indices.data(), info.width, palette);
        if (code != FLIC_OK) return failed("page " + std::to_string(page), code);
        if (w && (code = flic_writer_add_page(w, indices.data(), info.width, palette, 0)) != FLIC_OK)
            return failed("writing page " + std::to_string(page), code);
    }
    return 0;
}

int writeAll(flic_file* f, const flic_info& info, const char* out) {
    flic_write_options options{info.width, info.height, info.variant, info.delay_ms, 0};
    flic_writer* w = nullptr;
    int code = flic_writer_open(out, &options, &w);
    if (code != FLIC_OK) return failed(out, code);
    if (readPages(f, info, 1, info.frames, w) != 0) {
        flic_writer_abort(w);
        return 1;
    }
    code = flic_writer_close(w);
    return code == FLIC_OK ? 0 : failed(out, code);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 && !(argc == 3 && (std::string(argv[1]) == "read-all" || std::string(argv[1]) == "read-rgba"))) {
        std::fprintf(stderr, "usage: libflicbench read-all|read-rgba FILE | read-page|read-upto FILE N | write-all FILE OUT\n");
        return 2;
    }
    const std::string mode = argv[1];
    flic_file* f = nullptr;
    int code = flic_open(argv[2], &f);
    if (code != FLIC_OK) return failed(argv[2], code);
    flic_info info{};
    flic_get_info(f, &info);
    int result = 2;
    if (mode == "read-all") result = readPages(f, info, 1, info.frames, nullptr);
    else if (mode == "read-rgba") result = readRgba(f, info);
    else if (mode == "read-page") result = readPages(f, info, std::atoi(argv[3]), std::atoi(argv[3]), nullptr);
    else if (mode == "read-upto") result = readPages(f, info, 1, std::atoi(argv[3]), nullptr);
    else if (mode == "write-all") result = writeAll(f, info, argv[3]);
    else std::fprintf(stderr, "libflicbench: unknown mode %s\n", mode.c_str());
    flic_close(f);
    return result;
}
