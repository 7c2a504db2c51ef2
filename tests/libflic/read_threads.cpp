// read_threads.cpp -- eight threads, each reading every page of its own
// file through flicfilter/flic.h, get what one thread gets from each file
// alone: a digest of every page's indices and palette.
// Usage: read_threads FILE...
#include <flicfilter/flic.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

// FNV-1a over every page in order, or the failure's text.
std::string digestPages(const char* path) {
    flic_file* f = nullptr;
    flic_info info{};
    int rc = flic_open(path, &f);
    if (rc == FLIC_OK) rc = flic_get_info(f, &info);
    std::vector<uint8_t> pixels(static_cast<size_t>(info.width) * static_cast<size_t>(info.height) + 768);
    uint64_t hash = 1469598103934665603ull;
    for (int page = 1; rc == FLIC_OK && page <= info.frames; ++page) {
        rc = flic_read_page(f, page, pixels.data(), info.width, pixels.data() + pixels.size() - 768);
        for (uint8_t b : pixels) hash = (hash ^ b) * 1099511628211ull;
    }
    flic_close(f);
    return rc == FLIC_OK ? std::to_string(info.frames) + " pages " + std::to_string(hash) : flic_strerror(rc);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return std::fprintf(stderr, "usage: read_threads FILE...\n"), 2;
    const int threads = 8;
    std::vector<std::string> alone, together(threads);
    for (int i = 1; i < argc; ++i) alone.push_back(digestPages(argv[i]));
    std::vector<std::thread> running;
    for (int t = 0; t < threads; ++t)
        running.emplace_back([&, t] { together[t] = digestPages(argv[1 + t % (argc - 1)]); });
    for (std::thread& t : running) t.join();
    int failures = 0;
    for (int t = 0; t < threads; ++t) {
        const std::string& want = alone[t % (argc - 1)];
        bool same = together[t] == want && want.find(" pages ") != std::string::npos;
        failures += !same;
        std::printf("%s thread %d, %s: %s\n", same ? "ok  " : "FAIL", t, argv[1 + t % (argc - 1)], together[t].c_str());
    }
    return failures ? 1 : 0;
}
