/* c_host.c -- a host in plain C that links the filter module and the
 * imaging kernel directly and drives every entry point.
 *
 *   c_host IN.flc OUT.flc PAGES.raw
 *
 * 1. Describes IN (fltInfo through a kernel file handle the host opens),
 *    loads every page (fltLoad, rows through a callback) and writes each
 *    page to PAGES.raw as its width * height indices followed by 768 bytes
 *    of palette (red, green, blue), then releases the decode record
 *    (fltFreeData).
 * 2. Reads IN's postage stamp (fltGetStamp; a read-only IN is read as it is).
 * 3. Builds OUT from pages A, B, C of IN (pages 1, 2, 3, or the last page
 *    when IN has fewer): a new file of A with a stamp, append B, insert C
 *    before page 2, replace page 1 with B, delete page 3 (fltSave,
 *    fltDeletePage). OUT ends up holding B, C. The stamp lives in the
 *    first frame, so the replace of page 1 hands a stamp source again.
 *
 * Build (Linux):  cc c_host.c $(pkg-config --cflags --libs flicfilter)
 * Build (Win32, from the installed folder):
 *                 i686-w64-mingw32-gcc c_host.c -Iinclude -Llib -lflicfilter -limgkernel
 * and run it beside flicfilter.dll and imgkernel.dll. The module and the
 * host must share one imgkernel: bitmaps and palettes made by one kernel
 * are not known to another.
 *
 * Prints one line per step; exits 0 when every call succeeded.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <flicfilter/filter/filter_api.h>

/* Permission bits handed to krnFileOpen with the flags. */
#define HOST_PERMISSION 0x100

/* One page as the host keeps it. */
typedef struct Page {
    int32_t width;
    int32_t height;
    uint8_t* indices;    /* width * height, top row first */
    uint8_t rgb[768];
    uint32_t delayMs;
} Page;

static int report(const char* what, int32_t result) {
    printf("%s: %s (%d)\n", what, result == FLT_SUCCESS ? "ok" : "failed", (int)result);
    return result == FLT_SUCCESS;
}

/* ---- loading ---------------------------------------------------------- */

/* fltLoad hands each row in a buffer it reuses: copy it now. */
static int32_t FLT_CALL receiveRow(uintptr_t hostContext, KrnBitmap* bitmap, uint8_t* row, int32_t rowFlags,
                                   int32_t rowIndex, int32_t rowCount, uintptr_t userData) {
    Page* page = (Page*)userData;
    (void)hostContext;
    (void)bitmap;
    (void)rowFlags;
    if (!row || rowCount != 1 || rowIndex < 0 || rowIndex >= page->height) return -1;
    memcpy(page->indices + (size_t)rowIndex * (size_t)page->width, row, (size_t)page->width);
    return 1;
}

static void paletteToRgb(const KrnPalette* palette, uint8_t rgb[768]) {
    KrnRgbQuad quads[256];
    int32_t count = 0, i;
    memset(rgb, 0, 768);
    if (palette) count = krnPaletteGetEntries(palette, quads, 256);
    if (count > 256) count = 256;
    for (i = 0; i < count; ++i) {
        rgb[3 * i] = quads[i].red;
        rgb[3 * i + 1] = quads[i].green;
        rgb[3 * i + 2] = quads[i].blue;
    }
}

static int32_t loadPage(const char* path, FltFileData* fileData, int32_t number, Page* page) {
    KrnBitmap bitmap;
    FltLoadArgs args;
    int32_t r;
    memset(&bitmap, 0, sizeof bitmap);
    r = krnBitmapInit(&bitmap, page->width, page->height, 8);
    if (r != 1) return r;
    memset(&args, 0, sizeof args);
    args.fileName = path;
    args.bitmap = &bitmap;
    args.rowCallback = receiveRow;
    args.userData = (uintptr_t)page;
    args.fileData = fileData;
    args.pageNumber = number;
    r = fltLoad(&args);
    if (r == FLT_SUCCESS) {
        page->delayMs = bitmap.frameDelay;
        paletteToRgb(bitmap.paletteHandle, page->rgb);
    }
    /* No storage, but the palette the module attached goes with the free. */
    krnBitmapFree(&bitmap);
    return r;
}

/* Describes the file, then loads every page into PAGES.raw; keeps pages
 * 1 to 3 (or the last, when there are fewer) in keep[0..2]. */
static int readFile(const char* path, const char* rawPath, Page keep[3]) {
    FltFileData fileData;
    FltFileInfo info;
    FltInfoArgs infoArgs;
    Page page;
    FILE* raw;
    int32_t handle, r, n, i;
    int ok = 1;

    memset(&fileData, 0, sizeof fileData);
    memset(&info, 0, sizeof info);
    memset(&infoArgs, 0, sizeof infoArgs);
    handle = krnFileOpen(path, KRN_OPEN_READ, HOST_PERMISSION);
    if (handle < 0) return report("open", FLT_ERR_OPEN_READ);
    infoArgs.fileHandle = handle;
    infoArgs.fileInfo = &info;
    infoArgs.fileData = &fileData;
    infoArgs.pageNumber = 1;
    r = fltInfo(&infoArgs);
    krnFileClose(handle);
    if (!report("fltInfo", r)) return 0;
    printf("%s %dx%d, %d bits, %d pages\n", info.format == FLT_FORMAT_FLC ? "FLC" : "FLI", (int)info.width,
           (int)info.height, (int)info.bitsPerPixel, (int)info.totalPages);
    if (info.totalPages < 1) return 0;

    raw = fopen(rawPath, "wb");
    memset(&page, 0, sizeof page);
    page.width = info.width;
    page.height = info.height;
    page.indices = (uint8_t*)malloc((size_t)page.width * (size_t)page.height);
    if (!raw || !page.indices) ok = 0;
    for (n = 1; ok && n <= info.totalPages; ++n) {
        r = loadPage(path, &fileData, n, &page);
        if (r != FLT_SUCCESS) {
            printf("fltLoad page %d: failed (%d)\n", (int)n, (int)r);
            ok = 0;
            break;
        }
        fwrite(page.indices, 1, (size_t)page.width * (size_t)page.height, raw);
        fwrite(page.rgb, 1, sizeof page.rgb, raw);
        for (i = 0; i < 3; ++i) {
            int32_t wanted = i + 1 < info.totalPages ? i + 1 : info.totalPages;
            if (wanted != n) continue;
            keep[i] = page;
            keep[i].indices = (uint8_t*)malloc((size_t)page.width * (size_t)page.height);
            if (!keep[i].indices) ok = 0;
            else memcpy(keep[i].indices, page.indices, (size_t)page.width * (size_t)page.height);
        }
    }
    if (ok) printf("fltLoad: %d pages, delay %u ms\n", (int)info.totalPages, (unsigned)page.delayMs);
    if (raw && fclose(raw) != 0) ok = 0;
    free(page.indices);
    if (fileData.decodeRecord) report("fltFreeData", fltFreeData(fileData.decodeRecord, 0));
    return ok;
}

/* ---- the postage stamp ------------------------------------------------ */

static int32_t readStamp(const char* path) {
    KrnBitmap stamp;
    FltStampArgs args;
    int32_t r;
    memset(&stamp, 0, sizeof stamp);
    memset(&args, 0, sizeof args);
    args.fileName = path;
    args.bitmap = &stamp;
    /* The module makes the bitmap a copy of the stamp, storage included. */
    r = fltGetStamp(&args);
    if (r == FLT_SUCCESS) printf("stamp %dx%d\n", (int)stamp.width, (int)stamp.height);
    krnBitmapFree(&stamp);
    return r;
}

/* ---- saving ----------------------------------------------------------- */

/* A page as a kernel bitmap with its palette, and the colour table the
 * prepare callback hands over. */
typedef struct SavePage {
    KrnBitmap bitmap;
    FltPageInfo info;
} SavePage;

static int32_t savePageInit(SavePage* save, const Page* page) {
    KrnPalette* palette;
    int32_t r, y, i;
    memset(save, 0, sizeof *save);
    r = krnBitmapInit(&save->bitmap, page->width, page->height, 8);
    if (r == 1) r = krnBitmapAllocate(&save->bitmap, 1);
    if (r != 1) return r;
    krnBitmapBeginAccess(&save->bitmap);
    for (y = 0; y < page->height; ++y)
        if (krnBitmapPutRow(&save->bitmap, page->indices + (size_t)y * (size_t)page->width, y, page->width) !=
            page->width)
            return KRN_ERR_ROW;
    for (i = 0; i < 256; ++i) {
        save->info.colorTable[i].red = page->rgb[3 * i];
        save->info.colorTable[i].green = page->rgb[3 * i + 1];
        save->info.colorTable[i].blue = page->rgb[3 * i + 2];
    }
    palette = krnPaletteCreate(save->info.colorTable, 256);
    if (!palette) return FLT_ERR_NO_MEMORY;
    /* The bitmap takes the palette; it goes with krnBitmapFree. */
    krnBitmapSetPalette(&save->bitmap, palette);
    save->bitmap.flags &= ~KRN_BITMAP_PALETTE_FLAG;
    return FLT_SUCCESS;
}

static void savePageFree(SavePage* save) {
    if (save->bitmap.storage) krnBitmapEndAccess(&save->bitmap);
    krnBitmapFree(&save->bitmap);
}

/* The page to save is the request bitmap itself (fitted to an existing
 * file's size by the module); hostParam1 is its SavePage. */
static int32_t FLT_CALL preparePage(KrnBitmap* bitmap, KrnBitmap** pageBitmap, int32_t bitsPerPixel,
                                    uint32_t* flags, uintptr_t* hostValue, int32_t one, uintptr_t hostParam1,
                                    uintptr_t hostParam2, FltPageInfo** pageInfo) {
    SavePage* save = (SavePage*)hostParam1;
    (void)flags;
    (void)one;
    (void)hostParam2;
    if (bitsPerPixel != 8) return FLT_ERR_BITS_PER_PIXEL;
    save->info.width = bitmap->width;
    save->info.height = bitmap->height;
    save->info.colorCount = 256;
    *hostValue = hostParam1;
    *pageBitmap = bitmap;
    *pageInfo = &save->info;
    return 1;
}

static int32_t FLT_CALL deliverRow(KrnBitmap* bitmap, KrnBitmap* pageBitmap, uint8_t* buffer, int32_t rowIndex,
                                   int32_t rowCount, uint32_t flags, uintptr_t hostParam1, uintptr_t hostParam2,
                                   FltPageInfo* pageInfo) {
    int32_t r;
    (void)bitmap;
    (void)flags;
    (void)hostParam1;
    (void)hostParam2;
    (void)pageInfo;
    if (rowCount != 1) return -1;
    r = krnBitmapGetRow(pageBitmap, buffer, rowIndex, pageBitmap->width);
    return r == pageBitmap->width ? 1 : (r < 0 ? r : -1);
}

/* Called only when a save fails after the page was prepared; the page
 * stays the host's. */
static int32_t FLT_CALL releasePage(KrnBitmap* bitmap, KrnBitmap** pageBitmap, uint32_t* flags,
                                    uintptr_t* hostValue, FltPageInfo** pageInfo) {
    (void)bitmap;
    (void)flags;
    (void)hostValue;
    *pageBitmap = NULL;
    *pageInfo = NULL;
    return 1;
}

enum SaveKind { SAVE_NEW, SAVE_APPEND, SAVE_INSERT, SAVE_REPLACE };

static int32_t savePage(const char* path, const Page* page, enum SaveKind kind, int32_t number,
                        const Page* stampSource) {
    SavePage save, stamp;
    FltSaveArgs args;
    int32_t r = savePageInit(&save, page);
    memset(&stamp, 0, sizeof stamp);
    if (r == FLT_SUCCESS && stampSource) r = savePageInit(&stamp, stampSource);
    if (r == FLT_SUCCESS) {
        memset(&args, 0, sizeof args);
        args.fileName = path;
        args.bitmap = &save.bitmap;
        args.bitsPerPixel = 8;
        args.format = FLT_FORMAT_FLC;
        args.hostParam1 = (uintptr_t)&save;
        args.pageNumber = number;
        args.prepareCallback = preparePage;
        args.releaseCallback = releasePage;
        args.rowCallback = deliverRow;
        args.stampSource = stampSource ? &stamp.bitmap : NULL;
        if (kind == SAVE_APPEND) args.flags = FLT_SAVE_APPEND;
        if (kind == SAVE_INSERT) args.modeBits = FLT_MODE_INSERT;
        if (kind == SAVE_REPLACE) args.modeBits = FLT_MODE_REPLACE;
        r = fltSave(&args);
    }
    savePageFree(&stamp);
    savePageFree(&save);
    return r;
}

static int32_t deletePage(const char* path, int32_t number) {
    FltDeleteArgs args;
    memset(&args, 0, sizeof args);
    args.fileName = path;
    args.pageNumber = number;
    return fltDeletePage(&args);
}

/* A, B, C -> OUT = B, C, one entry point call per step. */
static int writeFile(const char* path, const Page keep[3]) {
    return report("fltSave new file of A", savePage(path, &keep[0], SAVE_NEW, 1, &keep[0])) &&
           report("fltSave append B", savePage(path, &keep[1], SAVE_APPEND, 0, NULL)) &&
           report("fltSave insert C before 2", savePage(path, &keep[2], SAVE_INSERT, 2, NULL)) &&
           report("fltSave replace 1 with B", savePage(path, &keep[1], SAVE_REPLACE, 1, &keep[1])) &&
           report("fltDeletePage 3", deletePage(path, 3));
}

int main(int argc, char** argv) {
    Page keep[3];
    int ok, i;
    if (argc != 4) {
        fprintf(stderr, "usage: c_host IN.flc OUT.flc PAGES.raw\n");
        return 2;
    }
    memset(keep, 0, sizeof keep);
    ok = readFile(argv[1], argv[3], keep);
    if (ok) {
        int32_t r = readStamp(argv[1]);
        if (r == FLT_ERR_NO_STAMP) printf("no stamp\n");
        else ok = report("fltGetStamp", r);
    }
    ok = ok && writeFile(argv[2], keep) && report("fltGetStamp of OUT", readStamp(argv[2]));
    for (i = 0; i < 3; ++i) free(keep[i].indices);
    return ok ? 0 : 1;
}
