// Placeholder: not built yet. Every routine fails with FLT_ERR_FORMAT,
// never success, until it is written.
#include "encode/encode.h"

int32_t saveNewFile(FltSaveArgs* request, FltPageInfo* pageInfo, FlicDecodeRecord* record, KrnBitmap* pageBitmap, int32_t file) { (void)request; (void)pageInfo; (void)record; (void)pageBitmap; (void)file; return FLT_ERR_FORMAT; }
