// fltSave in every mode (new file over the input, append, insert, replace
// at a page chosen from the input), each on a fresh copy; a saved file is
// loaded again and must show the saved page.
#include "fuzz/fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using entrydrive::SaveMode;
    entrydrive::Findings f;
    if (entrydrive::drivable(entrydrive::headerOf(data, size))) {
        std::string work = fuzztarget::workDir() + "/save.flc";
        for (SaveMode m : {SaveMode::NewOver, SaveMode::Append, SaveMode::Insert, SaveMode::Replace})
            entrydrive::driveSave(work, data, size, m, f);
    }
    fuzztarget::finish(f);
    return 0;
}
