// command_table.h -- the commands of the flic tool: what main runs, what
// help prints and what the tests list, one entry a command.
#pragma once

#include <string>

#include "cli/commands.h"

namespace cli {

using Handler = int (*)(const Args& args);

struct Command {
    const char* name;
    const char* synopsis;  // the usage line, shown with a usage error too
    const char* summary;   // one line in the overview
    const char* details;
    const char* example;
    // Null when this build lacks the library the command needs; its help
    // stays, and running it says which library is missing.
    Handler handler;
    const char* needs;  // "PNG", "GIF" or null
};

struct CommandList {
    const Command* first;
    const Command* last;
    const Command* begin() const { return first; }
    const Command* end() const { return last; }
};

// Every command, in the order help lists them.
CommandList commandTable();
// The command of that name, or null.
const Command* findCommand(const std::string& name);

}  // namespace cli
