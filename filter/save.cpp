// save.cpp -- fltSave: checks the request, opens or creates the file, has
// the host prepare the page, hands its rows to the writers as a row source,
// chooses the mode and releases everything on the way out;
// writeNewFileHeader starts a new file.
#include <string.h>

#include "encode/encode.h"
#include "filter/filter_internal.h"
#include "flic/flic_io.h"

typedef enum SaveMode { SAVE_NEW_FILE, SAVE_APPEND, SAVE_REPLACE, SAVE_INSERT } SaveMode;

typedef int32_t (*SaveModeRoutine)(const PageSave* save, FlicHeader* header, FlicDecodeRecord* record,
                                   int32_t file);

// What one fltSave owns: the three places the host fills, the header copy,
// the working record, the host's page as a row source, the page as fetched
// from it and the file.
typedef struct SaveCall {
    FltSaveArgs* args;
    KrnBitmap* pageBitmap;
    uintptr_t hostValue;
    FltPageInfo* pageInfo;
    FlicHeader header;
    FlicDecodeRecord record;
    HostPage host;
    HeldPage held;
    int32_t file;
    SaveMode mode;
} SaveCall;

static int32_t saveNewFileMode(const PageSave* save, FlicHeader* header, FlicDecodeRecord* record, int32_t file) {
    (void)header;
    return saveNewFile(save, record, file);
}

static const SaveModeRoutine saveModeRoutines[] = {saveNewFileMode, appendPage, replacePage, insertPage};

// The mode of an existing FLC file: the append flag first, then the mode
// bits, then the page number.
static SaveMode chooseSaveMode(const FltSaveArgs* args) {
    if (args->flags & FLT_SAVE_APPEND) return SAVE_APPEND;
    if ((args->modeBits & FLT_MODE_MASK) == FLT_MODE_REPLACE) return SAVE_REPLACE;
    if ((args->modeBits & FLT_MODE_MASK) == FLT_MODE_INSERT) return SAVE_INSERT;
    return args->pageNumber > 1 ? SAVE_APPEND : SAVE_NEW_FILE;
}

// The host's row i, asked through its row callback.
static int32_t hostRow(void* context, uint8_t* buffer, int32_t index) {
    HostPage* host = (HostPage*)context;
    FltSaveArgs* r = host->request;
    return r->rowCallback(r->bitmap, host->pageBitmap, buffer, index, 1, r->flags, r->hostParam1, r->hostParam2,
                          host->pageInfo);
}

// The page's colour table (RGBQUAD entries) as 768 bytes red, green, blue.
static void pagePaletteRgb(const FltPageInfo* pageInfo, uint8_t rgb[FLIC_PALETTE_SIZE]) {
    for (int32_t i = 0; i < 256; ++i) {
        rgb[3 * i] = pageInfo->colorTable[i].red;
        rgb[3 * i + 1] = pageInfo->colorTable[i].green;
        rgb[3 * i + 2] = pageInfo->colorTable[i].blue;
    }
}

void initHostPage(HostPage* host, FltSaveArgs* request, FltPageInfo* pageInfo, KrnBitmap* pageBitmap) {
    request->flags |= FLT_SAVE_ROWS_FETCHED;
    host->request = request;
    host->pageInfo = pageInfo;
    host->pageBitmap = pageBitmap;
    pagePaletteRgb(pageInfo, host->palette);
    PageRows* rows = &host->rows;
    rows->row = hostRow;
    rows->context = host;
    rows->width = pageBitmap->width;
    rows->height = request->bitmap->height;
    rows->rowOrder = request->bitmap->rowOrder;
    rows->rowBytes = pageRowBytes(pageBitmap);
    rows->palette = host->palette;
}

static void closeSaveFile(SaveCall* c) {
    if (c->file >= 0) krnFileClose(c->file);
    c->file = -1;
}

// Every failure after prepareCallback: release once, close the file.
static int32_t failPrepared(SaveCall* c, int32_t result) {
    c->args->releaseCallback(c->args->bitmap, &c->pageBitmap, &c->args->flags, &c->hostValue, &c->pageInfo);
    closeSaveFile(c);
    return result;
}

static int32_t preparePage(SaveCall* c) {
    FltSaveArgs* a = c->args;
    int32_t r = a->prepareCallback(a->bitmap, &c->pageBitmap, 8, &a->flags, &c->hostValue, 1, a->hostParam1,
                                   a->hostParam2, &c->pageInfo);
    return r < 1 ? failPrepared(c, r) : FLT_SUCCESS;
}

// The page bitmap must have the request bitmap's size (the header takes one,
// the rows the other); an edit's page must have the file's size, and a new
// file's sizes must fit its 16-bit fields, its frames and its row buffers
// 32 bits.
static int32_t checkPageSize(const SaveCall* c) {
    const KrnBitmap* request = c->args->bitmap;
    const KrnBitmap* page = c->pageBitmap;
    if (!page || page->width != request->width || page->height != request->height) return FLT_ERR_SIZE;
    if (c->mode != SAVE_NEW_FILE)
        return request->width == c->header.width && request->height == c->header.height ? FLT_SUCCESS : FLT_ERR_SIZE;
    if (request->width > 0xFFFF || request->height > 0xFFFF) return FLT_ERR_SIZE;
    uint64_t rowBytes = (uint64_t)(page->bytesPerRow > page->width ? page->bytesPerRow : page->width);
    // The first frame holds the page run-length coded: each line can take
    // up to (4w + 6) / 3 bytes, plus the stamp and the fixed chunks.
    uint64_t worstLine = (4u * (uint64_t)request->width + 6u) / 3u;
    uint64_t worstStamp = FLIC_STAMP_MAX_WIDTH * FLIC_STAMP_MAX_HEIGHT + STAMP_CHUNK_OVERHEAD;
    uint64_t worstFrame = PAGE_FRAME_OVERHEAD + worstStamp + worstLine * (uint64_t)request->height;
    if (worstFrame > 0xFFFFFFFFu || rowBytes * DELTA_BUFFER_ROWS > 0xFFFFFFFFu) return FLT_ERR_SIZE;
    return FLT_SUCCESS;
}

// The working record's bitmap, at the header copy's size. It is made before
// anything is written, so a size the kernel cannot hold leaves the file as
// it was (or uncreated).
static int32_t allocWorkRecord(SaveCall* c, uint16_t width, uint16_t height) {
    return openRecordBitmap(&c->record.bitmap, width, height);
}

static void freeWorkRecord(SaveCall* c) {
    if (c->record.bitmap.storage) closeRecordBitmap(&c->record.bitmap);
    releaseHeldPage(&c->held);
}

// Opens the file as an existing one: 1 when it holds a header, 0 when it is
// absent or shorter than 128 bytes, else a failure.
static int32_t openExisting(SaveCall* c) {
    c->file = krnFileOpen(c->args->fileName, KRN_OPEN_READWRITE, KRN_PERMISSION_WRITE);
    if (c->file < 0) {
        // A file that exists but will not open for writing (read-only, in
        // use) must not be re-created: that would truncate it.
        int32_t probe = krnFileOpen(c->args->fileName, KRN_OPEN_READ, KRN_PERMISSION_READ);
        if (probe < 0) return 0;
        krnFileClose(probe);
        return FLT_ERR_OPEN;
    }
    // The length decides: a failed read of a whole header is a read failure,
    // never a reason to re-create the file.
    int32_t length = krnFileSeek(c->file, 0, KRN_SEEK_END);
    int32_t result = length < 0 ? FLT_ERR_READ : (length < FLIC_HEADER_SIZE ? 0 : 1);
    if (result == 1 && flicReadHeader(c->file, &c->header) != FLT_SUCCESS) result = FLT_ERR_READ;
    if (result != 1) closeSaveFile(c);
    return result;
}

// What an existing file must pass before a mode edits it: the readers'
// header limits, frames that start after the header (an edit would
// overwrite it), and room for one more page where one is added (no reader
// of this module accepts 4001). A new file over it needs none of these.
static int32_t checkEditable(const FlicHeader* header, SaveMode mode) {
    if (mode == SAVE_NEW_FILE) return FLT_SUCCESS;
    int32_t r = validateHeader(header, 0, 0);
    if (r == FLT_SUCCESS) r = flicCheckFrameStart(header);
    if (r == FLT_SUCCESS && (mode == SAVE_APPEND || mode == SAVE_INSERT) && header->frames >= FLIC_MAX_FRAMES)
        r = FLT_ERR_FORMAT;
    return r;
}

// The page checked, the working record made at the size the file will
// have and the page's rows fetched from the host, before anything is
// written: a row callback that fails leaves the file as it was.
static int32_t prepareWork(SaveCall* c) {
    int32_t r = checkPageSize(c);
    if (r != FLT_SUCCESS) return r;
    if (c->mode != SAVE_NEW_FILE)
        r = allocWorkRecord(c, c->header.width, c->header.height);
    else
        r = allocWorkRecord(c, (uint16_t)c->args->bitmap->width, (uint16_t)c->args->bitmap->height);
    if (r != FLT_SUCCESS) return r;
    initHostPage(&c->host, c->args, c->pageInfo, c->pageBitmap);
    return holdPage(&c->held, &c->host.rows);
}

// The mode is known for sure only after prepareCallback, which may change
// the flags. The one the request names beforehand decides whether the
// host's bitmap is fitted to the file: an edit writes frames of the file's
// size, a new file takes the page's own size and leaves the bitmap alone.
// Should the host turn a new file into an edit, its page must already have
// the file's size.
static int32_t startExisting(SaveCall* c) {
    if (c->header.type != FLIC_TYPE_FLC) {
        closeSaveFile(c);
        return FLT_ERR_FORMAT;
    }
    SaveMode asked = chooseSaveMode(c->args);
    int32_t r = checkEditable(&c->header, asked);
    if (r == FLT_SUCCESS && asked != SAVE_NEW_FILE)
        r = krnBitmapResize(c->args->bitmap, c->header.width, c->header.height, KRN_RESIZE_RESAMPLE);
    if (r != FLT_SUCCESS) {
        closeSaveFile(c);
        return r;
    }
    r = preparePage(c);
    if (r != FLT_SUCCESS) return r;
    c->mode = chooseSaveMode(c->args);
    if (c->mode != asked) r = checkEditable(&c->header, c->mode);
    if (r == FLT_SUCCESS) r = prepareWork(c);
    if (r == FLT_SUCCESS && c->mode == SAVE_NEW_FILE) r = writeNewFileHeader(c->file, c->args);
    return r == FLT_SUCCESS ? r : failPrepared(c, r);
}

static int32_t startNew(SaveCall* c) {
    int32_t r = preparePage(c);
    if (r != FLT_SUCCESS) return r;
    c->mode = SAVE_NEW_FILE;
    r = prepareWork(c);
    if (r != FLT_SUCCESS) return failPrepared(c, r);
    c->file = krnFileOpen(c->args->fileName, KRN_OPEN_CREATE, KRN_PERMISSION_WRITE);
    if (c->file < 0) return failPrepared(c, FLT_ERR_OPEN);
    r = writeNewFileHeader(c->file, c->args);
    return r == FLT_SUCCESS ? r : failPrepared(c, r);
}

// The page as held, with what the request says of its stamp and place.
static int32_t runSaveMode(SaveCall* c) {
    PageSave save = {&c->held.rows, c->args->stampSource, c->args->pageNumber, c->pageBitmap->frameDelay};
    int32_t r = saveModeRoutines[c->mode](&save, &c->header, &c->record, c->file);
    if (r != FLT_SUCCESS) r = failPrepared(c, r);
    closeSaveFile(c);
    return r;
}

int32_t FLT_CALL fltSave(FltSaveArgs* args) {
    if (args == 0) return FLT_ERR_NO_FILENAME;
    if (args->bitsPerPixel != 8) return FLT_ERR_BITS_PER_PIXEL;
    if (args->format != FLT_FORMAT_FLC) return FLT_ERR_FORMAT;
    // No bitmap or a negative size names no image: refused before a file is touched.
    if (args->bitmap == 0 || args->bitmap->width < 0 || args->bitmap->height < 0) return FLT_ERR_SIZE;
    // The page comes only through the host's callbacks: refused, as a load
    // without its block or callback is, before a file is touched.
    if (!args->prepareCallback || !args->releaseCallback || !args->rowCallback) return FLT_ERR_NO_FILEDATA;
    SaveCall c;
    memset(&c, 0, sizeof c);
    c.args = args;
    c.file = -1;
    int32_t existing = openExisting(&c);
    if (existing < 0) return existing;
    int32_t r = existing ? startExisting(&c) : startNew(&c);
    if (r == FLT_SUCCESS) r = runSaveMode(&c);
    freeWorkRecord(&c);
    return r;
}

int32_t writeNewFileHeader(int32_t file, const FltSaveArgs* request) {
    FlicHeader h;
    flicNewHeader((uint16_t)request->bitmap->width, (uint16_t)request->bitmap->height, &h);
    uint8_t bytes[FLIC_HEADER_SIZE];
    flicHeaderPack(&h, bytes);
    int32_t rc = flicSeekTo(file, 0, FLT_ERR_WRITE);
    if (rc != FLT_SUCCESS) return rc;
    return krnFileWrite(file, bytes, FLIC_HEADER_SIZE) == FLIC_HEADER_SIZE ? FLT_SUCCESS : FLT_ERR_WRITE;
}
