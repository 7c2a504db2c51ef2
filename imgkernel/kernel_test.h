/* kernel_test.h -- accounting and fault injection of the imaging kernel,
 * for tests and fuzzers only. The module never calls these. */
#ifndef KERNEL_TEST_H
#define KERNEL_TEST_H

#include "kernel/kernel.h"

#ifdef __cplusplus
extern "C" {
#endif

/* What a bitmap operation returns when the injected failure falls on it. */
enum { KRN_ERR_FAULT = -43 };

typedef struct KrnCounters {
    int32_t openFiles;      /* handles open now */
    int32_t liveMem;        /* krnMemAlloc blocks not freed */
    int32_t liveBlocks;     /* krnBlockAlloc blocks not freed */
    int32_t liveBitmaps;    /* bitmaps holding storage */
    int32_t livePalettes;   /* palette objects with references */
    uint32_t calls;         /* kernel operations called since the reset */
    uint32_t fileReads;     /* krnFileRead and krnFileView calls */
    uint32_t fileWrites;    /* krnFileWrite calls */
    uint32_t bitmapPuts;    /* krnBitmapPutRow calls */
    uint64_t bytesRead;     /* bytes krnFileRead returned */
    uint32_t systemReads;   /* read() calls made on behalf of the module */
    uint64_t systemBytes;   /* bytes those calls returned */
    uint32_t systemWrites;  /* write() calls made on behalf of the module */
    uint32_t pixelViews;    /* krnBitmapGetPixels calls */
} KrnCounters;

KRN_API void KRN_CALL krnTestCounters(KrnCounters* out);
/* Zeroes the call counters (not the live counts). */
KRN_API void KRN_CALL krnTestResetCalls(void);
/* The n-th kernel operation from now (1 = the next) fails; 0 turns it off.
 * Reads and writes fail short, seeks and views with -1, allocations with null,
 * bitmap operations with KRN_ERR_FAULT, palettes with null. */
KRN_API void KRN_CALL krnTestFailAt(uint32_t n);
/* Whether the injected failure has fired since krnTestFailAt. */
KRN_API int32_t KRN_CALL krnTestFaultFired(void);
/* The n-th bitmap row copy (krnBitmapGetRow or krnBitmapPutRow) from now
 * (1 = the next) moves and reports only `bytes` bytes when fewer were
 * asked, as a kernel may for a short row; 0 turns it off. Whether it fell
 * is told by krnTestFaultFired. */
KRN_API void KRN_CALL krnTestShortRowAt(uint32_t n, int32_t bytes);

#ifdef __cplusplus
}
#endif

#endif /* KERNEL_TEST_H */
