// output_file.cpp -- temporary outputs beside their targets: made in a
// private directory, copy of an edited file, rename into place (without
// replacing, or keeping the replaced files until a set is in place), and the
// clearing of temporaries left by killed runs.
#include "filesafe/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "filesafe/private_dir.h"
#include "filesafe/signal_cleanup.h"
#include "filesafe/utf8_files.h"

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace filesafe {

namespace {

// Builds each output in a temporary file inside a private directory beside its target and moves it
// into place once it is complete. An OutputFile is opened, written through stream or tempPath, and
// then committed; its destructor discards what was not committed. OutputSet gives targets of one
// directory a shared PrivateDir and places its files as a group, putting the earlier ones back
// when a later one fails. Each temporary is registered for cleanup as soon as it exists, and the
// registration is dropped once it has been moved or removed. clearStaleTemps handles temporaries
// whose process no longer runs.
const size_t kCopyChunk = 1 << 20;
// A replaced file of a set waits in the private directory under this prefix.
const char kOldPrefix[] = "old-";

#if defined(_WIN32)
int readSome(int fd, void* buffer, size_t n) { return _read(fd, buffer, static_cast<unsigned>(n)); }
int writeSome(int fd, const void* buffer, size_t n) { return _write(fd, buffer, static_cast<unsigned>(n)); }
int closeFd(int fd) { return _close(fd); }
FILE* streamOn(int fd) { return _fdopen(fd, "wb"); }
void keepMode(int, int) {}
#else
// The count fits an int because copyInto asks for at most kCopyChunk, 1048576 bytes.
int readSome(int fd, void* buffer, size_t n) { return static_cast<int>(read(fd, buffer, n)); }
int writeSome(int fd, const void* buffer, size_t n) { return static_cast<int>(write(fd, buffer, n)); }
int closeFd(int fd) { return close(fd); }
FILE* streamOn(int fd) { return fdopen(fd, "wb"); }
// The copy that replaces a file gets its permissions and, when we may, its
// owner.
void keepMode(int from, int to) {
    struct stat st;
    if (fstat(from, &st) != 0) return;
    // The mask 07777 carries the setuid, setgid and sticky bits along with the nine permission
    // bits.
    fchmod(to, st.st_mode & 07777);
    if (st.st_uid != geteuid() || st.st_gid != getegid()) {
        if (fchown(to, st.st_uid, st.st_gid) != 0) { /* not ours to give away: keep our own */ }
    }
}
#endif

// "a/out.flc" gives "a"; a bare "out.flc" has no parent and gives ".", so the result can be opened
// as a directory.
std::string directoryOf(const fs::path& p) { return p.has_parent_path() ? p.parent_path().u8string() : "."; }

// Copies the whole of from into to; false with errno set on failure.
bool copyInto(int from, int to) {
    std::vector<char> buffer(kCopyChunk);
    for (;;) {
        int got = readSome(from, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return true;
        // A write may take less than it was offered: of 1000 bytes read, a first put of 600 leaves
        // 400 to write from offset 600.
        for (int done = 0; done < got;) {
            int put = writeSome(to, buffer.data() + done, static_cast<size_t>(got - done));
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) {
                // A write that takes nothing need not set errno, so a reason is supplied; retrying
                // instead could loop without progress.
                if (put == 0) errno = ENOSPC;
                return false;
            }
            done += put;
        }
    }
}

// target with a symbolic link followed, into *real.
Error followed(const std::string& target, std::string* real) {
    std::error_code ec;
    *real = followLink(target, ec);
    if (ec) return Error{target, "cannot follow the link", ec.message(), 0};
    return Error();
}

// Standard output as an output: refused when it is a terminal.
Error openStandardOutput() {
    if (isTerminal(stdout)) return failure("standard output", "is a terminal; redirect it to a file or give a file name");
#if defined(_WIN32)
    // In text mode Windows would write each 0x0A byte as 0x0D 0x0A and corrupt binary output.
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    return Error();
}

}  // namespace

// "-" selects standard output and makes no temporary. Otherwise Empty starts blank, CopyOfTarget
// copies the target's bytes and permissions at once, and the remaining start keeps the target open
// in accessOf_ so that commit can apply its permissions to the finished file.
Error OutputFile::open(const std::string& target, Start start, Existing existing) {
    name_ = target_ = target;
    existing_ = existing;
    if (target == "-") {
        stdout_ = true;
        return openStandardOutput();
    }
    if (Error e = followed(target, &target_)) return e;
    if (start == Start::Empty) return create(nullptr);
    // The file to copy is opened before anything is made beside it.
    int source = openReadFile(target_);
    if (source < 0) return failure(name_, "cannot open it", errno);
    // Until copyFrom or accessOf_ takes over source, a failure has to close it here.
    if (Error e = create(nullptr)) {
        closeFd(source);
        return e;
    }
    if (start == Start::CopyOfTarget) return copyFrom(source);
    accessOf_ = source;
    return Error();
}

// Starts empty in a directory shared with other outputs; unlike in open, "-" has no special
// meaning here.
Error OutputFile::openIn(const std::string& target, const std::shared_ptr<PrivateDir>& dir, Existing existing) {
    name_ = target;
    existing_ = existing;
    if (Error e = followed(target, &target_)) return e;
    return create(dir);
}

// The temporary file, in dir or in a private directory of its own.
Error OutputFile::create(const std::shared_ptr<PrivateDir>& dir) {
    fs::path t = fs::u8path(target_);
    entry_ = t.filename().u8string();
    if (dir) {
        dir_ = dir;
    } else {
        auto own = std::make_shared<PrivateDir>();
        if (Error e = own->open(directoryOf(t), entry_, name_)) return e;
        dir_ = own;
    }
    int error = 0;
    {
        // Creation and registration happen with signals held, so that a signal cannot end the run
        // between them and leave an unregistered file.
        SignalsHeld held;
        // Exclusive: fails on anything there, a symbolic link included.
        fd_ = dir_->create(entry_);
        // Saved at once, because addCleanup and the release of the signals may change errno.
        error = errno;
        if (fd_ >= 0) cleanup_ = addCleanup((fs::u8path(dir_->path()) / t.filename()).u8string());
    }
    if (fd_ < 0) {
        // Nothing was created, so dropping dir_ keeps discard from removing an entry that is not
        // ours.
        dir_.reset();
        return failure(name_, "cannot create a file in " + directoryOf(t), error);
    }
    temp_ = dir_->pathOf(entry_);
    return Error();
}

// An edit starts from a copy of the file (source, which this closes), with
// its permissions.
Error OutputFile::copyFrom(int source) {
    keepMode(source, fd_);
    bool copied = copyInto(source, fd_);
    // Kept before closeFd and discard can overwrite the cause of the failed copy.
    int error = errno;
    closeFd(source);
    if (copied) return Error();
    discard();
    return failure(name_, "cannot copy it for editing", error);
}

// The complete file gets the permissions (and owner) of the target it
// replaces.
void OutputFile::giveAccess() {
    if (accessOf_ < 0) return;
    // Opened again by name because commit has closed fd_ by now.
    int file = openReadFile(temp_);
    if (file >= 0) {
        keepMode(accessOf_, file);
        closeFd(file);
    }
    closeFd(accessOf_);
    accessOf_ = -1;
}

OutputFile::~OutputFile() {
    if (!committed_) discard();
}

void OutputFile::discard() {
    if (accessOf_ >= 0) closeFd(accessOf_);
    accessOf_ = -1;
    // The stream took over fd_ when it was made, so closing both would close the descriptor twice.
    if (stream_) std::fclose(stream_);
    else if (fd_ >= 0) closeFd(fd_);
    stream_ = nullptr;
    fd_ = -1;
    if (dir_) dir_->remove(entry_);
    dir_.reset();
    // Dropped only after the removal, so the file stays registered until it is gone.
    dropCleanup(cleanup_);
    cleanup_ = nullptr;
}

// Closes our handle and gives out the path, for a writer that opens files by name. Afterwards
// stream fails, because fd_ is -1, but commit still works.
Error OutputFile::tempPath(std::string* path) {
    if (stdout_) return failure(name_, "cannot be standard output");
    if (stream_) {
        std::fclose(stream_);
        stream_ = nullptr;
    } else if (fd_ >= 0) {
        closeFd(fd_);
    }
    fd_ = -1;
    *path = temp_;
    return Error();
}

Error OutputFile::stream(FILE** stream) {
    *stream = stdout;
    if (stdout_) return Error();
    // The stream is made on the first call and reused by later ones; it owns fd_ from then on.
    if (!stream_ && fd_ >= 0) {
        stream_ = streamOn(fd_);
        if (!stream_) return failure(name_, "cannot write it", errno);
    }
    if (!stream_) return failure(name_, "cannot write it: the file is closed");
    *stream = stream_;
    return Error();
}

Error OutputFile::close() {
    if (stdout_) {
        if (std::fflush(stdout) != 0 || std::ferror(stdout)) return failure("standard output", "cannot write", errno);
        return Error();
    }
    if (stream_) {
        int flushed = std::fflush(stream_);
        int error = errno;
        bool bad = flushed != 0 || std::ferror(stream_);
        // fclose runs even after a failed flush, to release the file; its own errno is used only
        // when nothing failed before it.
        if (std::fclose(stream_) != 0 && !bad) {
            bad = true;
            error = errno;
        }
        stream_ = nullptr;
        fd_ = -1;
        if (bad) return failure(name_, "cannot write it", error);
    } else if (fd_ >= 0) {
        closeFd(fd_);
        fd_ = -1;
    }
    return Error();
}

// The order matters: close first, so that buffered bytes are written and their errors known, then
// the permissions, then the move, so the target's name never shows an unfinished file. When close
// or the move fails, committed_ stays false and the destructor discards the temporary.
Error OutputFile::commit() {
    if (Error e = close()) return e;
    if (stdout_) {
        committed_ = true;
        return Error();
    }
    giveAccess();
    int error = dir_->moveOut(entry_, target_, existing_ == Existing::Replace);
    if (error != 0) return placingFailure(error);
    dropCleanup(cleanup_);
    cleanup_ = nullptr;
    committed_ = true;
    dir_.reset();
    return Error();
}

Error OutputFile::placingFailure(int error) const {
    if (error == EEXIST && existing_ == Existing::Keep) return failure(name_, "exists already (use --force to overwrite)");
    return failure(name_, "cannot replace it", error);
}

Error OutputFile::checkPlaceable() const {
    std::error_code ec;
    // The link itself is examined, not what it points to. A status that cannot be read counts as
    // absent here and is left to the move.
    fs::file_status there = fs::symlink_status(fs::u8path(target_), ec);
    if (!fs::exists(there)) return Error();
    if (existing_ == Existing::Keep) return placingFailure(EEXIST);
    if (fs::is_directory(there)) return placingFailure(EISDIR);
    return Error();
}

int OutputFile::placeKeepingOld() {
    std::string old = kOldPrefix + entry_;
    // For target a.flc the old file becomes old-a.flc in the private directory. ENOENT means there
    // is no old file to keep, which under Keep is assumed without looking.
    int error = existing_ == Existing::Replace ? dir_->moveIn(target_, old) : ENOENT;
    if (error != 0 && error != ENOENT) return error;
    keptOld_ = error == 0;
    // Nothing has the name now; a file that takes it meanwhile is kept.
    error = dir_->moveOut(entry_, target_, false);
    // The new file could not take the name, so the old one goes back to it before the error is
    // returned.
    if (error != 0 && keptOld_) {
        dir_->moveOut(old, target_, false);
        keptOld_ = false;
    }
    committed_ = error == 0;
    return error;
}

void OutputFile::restore() {
    if (!committed_) return;
    // The new file leaves first, because the old one is moved back without replacing and needs the
    // name free. With committed_ false, the destructor then deletes the new file.
    dir_->moveIn(target_, entry_);
    if (keptOld_ && dir_->moveOut(kOldPrefix + entry_, target_, false) == 0) keptOld_ = false;
    committed_ = false;
}

// commitAll calls this once the whole set is in place; it deletes the old file, so restore can no
// longer bring it back.
void OutputFile::settle() {
    if (keptOld_) dir_->remove(kOldPrefix + entry_);
    keptOld_ = false;
    dropCleanup(cleanup_);
    cleanup_ = nullptr;
    dir_.reset();
}

Error OutputSet::add(const std::string& target, OutputFile** file) {
    fs::path t = fs::u8path(target);
    std::string dir = directoryOf(t);
    // The key is the directory as written: a/x.flc and a/y.flc share one entry, while ./a/z.flc
    // gets another. A new entry is null, and stays null when open fails, so the next add tries
    // again.
    std::shared_ptr<PrivateDir>& shared = dirs_[dir];
    if (!shared) {
        auto made = std::make_shared<PrivateDir>();
        if (Error e = made->open(dir, t.filename().u8string(), target)) return e;
        shared = made;
    }
    // Each file is allocated separately, so the pointer given to the caller stays valid when
    // files_ grows.
    files_.push_back(std::make_unique<OutputFile>());
    *file = files_.back().get();
    return files_.back()->openIn(target, shared, existing_);
}

// Closing and checking cover the whole set before the first move, so a failure found there has
// changed no target. Old files are deleted only after the last new one is placed.
Error OutputSet::commitAll() {
    for (auto& file : files_)
        if (Error e = file->close()) return e;
    for (auto& file : files_)
        if (Error e = file->checkPlaceable()) return e;
    // Held from the first move to the end, so that a signal cannot stop the run with some targets
    // new and others old.
    SignalsHeld held;
    for (size_t done = 0; done < files_.size(); ++done) {
        int error = files_[done]->placeKeepingOld();
        if (error == 0) continue;
        // If file 2 fails, files 1 and 0 are restored in that order; file 2 has already undone its
        // own part in placeKeepingOld.
        for (size_t i = done; i-- > 0;) files_[i]->restore();
        return files_[done]->placingFailure(error);
    }
    for (auto& file : files_) file->settle();
    dirs_.clear();
    return Error();
}

namespace {

// What a temporary file of ours at path, made by process pid, became.
StaleTemp clearOne(const std::string& path, bool directory, long pid) {
    StaleTemp stale;
    stale.path = path;
    // An entry with our own process number does not count as still running and is removed, so
    // clearing has to come before this process opens an output of the same name.
    if (pid != currentProcess() && processRuns(pid)) {
        stale.fate = StaleTemp::Fate::StillRuns;
        stale.pid = pid;
        return stale;
    }
    // Both branches end in an error number, 0 meaning removed.
    int error = directory ? removeLeftDirectory(path) : (removeFileNow(path.c_str()) == 0 ? 0 : errno);
    if (error != 0) {
        stale.fate = StaleTemp::Fate::NotRemoved;
        stale.reason = systemReason(error);
    }
    return stale;
}

std::vector<StaleTemp> clearStale(const std::string& dir, const std::string& name, bool prefix) {
    std::vector<StaleTemp> found;
    std::error_code ec;
    // A directory that cannot be read ends the loop through ec, and what was found so far is
    // returned without an error.
    for (fs::directory_iterator it(fs::u8path(dir.empty() ? "." : dir), ec), end; !ec && it != end; it.increment(ec)) {
        std::string entry = it->path().filename().u8string(), original;
        long pid = 0;
        if (!parseTempName(entry, &original, &pid)) continue;
        // With prefix set, "page" matches page1.ppm and an empty name matches every temporary;
        // otherwise the names must be equal.
        if (prefix ? original.compare(0, name.size(), name) != 0 : original != name) continue;
        std::error_code kind;
        fs::file_status status = it->symlink_status(kind);
        // A private directory, or a file as older versions left them.
        bool directory = fs::is_directory(status);
        // The status is that of the entry itself, so a symbolic link with a matching name is
        // skipped, not followed.
        if (!directory && !fs::is_regular_file(status)) continue;
        found.push_back(clearOne(it->path().u8string(), directory, pid));
    }
    return found;
}

}  // namespace

std::vector<StaleTemp> clearStaleTemps(const std::string& target) {
    if (target == "-") return {};
    std::error_code ec;
    std::string real = followLink(target, ec);
    // Temporaries lie beside the file a link leads to, so that place is searched; if the link
    // cannot be followed, the name as given is used.
    fs::path t = fs::u8path(ec ? target : real);
    return clearStale(directoryOf(t), t.filename().u8string(), false);
}

std::vector<StaleTemp> clearStaleTemps(const std::string& dir, const std::string& namePrefix) {
    return clearStale(dir, namePrefix, true);
}

}  // namespace filesafe
