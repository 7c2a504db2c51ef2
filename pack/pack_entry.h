/* pack_entry.h -- the packer as a shared library (libflicpack.so,
 * flicpack.dll) for callers that cannot link the static one, such as the
 * Python package through ctypes. C linkage, stdcall on 32-bit Windows; the
 * library exports this routine only. */
#ifndef PACK_ENTRY_H
#define PACK_ENTRY_H

#include <stdint.h>
#include "pack/pack.h"

#if defined(_WIN32)
#define FLICPACK_CALL __stdcall
#if defined(FLICPACK_BUILD)
#define FLICPACK_API __declspec(dllexport)
#else
#define FLICPACK_API __declspec(dllimport)
#endif
#else
#define FLICPACK_CALL
#define FLICPACK_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Writes the packed form of source to target (created or truncated), as
 * packFlic does with the source's own speed: variant is FLIC_TYPE_FLC,
 * FLIC_TYPE_FLI or 0 for the source's own (then, as flic pack, never into a
 * file larger than the source). report, when not null, receives
 * the packer's report. FLT_ERR_NO_FILENAME without both names,
 * FLT_ERR_FORMAT for a variant that is no FLIC type. */
FLICPACK_API int32_t FLICPACK_CALL flicPackFile(const char* source, const char* target, int32_t variant,
                                                FlicPackReport* report);

#ifdef __cplusplus
}
#endif

#endif /* PACK_ENTRY_H */
