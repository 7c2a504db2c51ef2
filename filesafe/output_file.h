// output_file.h -- every file the tool writes is made under a temporary name
// beside it and renamed over it when complete, so a failure or an interrupt
// leaves no partial output and an edited file is either as before or as
// after. The temporary file lies in a private directory of this run beside
// the target (private_dir.h), so nothing planted in the directory, before or
// during the run, can redirect the write; whoever writes it (the module
// included) opens the file already there.
#pragma once

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "filesafe/error.h"

namespace filesafe {

struct CleanupEntry;
class PrivateDir;

class OutputFile {
public:
    // Empty: a new file. CopyOfTarget: a copy of the target, with its
    // permissions, for an edit. AccessOfTarget: empty, for a command that
    // writes the target anew in place; it gets the target's permissions
    // when committed (a read-only target's would keep its writer out).
    enum class Start { Empty, CopyOfTarget, AccessOfTarget };
    // What the finished file does to a file of the target's name: an edit
    // replaces it; a new output without --force is put in place only while
    // no file has that name, and fails with "exists already" when one
    // appeared during the run.
    enum class Existing { Replace, Keep };
    static Existing existingFor(bool force) { return force ? Existing::Replace : Existing::Keep; }
    OutputFile() = default;
    // Makes the temporary file for target; "-" is standard output (for
    // writers that take a stream), which is refused when it is a terminal.
    Error open(const std::string& target, Start start = Start::Empty, Existing existing = Existing::Replace);
    ~OutputFile();  // removes the temporary file unless committed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // The name as given, for messages.
    const std::string& name() const { return name_; }
    // The temporary file's path, for a writer that opens it by name (the
    // module); our own handle on it is closed first.
    Error tempPath(std::string* path);
    // A stream on the temporary file (or standard output) for the tool's
    // own writers; commit() flushes and closes it.
    Error stream(FILE** stream);
    // Flushes and closes the stream; a write error it kept is returned with
    // the system's reason. Outputs that are renamed together (the pages of
    // an export) are closed one by one as they are done.
    Error close();
    // close(), then renames the finished file over the target.
    Error commit();

private:
    friend class OutputSet;
    // The target, its link followed; the temporary file in dir or in a
    // private directory of its own.
    Error openIn(const std::string& target, const std::shared_ptr<PrivateDir>& dir, Existing existing);
    Error create(const std::shared_ptr<PrivateDir>& dir);
    Error copyFrom(int source);
    void giveAccess();
    void discard();
    Error placingFailure(int error) const;
    // For a set: an error unless the target can be put in place.
    Error checkPlaceable() const;
    // Puts the file in place, a file it replaces renamed aside into the
    // private directory: 0 or the errno, with the old file back then.
    int placeKeepingOld();
    // Undoes placeKeepingOld (another of the set failed).
    void restore();
    // The set is in place: the old file goes, the temporary is done with.
    void settle();
    std::string name_;
    std::string target_;  // name_ with a symbolic link followed
    std::string entry_;   // the temporary file's name in dir_
    std::shared_ptr<PrivateDir> dir_;
    Existing existing_ = Existing::Replace;
    bool stdout_ = false;
    bool committed_ = false;
    bool keptOld_ = false;
    int fd_ = -1;
    FILE* stream_ = nullptr;
    CleanupEntry* cleanup_ = nullptr;
    std::string temp_;  // the path tempPath() gives
    int accessOf_ = -1;  // AccessOfTarget: the target, open until commit
};

// Outputs renamed together once every one is written (the pages of an
// export): a failure or a signal before that leaves none of them, and the
// files they were to replace as they were.
class OutputSet {
public:
    explicit OutputSet(OutputFile::Existing existing = OutputFile::Existing::Replace) : existing_(existing) {}
    // A new output; the caller writes its stream and close()s it. Outputs in
    // one directory share one private directory.
    Error add(const std::string& target, OutputFile** file);
    size_t size() const { return files_.size(); }
    // Checks every target, then renames them all; signals wait until the
    // last is in place. When one cannot be put in place, those already
    // there are taken back and the files they replaced restored.
    Error commitAll();

private:
    OutputFile::Existing existing_;
    std::map<std::string, std::shared_ptr<PrivateDir>> dirs_;  // by the targets' directory
    std::vector<std::unique_ptr<OutputFile>> files_;
};

// A temporary file that a run of the tool which was killed (or lost power)
// left beside a target, and what became of it.
struct StaleTemp {
    enum class Fate { Removed, StillRuns, NotRemoved };
    std::string path;
    Fate fate = Fate::Removed;
    long pid = 0;        // StillRuns: the process that made it
    std::string reason;  // NotRemoved: the system's reason
};

// Clears such files beside target: removed when the process that made one
// is gone, else left; each is listed. With a prefix, every file of dir whose
// name starts with it counts as a target (the pages of an export).
std::vector<StaleTemp> clearStaleTemps(const std::string& target);
std::vector<StaleTemp> clearStaleTemps(const std::string& dir, const std::string& namePrefix);

}  // namespace filesafe
