// Placeholder: not built yet. Every routine fails with FLT_ERR_FORMAT,
// never success, until it is written.
#include "encode/encode.h"

int32_t encodeByteRunLine(const uint8_t* row, uint8_t* line, int32_t width, uint32_t* size) { (void)row; (void)line; (void)width; (void)size; return FLT_ERR_FORMAT; }
int32_t markChangedWords(uint16_t* previous, const uint16_t* next, int32_t n) { (void)previous; (void)next; (void)n; return FLT_ERR_FORMAT; }
int32_t encodeDeltaLine(uint8_t* previous, const uint8_t* next, int32_t width, uint8_t* packets, uint32_t* size, uint16_t* count) { (void)previous; (void)next; (void)width; (void)packets; (void)size; (void)count; return FLT_ERR_FORMAT; }
