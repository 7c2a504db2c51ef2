// safe_files.h -- the safe output files, locks and temporaries of filesafe/
// as the commands use them: a failure ends the command, and what the library
// finds is said on stderr.
#pragma once

#include <cstdio>
#include <string>

#include "filesafe/edit_lock.h"
#include "filesafe/output_file.h"

namespace cli {

// The edit commands' flag: fail instead of waiting for another edit.
inline constexpr char kNoWaitFlag[] = "--no-wait";

// Locks path for an edit (see EditLock); a wait is said on a terminal.
void lockForEdit(filesafe::EditLock& lock, const std::string& path, bool wait);

// The temporary file's path, or its stream (see OutputFile).
std::string tempPathOf(filesafe::OutputFile& file);
FILE* streamOf(filesafe::OutputFile& file);

// Clears the temporaries that killed runs left beside target (or, with a
// prefix, beside the files of dir it starts), saying what became of each.
void clearStaleTemps(const std::string& target);
void clearStaleTemps(const std::string& dir, const std::string& namePrefix);

}  // namespace cli
