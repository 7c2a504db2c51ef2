// cli_common.cpp -- failures, the module, argument and page parsing.
#include "cli/cli_common.h"

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <filesystem>
#include <memory>

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace cli {

// Leaves by throwing, so callers use it as a statement that doesn't return and need no cleanup or
// return value after it. A code of 0 marks a failure that has no module result to name.
void fail(const std::string& subject, const std::string& what, int32_t code) { throw Failure{subject, what, code}; }

// Turns an error handed back as a value into the thrown Failure, keeping its subject and code; an
// error that tests false passes through silently.
void must(const filesafe::Error& error) {
    if (error) fail(error.subject, error.text(), error.code);
}

// With code 0, as refuseExisting passes it, the line ends after the text; otherwise the result's
// name follows in parentheses.
void reportFailure(const Failure& f) {
    if (f.code == 0)
        std::fprintf(stderr, "flic: %s: %s\n", f.subject.c_str(), f.what.c_str());
    else
        std::fprintf(stderr, "flic: %s: %s (%s)\n", f.subject.c_str(), f.what.c_str(),
                     flichost::resultName(f.code).c_str());
}

// The caller takes osError from errno straight after the failing call, since later library calls
// may overwrite it. An empty doing drops the prefix before the result's text.
void check(int32_t code, const std::string& subject, const std::string& doing, int osError) {
    if (code == FLT_SUCCESS) return;
    std::string what = flichost::resultText(code);
    // A short read is the file ending early; the others are the system's.
    bool systemCall = code == FLT_ERR_WRITE || code == FLT_ERR_OPEN || code == FLT_ERR_OPEN_READ || code == FLT_ERR_SEEK;
    // An osError of 0 means no system reason is known, and then the result's text stands alone.
    if (systemCall && osError != 0) what += ": " + systemReason(osError);
    fail(subject, doing.empty() ? what : doing + ": " + what, code);
}

// Each test gives a more exact reason than a failed open would. The name "-" is refused only when
// its status can't be read, so an existing file of that name is accepted.
void checkInputFile(const std::string& path) {
    // The code is the one the module gives when it cannot open a file.
    const int32_t code = FLT_ERR_OPEN_READ;
    std::error_code ec;
    std::filesystem::file_status st = std::filesystem::status(std::filesystem::u8path(path), ec);
    if (ec && path == "-") fail(path, "standard input is not read: give the file's name", code);
    if (ec) fail(path, "cannot open it: " + ec.message(), code);
    if (std::filesystem::is_directory(st)) fail(path, "cannot read it: " + systemReason(EISDIR), code);
    // Tested before the open below, because opening something like a FIFO can block until a writer
    // appears.
    if (!std::filesystem::is_regular_file(st)) fail(path, "cannot read it: not a regular file", code);
    // Opened only to learn whether reading is permitted; the descriptor is closed again at once
    // and no data is read.
    int fd = filesafe::openReadFile(path);
    if (fd < 0) fail(path, "cannot open it: " + systemReason(errno), code);
#if defined(_WIN32)
    _close(fd);
#else
    close(fd);
#endif
}

void usageError(const std::string& command, const std::string& message) { throw UsageError{command, message}; }

// Loads on the first call and hands out the same instance afterwards. The static is filled only
// after a successful load, so a failed attempt leaves it empty and a later call tries again.
const flichost::Module& module() {
    static std::unique_ptr<flichost::Module> loaded;
    if (!loaded) {
        auto m = std::make_unique<flichost::Module>();
        std::string path = flichost::Module::defaultPath();
        std::string error;
        if (!m->load(path, &error)) fail(path, "cannot load the filter module: " + error, flichost::HOST_ERR_NO_MODULE);
        loaded = std::move(m);
    }
    return *loaded;
}

// Options and positionals may be mixed in any order. A valued option is written "--name=value" or
// "--name value"; a flag must match the whole argument, so "--flag=1" is an unknown option.
ParsedArgs parseArgs(const std::string& command, const std::vector<std::string>& args,
                     const std::set<std::string>& flags, const std::set<std::string>& valued,
                     size_t minPositional, size_t maxPositional) {
    ParsedArgs parsed;
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // A lone "-" and an empty string are too short to be options and count as positionals, as
        // does everything after "--".
        if (optionsEnded || a.size() < 2 || a[0] != '-') {
            parsed.positional.push_back(a);
            continue;
        }
        if (a == "--") {
            optionsEnded = true;
            continue;
        }
        // Only the first "=" splits: "--pages=2-5" gives the name "--pages" and the value "2-5".
        // Without one, substr up to npos keeps the whole argument as the name.
        size_t eq = a.find('=');
        std::string name = a.substr(0, eq);
        if (valued.count(name)) {
            // The last of two would win silently: --palette per-page --palette FILE.
            if (parsed.values.count(name)) usageError(command, name + " given twice");
            if (eq != std::string::npos) {
                parsed.values[name] = a.substr(eq + 1);
            } else if (i + 1 < args.size()) {
                // The next argument is taken as the value even if it starts with a dash, and
                // advancing i keeps the loop from parsing it again.
                parsed.values[name] = args[++i];
            } else {
                usageError(command, name + " needs a value");
            }
        } else if (flags.count(a)) {
            parsed.flags.insert(a);
        } else {
            usageError(command, "unknown option " + a);
        }
    }
    // Counted after the loop, so a bad option is reported ahead of a wrong number of arguments.
    if (parsed.positional.size() < minPositional) usageError(command, "missing arguments");
    if (parsed.positional.size() > maxPositional) usageError(command, "too many arguments");
    return parsed;
}

namespace {

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// A page number, or "last"; what names the value in messages.
int32_t pageNumber(const std::string& command, const std::string& what, const std::string& text) {
    // A marker, not a page: it stays in place until fitPageRange resolves it against the file's
    // page count.
    if (text == "last") return kLastPage;
    // Digits only and at most six of them, so stol can't throw and the cast can't overflow. "0"
    // gets past this test and is refused by the next one; "007" is page 7.
    if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos)
        usageError(command, what + " must be a page number from 1 (or \"last\"), not " + quoted(text));
    int32_t page = static_cast<int32_t>(std::stol(text));
    if (page < 1) usageError(command, what + " must be a page number from 1, not " + quoted(text));
    return page;
}

}  // namespace

// The limit is exclusive: with 10, the values 0 to 9 pass. "-5" is told it must be 0 or more,
// while "-" or "5x" is told it must be a number.
int32_t parseCount(const std::string& command, const std::string& what, const std::string& text, int32_t limit) {
    if (text.size() > 1 && text[0] == '-' && text.find_first_not_of("0123456789", 1) == std::string::npos)
        usageError(command, what + " must be 0 or more, not " + quoted(text));
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
        usageError(command, what + " must be a number, not " + quoted(text));
    // Nine digits make at most 999999999, which fits even a 32-bit long.
    long value = std::stol(text);
    if (value >= limit)
        usageError(command, what + " must be below " + std::to_string(limit) + ", not " + quoted(text));
    return static_cast<int32_t>(value);
}

int32_t parsePage(const std::string& command, const std::string& text) { return pageNumber(command, "PAGE", text); }

// "3-7" gives 3 and 7, "5" gives 5 and 5, and "5-" gives 5 and kLastPage. The results may still
// hold that marker, so fitPageRange has to run before they serve as page numbers.
void parsePageRange(const std::string& command, const std::string& text, int32_t* first, int32_t* last) {
    const std::string what = "--pages " + quoted(text);
    const std::string form = ": a range is A-B, A or A-, pages counting from 1 (\"last\" for the last)";
    size_t dash = text.find('-');
    if (dash == 0 || text.empty()) usageError(command, what + form);
    if (dash == std::string::npos) {
        *first = *last = pageNumber(command, "--pages", text);
        return;
    }
    *first = pageNumber(command, "--pages", text.substr(0, dash));
    std::string end = text.substr(dash + 1);
    // The split is at the first dash, so "1-2-3" leaves "2-3" here and is refused with the
    // expected form.
    if (end.find('-') != std::string::npos) usageError(command, what + form);
    *last = end.empty() ? kLastPage : pageNumber(command, "--pages", end);
    // Where an end is "last", only the file's page count can tell.
    if (*first != kLastPage && *last != kLastPage && *last < *first) usageError(command, what + " runs backwards");
}

// Second half of the range check, run once the page count is known; text is the user's wording,
// kept for the messages. An empty file is refused first, as "last" would name no page in it.
void fitPageRange(const std::string& path, const std::string& text, int32_t frames, int32_t* first, int32_t* last) {
    refuseNoPages(path, frames);
    *first = resolvePage(*first, frames);
    *last = resolvePage(*last, frames);
    if (*last > frames || *first > frames)
        fail(path, "--pages " + text + " goes past the last page, " + std::to_string(frames), FLT_ERR_BAD_PAGE);
    // Catches what parsePageRange had to let through: "last-3" in a file of 8 pages becomes 8 to
    // 3.
    if (*first > *last)
        fail(path, "--pages " + text + " runs backwards: the last page is " + std::to_string(frames), FLT_ERR_BAD_PAGE);
}

void openFlic(flichost::FlicFile& file) {
    checkInputFile(file.path());
    // Cleared so that a value left by an earlier call isn't reported as the reason this open
    // failed; check treats 0 as no reason.
    errno = 0;
    int32_t result = file.open();
    check(result, file.path(), "", errno);
}

// A Failure ends only its own file and the remaining paths are still handled. The result is 1 if
// any file failed or its callback returned false, and 0 for an empty list.
int eachFile(const std::vector<std::string>& paths, const std::function<bool(size_t index, const std::string& path)>& each) {
    int status = 0;
    for (size_t i = 0; i < paths.size(); ++i) {
        try {
            if (!each(i, paths[i])) status = 1;
        } catch (const Failure& f) {
            // Flushes buffered output first, so the message appears after what was printed before
            // the failure when both streams share a terminal.
            std::fflush(stdout);
            reportFailure(f);
            status = 1;
        }
    }
    return status;
}

void refuseNoPages(const std::string& path, int32_t frames) {
    if (frames == 0) fail(path, "has no pages", FLT_ERR_BAD_PAGE);
}

std::string flcFrameLimitText() {
    return "an FLC file holds at most " + std::to_string(FLIC_MAX_FRAMES) + " pages";
}

std::string fliSizeLimitText() {
    return "larger than " + std::to_string(FLI_MAX_WIDTH) + "x" + std::to_string(FLI_MAX_HEIGHT) +
           ", the most an FLI holds";
}

void checkEditable(const std::string& path, const flichost::FileInfo& info, int32_t pagesAdded) {
    // The module's own answer to a save into an FLI file, said up front.
    if (info.format != FLT_FORMAT_FLC)
        fail(path, "is an FLI file, into which no page can be saved; convert it to FLC first", FLT_ERR_FORMAT);
    // Widened to 64 bits before adding, so the sum can't overflow. A file exactly at the limit
    // passes when pagesAdded is 0 and fails when it is 1.
    if (static_cast<int64_t>(info.frames) + pagesAdded > FLIC_MAX_FRAMES)
        fail(path, "has " + std::to_string(info.frames) + " pages, and " + flcFrameLimitText() + "; delete pages first", 0);
}

namespace {

// The extension of out's name in lower case when it is an image format's
// (".gif"), else empty.
std::string imageExtension(const std::string& out) {
    static const char* const kImageExtensions[] = {".flc", ".fli", ".png", ".gif", ".jpg", ".jpeg",
                                                   ".webp", ".bmp", ".tif", ".tiff"};
    // Taking the filename first keeps a dot in a directory's name from counting: "a.gif/out" has
    // no extension here.
    std::string name = std::filesystem::u8path(out).filename().u8string();
    size_t dot = name.rfind('.');
    if (dot == std::string::npos) return std::string();
    std::string ext = name.substr(dot);
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* known : kImageExtensions)
        if (ext == known) return ext;
    return std::string();
}

}  // namespace

// expected is a lower-case extension with its dot, such as ".gif". Names with no extension or an
// unlisted one pass, so only a name that promises another image format is refused.
void refuseOtherFormat(const std::string& command, const std::string& out, const std::string& expected) {
    std::string ext = imageExtension(out);
    if (ext.empty() || ext == expected) return;
    std::string format = expected.substr(1);
    for (char& c : format) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    usageError(command, out + ": " + command + " writes " + format + " files: give OUT a " + expected + " name");
}

void refuseFileNameForDirectory(const std::string& command, const std::string& dir) {
    std::string ext = imageExtension(dir);
    std::error_code ec;
    // A path that exists already passes, so a directory that happens to be called "frames.png"
    // remains usable.
    if (ext.empty() || std::filesystem::exists(std::filesystem::u8path(dir), ec)) return;
    usageError(command, dir + ": " + command + " writes PNG files into a directory, not a " + ext +
                            " file: give OUTDIR a directory's name");
}

// symlink_status looks at the link itself: a dangling link counts as existing, and a link to a
// directory isn't taken for a directory. "-" skips both tests.
void refuseExisting(const std::string& path, bool force) {
    std::error_code ec;
    // Not even --force puts a file in a directory's place.
    if (path != "-" && std::filesystem::is_directory(std::filesystem::symlink_status(std::filesystem::u8path(path), ec)))
        fail(path, "cannot replace it: " + systemReason(EISDIR), 0);
    if (!force && path != "-"
        && std::filesystem::exists(std::filesystem::symlink_status(std::filesystem::u8path(path), ec)))
        fail(path, "exists already (use --force to overwrite)", 0);
}

// The format follows printf rules, so text such as a file name belongs in a %s argument, where a
// percent sign in it does no harm.
void note(bool quiet, const char* format, ...) {
    if (quiet) return;
    va_list args;
    va_start(args, format);
    std::fputs("flic: ", stderr);
    std::vfprintf(stderr, format, args);
    std::fputc('\n', stderr);
    va_end(args);
}

}  // namespace cli
