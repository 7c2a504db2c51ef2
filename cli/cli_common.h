// cli_common.h -- what every command of the flic tool shares: failures and
// usage errors, the loaded module, argument parsing, page numbers.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "filesafe/error.h"
#include "filesafe/utf8_files.h"
#include "host/flic_host.h"
// Only for the format's limits (FLIC_MAX_FRAMES, FLI_MAX_WIDTH and
// FLI_MAX_HEIGHT), said up front before any work.
#include "flic/flic_format.h"

namespace cli {

// A failure of the job: printed as "flic: SUBJECT: WHAT (NAME)", exit 1;
// a code of 0 has no name and prints without one.
struct Failure {
    std::string subject;
    std::string what;
    int32_t code;
};
[[noreturn]] void fail(const std::string& subject, const std::string& what, int32_t code);
// Prints the failure in that form on stderr.
void reportFailure(const Failure& f);
// Fails with the code's own description unless it is FLT_SUCCESS. osError,
// the system's error number as the failing call left it (0: none), adds the
// system's reason to a failure to open, seek or write.
void check(int32_t code, const std::string& subject, const std::string& doing = std::string(), int osError = 0);

// The libraries' error, when there is one, as the failure of the job.
void must(const filesafe::Error& error);

using filesafe::isTerminal;
using filesafe::systemReason;

// The format's limits as failures say them: "an FLC file holds at most 4000
// pages", "larger than 320x200, the most an FLI holds".
std::string flcFrameLimitText();
std::string fliSizeLimitText();

// An input must be a readable file: missing ones, directories and unreadable
// ones end the command with the system's reason before any work.
void checkInputFile(const std::string& path);

// A wrong command line: the message and the command's usage, exit 2.
struct UsageError {
    std::string command;
    std::string message;
};
[[noreturn]] void usageError(const std::string& command, const std::string& message);

// The filter module beside the executable, loaded on first use.
const flichost::Module& module();

// Options and positional arguments of one command.
struct ParsedArgs {
    std::vector<std::string> positional;
    std::set<std::string> flags;
    std::map<std::string, std::string> values;
    bool has(const std::string& flag) const { return flags.count(flag) != 0; }
};
// flags: options without a value; valued: options taking one ("--x V" or
// "--x=V"). "--" ends the options. Anything else starting with "-" is a
// usage error, as is a positional count outside [minPositional, maxPositional].
ParsedArgs parseArgs(const std::string& command, const std::vector<std::string>& args,
                     const std::set<std::string>& flags, const std::set<std::string>& valued,
                     size_t minPositional, size_t maxPositional);

// A page number as typed: a positive decimal, or "last" (kLastPage until
// resolvePage knows the file's page count). Anything else is a usage error,
// found before any file is opened.
constexpr int32_t kLastPage = 0;
int32_t parsePage(const std::string& command, const std::string& text);
inline int32_t resolvePage(int32_t page, int32_t frames) { return page == kLastPage ? frames : page; }
// A range as typed: "A-B", "A" or "A-" (last is then kLastPage), where A
// and B are page numbers or "last" (kLastPage); anything else is a usage error.
void parsePageRange(const std::string& command, const std::string& text, int32_t* first, int32_t* last);
// Resolves "last" in a parsed range to the file's last page; a file without
// pages, a range past its last page or one that runs backwards fails,
// naming the range as typed.
void fitPageRange(const std::string& path, const std::string& text, int32_t frames, int32_t* first, int32_t* last);
// A non-negative decimal below limit, or a usage error that quotes the text.
int32_t parseCount(const std::string& command, const std::string& what, const std::string& text, int32_t limit);

// Opens a FLIC file for reading through the host; failures end the command.
void openFlic(flichost::FlicFile& file);
// Runs `each` on every path in turn: a failure on one is reported as every
// failure is, and the others still run. 1 when any failed or `each`
// returned false for it, else 0: the exit code of a command over FILE...
int eachFile(const std::vector<std::string>& paths, const std::function<bool(size_t index, const std::string& path)>& each);

// A command that makes something of the pages refuses a file that has none.
void refuseNoPages(const std::string& path, int32_t frames);

// A page can be saved only into an FLC file with room for the pages added;
// said before any work.
void checkEditable(const std::string& path, const flichost::FileInfo& info, int32_t pagesAdded);

// Refuses an output whose extension names another format than the one the
// command writes (expected, such as ".flc"), naming the extension it needs;
// a name without a known image extension (and "-") is taken as it is.
void refuseOtherFormat(const std::string& command, const std::string& out, const std::string& expected);

// Refuses a directory to be made whose name ends in an image format's
// extension (an existing directory is taken as it is).
void refuseFileNameForDirectory(const std::string& command, const std::string& dir);

// Refuses to overwrite an existing path unless forced ("-", standard
// output, is never refused).
void refuseExisting(const std::string& path, bool force);

// A stderr line shown unless --quiet: the summary at the end of a command.
void note(bool quiet, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

}  // namespace cli
