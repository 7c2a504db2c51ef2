// output_file.cpp -- temporary outputs beside their targets: made in a
// private directory, copy of an edited file, rename into place (without
// replacing, or keeping the replaced files until a set is in place), and the
// clearing of temporaries left by killed runs.
#include "cli/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "cli/cli_common.h"
#include "cli/private_dir.h"
#include "cli/signal_cleanup.h"
#include "cli/utf8_files.h"

#if defined(_WIN32)
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace cli {

namespace {

// Makes each output under a temporary name in a private directory and moves it onto its target
// only when it is finished. Construction follows a link, creates the file and registers its
// cleanup; writers use stream() or tempPath(), and commit() closes and moves it, while an object
// destroyed uncommitted discards it. The target "-" skips all this and goes to standard output.
// OutputSet shares one private directory per target directory and places its files together,
// holding replaced ones aside until it can settle them all or restore those already placed.
// clearStaleTemps removes what killed runs left.
const size_t kCopyChunk = 1 << 20;
// A replaced file of a set waits in the private directory under this prefix.
const char kOldPrefix[] = "old-";

#if defined(_WIN32)
// Callers pass at most kCopyChunk bytes, so neither the narrowing to unsigned nor the int result
// loses anything.
int readSome(int fd, void* buffer, size_t n) { return _read(fd, buffer, static_cast<unsigned>(n)); }
int writeSome(int fd, const void* buffer, size_t n) { return _write(fd, buffer, static_cast<unsigned>(n)); }
int closeFd(int fd) { return _close(fd); }
FILE* streamOn(int fd) { return _fdopen(fd, "wb"); }
// Nothing is carried over here: the copy keeps the permissions it was created with.
void keepMode(int, int) {}
#else
int readSome(int fd, void* buffer, size_t n) { return static_cast<int>(read(fd, buffer, n)); }
int writeSome(int fd, const void* buffer, size_t n) { return static_cast<int>(write(fd, buffer, n)); }
int closeFd(int fd) { return close(fd); }
FILE* streamOn(int fd) { return fdopen(fd, "wb"); }
// The copy that replaces a file gets its permissions and, when we may, its
// owner.
void keepMode(int from, int to) {
    struct stat st;
    if (fstat(from, &st) != 0) return;
    // The mask drops the file type bits: a regular file's 0100644 becomes 0644.
    fchmod(to, st.st_mode & 07777);
    if (st.st_uid != geteuid() || st.st_gid != getegid()) {
        if (fchown(to, st.st_uid, st.st_gid) != 0) { /* not ours to give away: keep our own */ }
    }
}
#endif

// A bare name has no parent, so "out.flc" gives "." while "a/out.flc" gives "a". OutputSet also
// uses the result as its key for sharing directories.
std::string directoryOf(const fs::path& p) { return p.has_parent_path() ? p.parent_path().u8string() : "."; }

// Copies the whole of from into to; false with errno set on failure.
bool copyInto(int from, int to) {
    std::vector<char> buffer(kCopyChunk);
    for (;;) {
        int got = readSome(from, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return true;
        // A write may take only part of the data: with 1000 bytes read and 600 written, the next
        // round writes the remaining 400 from offset 600.
        for (int done = 0; done < got;) {
            int put = writeSome(to, buffer.data() + done, static_cast<size_t>(got - done));
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) {
                // A write of 0 bytes sets no errno, and callers build their message from errno, so
                // a reason is supplied here.
                if (put == 0) errno = ENOSPC;
                return false;
            }
            done += put;
        }
    }
}

std::string followed(const std::string& target) {
    std::error_code ec;
    std::string real = followLink(target, ec);
    if (ec) fail(target, "cannot follow the link: " + ec.message(), 0);
    return real;
}

}  // namespace

OutputFile::OutputFile(const std::string& target, Start start, Existing existing)
    : name_(target), target_(target), existing_(existing) {
    // Returns before create(), so for standard output fd_ stays -1 and dir_ and cleanup_ stay
    // null; the other methods test stdout_ or these values.
    if (target == "-") {
        stdout_ = true;
        if (isTerminal(stdout)) fail("standard output", "is a terminal; redirect it to a file or give a file name", 0);
#if defined(_WIN32)
        // In text mode Windows would turn each newline byte of the binary output into two bytes.
        _setmode(_fileno(stdout), _O_BINARY);
#endif
        return;
    }
    // The rename has to land on the file a link points to; renaming onto the link itself would
    // replace the link. name_ keeps the path as given for messages.
    target_ = followed(target);
    create(start, nullptr);
}

OutputFile::OutputFile(const std::string& target, const std::shared_ptr<PrivateDir>& dir, Existing existing)
    : name_(target), target_(followed(target)), existing_(existing) {
    create(Start::Empty, dir);
}

// The temporary file, in dir or in a private directory of its own.
void OutputFile::create(Start start, const std::shared_ptr<PrivateDir>& dir) {
    fs::path t = fs::u8path(target_);
    entry_ = t.filename().u8string();
    int source = -1;
    // Opened before the directory is made, so a target that cannot be read fails with nothing to
    // clear up.
    if (start == Start::CopyOfTarget) {
        source = openReadFile(target_);
        if (source < 0) fail(name_, "cannot open it: " + systemReason(errno), 0);
    }
    try {
        dir_ = dir ? dir : std::make_shared<PrivateDir>(directoryOf(t), entry_, name_);
    } catch (...) {
        // source is a bare descriptor that no destructor closes, so it is closed by hand on each
        // way out.
        if (source >= 0) closeFd(source);
        throw;
    }
    int error = 0;
    {
        // Signals wait from the file's creation until its cleanup is registered; one arriving in
        // between would otherwise leave a file that nobody knows to remove.
        SignalsHeld held;
        // Exclusive: fails on anything there, a symbolic link included.
        fd_ = dir_->create(entry_);
        // Saved at once, since registering the cleanup, releasing the signals or closing source
        // may change errno.
        error = errno;
        if (fd_ >= 0) cleanup_ = addCleanup((fs::u8path(dir_->path()) / t.filename()).u8string());
    }
    if (fd_ < 0) {
        if (source >= 0) closeFd(source);
        fail(name_, "cannot create a file in " + directoryOf(t) + ": " + systemReason(error), 0);
    }
    temp_ = dir_->pathOf(entry_);
    if (source >= 0) {
        keepMode(source, fd_);
        bool copied = copyInto(source, fd_);
        error = errno;
        closeFd(source);
        if (!copied) {
            // A constructor that throws never gets its destructor run, so the temporary file is
            // removed explicitly before fail().
            discard();
            fail(name_, "cannot copy it for editing: " + systemReason(error), 0);
        }
    }
}

OutputFile::~OutputFile() {
    if (!committed_) discard();
}

void OutputFile::discard() {
    // fclose also closes the descriptor under the stream, so fd_ is closed directly only when no
    // stream was opened on it. Closing comes before removal because Windows does not normally
    // remove an open file.
    if (stream_) std::fclose(stream_);
    else if (fd_ >= 0) closeFd(fd_);
    stream_ = nullptr;
    fd_ = -1;
    if (dir_) dir_->remove(entry_);
    dir_.reset();
    // Dropped after the removal, so the cleanup entry stays registered for as long as the file may
    // exist.
    dropCleanup(cleanup_);
    cleanup_ = nullptr;
}

// Gives the file over to a writer that opens it by name. From then on stream() fails because the
// descriptor is gone, while commit() still works, since it moves the file by its name in the
// directory.
const std::string& OutputFile::tempPath() {
    if (stdout_) fail(name_, "cannot be standard output", 0);
    if (stream_) {
        std::fclose(stream_);
        stream_ = nullptr;
    } else if (fd_ >= 0) {
        closeFd(fd_);
    }
    fd_ = -1;
    return temp_;
}

FILE* OutputFile::stream() {
    if (stdout_) return stdout;
    // The stream is opened on first use and returned again by later calls. It then owns fd_, which
    // keeps its value but must not be closed separately.
    if (!stream_ && fd_ >= 0) {
        stream_ = streamOn(fd_);
        if (!stream_) fail(name_, "cannot write it: " + systemReason(errno), 0);
    }
    if (!stream_) fail(name_, "cannot write it: the file is closed", 0);
    return stream_;
}

void OutputFile::close() {
    if (stdout_) {
        if (std::fflush(stdout) != 0 || std::ferror(stdout)) fail("standard output", "cannot write: " + systemReason(errno), 0);
        return;
    }
    if (stream_) {
        int flushed = std::fflush(stream_);
        int error = errno;
        // ferror also reports a write that failed earlier, even when this last flush succeeds.
        bool bad = flushed != 0 || std::ferror(stream_);
        // A failure of fclose counts only if nothing failed before it, so the first error is the
        // one reported.
        if (std::fclose(stream_) != 0 && !bad) {
            bad = true;
            error = errno;
        }
        // Cleared before fail() throws; otherwise discard() in the destructor would close the same
        // stream again. It also makes a second close() do nothing.
        stream_ = nullptr;
        fd_ = -1;
        if (bad) fail(name_, "cannot write it: " + systemReason(error), 0);
    } else if (fd_ >= 0) {
        closeFd(fd_);
        fd_ = -1;
    }
}

void OutputFile::commit() {
    // Buffered data must reach the file, and write errors must surface, before the target is
    // touched.
    close();
    if (stdout_) {
        committed_ = true;
        return;
    }
    int error = dir_->moveOut(entry_, target_, existing_ == Existing::Replace);
    // committed_ is still false here, so after this failure the destructor removes the temporary
    // file.
    if (error != 0) failPlacing(error);
    dropCleanup(cleanup_);
    cleanup_ = nullptr;
    committed_ = true;
    dir_.reset();
}

void OutputFile::failPlacing(int error) const {
    if (error == EEXIST && existing_ == Existing::Keep) fail(name_, "exists already (use --force to overwrite)", 0);
    fail(name_, "cannot replace it: " + systemReason(error), 0);
}

// Does nothing unless commit() has placed a file. It only deletes that file: one that commit()
// replaced does not come back, which is what placeKeepingOld() and restore() provide for sets.
void OutputFile::withdraw() {
    if (!committed_ || stdout_) return;
    std::error_code ec;
    fs::remove(fs::u8path(target_), ec);
}

void OutputFile::checkPlaceable() const {
    std::error_code ec;
    // The link itself is looked at, not what it points to, so a dangling link counts as something
    // in the way.
    fs::file_status there = fs::symlink_status(fs::u8path(target_), ec);
    // A status that could not be determined also counts as absent here; the move itself then
    // reports the error.
    if (!fs::exists(there)) return;
    if (existing_ == Existing::Keep) failPlacing(EEXIST);
    if (fs::is_directory(there)) failPlacing(EISDIR);
}

// Places the file in two moves: the old target goes into the private directory, as "old-page.png"
// for "page.png", then the new file goes out. Returns 0 or an error number instead of ending the
// command, so that commitAll() can first restore the files placed before.
int OutputFile::placeKeepingOld() {
    std::string old = kOldPrefix + entry_;
    // With Existing::Keep nothing is moved aside: ENOENT stands for "no old file", and a target
    // that exists makes the move below fail.
    int error = existing_ == Existing::Replace ? dir_->moveIn(target_, old) : ENOENT;
    if (error != 0 && error != ENOENT) return error;
    keptOld_ = error == 0;
    // Nothing has the name now; a file that takes it meanwhile is kept.
    error = dir_->moveOut(entry_, target_, false);
    if (error != 0 && keptOld_) {
        // The new file did not get the name, so the old one goes back, again without replacing
        // anything that took the name meanwhile.
        dir_->moveOut(old, target_, false);
        keptOld_ = false;
    }
    committed_ = error == 0;
    return error;
}

void OutputFile::restore() {
    if (!committed_) return;
    // The new file returns to its temporary name, which frees the target for the old one; with
    // committed_ false again, the destructor then discards it.
    dir_->moveIn(target_, entry_);
    if (keptOld_ && dir_->moveOut(kOldPrefix + entry_, target_, false) == 0) keptOld_ = false;
    committed_ = false;
}

// Gives up the way back: the old file is deleted and the directory released, so restore() must not
// follow. It is called only when every file of the set is in place.
void OutputFile::settle() {
    if (keptOld_) dir_->remove(kOldPrefix + entry_);
    keptOld_ = false;
    dropCleanup(cleanup_);
    cleanup_ = nullptr;
    dir_.reset();
}

OutputFile& OutputSet::add(const std::string& target) {
    fs::path t = fs::u8path(target);
    std::string dir = directoryOf(t);
    // The lookup inserts a null pointer for a new directory, filled on the next line; "out/1.png"
    // and "out/2.png" thus share the one made for "out".
    std::shared_ptr<PrivateDir>& shared = dirs_[dir];
    if (!shared) shared = std::make_shared<PrivateDir>(dir, t.filename().u8string(), target);
    // Held by pointer, so references returned earlier stay valid when files_ grows.
    files_.push_back(std::unique_ptr<OutputFile>(new OutputFile(target, shared, existing_)));
    return *files_.back();
}

void OutputSet::commitAll() {
    // Every write error and every foreseeable obstacle is found in these two passes, before the
    // first target is moved.
    for (auto& file : files_) file->close();
    for (auto& file : files_) file->checkPlaceable();
    SignalsHeld held;
    for (size_t done = 0; done < files_.size(); ++done) {
        int error = files_[done]->placeKeepingOld();
        if (error == 0) continue;
        // The failing file has already undone its own moves, so this starts with the one before
        // it: a failure at index 2 restores 1, then 0.
        for (size_t i = done; i-- > 0;) files_[i]->restore();
        files_[done]->failPlacing(error);
    }
    for (auto& file : files_) file->settle();
    dirs_.clear();
}

namespace {

void clearStale(const std::string& dir, const std::string& name, bool prefix) {
    std::error_code ec;
    for (fs::directory_iterator it(fs::u8path(dir.empty() ? "." : dir), ec), end; !ec && it != end; it.increment(ec)) {
        std::string entry = it->path().filename().u8string(), original;
        long pid = 0;
        if (!parseTempName(entry, &original, &pid)) continue;
        // With a prefix, "page-" matches "page-0001.png"; without one the whole name must be
        // equal.
        if (prefix ? original.compare(0, name.size(), name) != 0 : original != name) continue;
        std::error_code kind;
        // Links are not followed, so a link that merely has a temporary's name is neither type
        // below and is left alone.
        fs::file_status status = it->symlink_status(kind);
        // A private directory, or a file as older versions left them.
        bool directory = fs::is_directory(status);
        if (!directory && !fs::is_regular_file(status)) continue;
        std::string path = it->path().u8string();
        // An entry with this process's own number counts as left over, since numbers are reused.
        // Clearing must therefore come before this run creates temporaries for the same targets.
        if (pid != currentProcess() && processRuns(pid)) {
            std::fprintf(stderr, "flic: note: %s is a temporary file of process %ld, which still runs; remove it if that is no flic\n",
                         path.c_str(), pid);
            continue;
        }
        int error = directory ? removeLeftDirectory(path) : (removeFileNow(path.c_str()) == 0 ? 0 : errno);
        if (error == 0) {
            std::fprintf(stderr, "flic: removed %s, left by an interrupted run\n", path.c_str());
        } else {
            std::fprintf(stderr, "flic: note: %s was left by an interrupted run and cannot be removed: %s\n",
                         path.c_str(), systemReason(error).c_str());
        }
    }
}

}  // namespace

void clearStaleTemps(const std::string& target) {
    if (target == "-") return;
    std::error_code ec;
    std::string real = followLink(target, ec);
    // If the link cannot be followed, the search goes on beside the path as given.
    fs::path t = fs::u8path(ec ? target : real);
    clearStale(directoryOf(t), t.filename().u8string(), false);
}

void clearStaleTemps(const std::string& dir, const std::string& namePrefix) { clearStale(dir, namePrefix, true); }

}  // namespace cli
