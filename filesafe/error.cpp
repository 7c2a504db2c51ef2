// error.cpp -- the system's reasons.
#include "filesafe/error.h"

#include <system_error>

namespace filesafe {

// Turns system error numbers into text and builds Error values from them; osError 0 leaves the
// reason empty.
std::string systemReason(int error) { return std::generic_category().message(error); }

Error failure(const std::string& subject, const std::string& what, int osError, int32_t code) {
    return Error{subject, what, osError != 0 ? systemReason(osError) : std::string(), code};
}

}  // namespace filesafe
