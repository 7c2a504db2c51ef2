// Placeholder: not built yet. Every routine fails with FLT_ERR_FORMAT,
// never success, until it is written.
#include "filter/filter_internal.h"

int32_t FLT_CALL fltGetStamp(FltStampArgs* args) { (void)args; return FLT_ERR_FORMAT; }
int32_t readPostageStamp(const FlicHeader* header, int32_t file, uint8_t table[256], KrnBitmap* stamp) { (void)header; (void)file; (void)table; (void)stamp; return FLT_ERR_FORMAT; }
int32_t makeSixCubePalette(KrnPalette** handle) { (void)handle; return FLT_ERR_FORMAT; }
