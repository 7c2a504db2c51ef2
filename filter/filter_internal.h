/* filter_internal.h -- the drivers behind the entry points. */
#ifndef FILTER_INTERNAL_H
#define FILTER_INTERNAL_H

#include <stdint.h>
#include "filter/filter_api.h"
#include "flic/flic_format.h"
#include "flic/stamp_format.h"

#ifdef __cplusplus
extern "C" {
#endif

int32_t validateHeader(const FlicHeader* header, FltInfoArgs* args, int32_t describe);
void describeFile(const FlicHeader* header, FltInfoArgs* args);
int32_t ensureDecodeRecord(const FlicHeader* header, FltFileData* fileData);

int32_t writeNewFileHeader(int32_t file, const FltSaveArgs* request);

int32_t removeFrame(FltDeleteArgs* args, FlicDecodeRecord* record, int32_t file);

#ifdef __cplusplus
}
#endif

#endif /* FILTER_INTERNAL_H */
