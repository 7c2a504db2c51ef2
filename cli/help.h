// help.h -- the flic tool's help and usage texts.
#pragma once

#include <cstdio>
#include <string>

namespace cli {

// Every command with its synopsis, an example and the exit codes.
void printOverview(FILE* out);
// Every command's name, one a line (for tests that check each command).
void printNames(FILE* out);
// One command in full; false for an unknown name.
bool printCommandHelp(const std::string& name, FILE* out);
// The short usage shown with a usage error (the overview's for no command).
void printUsage(const std::string& name, FILE* out);

}  // namespace cli
