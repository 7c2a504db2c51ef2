// fltSave in one mode per run (new file over the input, append, insert,
// replace at a page chosen from the input), the mode taken from the input's
// first byte, so the fuzzer explores every mode at a quarter of the cost
// per run; the saved file is loaded again and must show the saved page.
#include "fuzz/fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using entrydrive::SaveMode;
    static const SaveMode kModes[] = {SaveMode::NewOver, SaveMode::Append, SaveMode::Insert, SaveMode::Replace};
    entrydrive::Findings f;
    if (size > 0 && entrydrive::drivable(entrydrive::headerOf(data, size))) {
        SaveMode mode = kModes[data[0] % 4];
        entrydrive::driveSave(fuzztarget::workDir() + "/save.flc", data, size, mode, f);
    }
    fuzztarget::finish(f);
    return 0;
}
