// Placeholder: not built yet. Every routine fails with FLT_ERR_FORMAT,
// never success, until it is written.
#include "filter/filter_internal.h"

int32_t FLT_CALL fltInfo(FltInfoArgs* args) { (void)args; return FLT_ERR_FORMAT; }
int32_t validateHeader(const FlicHeader* header, FltInfoArgs* args, int32_t describe) { (void)header; (void)args; (void)describe; return FLT_ERR_FORMAT; }
void describeFile(const FlicHeader* header, FltInfoArgs* args) { (void)header; (void)args; }
int32_t ensureDecodeRecord(const FlicHeader* header, FltFileData* fileData) { (void)header; (void)fileData; return FLT_ERR_FORMAT; }
int32_t FLT_CALL fltFreeData(FlicDecodeRecord* record, uint32_t ignored) { (void)record; (void)ignored; return FLT_ERR_FORMAT; }
