// cmd_export.cpp -- flic export FILE OUTDIR [--pages A-B] [--keep-going] [--force] [--quiet]:
// pages as 8-bit indexed PNGs OUTDIR/page-0001.png and on, each with its
// palette. The pages appear together when all are written: a failure or an
// interrupt leaves none of them.
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "cli/cli_common.h"
#include "cli/commands.h"
#include "cli/flic_reader.h"
#include "cli/keep_going.h"
#include "cli/made_folders.h"
#include "cli/page_image.h"
#include "cli/safe_files.h"
#include "filesafe/file_identity.h"
#include "pages/page_pipeline.h"
#include "pages/work_step.h"

namespace cli {

namespace {

const char kPagePrefix[] = "page-";

std::string pageFile(const std::string& dir, int32_t page) {
    char name[32];
    std::snprintf(name, sizeof name, "%s%04d.png", kPagePrefix, page);
    return (std::filesystem::u8path(dir) / name).u8string();
}

// OUTDIR must be a directory, or nothing yet.
void refuseFileAsDirectory(const std::string& dir) {
    std::error_code ec;
    std::filesystem::file_status st = std::filesystem::status(std::filesystem::u8path(dir), ec);
    if (std::filesystem::exists(st) && !std::filesystem::is_directory(st))
        fail(dir, "is a file: export writes its pages as PNGs into a directory (flic gif makes one GIF)", 0);
}

}  // namespace

int cmdExport(const Args& args) {
    ParsedArgs parsed = parseArgs("export", args, {"--force", "--quiet", kKeepGoingFlag}, {"--pages"}, 2, 2);
    const std::string& path = parsed.positional[0];
    const std::string& outDir = parsed.positional[1];
    refuseFileNameForDirectory("export", outDir);
    int32_t first = 1, last = kLastPage;
    auto range = parsed.values.find("--pages");
    if (range != parsed.values.end()) parsePageRange("export", range->second, &first, &last);
    filesafe::InputWatch input;
    must(input.start(path));
    FlicReader file(path);
    file.open();
    int32_t frames = file.info().frames;
    if (range != parsed.values.end()) fitPageRange(path, range->second, frames, &first, &last);
    else last = frames;
    BadPage bad;
    if (parsed.has(kKeepGoingFlag)) bad = findBadPage(path, first, last);
    last = lastGoodPage(bad, last);
    if (last < first) return reportBadPage(path, bad, first, 0);

    refuseFileAsDirectory(outDir);
    MadeFolders directory;  // OUTDIR, removed again if the export fails
    directory.make(outDir);
    for (int32_t page = first; page <= last; ++page) refuseExisting(pageFile(outDir, page), parsed.has("--force"));
    clearStaleTemps(outDir, kPagePrefix);

    const bool quiet = parsed.has("--quiet");
    filesafe::OutputSet pages(filesafe::OutputFile::existingFor(parsed.has("--force")));
    // Each page's temporary file is made here, in page order, and written
    // and closed by a worker; all are renamed once every page is written.
    pages::WorkStep step(outDir, "writing the pages");
    std::vector<filesafe::OutputFile*> outputs(static_cast<size_t>(last - first + 1));
    pages::PageStages stages;
    stages.loaded = [&](pages::PageJob& job) { return pages.add(pageFile(outDir, job.page), &outputs[job.page - first]); };
    stages.encode = [&](pages::PageJob& job) { return writePagePng(*outputs[job.page - first], job.image); };
    must(pages::pipePages(file.source(), first, last, stages, quiet ? "" : "export"));
    must(input.checkUnchanged());
    must(pages.commitAll());
    directory.keep();
    int32_t written = static_cast<int32_t>(pages.size());
    note(quiet, "%d page%s written to %s", written, written == 1 ? "" : "s", outDir.c_str());
    return reportBadPage(path, bad, first, written);
}

}  // namespace cli
