// Placeholder: not built yet. Every routine fails with FLT_ERR_FORMAT,
// never success, until it is written.
#include "filter/filter_internal.h"

int32_t FLT_CALL fltLoad(FltLoadArgs* args) { (void)args; return FLT_ERR_FORMAT; }
