// seed_writer -- writes small files the module itself makes, as fuzz seeds:
// a new file with a postage stamp, pages appended, inserted and replaced,
// pages deleted (one in the middle, the last one, the only one).
//   fuzz_seeds DIR
#include <cstdio>
#include <string>

#include "fuzz/entry_drive.h"

namespace {

using entrydrive::SaveMode;

// Returns false after printing the code fltSave gave, rather than exiting, so one seed that fails
// does not keep main from writing the others. The seed goes to the SaveSide that fills the
// arguments.
bool save(const std::string& path, SaveMode mode, int32_t page, bool stamp, uint32_t seed) {
    entrydrive::SaveSide side(seed);
    FltSaveArgs args;
    side.fillArgs(&args, path, mode, page, stamp);
    int32_t rc = fltSave(&args);
    if (rc != FLT_SUCCESS) std::fprintf(stderr, "seed %s: fltSave %s page %d gave %d\n", path.c_str(),
                                        entrydrive::modeName(mode), page, rc);
    return rc == FLT_SUCCESS;
}

bool remove(const std::string& path, int32_t page) {
    FltDeleteArgs args = {path.c_str(), page};
    int32_t rc = fltDeletePage(&args);
    if (rc != FLT_SUCCESS) std::fprintf(stderr, "seed %s: fltDeletePage page %d gave %d\n", path.c_str(), page, rc);
    return rc == FLT_SUCCESS;
}

// An unreadable or empty source counts as failure, so an empty result from readBytes never becomes
// a seed.
bool copy(const std::string& from, const std::string& to) {
    entrydrive::Bytes b = entrydrive::readBytes(from);
    return !b.empty() && entrydrive::writeBytes(to, b.data(), b.size());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    std::string dir = argv[1];
    auto at = [&](const char* name) { return dir + "/" + name; };
    int written = 0;
    if (save(at("seed-new.flc"), SaveMode::NewOver, 1, true, 1)) ++written;
    std::string three = at("seed-three.flc");
    // The && chain keeps the page order: page 2 is appended only once page 1 is saved, page 3 only
    // after page 2. Each page gets its own seed number, and the edits below run only when all
    // three pages are there.
    if (save(three, SaveMode::NewOver, 1, false, 2) && save(three, SaveMode::Append, 2, false, 3) &&
        save(three, SaveMode::Append, 3, false, 4)) {
        ++written;
        // For the two deletions mode and stamp are placeholders: remove takes just the path and
        // the page.
        struct Step {
            const char* name;
            bool isSave;
            SaveMode mode;
            int32_t page;
            bool stamp;
        } steps[] = {
            {"seed-insert2.flc", true, SaveMode::Insert, 2, false},
            {"seed-insert1.flc", true, SaveMode::Insert, 1, true},
            {"seed-replace1.flc", true, SaveMode::Replace, 1, true},
            {"seed-replace3.flc", true, SaveMode::Replace, 3, false},
            {"seed-delete2.flc", false, SaveMode::NewOver, 2, false},
            {"seed-delete3.flc", false, SaveMode::NewOver, 3, false},
        };
        // Every step edits its own copy of the three-page file, so that file keeps its three pages
        // and the steps do not depend on each other's order.
        for (const Step& s : steps) {
            std::string path = at(s.name);
            if (!copy(three, path)) continue;
            bool ok = s.isSave ? save(path, s.mode, s.page, s.stamp, 5) : remove(path, s.page);
            // A file whose edit failed is deleted, so it does not stay among the seeds as an
            // uncounted extra.
            if (ok) ++written;
            else std::remove(path.c_str());
        }
    }
    std::string empty = at("seed-empty.flc");
    // Deletes the only page of a one-page file. With this one the count reaches 9 when all
    // succeed: the new file, the three-page file, six edits and this.
    if (save(empty, SaveMode::NewOver, 1, false, 6) && remove(empty, 1)) ++written;
    std::printf("%d seed files in %s\n", written, dir.c_str());
    return 0;
}
