// Placeholder: not built yet. Every routine fails with FLT_ERR_FORMAT,
// never success, until it is written.
#include "encode/encode.h"

int32_t rebuildRingFrame(int32_t file) { (void)file; return FLT_ERR_FORMAT; }
