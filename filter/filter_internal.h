/* filter_internal.h -- the drivers behind the entry points. */
#ifndef FILTER_INTERNAL_H
#define FILTER_INTERNAL_H

#include <stdint.h>
#include "encode/page_rows.h"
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

/* The host's page as the writers' row source: row i is the host's row i,
 * asked through its row callback, in the request bitmap's row order; the
 * palette is the page's colour table as red, green, blue. Sets the
 * request's rows-fetched flag, which every row call then passes on. */
typedef struct HostPage {
    FltSaveArgs* request;
    FltPageInfo* pageInfo;
    KrnBitmap* pageBitmap;
    uint8_t palette[FLIC_PALETTE_SIZE];
    PageRows rows;
} HostPage;

void initHostPage(HostPage* host, FltSaveArgs* request, FltPageInfo* pageInfo, KrnBitmap* pageBitmap);


#ifdef __cplusplus
}
#endif

#endif /* FILTER_INTERNAL_H */
