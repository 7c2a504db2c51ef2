/* filter_api.h -- the FLIC filter module's entry points, argument blocks,
 * result codes (flic/flt_result.h) and callbacks, as the host sees them.
 *
 * Entry points: C linkage, stdcall on 32-bit Windows, exported by name and
 * by ordinal (DllMain 1, fltInfo 100 ... fltFreeData 105).
 */
#ifndef FLICFILTER_FILTER_API_H
#define FLICFILTER_FILTER_API_H

#include <stdint.h>
#include "kernel/kernel.h"
#include "flic/flt_result.h"

#if defined(_WIN32)
#define FLT_CALL __stdcall
#if defined(FLICFILTER_BUILD)
#define FLT_API __declspec(dllexport)
#else
#define FLT_API __declspec(dllimport)
#endif
#else
#define FLT_CALL
#define FLT_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

enum { FLT_FORMAT_FLI = 61, FLT_FORMAT_FLC = 134 };

/* Row flags of the fltLoad callback. */
enum { FLT_ROW_BASE = 35, FLT_ROW_FIRST = 4, FLT_ROW_LAST = 8 };

/* Save flags and mode bits. */
enum {
    FLT_SAVE_APPEND = 0x4,
    FLT_SAVE_ROWS_FETCHED = 0x1000,
    FLT_MODE_MASK = 0xC00,
    FLT_MODE_REPLACE = 0x400,
    FLT_MODE_INSERT = 0x800
};

#define FLT_COMPRESSION_TEXT "Raw, RLE, Delta."

/* The module's running state of one file; hosts only hold its pointer. */
typedef struct FlicDecodeRecord FlicDecodeRecord;

/* The host's per-file block. */
typedef struct FltFileData {
    uint32_t hostTag;                 /* host field */
    FlicDecodeRecord* decodeRecord;   /* null until the module creates it */
    uintptr_t hostData;               /* host field */
} FltFileData;

typedef struct FltFileInfo {
    int32_t format;
    int32_t hostFormatInfo[2];        /* host fields */
    int32_t width;
    int32_t height;
    int32_t bitsPerPixel;
    int32_t hostColorInfo[2];         /* host fields */
    int32_t sizeInBytes;
    char compression[20];
    int32_t rowOrder;
    int32_t pixelOrder;
    int32_t pageNumber;
    int32_t totalPages;
    int32_t resolutionX;              /* 10000 */
    int32_t resolutionY;              /* 10000 */
    uint32_t infoFlags;               /* bit 0x20 set by fltInfo */
    int32_t reserved0;                /* 0 */
    int32_t displayWidth;
    int32_t displayHeight;
} FltFileInfo;

typedef struct FltInfoArgs {
    uint32_t hostTag;
    int32_t fileHandle;
    FltFileInfo* fileInfo;
    uint32_t hostFlags;
    FltFileData* fileData;
    int32_t pageNumber;
} FltInfoArgs;

/* fltLoad's row callback. */
typedef int32_t(FLT_CALL* FltRowCallback)(uintptr_t hostContext, KrnBitmap* bitmap, uint8_t* row,
                                          int32_t rowFlags, int32_t rowIndex, int32_t rowCount,
                                          uintptr_t userData);

typedef struct FltLoadArgs {
    const char* fileName;
    uint32_t hostFlags;
    KrnBitmap* bitmap;
    FltRowCallback rowCallback;
    uintptr_t userData;
    uintptr_t hostContext;
    uint32_t hostReserved;
    FltFileData* fileData;
    int32_t pageNumber;
} FltLoadArgs;

/* The host's description of a page being saved. */
typedef struct FltPageInfo {
    int32_t width;
    int32_t height;
    int32_t colorCount;
    KrnRgbQuad colorTable[256];
} FltPageInfo;

typedef int32_t(FLT_CALL* FltPrepareCallback)(KrnBitmap* bitmap, KrnBitmap** pageBitmap, int32_t bitsPerPixel,
                                              uint32_t* flags, uintptr_t* hostValue, int32_t one,
                                              uintptr_t hostParam1, uintptr_t hostParam2,
                                              FltPageInfo** pageInfo);
typedef int32_t(FLT_CALL* FltReleaseCallback)(KrnBitmap* bitmap, KrnBitmap** pageBitmap, uint32_t* flags,
                                              uintptr_t* hostValue, FltPageInfo** pageInfo);
typedef int32_t(FLT_CALL* FltSaveRowCallback)(KrnBitmap* bitmap, KrnBitmap* pageBitmap, uint8_t* buffer,
                                              int32_t rowIndex, int32_t rowCount, uint32_t flags,
                                              uintptr_t hostParam1, uintptr_t hostParam2,
                                              FltPageInfo* pageInfo);

typedef struct FltSaveArgs {
    const char* fileName;
    KrnBitmap* bitmap;
    int32_t bitsPerPixel;
    int32_t format;
    uint32_t flags;
    uintptr_t hostParam1;
    uintptr_t hostParam2;
    uint32_t hostReserved;
    uint32_t modeBits;
    int32_t pageNumber;
    FltPrepareCallback prepareCallback;
    FltReleaseCallback releaseCallback;
    FltSaveRowCallback rowCallback;
    KrnBitmap* stampSource;
} FltSaveArgs;

typedef struct FltStampArgs {
    const char* fileName;
    KrnBitmap* bitmap;
} FltStampArgs;

typedef struct FltDeleteArgs {
    const char* fileName;
    int32_t pageNumber;
} FltDeleteArgs;

FLT_API int32_t FLT_CALL fltInfo(FltInfoArgs* args);
FLT_API int32_t FLT_CALL fltLoad(FltLoadArgs* args);
FLT_API int32_t FLT_CALL fltSave(FltSaveArgs* args);
FLT_API int32_t FLT_CALL fltGetStamp(FltStampArgs* args);
FLT_API int32_t FLT_CALL fltDeletePage(FltDeleteArgs* args);
FLT_API int32_t FLT_CALL fltFreeData(FlicDecodeRecord* record, uint32_t ignored);

/* Entry-point types, for hosts that resolve them at run time. */
typedef int32_t(FLT_CALL* FltInfoProc)(FltInfoArgs*);
typedef int32_t(FLT_CALL* FltLoadProc)(FltLoadArgs*);
typedef int32_t(FLT_CALL* FltSaveProc)(FltSaveArgs*);
typedef int32_t(FLT_CALL* FltGetStampProc)(FltStampArgs*);
typedef int32_t(FLT_CALL* FltDeletePageProc)(FltDeleteArgs*);
typedef int32_t(FLT_CALL* FltFreeDataProc)(FlicDecodeRecord*, uint32_t);

#ifdef __cplusplus
}
#endif

#endif /* FLICFILTER_FILTER_API_H */
