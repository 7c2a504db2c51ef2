// fltGetStamp into a host bitmap that a failure must leave untouched.
#include "fuzz/fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    entrydrive::Findings f;
    std::string path = fuzztarget::writeInput(data, size);
    if (entrydrive::drivable(entrydrive::headerOf(data, size))) entrydrive::driveStamp(path, data, size, f);
    fuzztarget::finish(f);
    return 0;
}
