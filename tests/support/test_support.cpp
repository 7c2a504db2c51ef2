/*
 * Locates sample data, reads and writes whole files, and assembles FLIC byte images for the tests.
 * A FLIC image grows from the inside out: payloads are wrapped by chunk, gathered by frame, and
 * joined by build behind a 128-byte header. Every multi-byte number passes through putU16 or
 * putU32, which fix the byte order. KernelFile rests on TempDir and on the plain file helpers, so
 * its contents are written before the kernel opens them and read back after it closes them.
 */
#include "support/test_support.h"

#include <gtest/gtest.h>

#include "kernel/kernel.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

namespace fs = std::filesystem;

namespace testsupport {

std::string sharedDir() {
    // Worked out once, on the first call, and kept for the life of the process. A directory
    // without a samples folder counts as absent and gives "".
    static const std::string dir = [] {
        std::error_code ec;
        fs::path p = fs::weakly_canonical(fs::path(FLIC_SHARED_DIR), ec);
        if (ec || !fs::is_directory(p / "samples", ec)) return std::string();
        return p.generic_string();
    }();
    return dir;
}

std::string samplePath(const std::string& name) {
    std::string d = sharedDir();
    return d.empty() ? std::string() : d + "/samples/" + name;
}

std::string referencePath(const std::string& name) {
    std::string d = sharedDir();
    return d.empty() ? std::string() : d + "/reference/" + name;
}

bool fileExists(const std::string& path) {
    std::error_code ec;
    return !path.empty() && fs::is_regular_file(path, ec);
}

std::vector<std::string> listDir(const std::string& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    // With an error code passed in, a directory that cannot be opened gives an empty list instead
    // of an exception.
    for (const auto& e : fs::directory_iterator(dir, ec))
        if (e.is_regular_file()) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + path);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

TempDir::TempDir() {
    std::random_device rd;
    fs::path base = fs::temp_directory_path();
    for (int i = 0; i < 100; ++i) {
        fs::path p = base / ("flictest-" + std::to_string(rd()));
        std::error_code ec;
        // create_directory returns false when the name is already taken, so a directory left by
        // another run is never adopted; the loop draws a new number instead.
        if (fs::create_directory(p, ec)) {
            path_ = p.generic_string();
            return;
        }
    }
    throw std::runtime_error("cannot make a temp dir");
}

TempDir::~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
}

void putU16(Bytes& b, uint16_t v) {
    // Low byte first: 0xAF12 is stored as 12 AF.
    b.push_back(static_cast<uint8_t>(v));
    b.push_back(static_cast<uint8_t>(v >> 8));
}

void putU32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

Bytes FlicBuilder::chunk(uint16_t chunkType, const Bytes& payload) {
    Bytes b;
    // The stored size counts the 6-byte header too: a palette payload of 772 bytes is written as
    // 778.
    putU32(b, static_cast<uint32_t>(payload.size() + 6));
    putU16(b, chunkType);
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

Bytes FlicBuilder::frame(const std::vector<Bytes>& chunks, uint16_t frameType) {
    size_t size = 16;
    for (const auto& c : chunks) size += c.size();
    Bytes b;
    putU32(b, static_cast<uint32_t>(size));
    putU16(b, frameType);
    putU16(b, static_cast<uint16_t>(chunks.size()));
    for (int i = 0; i < 8; ++i) b.push_back(0);
    for (const auto& c : chunks) b.insert(b.end(), c.begin(), c.end());
    return b;
}

Bytes FlicBuilder::color256(const Bytes& rgb768) {
    Bytes p;
    putU16(p, 1);
    // A skip of 0 starts at entry 0, and a count byte of 0 stands for 256, which one byte cannot
    // hold.
    p.push_back(0);
    p.push_back(0);
    p.insert(p.end(), rgb768.begin(), rgb768.end());
    return chunk(4, p);
}

Bytes FlicBuilder::copyChunk(const Bytes& pixels) { return chunk(16, pixels); }

Bytes FlicBuilder::build() const {
    Bytes body;
    body.insert(body.end(), prefix.begin(), prefix.end());
    for (const auto& f : frames) body.insert(body.end(), f.begin(), f.end());
    Bytes h;
    putU32(h, static_cast<uint32_t>(128 + body.size()));
    putU16(h, type);
    // The ring frame stays in the body and is left out of the count only. The empty check keeps 0
    // - 1 from wrapping.
    size_t n = frames.size() - ((ringFrame && !frames.empty()) ? 1 : 0);
    putU16(h, static_cast<uint16_t>(n));
    putU16(h, width);
    putU16(h, height);
    putU16(h, depth);
    putU16(h, 3);
    putU32(h, speed);
    // Zero fill from byte 20 up to 80, where the two frame offsets belong.
    h.resize(80, 0);
    putU32(h, oframe1);
    uint32_t second = 0;
    // Counted from the start of the file: with no prefix and a first frame of 100 bytes this is
    // 228. It stays 0 with fewer than two frames.
    if (frames.size() > 1) second = static_cast<uint32_t>(128 + prefix.size() + frames[0].size());
    putU32(h, second);
    h.resize(128, 0);
    h.insert(h.end(), body.begin(), body.end());
    return h;
}

}  // namespace testsupport

namespace testsupport {
std::string ffmpegPath() {
#if defined(_WIN32)
    return std::string();
#else
    return fileExists("/usr/bin/ffmpeg") ? std::string("/usr/bin/ffmpeg") : std::string();
#endif
}
}  // namespace testsupport

namespace testsupport {
KernelFile::KernelFile(const Bytes& initial) : path(dir.file("file.bin")) {
    writeFile(path, initial);
    handle = krnFileOpen(path.c_str(), KRN_OPEN_READWRITE, 0x80);
    EXPECT_GE(handle, 0) << path;
}

void KernelFile::close() {
    if (handle >= 0) krnFileClose(handle);
    // Makes a second close do nothing, as when the destructor runs after bytes().
    handle = -1;
}

Bytes KernelFile::bytes() {
    close();
    return readFile(path);
}
}  // namespace testsupport
