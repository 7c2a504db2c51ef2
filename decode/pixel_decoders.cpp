// Placeholder: not built yet. Every routine fails with FLT_ERR_FORMAT,
// never success, until it is written.
#include "decode/decode.h"

// Each entry point discards its arguments and returns the same code, leaving the bitmap and the
// file position as they were. A stamp that needs decodeByteRun or decodeCopy therefore ends in its
// caller's failure path, which frees the bitmap and passes the code on.
int32_t decodeByteRun(int32_t width, int32_t height, KrnBitmap* bitmap, int32_t file) { (void)width; (void)height; (void)bitmap; (void)file; return FLT_ERR_FORMAT; }
int32_t decodeCopy(int32_t width, int32_t height, KrnBitmap* bitmap, int32_t file) { (void)width; (void)height; (void)bitmap; (void)file; return FLT_ERR_FORMAT; }
int32_t decodeBlack(const FlicHeader* header, KrnBitmap* bitmap, int32_t file) { (void)header; (void)bitmap; (void)file; return FLT_ERR_FORMAT; }
int32_t decodeDeltaFli(const FlicHeader* header, KrnBitmap* bitmap, int32_t file) { (void)header; (void)bitmap; (void)file; return FLT_ERR_FORMAT; }
int32_t decodeDeltaFlc(const FlicHeader* header, KrnBitmap* bitmap, int32_t file) { (void)header; (void)bitmap; (void)file; return FLT_ERR_FORMAT; }
