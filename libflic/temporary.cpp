// temporary.cpp -- the private directory beside a file being written:
// ".NAME.flic-PID-RANDOM" with the owner's access only, its files renamed
// over the target when complete, and everything in it removed otherwise.
#include "libflic/internal.h"

#include "filesafe/random_bits.h"

#if defined(_WIN32)
#include <process.h>
#include <windows.h>
// After windows.h, which it needs.
#include <sddl.h>
#else
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#endif

namespace libflic {

namespace {

const int kNameAttempts = 100;

std::string randomDigits() {
    static const char kHex[] = "0123456789abcdef";
    uint64_t bits = filesafe::randomBits();
    std::string out;
    for (int i = 0; i < 16; ++i, bits >>= 4) out += kHex[bits & 15];
    return out;
}

// The directory part of path ("" for none) and its last name.
void splitPath(const std::string& path, std::string* directory, std::string* name) {
    size_t slash = path.find_last_of("/\\");
    *directory = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    *name = slash == std::string::npos ? path : path.substr(slash + 1);
}

#if defined(_WIN32)

std::wstring wide(const std::string& utf8) {
    int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.c_str(), -1, nullptr, 0);
    UINT page = n > 0 ? CP_UTF8 : CP_ACP;
    n = MultiByteToWideChar(page, 0, utf8.c_str(), -1, nullptr, 0);
    std::wstring out(n > 0 ? n - 1 : 0, L'\0');
    if (n > 1) MultiByteToWideChar(page, 0, utf8.c_str(), -1, &out[0], n);
    return out;
}

int pid() { return _getpid(); }

// A directory its owner alone may use; false when it exists or the system refused.
bool makePrivateDirectory(const std::string& path) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;OICI;FA;;;OW)", SDDL_REVISION_1,
                                                              &descriptor, nullptr))
        return false;
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, descriptor, FALSE};
    bool made = CreateDirectoryW(wide(path).c_str(), &attributes) != 0;
    LocalFree(descriptor);
    return made;
}
bool nameTaken() { return GetLastError() == ERROR_ALREADY_EXISTS; }
bool replaceFile(const std::string& from, const std::string& to) {
    return MoveFileExW(wide(from).c_str(), wide(to).c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}
void removeFile(const std::string& path) { DeleteFileW(wide(path).c_str()); }
// The file keeps the access rules it was made with.
bool copyAccess(const std::string& from, const std::string&) {
    return GetFileAttributesW(wide(from).c_str()) != INVALID_FILE_ATTRIBUTES;
}
void removeDirectory(const std::string& path) { RemoveDirectoryW(wide(path).c_str()); }

#else

int pid() { return static_cast<int>(getpid()); }
bool makePrivateDirectory(const std::string& path) { return mkdir(path.c_str(), 0700) == 0; }
bool nameTaken() { return errno == EEXIST; }
bool replaceFile(const std::string& from, const std::string& to) { return rename(from.c_str(), to.c_str()) == 0; }
void removeFile(const std::string& path) { unlink(path.c_str()); }
// Mode bits always; the owner and group where allowed (only the group, or
// neither, for a user who may not give the file away).
bool copyAccess(const std::string& from, const std::string& to) {
    struct stat st;
    if (stat(from.c_str(), &st) != 0) return false;
    if (chown(to.c_str(), st.st_uid, st.st_gid) != 0 && chown(to.c_str(), (uid_t)-1, st.st_gid) != 0) {
        // the file stays the editor's
    }
    return chmod(to.c_str(), st.st_mode & 07777) == 0;
}
void removeDirectory(const std::string& path) { rmdir(path.c_str()); }

#endif

}  // namespace

void removePath(const std::string& path) { removeFile(path); }

Temporary::~Temporary() { removeAll(); }

int Temporary::create(const char* target) {
    target_ = target;
    std::string directory, name;
    splitPath(target_, &directory, &name);
    if (name.empty()) return FLIC_E_OPEN;
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::string made = directory + "." + name + ".flic-" + std::to_string(pid()) + "-" + randomDigits();
        if (makePrivateDirectory(made)) {
            directory_ = made;
            return FLIC_OK;
        }
        if (!nameTaken()) break;
    }
    return FLIC_E_OPEN;
}

std::string Temporary::path(const char* name) {
    bool known = false;
    for (const std::string& used : names_) known = known || used == name;
    if (!known) names_.push_back(name);
    return directory_ + "/" + name;
}

int Temporary::keepAccess(const char* name) { return copyAccess(target_, path(name)) ? FLIC_OK : FLIC_E_OPEN; }

int Temporary::commit(const char* name) {
    if (directory_.empty() || !replaceFile(path(name), target_)) return FLIC_E_WRITE;
    removeAll();
    return FLIC_OK;
}

void Temporary::removeAll() {
    if (directory_.empty()) return;
    for (const std::string& name : names_) removeFile(directory_ + "/" + name);
    removeDirectory(directory_);
    directory_.clear();
}

}  // namespace libflic
