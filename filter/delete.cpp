// Placeholder: not built yet. Every routine fails with FLT_ERR_FORMAT,
// never success, until it is written.
#include "filter/filter_internal.h"

int32_t FLT_CALL fltDeletePage(FltDeleteArgs* args) { (void)args; return FLT_ERR_FORMAT; }
int32_t removeFrame(FltDeleteArgs* args, FlicDecodeRecord* record, int32_t file) { (void)args; (void)record; (void)file; return FLT_ERR_FORMAT; }
