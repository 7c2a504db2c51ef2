// output_file.h -- every file the tool writes is made under a temporary name
// beside it and renamed over it when complete, so a failure or an interrupt
// leaves no partial output and an edited file is either as before or as
// after. The temporary name is unguessable and the file is created
// exclusively, so nothing planted in the directory can redirect the write;
// whoever writes it (the module included) opens the file already there.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace cli {

struct CleanupEntry;

class OutputFile {
public:
    enum class Start { Empty, CopyOfTarget };
    // target "-" is standard output (for writers that take a stream), which
    // is refused when it is a terminal. Failures end the command.
    explicit OutputFile(const std::string& target, Start start = Start::Empty);
    ~OutputFile();  // removes the temporary file unless committed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // The name as given, for messages.
    const std::string& name() const { return name_; }
    // The temporary file's path, for a writer that opens it by name (the
    // module); our own handle on it is closed first.
    const std::string& tempPath();
    // A stream on the temporary file (or standard output) for the tool's
    // own writers; commit() flushes and closes it.
    FILE* stream();
    // Flushes and closes the stream; a write error it kept ends the command
    // with the system's reason. Outputs that are renamed together (the
    // pages of an export) are closed one by one as they are done.
    void close();
    // close(), then renames the finished file over the target.
    void commit();
    // Removes the committed file again: a set it belongs to failed.
    void withdraw();

private:
    void discard();
    std::string name_;
    std::string target_;  // name_ with a symbolic link followed
    std::string temp_;
    bool stdout_ = false;
    bool committed_ = false;
    int fd_ = -1;
    FILE* stream_ = nullptr;
    CleanupEntry* cleanup_ = nullptr;
};

// Outputs renamed together once every one is written (the pages of an
// export): a failure or a signal before that leaves none of them.
class OutputSet {
public:
    // A new output; the caller writes its stream and close()s it.
    OutputFile& add(const std::string& target);
    size_t size() const { return files_.size(); }
    // Renames them all; signals wait until the last is in place. When one
    // cannot be renamed, those already in place are removed again.
    void commitAll();

private:
    std::vector<std::unique_ptr<OutputFile>> files_;
};

// Temporary files that runs of the tool which were killed (or lost power)
// left beside target: removed when the process that made one is gone, else
// named on stderr. With a prefix, every file of dir whose name starts with it
// counts as a target (the pages of an export).
void clearStaleTemps(const std::string& target);
void clearStaleTemps(const std::string& dir, const std::string& namePrefix);

}  // namespace cli
