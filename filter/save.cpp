// Placeholder: not built yet. Every routine fails with FLT_ERR_FORMAT,
// never success, until it is written.
#include "filter/filter_internal.h"

int32_t FLT_CALL fltSave(FltSaveArgs* args) { (void)args; return FLT_ERR_FORMAT; }
int32_t writeNewFileHeader(int32_t file, const FltSaveArgs* request) { (void)file; (void)request; return FLT_ERR_FORMAT; }
