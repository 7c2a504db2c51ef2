// Placeholder: not built yet. Every routine fails with FLT_ERR_FORMAT,
// never success, until it is written.
#include "flic/flic_format.h"
#include "filter/filter_api.h"

int32_t updateHeader(int32_t file, uint32_t n, FlicHeaderUpdate code, const FlicHeaderValues* values) { (void)file; (void)n; (void)code; (void)values; return FLT_ERR_FORMAT; }
int32_t writeFrameHeader(uint32_t size, uint16_t type, uint16_t chunks, int32_t file) { (void)size; (void)type; (void)chunks; (void)file; return FLT_ERR_FORMAT; }
