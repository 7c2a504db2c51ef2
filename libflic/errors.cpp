// errors.cpp -- the library's codes: made from the codec's results, and
// their texts; the version.
#include "libflic/internal.h"

#include "flic/flt_result.h"
#include "kernel/kernel.h"

namespace libflic {

// Folds the codec's many results into the smaller set of FLIC_E_* codes and finds the fixed
// English text for such a code. Several results share one code: a failed seek counts as a failed
// read, and FLT_ERR_OPEN_READ as a failed open. A result without a case of its own becomes
// FLIC_E_INTERNAL.
int codeOf(int32_t result) {
    switch (result) {
    case FLT_SUCCESS: return FLIC_OK;
    case FLT_ERR_NO_MEMORY: return FLIC_E_NO_MEMORY;
    case FLT_ERR_SEEK:
    case FLT_ERR_READ: return FLIC_E_READ;
    case FLT_ERR_WRITE: return FLIC_E_WRITE;
    case FLT_ERR_OPEN:
    case FLT_ERR_OPEN_READ: return FLIC_E_OPEN;
    case FLT_ERR_FORMAT: return FLIC_E_FORMAT;
    case FLT_ERR_NO_STAMP: return FLIC_E_NO_STAMP;
    case FLT_ERR_BAD_PAGE: return FLIC_E_PAGE;
    case FLT_ERR_SIZE: return FLIC_E_SIZE;
    default: return FLIC_E_INTERNAL;
    }
}

}  // namespace libflic

namespace {

struct CodeText {
    int code;
    const char* text;
};

const CodeText kTexts[] = {
    {FLIC_OK, "success"},
    {FLIC_E_ARGUMENT, "invalid argument"},
    {FLIC_E_NO_MEMORY, "out of memory"},
    {FLIC_E_OPEN, "cannot open the file"},
    {FLIC_E_READ, "read failed or the file is cut short"},
    {FLIC_E_FORMAT, "not a FLIC file, or a malformed frame"},
    {FLIC_E_PAGE, "no such page"},
    {FLIC_E_NO_STAMP, "the file has no postage stamp"},
    {FLIC_E_SIZE, "a size the variant cannot hold"},
    {FLIC_E_WRITE, "write failed"},
    {FLIC_E_FULL, "more than 4000 frames"},
    {FLIC_E_STATE, "the writer has no pages or failed before"},
    {FLIC_E_INTERNAL, "internal failure of the imaging kernel"},
};

}  // namespace

extern "C" const char* flic_strerror(int code) {
    // Searched by value, so the order of kTexts does not matter. A code without an entry falls
    // through to the text below, which keeps the result from ever being null.
    for (const CodeText& entry : kTexts)
        if (entry.code == code) return entry.text;
    return "unknown error code";
}

extern "C" const char* flic_version(void) { return FLIC_VERSION_STRING; }
