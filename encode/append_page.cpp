// Placeholder: not built yet. Every routine fails with FLT_ERR_FORMAT,
// never success, until it is written.
#include "encode/encode.h"

int32_t appendPage(FltSaveArgs* request, FlicHeader* header, FltPageInfo* pageInfo, KrnBitmap* pageBitmap, FlicDecodeRecord* record, int32_t file) { (void)request; (void)header; (void)pageInfo; (void)pageBitmap; (void)record; (void)file; return FLT_ERR_FORMAT; }
