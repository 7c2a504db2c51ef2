// cmd_export.cpp -- flic export FILE OUTDIR [--pages A-B] [--force]: pages as
// 8-bit indexed PNGs OUTDIR/page-0001.png and on, each with its palette.
#include <cstdio>
#include <filesystem>

#include "cli/cli_common.h"
#include "cli/commands.h"
#include "cli/page_pipeline.h"
#include "cli/png_io.h"

namespace cli {

namespace {

std::string pageFile(const std::string& dir, int32_t page) {
    char name[32];
    std::snprintf(name, sizeof name, "page-%04d.png", page);
    return (std::filesystem::u8path(dir) / name).u8string();
}

}  // namespace

int cmdExport(const Args& args) {
    ParsedArgs parsed = parseArgs("export", args, {"--force"}, {"--pages"}, 2, 2);
    const std::string& path = parsed.positional[0];
    const std::string& outDir = parsed.positional[1];
    int32_t first = 1, last = kLastPage;
    auto range = parsed.values.find("--pages");
    if (range != parsed.values.end()) parsePageRange("export", range->second, &first, &last);
    flichost::FlicFile file(module(), path);
    openFlic(file);
    int32_t frames = file.info().frames;
    last = resolvePage(last, frames);
    if (range != parsed.values.end() && (last > frames || first > last))
        fail(path, "--pages " + range->second + " goes past the last page, " + std::to_string(frames),
             FLT_ERR_BAD_PAGE);

    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::u8path(outDir), ec);
    if (!std::filesystem::is_directory(std::filesystem::u8path(outDir), ec)) fail(outDir, "cannot make the directory", 0);
    for (int32_t page = first; page <= last; ++page) refuseExisting(pageFile(outDir, page), parsed.has("--force"));

    int32_t written = 0;
    PageStages stages;
    stages.encode = [&](PageJob& job) {
        const flichost::Image& image = job.image;
        std::string out = pageFile(outDir, job.page);
        std::string error;
        if (!writeIndexedPng(out, static_cast<uint32_t>(image.width), static_cast<uint32_t>(image.height),
                             image.indices.data(), image.palette.data(), 256, &error))
            fail(out, error, 0);
    };
    stages.emit = [&](PageJob&) { ++written; };
    pipePages(file, first, last, stages, "export");
    std::fprintf(stderr, "flic: %d page%s written to %s\n", written, written == 1 ? "" : "s", outDir.c_str());
    return 0;
}

}  // namespace cli
