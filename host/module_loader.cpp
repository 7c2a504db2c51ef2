// module_loader.cpp -- finds and loads the filter module and resolves its
// entry points (dlopen on Linux, LoadLibraryW on Win32). Paths are UTF-8,
// as the kernel takes file names.
#include "host/flic_host.h"

#if defined(_WIN32)
#include <windows.h>

#include <filesystem>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

#include <cstring>

namespace flichost {

namespace {

#if defined(_WIN32)
// Finds the filter module's file and binds its entry points into the Module object. defaultPath
// derives a candidate from the running executable's location, and load opens a given path,
// resolves every entry and only then stores the handle. A failed load therefore leaves the Module
// unloaded, since load begins by dropping whatever was held. unload clears handle, entries and
// path together, and the destructor relies on it.
const char kModuleFile[] = "flicfilter.dll";
const char kSeparators[] = "\\/";
#else
const char kModuleFile[] = "libflicfilter.so";
const char kSeparators[] = "/";
#endif

// The running executable's full path, or empty.
std::string executablePath() {
#if defined(_WIN32)
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return std::string();
        // A result equal to the buffer size means the path was cut, so only a shorter one is
        // accepted; otherwise the buffer doubles and the call is repeated.
        if (n < buffer.size()) return std::filesystem::path(std::wstring(buffer.data(), n)).u8string();
        buffer.resize(buffer.size() * 2);
    }
#else
    std::vector<char> buffer(256);
    for (;;) {
        ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) return std::string();
        // readlink neither terminates the text nor reports truncation. A full buffer may hold a
        // cut path, so 256 bytes read into 256 leads to another try with 512.
        if (static_cast<size_t>(n) < buffer.size()) return std::string(buffer.data(), static_cast<size_t>(n));
        buffer.resize(buffer.size() * 2);
    }
#endif
}

#if defined(_WIN32)
struct Export {
    const char* name;
    WORD ordinal;
};

// The order matters: load assigns procs[0] to procs[5] to the entry points by position, so a new
// row must not shift the first six.
const Export kExports[] = {
    {"fltInfo", 100}, {"fltLoad", 101}, {"fltSave", 102},
    {"fltGetStamp", 103}, {"fltDeletePage", 104}, {"fltFreeData", 105},
    {"DllMain", 1},
};

// Resolves one entry by ordinal and insists that its name gives the same
// address: a library whose table disagrees is not this module.
FARPROC resolve(HMODULE module, const Export& e, std::string* error) {
    // MAKEINTRESOURCEA passes the ordinal in place of a name pointer, which is how GetProcAddress
    // tells the two lookups apart.
    FARPROC byOrdinal = GetProcAddress(module, MAKEINTRESOURCEA(e.ordinal));
    FARPROC byName = GetProcAddress(module, e.name);
    if (!byOrdinal) {
        *error = std::string("no export with ordinal ") + std::to_string(e.ordinal) + " (" + e.name + ")";
        return nullptr;
    }
    // A missing name gives null here and so fails as a mismatch too. For example, ordinal 101 must
    // have the very address of fltLoad.
    if (byOrdinal != byName) {
        *error = std::string("ordinal ") + std::to_string(e.ordinal) + " is not " + e.name;
        return nullptr;
    }
    return byOrdinal;
}
#endif

}  // namespace

std::string Module::defaultPath() {
    std::string exe = executablePath();
    size_t slash = exe.find_last_of(kSeparators);
    // Without a known directory the bare file name is returned, which leaves the search to the
    // system's loader.
    if (slash == std::string::npos) return kModuleFile;
    // The separator is kept by slash + 1, so /opt/bin/tool gives /opt/bin/libflicfilter.so.
    std::string beside = exe.substr(0, slash + 1) + kModuleFile;
#if defined(FLICHOST_MODULE_FALLBACK)
    // Installed, the tool sits in bin/ and the module in the library
    // directory; FLICHOST_MODULE_FALLBACK is that directory relative to bin/.
    if (access(beside.c_str(), F_OK) != 0) {
        std::string installed = exe.substr(0, slash + 1) + FLICHOST_MODULE_FALLBACK + "/" + kModuleFile;
        // The installed path is used only if it exists. When neither file does, the path beside
        // the executable is returned, and a later load error names that one.
        if (access(installed.c_str(), F_OK) == 0) return installed;
    }
#endif
    return beside;
}

Module::~Module() { unload(); }

// Does nothing when no module is held, so load and the destructor can call it freely. Entry
// pointers are reset because they point into the library just released. Close each FlicFile before
// this: its destructor calls freeData only while the module is loaded.
void Module::unload() {
    if (!handle_) return;
#if defined(_WIN32)
    FreeLibrary(static_cast<HMODULE>(handle_));
#else
    dlclose(handle_);
#endif
    handle_ = nullptr;
    entries_ = EntryPoints();
    path_.clear();
}

bool Module::load(const std::string& path, std::string* error) {
    unload();
    std::string why;
#if defined(_WIN32)
    HMODULE module = LoadLibraryW(std::filesystem::u8path(path).c_str());
    if (!module) {
        if (error) *error = "cannot load " + path + " (Windows error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    // DllMain is only checked, never called through this table.
    FARPROC procs[7] = {};
    // The first failure fills why and ends the loop, so the message names the first bad export.
    for (size_t i = 0; i < 7 && why.empty(); ++i) procs[i] = resolve(module, kExports[i], &why);
    if (!why.empty()) {
        FreeLibrary(module);
        if (error) *error = path + ": " + why;
        return false;
    }
    // The FARPROC-to-entry casts: the addresses are the module's stdcall entries.
    entries_.info = reinterpret_cast<FltInfoProc>(reinterpret_cast<void*>(procs[0]));
    entries_.load = reinterpret_cast<FltLoadProc>(reinterpret_cast<void*>(procs[1]));
    entries_.save = reinterpret_cast<FltSaveProc>(reinterpret_cast<void*>(procs[2]));
    entries_.getStamp = reinterpret_cast<FltGetStampProc>(reinterpret_cast<void*>(procs[3]));
    entries_.deletePage = reinterpret_cast<FltDeletePageProc>(reinterpret_cast<void*>(procs[4]));
    entries_.freeData = reinterpret_cast<FltFreeDataProc>(reinterpret_cast<void*>(procs[5]));
    handle_ = module;
#else
    // RTLD_NOW makes unresolved symbols fail here rather than at a first call, and RTLD_LOCAL
    // keeps the module's symbols from serving libraries loaded later.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        const char* message = dlerror();
        if (error) *error = message ? message : ("cannot load " + path);
        return false;
    }
    const char* names[6] = {"fltInfo", "fltLoad", "fltSave", "fltGetStamp", "fltDeletePage", "fltFreeData"};
    void* procs[6] = {};
    for (size_t i = 0; i < 6 && why.empty(); ++i) {
        procs[i] = dlsym(module, names[i]);
        if (!procs[i]) why = std::string("no export named ") + names[i];
    }
    if (!why.empty()) {
        // handle_ is not set yet, so unload would not close this library; it has to be closed
        // here.
        dlclose(module);
        if (error) *error = path + ": " + why;
        return false;
    }
    entries_.info = reinterpret_cast<FltInfoProc>(procs[0]);
    entries_.load = reinterpret_cast<FltLoadProc>(procs[1]);
    entries_.save = reinterpret_cast<FltSaveProc>(procs[2]);
    entries_.getStamp = reinterpret_cast<FltGetStampProc>(procs[3]);
    entries_.deletePage = reinterpret_cast<FltDeletePageProc>(procs[4]);
    entries_.freeData = reinterpret_cast<FltFreeDataProc>(procs[5]);
    handle_ = module;
#endif
    path_ = path;
    return true;
}

}  // namespace flichost
