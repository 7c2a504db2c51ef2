// flic_host.h -- the host: loads the FLIC filter module at run time, owns its
// argument blocks and per-file data, supplies its callbacks, and offers
// pages as plain images.
//
// This is a C++17 interface for programs built with the same compiler and
// C++ runtime as libflichost: its functions take and return std::string,
// std::vector and classes, whose layout differs between compilers and
// standard libraries. Programs in C, or built with another compiler, read
// and write animations through the C library instead: <flicfilter/flic.h>
// (pkg-config flic, CMake flicfilter::flic, flic.dll).
//
// Every operation returns a result code: FLT_SUCCESS (1) or a negative code
// of the module, of the kernel, or of the host itself (see resultName). No
// exception leaves this library.
#ifndef FLICFILTER_HOST_FLIC_HOST_H
#define FLICFILTER_HOST_FLIC_HOST_H

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "filter/filter_api.h"

#if defined(_WIN32)
#if defined(FLICHOST_BUILD)
#define FLICHOST_API __declspec(dllexport)
#else
#define FLICHOST_API __declspec(dllimport)
#endif
#else
#define FLICHOST_API __attribute__((visibility("default")))
#endif

namespace flichost {

// Codes of the host's own, for what the module never reports.
enum : int32_t {
    HOST_ERR_NO_MODULE = -100,   // the module is not loaded
    HOST_ERR_BAD_IMAGE = -101,   // an image whose size and pixel count disagree
    HOST_ERR_ROW = -102          // a callback asked for a row outside the image
};

// The delay of a page whose load failed before the module read the header.
constexpr uint32_t kNoDelay = 0xFFFFFFFFu;

// A palette: 256 entries of red, green, blue, FLIC_PALETTE_SIZE of the
// format header, which this installed header cannot include (host_bitmap.cpp
// holds the two equal).
using Palette = std::array<uint8_t, 768>;

// One page: 8-bit palette indices, top row first, and 256 RGB entries.
struct Image {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> indices;          // width * height
    Palette palette{};                     // red, green, blue of entries 0-255
    uint32_t delayMs = 0;                  // frame delay; kNoDelay when the module set none

    bool consistent() const {
        return width > 0 && height > 0 &&
               indices.size() == static_cast<size_t>(width) * static_cast<size_t>(height);
    }
};

// The module's entry points as resolved from the loaded library.
struct EntryPoints {
    FltInfoProc info = nullptr;
    FltLoadProc load = nullptr;
    FltSaveProc save = nullptr;
    FltGetStampProc getStamp = nullptr;
    FltDeletePageProc deletePage = nullptr;
    FltFreeDataProc freeData = nullptr;
};

// The loaded module. Unloaded when the object dies.
class FLICHOST_API Module {
public:
    Module() = default;
    ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    // The module file beside the running executable or, when it is not
    // there, in the installed library directory relative to it.
    static std::string defaultPath();

    // Loads the module and resolves its six entry points: by name on Linux;
    // on Win32 by ordinal (100-105, DllMain 1), refusing a library whose
    // names resolve to other addresses. False, with a message, on failure.
    bool load(const std::string& path, std::string* error);
    bool loaded() const { return handle_ != nullptr; }
    const EntryPoints& entries() const { return entries_; }
    const std::string& path() const { return path_; }

private:
    void unload();
    void* handle_ = nullptr;
    EntryPoints entries_;
    std::string path_;
};

// What fltInfo says of a file, plus the speed field of its header.
struct FileInfo {
    int32_t format = 0;            // FLT_FORMAT_FLI or FLT_FORMAT_FLC
    int32_t width = 0;
    int32_t height = 0;
    int32_t depth = 0;
    int32_t frames = 0;
    uint32_t speed = 0;            // header field: 1/70 s (FLI) or ms (FLC)
    int32_t sizeInBytes = 0;       // bytes of one decoded image
    std::string compression;

    const char* formatName() const { return format == FLT_FORMAT_FLC ? "FLC" : format == FLT_FORMAT_FLI ? "FLI" : "?"; }
};

// One open FLIC file: its FltFileData block (and so the module's decode
// record) lives as long as this object; fltFreeData releases it.
class FLICHOST_API FlicFile {
public:
    FlicFile(const Module& module, std::string path);
    ~FlicFile();
    FlicFile(const FlicFile&) = delete;
    FlicFile& operator=(const FlicFile&) = delete;

    // fltInfo through a kernel handle opened here, then closed again.
    int32_t open();
    const FileInfo& info() const { return info_; }

    // fltLoad of one page (1 = first) into image. Loading pages in ascending
    // order decodes each frame once: the decode record is kept between calls.
    int32_t loadPage(int32_t page, Image* image);

    const std::string& path() const { return path_; }

private:
    const Module& module_;
    std::string path_;
    FltFileData fileData_{};
    FileInfo info_;
    bool opened_ = false;
};

// The postage stamp of a file, in the six-cube palette (216 entries used).
FLICHOST_API int32_t readStamp(const Module& module, const std::string& path, Image* stamp);

enum class SaveMode { NewFile, Append, Insert, Replace };

struct SaveOptions {
    SaveMode mode = SaveMode::NewFile;
    int32_t page = 1;                  // Insert: before this page; Replace: this page
    const Image* stampSource = nullptr;// the image the module makes a postage stamp of
    bool bottomUp = false;             // hand the page over stored bottom row first
};

// What happened during one save, for callers and tests.
struct SaveReport {
    int32_t savedWidth = 0;    // the page's size as saved (the file's, for an edit)
    int32_t savedHeight = 0;
    bool resized = false;      // the module fitted the page to the file's size
    int prepareCalls = 0;
    int rowCalls = 0;
    int releaseCalls = 0;
    uint32_t flagsSeen = 0;    // the flags word as the row callback last received it
};

// fltSave of one page. NewFile over an existing file rewrites it.
FLICHOST_API int32_t savePage(const Module& module, const std::string& path, const Image& page,
                              const SaveOptions& options, SaveReport* report = nullptr);

// fltDeletePage.
FLICHOST_API int32_t deletePage(const Module& module, const std::string& path, int32_t page);

// "FLT_ERR_READ" and the like; "code N" for a code without a name.
FLICHOST_API std::string resultName(int32_t code);
// A short description of what went wrong.
FLICHOST_API std::string resultText(int32_t code);

}  // namespace flichost

#endif  // FLICFILTER_HOST_FLIC_HOST_H
