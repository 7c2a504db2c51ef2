// pack_entry.cpp -- flicPackFile, the shared packer library's one export.
#include "pack/pack_entry.h"

#include "flic/flt_result.h"

extern "C" FLICPACK_API int32_t FLICPACK_CALL flicPackFile(const char* source, const char* target, int32_t variant,
                                                           FlicPackReport* report) {
    if (!source || !target) return FLT_ERR_NO_FILENAME;
    // A variant wider than the header's type field must not wrap onto one.
    if (variant < 0 || variant > UINT16_MAX) return FLT_ERR_FORMAT;
    FlicPackOptions options = {static_cast<uint16_t>(variant), 0, 0, nullptr, nullptr, variant == 0};
    FlicPackReport unused;
    return packFlic(source, target, &options, report ? report : &unused);
}
