// Loading the module: the default path, libraries that are not the module,
// and on Win32 an export table whose ordinals and names disagree.
#include "tests/host/host_fixtures.h"

#include <algorithm>
#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

using hosttest::module;

// The directory of the default module path, where the kernel lies too.
std::string besideExecutable(const std::string& file) {
    std::string path = flichost::Module::defaultPath();
    size_t slash = path.find_last_of("/\\");
    return path.substr(0, slash + 1) + file;
}

TEST(HostModule, DefaultPathLoadsEveryEntryPoint) {
    const flichost::Module& m = module();
    ASSERT_TRUE(m.loaded());
    const flichost::EntryPoints& e = m.entries();
    EXPECT_TRUE(e.info && e.load && e.save && e.getStamp && e.deletePage && e.freeData);
    // The entry points answer: fltLoad without a file name.
    FltLoadArgs args;
    std::memset(&args, 0, sizeof args);
    EXPECT_EQ(FLT_ERR_NO_FILENAME, e.load(&args));
}

TEST(HostModule, LibrariesThatAreNotTheModuleAreRefused) {
#if defined(_WIN32)
    const std::string kernel = besideExecutable("imgkernel.dll");
#else
    const std::string kernel = besideExecutable("libimgkernel.so");
#endif
    struct Case {
        std::string path;
        const char* errorMentions;
    } cases[] = {
        {kernel, "fltInfo"},                                 // loads, but exports none of the entries
        {besideExecutable("no-such-module.bin"), "no-such-module.bin"},  // not there at all
    };
    for (const Case& c : cases) {
        flichost::Module m;
        std::string error;
        EXPECT_FALSE(m.load(c.path, &error)) << c.path;
        EXPECT_FALSE(m.loaded());
        EXPECT_FALSE(m.entries().info);
        EXPECT_NE(std::string::npos, error.find(c.errorMentions)) << error;
    }
}

TEST(HostModule, ReloadingReplacesTheEntries) {
    flichost::Module m;
    std::string error;
    ASSERT_TRUE(m.load(flichost::Module::defaultPath(), &error)) << error;
    EXPECT_FALSE(m.load(besideExecutable("no-such-module.bin"), &error));
    EXPECT_FALSE(m.loaded());
    EXPECT_FALSE(m.entries().save);
}

#if defined(_WIN32)
// PE32 little-endian field access on the DLL's bytes.
uint32_t u32(const testsupport::Bytes& b, size_t at) {
    return b.at(at) | b.at(at + 1) << 8 | b.at(at + 2) << 16 | static_cast<uint32_t>(b.at(at + 3)) << 24;
}
uint16_t u16(const testsupport::Bytes& b, size_t at) { return static_cast<uint16_t>(b.at(at) | b.at(at + 1) << 8); }

// A copy of the module in which the names fltInfo and fltLoad point at each
// other's entries (their name-ordinal slots swapped): by name they give
// the other's address, by ordinal their own.
testsupport::Bytes swapNamedEntries(testsupport::Bytes dll) {
    size_t pe = u32(dll, 0x3C);
    size_t coff = pe + 4;
    uint16_t sections = u16(dll, coff + 2);
    size_t optional = coff + 20;
    size_t sectionTable = optional + u16(dll, coff + 16);
    EXPECT_EQ(0x10B, u16(dll, optional)) << "not PE32";
    uint32_t exportRva = u32(dll, optional + 96);
    auto toOffset = [&](uint32_t rva) -> size_t {
        for (uint16_t s = 0; s < sections; ++s) {
            size_t h = sectionTable + 40u * s;
            uint32_t va = u32(dll, h + 12), size = std::max(u32(dll, h + 8), u32(dll, h + 16));
            if (rva >= va && rva < va + size) return rva - va + u32(dll, h + 20);
        }
        ADD_FAILURE() << "rva outside every section";
        return 0;
    };
    size_t dir = toOffset(exportRva);
    uint32_t names = u32(dll, dir + 24);
    size_t nameTable = toOffset(u32(dll, dir + 32));
    size_t ordinalTable = toOffset(u32(dll, dir + 36));
    size_t infoSlot = 0, loadSlot = 0;
    for (uint32_t i = 0; i < names; ++i) {
        const char* name = reinterpret_cast<const char*>(&dll[toOffset(u32(dll, nameTable + 4 * i))]);
        if (std::strcmp(name, "fltInfo") == 0) infoSlot = ordinalTable + 2 * i;
        if (std::strcmp(name, "fltLoad") == 0) loadSlot = ordinalTable + 2 * i;
    }
    EXPECT_NE(0u, infoSlot);
    EXPECT_NE(0u, loadSlot);
    std::swap(dll[infoSlot], dll[loadSlot]);
    std::swap(dll[infoSlot + 1], dll[loadSlot + 1]);
    return dll;
}

TEST(HostModule, Win32EntriesAreTheOrdinalsAndAgreeWithTheNames) {
    const flichost::Module& m = module();
    ASSERT_TRUE(m.loaded());
    HMODULE h = GetModuleHandleA("flicfilter.dll");
    ASSERT_TRUE(h);
    EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(h, MAKEINTRESOURCEA(100))), reinterpret_cast<void*>(m.entries().info));
    EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(h, MAKEINTRESOURCEA(105))), reinterpret_cast<void*>(m.entries().freeData));
}

TEST(HostModule, Win32ModuleWhoseNamesAndOrdinalsDisagreeIsRefused) {
    testsupport::TempDir dir;
    std::string swapped = dir.file("swapped.dll");
    testsupport::writeFile(swapped, swapNamedEntries(testsupport::readFile(besideExecutable("flicfilter.dll"))));
    flichost::Module m;
    std::string error;
    EXPECT_FALSE(m.load(swapped, &error));
    EXPECT_NE(std::string::npos, error.find("ordinal 100 is not fltInfo")) << error;
    EXPECT_FALSE(m.loaded());
}
#endif

}  // namespace
