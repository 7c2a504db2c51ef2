// File names: the kernel takes UTF-8 names; on Windows the file made is the
// one the wide name denotes, and a name that is not UTF-8 still opens.
#include <gtest/gtest.h>

#include <algorithm>

#include "kernel/kernel_fixtures.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

// Made through the kernel, written, closed and read back by the same name.
void makeAndReadBack(const std::string& path) {
    const kt::Bytes data = kt::pattern(300);
    int32_t h = krnFileOpen(path.c_str(), KRN_OPEN_CREATE, 0x80);
    ASSERT_GE(h, 0) << path;
    EXPECT_EQ(krnFileWrite(h, data.data(), static_cast<uint32_t>(data.size())), 300);
    krnFileClose(h);
    h = krnFileOpen(path.c_str(), KRN_OPEN_READ, 0x100);
    ASSERT_GE(h, 0) << path;
    kt::Bytes back(300);
    EXPECT_EQ(krnFileRead(h, back.data(), 300), 300);
    krnFileClose(h);
    EXPECT_EQ(back, data);
}

// Whether the directory holds the file, asked of the system without the
// kernel: on Windows by the wide name, or when there is none by the narrow
// one (the ANSI code page, as the system's own narrow calls take it).
bool holds(const testsupport::TempDir& dir, const std::string& name, const wchar_t* wideName) {
#if defined(_WIN32)
    if (!wideName) return GetFileAttributesA(dir.file(name).c_str()) != INVALID_FILE_ATTRIBUTES;
    // The temp directory's name is ASCII.
    std::wstring wide(dir.path().begin(), dir.path().end());
    wide += L"/";
    wide += wideName;
    return GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES;
#else
    (void)wideName;
    std::vector<std::string> names = testsupport::listDir(dir.path());
    return std::find(names.begin(), names.end(), name) != names.end();
#endif
}

TEST(KernelFileNames, Utf8NameMakesTheFileOfThatName) {
    testsupport::TempDir dir;
    const std::string name = "\xc3\xa4\xd0\xb6.flc";  // a-umlaut, cyrillic zhe
    makeAndReadBack(dir.file(name));
    EXPECT_TRUE(holds(dir, name, L"\u00e4\u0436.flc"));
}

TEST(KernelFileNames, NameThatIsNotUtf8StillOpens) {
    testsupport::TempDir dir;
    const std::string name = "caf\xe9.flc";  // a lone Latin-1 byte
    makeAndReadBack(dir.file(name));
    EXPECT_TRUE(holds(dir, name, nullptr));
}

}  // namespace
