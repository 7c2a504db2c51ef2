// fltLoad of the first pages in ascending order, the last page, then pages
// chosen from the input.
#include "fuzz/fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    entrydrive::Findings f;
    std::string path = fuzztarget::writeInput(data, size);
    if (entrydrive::drivable(entrydrive::headerOf(data, size))) entrydrive::driveLoad(path, data, size, f);
    fuzztarget::finish(f);
    return 0;
}
