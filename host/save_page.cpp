// save_page.cpp -- fltSave and fltDeletePage as the host drives them: the
// page as a kernel bitmap with its colour table, and the prepare, row and
// release callbacks that hand it to the module.
#include "host/flic_host.h"
#include "host/host_bitmap.h"

#include <cstring>

namespace flichost {

namespace {

// Everything one save owns. The callbacks find it through hostParam1 (and,
// in the release callback, through the third value the prepare callback
// stored). It outlives fltSave, which may or may not call release.
struct SaveSession {
    HostBitmap page;
    HostBitmap stamp;
    const Image* image = nullptr;
    FltPageInfo pageInfo{};
    SaveReport report;
};

// Hands the module the page to save: the request bitmap itself (already
// fitted to an existing file's size by the module), and its colour table.
int32_t FLT_CALL preparePage(KrnBitmap* bitmap, KrnBitmap** pageBitmap, int32_t bitsPerPixel, uint32_t* flags,
                             uintptr_t* hostValue, int32_t one, uintptr_t hostParam1, uintptr_t hostParam2,
                             FltPageInfo** pageInfo) {
    (void)flags;
    (void)one;
    (void)hostParam2;
    SaveSession* session = reinterpret_cast<SaveSession*>(hostParam1);
    ++session->report.prepareCalls;
    // Stored first, so a release after a refusal below still finds the session.
    *hostValue = hostParam1;
    if (bitsPerPixel != 8) return FLT_ERR_BITS_PER_PIXEL;
    if (bitmap != session->page.get() || bitmap->bitsPerPixel != 8) return HOST_ERR_BAD_IMAGE;
    session->pageInfo.width = bitmap->width;
    session->pageInfo.height = bitmap->height;
    session->pageInfo.colorCount = 256;
    rgbToQuads(session->image->palette, session->pageInfo.colorTable);
    *pageBitmap = bitmap;
    *pageInfo = &session->pageInfo;
    return 1;
}

// Delivers stored row rowIndex of the page bitmap. With rowOrder 2 the
// module asks from the last stored row down, which is the image's top row.
int32_t FLT_CALL deliverRow(KrnBitmap* bitmap, KrnBitmap* pageBitmap, uint8_t* buffer, int32_t rowIndex,
                            int32_t rowCount, uint32_t flags, uintptr_t hostParam1, uintptr_t hostParam2,
                            FltPageInfo* pageInfo) {
    (void)bitmap;
    (void)hostParam2;
    (void)pageInfo;
    SaveSession* session = reinterpret_cast<SaveSession*>(hostParam1);
    ++session->report.rowCalls;
    session->report.flagsSeen = flags;
    if (!pageBitmap || !buffer || rowCount != 1 || rowIndex < 0 || rowIndex >= pageBitmap->height)
        return HOST_ERR_ROW;
    int32_t r = krnBitmapGetRow(pageBitmap, buffer, rowIndex, pageBitmap->width);
    if (r != pageBitmap->width) return r < 0 ? r : HOST_ERR_ROW;
    return 1;
}

// The page stays owned by the session; releasing only forgets the places.
int32_t FLT_CALL releasePage(KrnBitmap* bitmap, KrnBitmap** pageBitmap, uint32_t* flags, uintptr_t* hostValue,
                             FltPageInfo** pageInfo) {
    (void)bitmap;
    (void)flags;
    SaveSession* session = reinterpret_cast<SaveSession*>(*hostValue);
    if (session) ++session->report.releaseCalls;
    *pageBitmap = nullptr;
    *pageInfo = nullptr;
    return 1;
}

}  // namespace

int32_t savePage(const Module& module, const std::string& path, const Image& page, const SaveOptions& options,
                 SaveReport* report) {
    if (!module.loaded()) return HOST_ERR_NO_MODULE;
    SaveSession session;
    session.image = &page;
    int32_t r = session.page.fill(page, options.bottomUp);
    if (r != FLT_SUCCESS) return r;
    if (options.stampSource) {
        r = session.stamp.fill(*options.stampSource, false);
        if (r != FLT_SUCCESS) return r;
    }

    FltSaveArgs args;
    std::memset(&args, 0, sizeof args);
    args.fileName = path.c_str();
    args.bitmap = session.page.get();
    args.bitsPerPixel = 8;
    args.format = FLT_FORMAT_FLC;
    args.hostParam1 = reinterpret_cast<uintptr_t>(&session);
    args.pageNumber = options.page;
    args.prepareCallback = preparePage;
    args.releaseCallback = releasePage;
    args.rowCallback = deliverRow;
    args.stampSource = options.stampSource ? session.stamp.get() : nullptr;
    switch (options.mode) {
        case SaveMode::NewFile: args.pageNumber = 1; break;
        case SaveMode::Append: args.flags |= FLT_SAVE_APPEND; break;
        case SaveMode::Insert: args.modeBits = FLT_MODE_INSERT; break;
        case SaveMode::Replace: args.modeBits = FLT_MODE_REPLACE; break;
    }
    r = module.entries().save(&args);

    session.report.savedWidth = session.page.get()->width;
    session.report.savedHeight = session.page.get()->height;
    session.report.resized = session.report.savedWidth != page.width || session.report.savedHeight != page.height;
    if (report) *report = session.report;
    return r;
}

int32_t deletePage(const Module& module, const std::string& path, int32_t page) {
    if (!module.loaded()) return HOST_ERR_NO_MODULE;
    FltDeleteArgs args;
    std::memset(&args, 0, sizeof args);
    args.fileName = path.c_str();
    args.pageNumber = page;
    return module.entries().deletePage(&args);
}

}  // namespace flichost
