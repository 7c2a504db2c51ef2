// output_file.cpp -- temporary outputs beside their targets: exclusive
// creation under an unguessable name, copy of an edited file, rename into
// place, and the clearing of temporaries left by killed runs.
#include "cli/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <random>
#include <vector>

#include "cli/cli_common.h"
#include "cli/signal_cleanup.h"
#include "cli/utf8_files.h"

#if defined(_WIN32)
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <signal.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace cli {

namespace {

// A temporary file is named ".NAME.flic-PID-RANDOM": the process that made
// it, so a later run can tell whether it is still at work, and 64 random
// bits, so nobody can plant a file there beforehand.
const char kTempMark[] = ".flic-";
const size_t kRandomDigits = 16;
const size_t kCopyChunk = 1 << 20;

#if defined(_WIN32)
int currentProcess() { return _getpid(); }
int readSome(int fd, void* buffer, size_t n) { return _read(fd, buffer, static_cast<unsigned>(n)); }
int writeSome(int fd, const void* buffer, size_t n) { return _write(fd, buffer, static_cast<unsigned>(n)); }
int closeFd(int fd) { return _close(fd); }
FILE* streamOn(int fd) { return _fdopen(fd, "wb"); }
void keepMode(int, int) {}
bool processRuns(long pid) {
    HANDLE h = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (!h) return GetLastError() != ERROR_INVALID_PARAMETER;
    DWORD code = 0;
    bool runs = GetExitCodeProcess(h, &code) && code == STILL_ACTIVE;
    CloseHandle(h);
    return runs;
}
#else
int currentProcess() { return static_cast<int>(getpid()); }
int readSome(int fd, void* buffer, size_t n) { return static_cast<int>(read(fd, buffer, n)); }
int writeSome(int fd, const void* buffer, size_t n) { return static_cast<int>(write(fd, buffer, n)); }
int closeFd(int fd) { return close(fd); }
FILE* streamOn(int fd) { return fdopen(fd, "wb"); }
// The copy that replaces a file gets its permissions and, when we may, its
// owner.
void keepMode(int from, int to) {
    struct stat st;
    if (fstat(from, &st) != 0) return;
    fchmod(to, st.st_mode & 07777);
    if (st.st_uid != geteuid() || st.st_gid != getegid()) {
        if (fchown(to, st.st_uid, st.st_gid) != 0) { /* not ours to give away: keep our own */ }
    }
}
bool processRuns(long pid) { return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM; }
#endif

std::string randomDigits() {
    static const char kHex[] = "0123456789abcdef";
    std::random_device device;
    uint64_t bits = (static_cast<uint64_t>(device()) << 32) ^ device();
    std::string out;
    for (size_t i = 0; i < kRandomDigits; ++i, bits >>= 4) out += kHex[bits & 15];
    return out;
}

std::string directoryOf(const fs::path& p) { return p.has_parent_path() ? p.parent_path().u8string() : "."; }

// Whether name is a temporary file of ours; then the file it stood for and
// the process that made it.
bool parseTempName(const std::string& name, std::string* original, long* pid) {
    size_t mark = name.rfind(kTempMark);
    if (name.size() < 2 || name[0] != '.' || mark == std::string::npos || mark < 2) return false;
    std::string rest = name.substr(mark + sizeof kTempMark - 1);
    size_t dash = rest.find('-');
    if (dash == std::string::npos || dash == 0 || dash > 10 || rest.size() - dash - 1 != kRandomDigits) return false;
    if (rest.find_first_not_of("0123456789") != dash) return false;
    if (rest.find_first_not_of("0123456789abcdef", dash + 1) != std::string::npos) return false;
    *original = name.substr(1, mark - 1);
    *pid = std::stol(rest.substr(0, dash));
    return true;
}

// Copies the whole of from into to; false with errno set on failure.
bool copyInto(int from, int to) {
    std::vector<char> buffer(kCopyChunk);
    for (;;) {
        int got = readSome(from, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return true;
        for (int done = 0; done < got;) {
            int put = writeSome(to, buffer.data() + done, static_cast<size_t>(got - done));
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) {
                if (put == 0) errno = ENOSPC;
                return false;
            }
            done += put;
        }
    }
}

}  // namespace

OutputFile::OutputFile(const std::string& target, Start start) : name_(target), target_(target) {
    if (target == "-") {
        stdout_ = true;
        if (isTerminal(stdout)) fail("standard output", "is a terminal; redirect it to a file or give a file name", 0);
#if defined(_WIN32)
        _setmode(_fileno(stdout), _O_BINARY);
#endif
        return;
    }
    std::error_code ec;
    // Through a symbolic link, the file it names is the one replaced.
    if (fs::is_symlink(fs::symlink_status(fs::u8path(target), ec))) {
        target_ = fs::canonical(fs::u8path(target), ec).u8string();
        if (ec) fail(target, "cannot follow the link: " + ec.message(), 0);
    }
    fs::path t = fs::u8path(target_);
    std::string dir = directoryOf(t);
    int source = -1;
    if (start == Start::CopyOfTarget) {
        source = openReadFile(target_);
        if (source < 0) fail(name_, "cannot open it: " + systemReason(errno), 0);
    }
    std::string stem = (t.parent_path() / fs::u8path("." + t.filename().u8string())).u8string() + kTempMark +
                       std::to_string(currentProcess()) + "-";
    int error = 0;
    {
        SignalsHeld held;
        for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
            std::string candidate = stem + randomDigits();
            // Exclusive: fails on anything there, a symbolic link included.
            fd_ = createNewFile(candidate);
            error = errno;
            if (fd_ >= 0) {
                temp_ = candidate;
                cleanup_ = addCleanup(temp_);
            } else if (error != EEXIST) {
                break;
            }
        }
    }
    if (fd_ < 0) {
        if (source >= 0) closeFd(source);
        fail(name_, "cannot create a file in " + dir + ": " + systemReason(error), 0);
    }
    if (source >= 0) {
        keepMode(source, fd_);
        bool copied = copyInto(source, fd_);
        error = errno;
        closeFd(source);
        if (!copied) {
            discard();
            fail(name_, "cannot copy it for editing: " + systemReason(error), 0);
        }
    }
}

OutputFile::~OutputFile() {
    if (!committed_) discard();
}

void OutputFile::discard() {
    if (stream_) std::fclose(stream_);
    else if (fd_ >= 0) closeFd(fd_);
    stream_ = nullptr;
    fd_ = -1;
    if (!temp_.empty()) removeFileNow(temp_.c_str());
    dropCleanup(cleanup_);
    cleanup_ = nullptr;
}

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
        bool bad = flushed != 0 || std::ferror(stream_);
        if (std::fclose(stream_) != 0 && !bad) {
            bad = true;
            error = errno;
        }
        stream_ = nullptr;
        fd_ = -1;
        if (bad) fail(name_, "cannot write it: " + systemReason(error), 0);
    } else if (fd_ >= 0) {
        closeFd(fd_);
        fd_ = -1;
    }
}

void OutputFile::commit() {
    close();
    if (stdout_) {
        committed_ = true;
        return;
    }
    std::error_code ec;
    fs::rename(fs::u8path(temp_), fs::u8path(target_), ec);
    if (ec) fail(name_, "cannot replace it: " + ec.message(), 0);
    dropCleanup(cleanup_);
    cleanup_ = nullptr;
    committed_ = true;
}

void OutputFile::withdraw() {
    if (!committed_ || stdout_) return;
    std::error_code ec;
    fs::remove(fs::u8path(target_), ec);
}

OutputFile& OutputSet::add(const std::string& target) {
    files_.push_back(std::make_unique<OutputFile>(target));
    return *files_.back();
}

void OutputSet::commitAll() {
    SignalsHeld held;
    size_t done = 0;
    try {
        for (; done < files_.size(); ++done) files_[done]->commit();
    } catch (...) {
        for (size_t i = 0; i < done; ++i) files_[i]->withdraw();
        throw;
    }
}

namespace {

void clearStale(const std::string& dir, const std::string& name, bool prefix) {
    std::error_code ec;
    for (fs::directory_iterator it(fs::u8path(dir.empty() ? "." : dir), ec), end; !ec && it != end; it.increment(ec)) {
        std::string entry = it->path().filename().u8string(), original;
        long pid = 0;
        if (!parseTempName(entry, &original, &pid)) continue;
        if (prefix ? original.compare(0, name.size(), name) != 0 : original != name) continue;
        std::error_code kind;
        if (!fs::is_regular_file(it->symlink_status(kind))) continue;
        std::string path = it->path().u8string();
        if (pid != currentProcess() && processRuns(pid)) {
            std::fprintf(stderr, "flic: note: %s is a temporary file of process %ld, which still runs; remove it if that is no flic\n",
                         path.c_str(), pid);
        } else if (fs::remove(it->path(), kind)) {
            std::fprintf(stderr, "flic: removed %s, left by an interrupted run\n", path.c_str());
        } else {
            std::fprintf(stderr, "flic: note: %s was left by an interrupted run and cannot be removed: %s\n",
                         path.c_str(), kind.message().c_str());
        }
    }
}

}  // namespace

void clearStaleTemps(const std::string& target) {
    if (target == "-") return;
    fs::path t = fs::u8path(target);
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(t, ec))) {
        fs::path real = fs::canonical(t, ec);
        if (!ec) t = real;
    }
    clearStale(directoryOf(t), t.filename().u8string(), false);
}

void clearStaleTemps(const std::string& dir, const std::string& namePrefix) { clearStale(dir, namePrefix, true); }

}  // namespace cli
