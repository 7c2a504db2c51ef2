// cmd_edit.cpp -- flic append | insert | replace | delete: one page of an
// existing FLC file changed. The edit is made on a copy that replaces the
// file only when the edit succeeds, so the file is as before or as after
// whatever happens, under the edit lock, so edits at once take turns. A
// file with a postage stamp keeps one when page 1 changes, made from the
// new page 1, unless --no-stamp. The C library's compact edit writes the
// new frames; --no-pack has the module save them instead.
#include <cerrno>
#include <cstdio>

#include <flicfilter/flic.h>

#include "cli/cli_common.h"
#include "cli/commands.h"
#include "cli/page_image.h"
#include "cli/safe_files.h"

namespace cli {

namespace {

// The file's description; a save needs an existing FLC file with room for
// the pages it adds (a deletion works on FLI files too).
flichost::FileInfo describeEditable(const std::string& path, int32_t pagesAdded, bool saves = true) {
    flichost::FlicFile file(module(), path);
    openFlic(file);
    if (saves) checkEditable(path, file.info(), pagesAdded);
    return file.info();
}

bool hasStamp(const std::string& path) {
    flichost::Image stamp;
    return flichost::readStamp(module(), path, &stamp) == FLT_SUCCESS;
}

// pagesAdded 1 (insert): PAGE names the place a page goes in, 1 to frames + 1.
void checkPageRange(const std::string& path, int32_t page, int32_t frames, int32_t pagesAdded) {
    int32_t highest = frames + pagesAdded;
    if (page >= 1 && page <= highest) return;
    std::string range;
    if (pagesAdded == 0)
        range = frames < 1 ? "the file has no pages" : "pages run from 1 to " + std::to_string(frames);
    else if (frames < 1)
        range = "the file has no pages: a page goes in at 1 (or append one)";
    else
        range = "a page goes in at 1 to " + std::to_string(highest) + " (" + std::to_string(highest) + ": after the last)";
    fail(path, "no page " + std::to_string(page) + ": " + range, FLT_ERR_BAD_PAGE);
}

// Whether a new page 1 gets a stamp: asked for, or the file had one.
bool stampPageOne(const std::string& command, const ParsedArgs& parsed, const std::string& path, int32_t page) {
    if (parsed.has("--stamp") && parsed.has("--no-stamp")) usageError(command, "--stamp and --no-stamp exclude each other");
    if (parsed.has("--stamp") && page != 1) usageError(command, "--stamp is for page 1 only");
    if (page != 1 || parsed.has("--no-stamp")) return false;
    return parsed.has("--stamp") || hasStamp(path);
}

void save(const std::string& name, const std::string& temp, const flichost::Image& image,
          const flichost::SaveOptions& options, flichost::SaveReport* report = nullptr) {
    errno = 0;
    int32_t result = flichost::savePage(module(), temp, image, options, report);
    check(result, name, "", errno);
}

const char kNoPackFlag[] = "--no-pack";

// The result the tool reports for a code of the C library.
int32_t resultOf(int code) {
    static const struct {
        int code;
        int32_t result;
    } kResults[] = {
        {FLIC_OK, FLT_SUCCESS},           {FLIC_E_NO_MEMORY, FLT_ERR_NO_MEMORY}, {FLIC_E_OPEN, FLT_ERR_OPEN},
        {FLIC_E_READ, FLT_ERR_READ},      {FLIC_E_FORMAT, FLT_ERR_FORMAT},       {FLIC_E_PAGE, FLT_ERR_BAD_PAGE},
        {FLIC_E_SIZE, FLT_ERR_SIZE},      {FLIC_E_WRITE, FLT_ERR_WRITE},         {FLIC_E_FULL, FLT_ERR_FORMAT},
    };
    for (const auto& entry : kResults)
        if (entry.code == code) return entry.result;
    return FLT_ERR_FORMAT;
}

int stampFlags(bool stamp) { return stamp ? FLIC_EDIT_STAMP : FLIC_EDIT_NO_STAMP; }

// The C library's compact edit of the file at path, written over a copy
// (which carries the file's mode and owner) that then replaces it;
// failures end the command.
void compactEdit(const std::string& path, const flic_edit& edit) {
    clearStaleTemps(path);
    filesafe::OutputFile out;
    must(out.open(path, filesafe::OutputFile::Start::CopyOfTarget));
    const std::string temp = tempPathOf(out);
    errno = 0;
    int code = flic_edit_write(path.c_str(), &edit, temp.c_str());
    check(resultOf(code), path, "", errno);
    must(out.commit());
}

// Saves image into the file at path in the given mode, on a copy: compact
// frames unless the module's (modulesFrames).
void savePageInPlace(const std::string& path, const std::string& imagePath, flichost::SaveMode mode, int32_t page,
                     bool stamp, bool dither, bool modulesFrames) {
    flichost::Image image = loadPageImage(imagePath, dither);
    flichost::SaveReport report;
    if (modulesFrames) {
        clearStaleTemps(path);
        filesafe::OutputFile copy;
        must(copy.open(path, filesafe::OutputFile::Start::CopyOfTarget));
        flichost::SaveOptions options;
        options.mode = mode;
        options.page = page;
        options.stampSource = stamp ? &image : nullptr;
        save(path, tempPathOf(copy), image, options, &report);
        must(copy.commit());
    } else {
        flichost::FileInfo info = describeEditable(path, 0, false);
        flic_image picture{image.indices.data(), image.width, image.width, image.height, image.palette.data()};
        int kind = mode == flichost::SaveMode::Replace ? FLIC_EDIT_REPLACE : FLIC_EDIT_INSERT;
        compactEdit(path, flic_edit{kind, mode == flichost::SaveMode::Append ? 0 : page, &picture, stampFlags(stamp)});
        report.resized = image.width != info.width || image.height != info.height;
        report.savedWidth = info.width;
        report.savedHeight = info.height;
    }
    if (report.resized)
        std::fprintf(stderr, "flic: %s: %dx%d image resized to the file's %dx%d\n", imagePath.c_str(), image.width,
                     image.height, report.savedWidth, report.savedHeight);
}

}  // namespace

int cmdAppend(const Args& args) {
    ParsedArgs parsed = parseArgs("append", args, {"--dither", kNoWaitFlag, kNoPackFlag}, {}, 2, 2);
    const std::string& path = parsed.positional[0];
    filesafe::EditLock lock;
    lockForEdit(lock, path, !parsed.has(kNoWaitFlag));
    describeEditable(path, 1);
    savePageInPlace(path, parsed.positional[1], flichost::SaveMode::Append, 0, false, parsed.has("--dither"),
                    parsed.has(kNoPackFlag));
    return 0;
}

namespace {

// insert and replace: FILE PAGE IMAGE [--stamp | --no-stamp] [--dither].
// Insert takes one page past the last (an append); replace only existing
// pages.
int saveAtPage(const std::string& command, const Args& args, flichost::SaveMode mode, int32_t pagesAdded) {
    ParsedArgs parsed =
        parseArgs(command, args, {"--dither", "--stamp", "--no-stamp", kNoWaitFlag, kNoPackFlag}, {}, 3, 3);
    const std::string& path = parsed.positional[0];
    int32_t page = parsePage(command, parsed.positional[1]);
    filesafe::EditLock lock;
    lockForEdit(lock, path, !parsed.has(kNoWaitFlag));
    flichost::FileInfo info = describeEditable(path, pagesAdded);
    page = resolvePage(page, info.frames);
    bool stamp = stampPageOne(command, parsed, path, page);
    checkPageRange(path, page, info.frames, pagesAdded);
    savePageInPlace(path, parsed.positional[2], mode, page, stamp, parsed.has("--dither"), parsed.has(kNoPackFlag));
    return 0;
}

}  // namespace

int cmdInsert(const Args& args) { return saveAtPage("insert", args, flichost::SaveMode::Insert, 1); }

int cmdReplace(const Args& args) { return saveAtPage("replace", args, flichost::SaveMode::Replace, 0); }

int cmdDelete(const Args& args) {
    ParsedArgs parsed = parseArgs("delete", args, {"--no-stamp", kNoWaitFlag, kNoPackFlag}, {}, 2, 2);
    const std::string& path = parsed.positional[0];
    int32_t page = parsePage("delete", parsed.positional[1]);
    filesafe::EditLock lock;
    lockForEdit(lock, path, !parsed.has(kNoWaitFlag));
    flichost::FileInfo info = describeEditable(path, 0, false);
    page = resolvePage(page, info.frames);
    checkPageRange(path, page, info.frames, 0);
    bool restamp = page == 1 && info.frames > 1 && info.format == FLT_FORMAT_FLC && stampPageOne("delete", parsed, path, page);
    if (!parsed.has(kNoPackFlag)) {
        compactEdit(path, flic_edit{FLIC_EDIT_DELETE, page, nullptr, stampFlags(restamp)});
        return 0;
    }
    clearStaleTemps(path);
    filesafe::OutputFile copy;
    must(copy.open(path, filesafe::OutputFile::Start::CopyOfTarget));
    const std::string temp = tempPathOf(copy);
    errno = 0;
    int32_t result = flichost::deletePage(module(), temp, page);
    check(result, path, "", errno);
    // Deleting page 1 drops the stamp with the first frame; the new page 1
    // is saved again over itself with a stamp made from it.
    if (restamp) {
        flichost::Image first;
        {
            flichost::FlicFile edited(module(), temp);
            check(edited.open(), path);
            check(edited.loadPage(1, &first), path, "page 1");
        }
        flichost::SaveOptions options;
        options.mode = flichost::SaveMode::Replace;
        options.page = 1;
        options.stampSource = &first;
        save(path, temp, first, options);
    }
    must(copy.commit());
    return 0;
}

}  // namespace cli
