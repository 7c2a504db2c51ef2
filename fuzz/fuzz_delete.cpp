// fltDeletePage of several pages, each on a fresh copy of the input; an
// edited file is loaded again.
#include "fuzz/fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    entrydrive::Findings f;
    if (entrydrive::drivable(entrydrive::headerOf(data, size)))
        entrydrive::driveDelete(fuzztarget::workDir() + "/delete.flc", data, size, f);
    fuzztarget::finish(f);
    return 0;
}
