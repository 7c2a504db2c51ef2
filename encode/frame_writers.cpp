// Placeholder: not built yet. Every routine fails with FLT_ERR_FORMAT,
// never success, until it is written.
#include "encode/encode.h"

// Seven-argument-free stubs aside from their signatures share one behaviour: the arguments are
// discarded and a fixed error code comes back, so nothing is written through the file handle and
// no record is changed.
int32_t writeColorPacket(const uint8_t* palette, uint8_t skip, uint8_t count, int32_t file) { (void)palette; (void)skip; (void)count; (void)file; return FLT_ERR_FORMAT; }
// The count behind size is left as the caller had it, so it may be read only after FLT_SUCCESS.
int32_t writeByteRunRows(FltSaveArgs* request, FltPageInfo* pageInfo, KrnBitmap* pageBitmap, uint32_t* size, int32_t file) { (void)request; (void)pageInfo; (void)pageBitmap; (void)size; (void)file; return FLT_ERR_FORMAT; }
int32_t writeCopyRows(FltSaveArgs* request, FltPageInfo* pageInfo, KrnBitmap* pageBitmap, int32_t file) { (void)request; (void)pageInfo; (void)pageBitmap; (void)file; return FLT_ERR_FORMAT; }
int32_t writeCopyFrame(FlicDecodeRecord* record, uint16_t width, uint16_t height, int32_t file) { (void)record; (void)width; (void)height; (void)file; return FLT_ERR_FORMAT; }
// Neither record nor size is updated here, so a caller cannot take the record for the new image
// after this returns.
int32_t writeDeltaFrame(FltSaveArgs* request, FltPageInfo* pageInfo, KrnBitmap* pageBitmap, FlicDecodeRecord* record, uint32_t* size, int32_t file) { (void)request; (void)pageInfo; (void)pageBitmap; (void)record; (void)size; (void)file; return FLT_ERR_FORMAT; }
int32_t writeRingFrame(FltSaveArgs* request, FlicDecodeRecord* record, FltPageInfo* pageInfo, KrnBitmap* pageBitmap, const FlicHeader* header, int32_t file) { (void)request; (void)record; (void)pageInfo; (void)pageBitmap; (void)header; (void)file; return FLT_ERR_FORMAT; }
