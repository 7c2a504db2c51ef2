// test_support.h -- helpers shared by the tests: sample paths, temp files,
// and a builder for FLIC byte images.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

using Bytes = std::vector<uint8_t>;

// ../shared beside the checkout; empty when absent (tests then skip).
std::string sharedDir();
std::string samplePath(const std::string& name);      // shared/samples/NAME
std::string referencePath(const std::string& name);   // shared/reference/NAME
bool fileExists(const std::string& path);
std::vector<std::string> listDir(const std::string& dir);  // sorted file names

Bytes readFile(const std::string& path);
void writeFile(const std::string& path, const Bytes& bytes);

// A fresh directory, removed with its files when the object dies.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
private:
    std::string path_;
};

void putU16(Bytes& b, uint16_t v);
void putU32(Bytes& b, uint32_t v);

// Builds FLIC files byte by byte. Sizes are filled in by the builder.
struct FlicBuilder {
    uint16_t type = 0xAF12;
    uint16_t width = 0, height = 0, depth = 8;
    uint32_t speed = 0;
    uint32_t oframe1 = 128;       // 0 is written as is
    bool ringFrame = false;       // frames count excludes it when set
    Bytes prefix;                 // a whole prefix chunk placed at 128, if any
    std::vector<Bytes> frames;    // each: whole frame chunk bytes

    // A sub-chunk: 6-byte header (size, type) and payload.
    static Bytes chunk(uint16_t type, const Bytes& payload);
    // A frame chunk of the given sub-chunks (type 0xF1FA).
    static Bytes frame(const std::vector<Bytes>& chunks, uint16_t type = 0xF1FA);
    // COLOR_256 with one packet setting all 256 entries.
    static Bytes color256(const Bytes& rgb768);
    // An uncompressed FLI_COPY chunk of rows.
    static Bytes copyChunk(const Bytes& pixels);

    // The whole file; header size = file length, frames = frames.size()
    // (minus one when ringFrame is set).
    Bytes build() const;
};

}  // namespace testsupport

namespace testsupport {
// SHA-256 of bytes as 64 lower-case hex digits (the system's crypto library).
std::string sha256Hex(const uint8_t* data, size_t size);
inline std::string sha256Hex(const Bytes& b) { return sha256Hex(b.data(), b.size()); }
}  // namespace testsupport

namespace testsupport {
// Resident memory of this process in bytes; 0 where it cannot be told or
// tells little (under AddressSanitizer).
uint64_t residentBytes();
// The growth a loop that frees what it makes may show: allocator noise.
constexpr uint64_t kFlatMemoryBytes = uint64_t(1) << 20;
}  // namespace testsupport

namespace testsupport {
// The ffmpeg binary used as an independent decoder, or "" where it cannot
// run (absent, or a Windows build whose tests run under an emulator).
std::string ffmpegPath();
}  // namespace testsupport

namespace testsupport {
// A file in a temp dir holding the given bytes, open for reading and
// writing through the kernel; closed (and removed) with the object.
struct KernelFile {
    TempDir dir;
    std::string path;
    int32_t handle = -1;
    explicit KernelFile(const Bytes& initial = Bytes());
    ~KernelFile() { close(); }
    KernelFile(const KernelFile&) = delete;
    KernelFile& operator=(const KernelFile&) = delete;
    void close();
    Bytes bytes();  // closes, then reads the whole file
};
}  // namespace testsupport
