// cmd_edit.cpp -- flic append | insert | replace | delete: one page of an
// existing FLC file changed. The edit is made on a copy that replaces the
// file only when the module reports success.
#include <cstdio>

#include "cli/cli_common.h"
#include "cli/commands.h"
#include "cli/page_image.h"
#include "cli/temp_sibling.h"

namespace cli {

namespace {

// The file's description; an edit needs an existing, readable FLIC file.
flichost::FileInfo describe(const std::string& path) {
    flichost::FlicFile file(module(), path);
    openFlic(file);
    return file.info();
}

void checkPageRange(const std::string& path, int32_t page, int32_t highest) {
    if (page < 1 || page > highest) {
        std::string range = highest < 1 ? "the file has no pages" : "pages run from 1 to " + std::to_string(highest);
        fail(path, "no page " + std::to_string(page) + ": " + range, FLT_ERR_BAD_PAGE);
    }
}

// Saves image into the file at path in the given mode, on a copy.
void savePageInPlace(const std::string& path, const std::string& imagePath, flichost::SaveMode mode, int32_t page,
                     bool stamp, bool dither) {
    flichost::Image image = loadPageImage(imagePath, dither);
    TempSibling copy(path, true);
    flichost::SaveOptions options;
    options.mode = mode;
    options.page = page;
    options.stampSource = stamp ? &image : nullptr;
    flichost::SaveReport report;
    check(flichost::savePage(module(), copy.path(), image, options, &report), path);
    copy.commit();
    if (report.resized)
        std::fprintf(stderr, "flic: %s: %dx%d image resized to the file's %dx%d\n", imagePath.c_str(), image.width,
                     image.height, report.savedWidth, report.savedHeight);
}

}  // namespace

int cmdAppend(const Args& args) {
    ParsedArgs parsed = parseArgs("append", args, {"--dither"}, {}, 2, 2);
    const std::string& path = parsed.positional[0];
    describe(path);
    savePageInPlace(path, parsed.positional[1], flichost::SaveMode::Append, 0, false, parsed.has("--dither"));
    return 0;
}

namespace {

// insert and replace: FILE PAGE IMAGE [--stamp] [--dither]. Insert takes one
// page past the last (an append); replace only existing pages.
int saveAtPage(const std::string& command, const Args& args, flichost::SaveMode mode, int32_t pagesPastLast) {
    ParsedArgs parsed = parseArgs(command, args, {"--dither", "--stamp"}, {}, 3, 3);
    const std::string& path = parsed.positional[0];
    int32_t page = parsePage(command, parsed.positional[1]);
    flichost::FileInfo info = describe(path);
    page = resolvePage(page, info.frames);
    if (parsed.has("--stamp") && page != 1) usageError(command, "--stamp is for page 1 only");
    checkPageRange(path, page, info.frames + pagesPastLast);
    savePageInPlace(path, parsed.positional[2], mode, page, parsed.has("--stamp"), parsed.has("--dither"));
    return 0;
}

}  // namespace

int cmdInsert(const Args& args) { return saveAtPage("insert", args, flichost::SaveMode::Insert, 1); }

int cmdReplace(const Args& args) { return saveAtPage("replace", args, flichost::SaveMode::Replace, 0); }

int cmdDelete(const Args& args) {
    ParsedArgs parsed = parseArgs("delete", args, {}, {}, 2, 2);
    const std::string& path = parsed.positional[0];
    int32_t page = parsePage("delete", parsed.positional[1]);
    flichost::FileInfo info = describe(path);
    page = resolvePage(page, info.frames);
    checkPageRange(path, page, info.frames);
    TempSibling copy(path, true);
    check(flichost::deletePage(module(), copy.path(), page), path);
    copy.commit();
    return 0;
}

}  // namespace cli
