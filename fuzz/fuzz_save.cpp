// fltSave in one mode per run (new file over the input, append, insert,
// replace at a page chosen from the input), the mode taken from the input's
// first byte, so the fuzzer explores every mode at a quarter of the cost
// per run; the saved file is loaded again and must show the saved page.
#include "fuzz/fuzz_target.h"

namespace {

// A save over an existing FLC file fits the page to the file's size, writes
// it row by row and loads it back a score of times, so a run costs the
// claimed image size many times over. Larger claims are left to the other
// targets: a corpus drifting towards them slowed this one tenfold, and the
// encoders' row and packet limits lie well inside this size (a row of up
// to 4096 pixels).
constexpr uint64_t kMaxSavedPixels = 4096;

bool savable(const entrydrive::HeaderView& h) {
    if (!entrydrive::drivable(h)) return false;
    bool fitsToFile = h.present && h.type == FLIC_TYPE_FLC;
    return !fitsToFile || static_cast<uint64_t>(h.width) * h.height <= kMaxSavedPixels;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using entrydrive::SaveMode;
    static const SaveMode kModes[] = {SaveMode::NewOver, SaveMode::Append, SaveMode::Insert, SaveMode::Replace};
    entrydrive::Findings f;
    if (size > 0 && savable(entrydrive::headerOf(data, size))) {
        SaveMode mode = kModes[data[0] % 4];
        entrydrive::driveSave(fuzztarget::workDir() + "/save.flc", data, size, mode, f);
    }
    fuzztarget::finish(f);
    return 0;
}
