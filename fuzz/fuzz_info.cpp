// fltInfo on any input, its decode record released by fltFreeData.
#include "fuzz/fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    entrydrive::Findings f;
    entrydrive::driveInfo(fuzztarget::writeInput(data, size), f);
    fuzztarget::finish(f);
    return 0;
}
