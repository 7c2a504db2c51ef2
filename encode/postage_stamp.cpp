// Placeholder: not built yet. Every routine fails with FLT_ERR_FORMAT,
// never success, until it is written.
#include "encode/encode.h"

int32_t makePostageStamp(KrnBitmap* stampSource, KrnBitmap* stamp) { (void)stampSource; (void)stamp; return FLT_ERR_FORMAT; }
int32_t writeStampChunk(KrnBitmap* stamp, int32_t file) { (void)stamp; (void)file; return FLT_ERR_FORMAT; }
