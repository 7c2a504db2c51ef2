// Placeholder: not built yet. Every routine fails with FLT_ERR_FORMAT,
// never success, until it is written.
#include "flic/flic_format.h"
#include "filter/filter_api.h"

int32_t shiftFileTail(int32_t file, uint32_t from, uint32_t to) { (void)file; (void)from; (void)to; return FLT_ERR_FORMAT; }
