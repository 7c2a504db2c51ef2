// help.cpp -- the flic tool's help, printed from the command table: an
// overview of every command and a page per command, each with an example
// and the exit codes.
#include "cli/help.h"

#include <cstdio>

#include "cli/command_table.h"

namespace cli {

namespace {

// Prints help text from the command table to whichever stream the caller passes. The overview and
// the name list walk the whole table, while the help and usage of one command look it up with
// findCommand, so an entry added to the table appears in all of them. The texts shared between
// printers are kept as constants here.
const char kExitCodes[] =
    "Exit codes: 0 success; 1 failure, reported as \"flic: FILE: what went wrong\n"
    "(FLT_ERR_name)\"; 2 usage error.\n";

// What every command that writes shares.
const char kOutputs[] =
    "Outputs are written under a hidden temporary name beside them and renamed\n"
    "when complete: a failure or an interrupt (Ctrl-C, SIGTERM, SIGHUP) leaves\n"
    "no partial file, and an edited file is as before or as after. A temporary\n"
    "file left by a killed run is removed by the next command on that file.\n"
    "Without --force an output that appeared during the run is kept (\"exists\n"
    "already\"). Edits (append, insert, replace, delete, speed, pack) of one\n"
    "file take turns: one waits while another runs, or with --no-wait fails\n"
    "(\"is being edited by process N\").\n";

}  // namespace

void printOverview(FILE* out) {
    std::fprintf(out,
                 "flic -- read, write and edit FLIC animations (FLI and FLC)\n\n"
                 "Usage: flic COMMAND ARGUMENTS...\n"
                 "       flic help [COMMAND]\n"
                 "       flic --version\n\nCommands:\n");
    // Names are padded to ten columns: a four-letter name gets six extra spaces, and a longer one
    // pushes its summary right instead of being cut.
    for (const Command& c : commandTable()) std::fprintf(out, "  %-10s %s\n", c.name, c.summary);
    std::fprintf(out, "\nSynopsis and example of each:\n");
    for (const Command& c : commandTable()) std::fprintf(out, "  %s\n      e.g. %s\n", c.synopsis, c.example);
    std::fprintf(out,
                 "\nPages count from 1. An FLC file holds at most 4000 pages; pages are saved\n"
                 "into FLC files only (FLI: 320x200 at most, read and delete only).\n%s\n"
                 "\"flic help COMMAND\" tells more.\n%s",
                 kOutputs, kExitCodes);
}

void printNames(FILE* out) {
    for (const Command& c : commandTable()) std::fprintf(out, "%s\n", c.name);
}

// An unknown name returns false before anything is printed, so main can still answer with a usage
// error on stderr and exit code 2.
bool printCommandHelp(const std::string& name, FILE* out) {
    const Command* c = findCommand(name);
    if (!c) return false;
    // Only one newline follows the details, so the blank line before the example depends on the
    // details ending in a newline themselves.
    std::fprintf(out, "Usage: %s\n\n%s\nExample:\n  %s\n\n%s", c->synopsis, c->details, c->example, kExitCodes);
    return true;
}

// A failed lookup covers both an unknown name and the empty one main passes when no command was
// recognised.
void printUsage(const std::string& name, FILE* out) {
    const Command* c = findCommand(name);
    if (c)
        std::fprintf(out, "Usage: %s\nTry \"flic help %s\".\n", c->synopsis, c->name);
    else
        std::fprintf(out, "Usage: flic COMMAND ARGUMENTS...\nTry \"flic help\".\n");
}

}  // namespace cli
