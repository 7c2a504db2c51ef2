// test_filesafe.cpp -- safe outputs, as a library: each failure comes back
// as an error naming the file and the system's reason, and leaves nothing
// behind; nothing ends the process.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "filesafe/file_identity.h"
#include "filesafe/output_file.h"
#include "support/test_support.h"

namespace {

using filesafe::OutputFile;
using testsupport::TempDir;

// Expected reasons come from the library's own lookup, so the tests do not depend on the system's
// wording.
std::string reasonOf(int error) { return filesafe::systemReason(error); }

// Both ways of opening meet the same missing directory, but at different steps, hence the
// different texts. The error names the target in both cases, even where the directory is what
// could not be used.
TEST(OutputFileErrors, OpeningFailsWithTheFileAndTheReason) {
    TempDir dir;
    const std::string missingDir = dir.file("none");
    const std::string target = missingDir + "/out.flc";
    struct Case {
        const char* name;
        OutputFile::Start start;
        std::string what;
    } cases[] = {
        {"new file in a missing directory", OutputFile::Start::Empty, "cannot create a file in " + missingDir},
        {"copy of a missing file", OutputFile::Start::CopyOfTarget, "cannot open it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OutputFile out;
        filesafe::Error e = out.open(target, c.start);
        ASSERT_TRUE(e);
        EXPECT_EQ(e.subject, target);
        EXPECT_EQ(e.what, c.what);
        EXPECT_EQ(e.reason, reasonOf(ENOENT));
    }
    // listDir sees regular files only, so this shows that no stray file was left beside the
    // missing directory.
    EXPECT_TRUE(testsupport::listDir(dir.path()).empty());
}

TEST(OutputFileErrors, KeepsAFileThatAppearedMeanwhile) {
    TempDir dir;
    const std::string target = dir.file("out.png");
    OutputFile out;
    // An Error tests true when it holds a failure, so ASSERT_FALSE here means the call succeeded.
    ASSERT_FALSE(out.open(target, OutputFile::Start::Empty, OutputFile::Existing::Keep));
    FILE* stream = nullptr;
    ASSERT_FALSE(out.stream(&stream));
    std::fputs("ours", stream);
    // The other file arrives after open has succeeded, so only commit can notice it. Its text
    // differs from "ours" to show whose bytes survive.
    testsupport::writeFile(target, {'t', 'h', 'e', 'i', 'r', 's'});
    filesafe::Error e = out.commit();
    ASSERT_TRUE(e);
    EXPECT_EQ(e.text(), "exists already (use --force to overwrite)");
    EXPECT_EQ(testsupport::readFile(target), (testsupport::Bytes{'t', 'h', 'e', 'i', 'r', 's'}));
}

TEST(OutputFileErrors, ASetThatCannotBePlacedLeavesTheOldFiles) {
    TempDir dir;
    testsupport::writeFile(dir.file("a.png"), {'o', 'l', 'd'});
    testsupport::TempDir other;
    filesafe::OutputSet set(OutputFile::Existing::Replace);
    OutputFile* a = nullptr;
    OutputFile* b = nullptr;
    ASSERT_FALSE(set.add(dir.file("a.png"), &a));
    ASSERT_FALSE(set.add(dir.file("b.png"), &b));
    FILE* stream = nullptr;
    ASSERT_FALSE(a->stream(&stream));
    // Differs from "old", so the last read of a.png would reveal a replacement made before b.png
    // failed.
    std::fputs("new", stream);
    // A directory in b's way: the set fails before any rename.
    ASSERT_EQ(std::rename(other.path().c_str(), dir.file("b.png").c_str()), 0);
    filesafe::Error e = set.commitAll();
    ASSERT_TRUE(e);
    EXPECT_EQ(e.subject, dir.file("b.png"));
    EXPECT_EQ(e.what, "cannot replace it");
    EXPECT_EQ(testsupport::readFile(dir.file("a.png")), (testsupport::Bytes{'o', 'l', 'd'}));
    // Moves the directory back to the path that other removes when it goes out of scope.
    std::rename(dir.file("b.png").c_str(), other.path().c_str());
}

TEST(InputWatchErrors, AChangedOrMissingInputIsAnError) {
    TempDir dir;
    const std::string path = dir.file("in.flc");
    filesafe::InputWatch missing;
    filesafe::Error e = missing.start(path);
    ASSERT_TRUE(e);
    EXPECT_EQ(e.text(), "cannot open it: " + reasonOf(ENOENT));
    // The numeric code must be set as well as the text.
    EXPECT_NE(e.code, 0);

    testsupport::writeFile(path, {1, 2, 3});
    filesafe::InputWatch watch;
    ASSERT_FALSE(watch.start(path));
    // An untouched file must pass first; otherwise a watch that always reports a change would
    // satisfy the checks below.
    EXPECT_FALSE(watch.checkUnchanged());
    // The new content is one byte longer, so the change shows in the size even if both writes
    // carry the same timestamp.
    testsupport::writeFile(path, {1, 2, 3, 4});
    e = watch.checkUnchanged();
    ASSERT_TRUE(e);
    EXPECT_EQ(e.subject, path);
}

}  // namespace
