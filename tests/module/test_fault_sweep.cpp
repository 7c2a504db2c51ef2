// Kernel failures injected at every call of every entry point that reads a
// file, on small representative files. Besides a failure code and nothing
// left held, the sweep checks the code itself: the kind of the failed call
// is told by the per-kind counters (a run that stops at its first failure
// has made exactly the reads and writes of the clean run up to it), so a
// short read must give FLT_ERR_READ and a short write FLT_ERR_WRITE. A
// failure before any write leaves the file byte for byte as it was, and an
// edit's lookups and decode come first, so many failures must stop it
// there. Where a write has happened the sweep also checks the first failure
// stopped the edit: no later fault may find the file unwritten again. A
// failure the call may ignore must leave what the clean call leaves.
#include <functional>
#include <utility>
#include <set>

#include "support/info_args.h"
#include "test_edit_fixtures.h"

using namespace editfix;

namespace {

struct Sweep {
    Sweep(std::string n, std::function<void()> r, std::function<int32_t()> c, std::function<Bytes()> o)
        : name(std::move(n)), reset(std::move(r)), call(std::move(c)), outcome(std::move(o)) {}
    std::string name;
    std::function<void()> reset;           // the file as the case starts
    std::function<int32_t()> call;         // the entry point; releases what it kept
    std::function<Bytes()> outcome;        // what a success leaves (file or host bitmap)
    std::function<void()> release = [] {}; // frees what the call kept, with no fault armed
    std::set<int32_t> readCodes = {FLT_ERR_READ};
    bool unchangedBeforeWrite = true;      // a failure before any write leaves the file as it was
    int minUntouched = 0;                  // failures that must stop the edit with the file unchanged
    std::string file;
    uint32_t firstCall = 1;                // calls before it are not the module's to handle
};

// Codes a failed kernel call may become: its own named code, the kernel's
// bitmap result passed on, or a palette refused as FLT_ERR_FORMAT.
const std::set<int32_t> kAnyKernelCode = {FLT_ERR_READ,      FLT_ERR_WRITE,    FLT_ERR_SEEK,  FLT_ERR_NO_MEMORY,
                                          KRN_ERR_FAULT,     FLT_ERR_FORMAT,   FLT_ERR_OPEN,  FLT_ERR_OPEN_READ};

void run(const Sweep& s) {
    SCOPED_TRACE(s.name);
    s.reset();
    Bytes original = s.file.empty() ? Bytes() : testsupport::readFile(s.file);
    krnTestResetCalls();
    ASSERT_EQ(s.call(), FLT_SUCCESS);
    uint32_t calls = decodefix::counters().calls;
    s.release();
    Bytes clean = s.outcome();
    uint32_t prevReads = 0, prevWrites = 0;
    bool prevStopped = true, wrote = false;
    int ignored = 0, readsChecked = 0, writesChecked = 0, untouched = 0;
    for (uint32_t n = s.firstCall; n <= calls + 1; ++n) {
        KrnCounters before = decodefix::counters();
        s.reset();
        std::string what = s.name + ", fault at call " + std::to_string(n);
        krnTestResetCalls();
        krnTestFailAt(n);
        int32_t rc = s.call();
        bool fired = krnTestFaultFired() != 0;
        krnTestFailAt(0);
        s.release();
        KrnCounters after = decodefix::counters();
        decodefix::expectNothingLeft(before, what);
        if (!fired) {
            // Frees and closes cannot fail: the fault passes them by.
            EXPECT_EQ(rc, FLT_SUCCESS) << what;
            EXPECT_EQ(s.outcome(), clean) << what << ": a run without a failure changed the outcome";
            prevStopped = false;
            continue;
        }
        if (rc == FLT_SUCCESS) {
            // Only a call whose result does not matter may fail unnoticed,
            // and none before the first write: up to there every kernel
            // call sets up what the work relies on.
            EXPECT_TRUE(wrote) << what << ": a failure before anything was written went unnoticed";
            ++ignored;
            EXPECT_EQ(s.outcome(), clean) << what << ": an ignored failure changed the outcome";
            prevStopped = false;
            continue;
        }
        EXPECT_TRUE(kAnyKernelCode.count(rc)) << what << ": code " << rc;
        if (prevStopped) {
            bool isRead = after.fileReads == prevReads + 1, isWrite = after.fileWrites == prevWrites + 1;
            readsChecked += isRead;
            writesChecked += isWrite;
            if (isRead) {
                EXPECT_TRUE(s.readCodes.count(rc)) << what << ": a short read gave " << rc;
            }
            if (isWrite) {
                EXPECT_EQ(rc, FLT_ERR_WRITE) << what << ": a short write";
            }
        }
        prevReads = after.fileReads;
        prevWrites = after.fileWrites;
        prevStopped = true;
        if (after.fileWrites > 0) {
            wrote = true;
        } else {
            EXPECT_FALSE(wrote) << what << ": an earlier fault let the edit write on";
            if (s.unchangedBeforeWrite && !s.file.empty()) {
                EXPECT_EQ(testsupport::readFile(s.file), original) << what << ": the file changed before any write";
                ++untouched;
            }
        }
    }
    // The kinds were told apart: every case reads its file.
    EXPECT_GT(readsChecked, 0);
    EXPECT_GE(untouched, s.minUntouched) << "too few failures stopped the edit before it wrote";
    std::printf("  %-40s %4u calls: %3d short reads, %3d short writes checked, %3d before any write, %d without effect\n",
                s.name.c_str(), calls, readsChecked, writesChecked, untouched, ignored);
}

// Pages loaded in an order that steps forward and then starts over.
struct LoadPages {
    decodefix::LoadHost host;
    std::vector<int32_t> pages;
    Bytes planes;
    int32_t operator()(const std::string& path) {
        planes.clear();
        int32_t rc = FLT_SUCCESS;
        for (int32_t p : pages) {
            rc = host.load(path, p);
            if (rc != FLT_SUCCESS) break;
            Bytes plane = host.plane();
            planes.insert(planes.end(), plane.begin(), plane.end());
        }
        return rc;
    }
    void release() { host.release(); }
};

// An edit of the five-page file finds its frames and decodes before it
// writes: at least this many of its failures must stop it there.
constexpr int kFailuresBeforeEditWrites = 9;

// fltInfo through a handle the host opened before the sweep armed its fault.
struct Info {
    int32_t handle = -1;
    FltFileInfo fi;
    FltFileData fileData = {0, nullptr, 0};
    void open(const std::string& path) { handle = infoargs::openForInfo(path); }
    int32_t operator()() {
        fileData.decodeRecord = nullptr;
        std::memset(&fi, 0, sizeof fi);
        FltInfoArgs args;
        infoargs::fillInfoArgs(&args, handle, &fi, &fileData, 9);
        int32_t rc = fltInfo(&args);
        krnFileClose(handle);
        return rc;
    }
    void release() {
        if (fileData.decodeRecord) fltFreeData(fileData.decodeRecord, 0);
        fileData.decodeRecord = nullptr;
    }
    Bytes described() const { return Bytes(reinterpret_cast<const uint8_t*>(&fi), reinterpret_cast<const uint8_t*>(&fi) + sizeof fi); }
};

// fltGetStamp into a host bitmap that is freed after each run.
struct Stamp {
    KrnBitmap bm;
    Bytes pixels;
    int32_t operator()(const std::string& path) {
        std::memset(&bm, 0, sizeof bm);
        FltStampArgs args = {path.c_str(), &bm};
        int32_t rc = fltGetStamp(&args);
        // Read straight from the storage: a kernel call here could take the
        // armed fault that the module passed by.
        pixels.clear();
        for (int32_t r = 0; rc == FLT_SUCCESS && bm.storage && r < bm.height; ++r) {
            const uint8_t* row = bm.storage + static_cast<size_t>(r) * static_cast<size_t>(bm.bytesPerRow);
            pixels.insert(pixels.end(), row, row + bm.width);
        }
        krnBitmapFree(&bm);
        return rc;
    }
};

}  // namespace

TEST(FaultSweep, InfoLoadAndStamp) {
    testsupport::TempDir dir;
    std::string path = dir.file("five.flc"), stamped = dir.file("stamped.flc");
    testsupport::writeFile(path, fiveFrames(21));
    {
        PreparedSave make(savehost::SaveMode::Default, 1, true);
        ASSERT_EQ(make(stamped), FLT_SUCCESS);
    }
    Info info;
    LoadPages load;
    load.pages = {2, 4, 5, 1};
    Stamp stamp;
    Sweep infoSweep{"fltInfo", [&] { info.open(path); }, [&] { return info(); }, [&] { return info.described(); }};
    infoSweep.release = [&] { info.release(); };
    run(infoSweep);
    Sweep loadSweep{"fltLoad pages 2, 4, 5, 1", [] {}, [&] { return load(path); }, [&] { return load.planes; }};
    loadSweep.release = [&] { load.release(); };
    run(loadSweep);
    Sweep stampSweep{"fltGetStamp", [] {}, [&] { return stamp(stamped); }, [&] { return stamp.pixels; }};
    // A read-write open that fails is answered by a read-only one.
    stampSweep.firstCall = 2;
    run(stampSweep);
}

TEST(FaultSweep, DeleteEveryPath) {
    testsupport::TempDir dir;
    std::string path = dir.file("edit.flc");
    Bytes five = fiveFrames(22);
    std::mt19937 rng(5);
    Bytes one = flicOf(kSmallWidth, kSmallHeight, {randomPage(kSmallWidth, kSmallHeight, rng)}, true);
    struct Case {
        const char* name;
        const Bytes* file;
        int32_t page;
    } cases[] = {{"delete page 1", &five, 1},         {"delete page 2", &five, 2},       {"delete page 3", &five, 3},
                 {"delete the last page", &five, 5}, {"delete above the last", &five, 9}, {"delete the only page", &one, 1}};
    for (const Case& c : cases) {
        Sweep s{c.name, [&] { testsupport::writeFile(path, *c.file); }, [&] { return deletePage(path, c.page); },
                [&] { return testsupport::readFile(path); }};
        s.file = path;
        if (c.file == &five) s.minUntouched = kFailuresBeforeEditWrites;
        run(s);
    }
}

TEST(FaultSweep, SaveEveryMode) {
    testsupport::TempDir dir;
    std::string path = dir.file("save.flc");
    Bytes five = fiveFrames(23);
    using savehost::SaveMode;
    struct Case {
        const char* name;
        SaveMode mode;
        int32_t page;
        bool stamp;
        bool existing;
    } cases[] = {
        {"save a new file with a stamp", SaveMode::Default, 1, true, false},
        {"save a new file over an existing one", SaveMode::Default, 1, false, true},
        {"append", SaveMode::Append, 0, false, true},
        {"insert at page 1 with a stamp", SaveMode::Insert, 1, true, true},
        {"insert at page 3", SaveMode::Insert, 3, false, true},
        {"replace page 1", SaveMode::Replace, 1, false, true},
        {"replace page 2", SaveMode::Replace, 2, false, true},
        {"replace the last page", SaveMode::Replace, 5, false, true},
    };
    for (const Case& c : cases) {
        PreparedSave save(c.mode, c.page, c.stamp);
        Sweep s{c.name,
                [&] {
                    if (c.existing) testsupport::writeFile(path, five);
                    else std::remove(path.c_str());
                },
                [&] { return save(path); }, [&] { return testsupport::readFile(path); }};
        if (c.existing) s.file = path;
        if (c.mode != SaveMode::Default) s.minUntouched = kFailuresBeforeEditWrites;
        // A read-write open that fails is the save's sign of a new file,
        // and so is the read-only open that follows it failing too.
        s.firstCall = c.existing ? 2 : 3;
        run(s);
    }
}
