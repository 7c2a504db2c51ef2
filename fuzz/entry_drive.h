// entry_drive.h -- runs one input file through the entry points that read
// a file, as a host would, and collects every broken promise: a result
// that is neither success nor a failure code, a file left open, memory, a
// block or a bitmap not released, a host bitmap touched by a failed call,
// a callback protocol broken, a file changed by a call that refused it, or
// a successful edit whose file does not show what was saved.
//
// Shared by the fuzz targets (which abort on a finding) and the regression
// test (which reports it). Header-only and free of test frameworks so both
// can use it; edits work on copies in a directory the caller owns.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "filter/filter_api.h"
#include "flic/flic_format.h"
#include "flic/stamp_format.h"
#include "imgkernel/kernel_test.h"
#include "tests/support/info_args.h"

namespace entrydrive {

using Bytes = std::vector<uint8_t>;

struct Findings {
    std::string text;
    void add(const std::string& what) { text += what + "\n"; }
    bool clean() const { return text.empty(); }
};

inline KrnCounters counters() {
    KrnCounters c;
    krnTestCounters(&c);
    return c;
}

// Palettes live in the kernel's pool and are never released, so only
// files, memory, blocks and bitmaps are compared.
inline void checkReleased(const KrnCounters& before, const std::string& what, Findings& f) {
    KrnCounters now = counters();
    if (now.openFiles != before.openFiles) f.add(what + ": files left open " + std::to_string(now.openFiles - before.openFiles));
    if (now.liveMem != before.liveMem) f.add(what + ": memory blocks left " + std::to_string(now.liveMem - before.liveMem));
    if (now.liveBlocks != before.liveBlocks) f.add(what + ": records left " + std::to_string(now.liveBlocks - before.liveBlocks));
    if (now.liveBitmaps != before.liveBitmaps) f.add(what + ": bitmaps left " + std::to_string(now.liveBitmaps - before.liveBitmaps));
    if (now.livePalettes != before.livePalettes)
        f.add(what + ": palettes left " + std::to_string(now.livePalettes - before.livePalettes));
}

inline bool cleanResult(int32_t rc) { return rc == FLT_SUCCESS || rc < 0; }

inline void checkResult(int32_t rc, const std::string& what, Findings& f) {
    if (!cleanResult(rc)) f.add(what + ": result " + std::to_string(rc) + " is neither success nor a failure code");
}

inline bool writeBytes(const std::string& path, const uint8_t* data, size_t size) {
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    bool ok = size == 0 || std::fwrite(data, 1, size, out) == size;
    return std::fclose(out) == 0 && ok;
}

inline Bytes readBytes(const std::string& path) {
    Bytes b;
    FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) return b;
    uint8_t chunk[4096];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, in)) > 0) b.insert(b.end(), chunk, chunk + got);
    std::fclose(in);
    return b;
}

// The length of a file, without reading it (an edit gone wrong may have
// grown it far).
inline uint64_t fileSize(const std::string& path) {
    FILE* in = std::fopen(path.c_str(), "rb");
    if (!in) return 0;
    long end = std::fseek(in, 0, SEEK_END) == 0 ? std::ftell(in) : 0;
    std::fclose(in);
    return end > 0 ? static_cast<uint64_t>(end) : 0;
}

// What one edit may add to a file: two self-contained frames with a stamp,
// and a ring frame, each at most a few bytes per pixel plus a few bytes per
// line (a ring frame's delta of a narrow image is mostly line overhead).
inline uint64_t editGrowthLimit(uint16_t width, uint16_t height) {
    return 4 * (static_cast<uint64_t>(width) * height + 8 * static_cast<uint64_t>(height) + 800) + 16384;
}

// The header fields the driver plans with; present is false below 128 bytes.
struct HeaderView {
    bool present = false;
    uint16_t type = 0, frames = 0, width = 0, height = 0;
};

inline HeaderView headerOf(const uint8_t* data, size_t size) {
    HeaderView h;
    if (size < 128) return h;
    auto u16 = [&](size_t at) { return static_cast<uint16_t>(data[at] | (data[at + 1] << 8)); };
    h.present = true;
    h.type = u16(4);
    h.frames = u16(6);
    h.width = u16(8);
    h.height = u16(10);
    return h;
}

// Images above this many pixels go through fltInfo only: decoding them is
// allowed to cost the image size per input byte, which would drown the
// fuzzer in slow runs. Oversized images have tests of their own.
constexpr uint64_t kMaxDrivenPixels = 1u << 17;

inline bool drivable(const HeaderView& h) {
    return static_cast<uint64_t>(h.width) * h.height <= kMaxDrivenPixels;
}

// A page number taken from the input's last bytes: -1 .. frames + 1.
inline int32_t pickPage(const uint8_t* data, size_t size, unsigned k, int32_t frames) {
    if (size == 0) return 1;
    unsigned v = data[size - 1 - (k % size)] | (size > 1 ? data[size - 1 - ((k + 1) % size)] << 8 : 0);
    return static_cast<int32_t>(v % static_cast<unsigned>(frames + 3)) - 1;
}

// --- fltInfo and fltLoad -------------------------------------------------

// The host side of fltLoad: counts the rows, checks their order and flags.
struct LoadSide {
    KrnBitmap bitmap;
    FltFileData fileData = {0x5EED, nullptr, 0};
    int32_t height = 0;
    int32_t rows = 0;
    bool protocolBroken = false;

    LoadSide() { std::memset(&bitmap, 0, sizeof bitmap); }
    ~LoadSide() { krnBitmapFree(&bitmap); }  // the palette the module attached
    LoadSide(const LoadSide&) = delete;
    LoadSide& operator=(const LoadSide&) = delete;

    static int32_t FLT_CALL onRow(uintptr_t context, KrnBitmap* bm, uint8_t* row, int32_t flags, int32_t index,
                                  int32_t count, uintptr_t userData) {
        LoadSide* self = reinterpret_cast<LoadSide*>(userData);
        int32_t want = FLT_ROW_BASE | (index == 0 ? FLT_ROW_FIRST : 0) | (index == self->height - 1 ? FLT_ROW_LAST : 0);
        if (context != 0xC0DE || bm != &self->bitmap || !row || count != 1 || index != self->rows || flags != want)
            self->protocolBroken = true;
        ++self->rows;
        return 1;
    }

    int32_t load(const std::string& path, int32_t page, int32_t imageHeight) {
        FltLoadArgs args;
        std::memset(&args, 0, sizeof args);
        args.fileName = path.c_str();
        args.bitmap = &bitmap;
        args.rowCallback = &LoadSide::onRow;
        args.userData = reinterpret_cast<uintptr_t>(this);
        args.hostContext = 0xC0DE;
        args.fileData = &fileData;
        args.pageNumber = page;
        height = imageHeight;
        rows = 0;
        protocolBroken = false;
        return fltLoad(&args);
    }

    void release() {
        if (fileData.decodeRecord) fltFreeData(fileData.decodeRecord, 0);
        fileData.decodeRecord = nullptr;
    }
};

// fltInfo through a handle opened the host's way, then fltFreeData.
inline void driveInfo(const std::string& path, Findings& f) {
    KrnCounters before = counters();
    {
        FltFileData fileData = {0x5EED, nullptr, 0};
        FltFileInfo info;
        std::memset(&info, 0, sizeof info);
        FltInfoArgs args;
        infoargs::fillInfoArgs(&args, infoargs::openForInfo(path), &info, &fileData, 1);
        int32_t rc = fltInfo(&args);
        checkResult(rc, "fltInfo", f);
        if (rc != FLT_SUCCESS && fileData.decodeRecord) f.add("fltInfo failed but left a decode record");
        if (fileData.decodeRecord) fltFreeData(fileData.decodeRecord, 0);
        if (args.fileHandle >= 0) krnFileClose(args.fileHandle);
    }
    checkReleased(before, "fltInfo", f);
}

// Pages stepped through one by one from page 1; the rest of a longer file
// is reached by one load of its last page, which applies every frame.
constexpr int32_t kSteppedPages = 16;

// The first pages in ascending order up to the first failure (a later page
// applies the frame that failed again), the last page, then a few chosen
// from the input.
inline void driveLoad(const std::string& path, const uint8_t* data, size_t size, Findings& f,
                      const std::string& what = "fltLoad") {
    HeaderView h = headerOf(data, size);
    KrnCounters before = counters();
    {
        LoadSide side;
        int32_t frames = h.frames;
        auto one = [&](int32_t page) {
            int32_t rc = side.load(path, page, h.height);
            std::string at = what + " page " + std::to_string(page);
            checkResult(rc, at, f);
            if (side.protocolBroken) f.add(at + ": row callback called out of order or with wrong arguments");
            if (rc == FLT_SUCCESS && side.rows != h.height)
                f.add(at + ": success after " + std::to_string(side.rows) + " of " + std::to_string(h.height) + " rows");
            return rc == FLT_SUCCESS;
        };
        int32_t p = 1;
        while (p <= frames && p <= kSteppedPages && one(p)) ++p;
        if (p > kSteppedPages && frames > kSteppedPages) one(frames);
        for (unsigned k = 0; k < 4; ++k) one(pickPage(data, size, 2 * k, frames));
        side.release();
    }
    checkReleased(before, what, f);
}

// --- fltGetStamp -----------------------------------------------------------

// A host bitmap with storage and a pattern, so a failed call that touched it shows.
struct HostBitmap {
    KrnBitmap bm;
    HostBitmap() {
        std::memset(&bm, 0, sizeof bm);
        if (krnBitmapInit(&bm, 5, 4, 8) == 1 && krnBitmapAllocate(&bm, 1) == 1) {
            uint8_t row[5];
            for (int r = 0; r < 4; ++r) {
                for (int x = 0; x < 5; ++x) row[x] = static_cast<uint8_t>(0x40 + 8 * r + x);
                krnBitmapPutRow(&bm, row, r, 5);
            }
        }
    }
    ~HostBitmap() { krnBitmapFree(&bm); }
    HostBitmap(const HostBitmap&) = delete;
    HostBitmap& operator=(const HostBitmap&) = delete;

    Bytes snapshot() {
        Bytes s(reinterpret_cast<const uint8_t*>(&bm), reinterpret_cast<const uint8_t*>(&bm) + sizeof bm);
        Bytes row(bm.width > 0 ? static_cast<size_t>(bm.width) : 0);
        for (int32_t r = 0; r < bm.height && !row.empty(); ++r) {
            if (krnBitmapGetRow(&bm, row.data(), r, bm.width) != bm.width) break;
            s.insert(s.end(), row.begin(), row.end());
        }
        return s;
    }
};

inline int32_t driveStamp(const std::string& path, const uint8_t* data, size_t size, Findings& f) {
    HeaderView h = headerOf(data, size);
    KrnCounters before = counters();
    int32_t rc;
    {
        HostBitmap host;
        Bytes untouched = host.snapshot();
        FltStampArgs args = {path.c_str(), &host.bm};
        rc = fltGetStamp(&args);
        checkResult(rc, "fltGetStamp", f);
        if (rc == FLT_SUCCESS) {
            // Any stamp up to 100 x 63 is read, a larger one only inside the image.
            int32_t mostWide = std::max<int32_t>(h.width, FLIC_STAMP_MAX_WIDTH);
            int32_t mostHigh = std::max<int32_t>(h.height, FLIC_STAMP_MAX_HEIGHT);
            if (host.bm.width < 1 || host.bm.height < 1 || host.bm.width > mostWide || host.bm.height > mostHigh)
                f.add("fltGetStamp: stamp of " + std::to_string(host.bm.width) + " x " + std::to_string(host.bm.height) +
                      " in an image of " + std::to_string(h.width) + " x " + std::to_string(h.height));
            if (!host.bm.paletteHandle) f.add("fltGetStamp: success without a palette");
        } else if (host.snapshot() != untouched) {
            f.add("fltGetStamp: failed with " + std::to_string(rc) + " but changed the host's bitmap");
        }
    }
    checkReleased(before, "fltGetStamp", f);
    return rc;
}

// --- fltDeletePage ---------------------------------------------------------

inline uint16_t framesOfFile(const Bytes& b) { return b.size() >= 8 ? static_cast<uint16_t>(b[6] | (b[7] << 8)) : 0; }

// Each page choice on a fresh copy. Where there is more than one frame a
// page below 1 names none and is refused before anything is written; the
// only frame goes whatever page is asked.
inline void driveDelete(const std::string& work, const uint8_t* data, size_t size, Findings& f) {
    HeaderView h = headerOf(data, size);
    std::vector<int32_t> pages = {0, 1, 2, h.frames, h.frames + 1, pickPage(data, size, 1, h.frames)};
    for (size_t i = 0; i < pages.size(); ++i) {
        int32_t page = pages[i];
        bool seen = false;
        for (size_t j = 0; j < i; ++j) seen = seen || pages[j] == page;
        if (seen) continue;
        std::string what = "fltDeletePage page " + std::to_string(page);
        if (!writeBytes(work, data, size)) {
            f.add(what + ": cannot write the work copy");
            return;
        }
        KrnCounters before = counters();
        FltDeleteArgs args = {work.c_str(), page};
        int32_t rc = fltDeletePage(&args);
        checkResult(rc, what, f);
        checkReleased(before, what, f);
        uint64_t length = fileSize(work);
        if (length > size + editGrowthLimit(h.width, h.height)) {
            f.add(what + ": the file grew from " + std::to_string(size) + " to " + std::to_string(length) + " bytes");
            continue;
        }
        Bytes now = readBytes(work);
        if (page < 1 && h.frames != 1 && (rc == FLT_SUCCESS || now != Bytes(data, data + size)))
            f.add(what + ": a page below 1 was not refused with the file unchanged");
        if (rc == FLT_SUCCESS) {
            if (h.frames >= 1 && framesOfFile(now) != h.frames - 1)
                f.add(what + ": success but frames went from " + std::to_string(h.frames) + " to " +
                      std::to_string(framesOfFile(now)));
            // The edited file is read again, as a host would show it.
            driveLoad(work, now.data(), now.size(), f, what + ", then fltLoad");
        }
    }
}

// --- fltSave ---------------------------------------------------------------

enum class SaveMode { NewOver, Append, Insert, Replace };

inline const char* modeName(SaveMode m) {
    switch (m) {
    case SaveMode::NewOver: return "new file";
    case SaveMode::Append: return "append";
    case SaveMode::Insert: return "insert";
    default: return "replace";
    }
}

// The host side of fltSave: one 8-bit page with a palette; prepare hands
// out the request bitmap (fitted to an existing file by the module).
struct SaveSide {
    KrnBitmap page;
    KrnBitmap stamp;
    FltPageInfo info;
    int prepareCalls = 0, releaseCalls = 0;
    bool protocolBroken = false;

    explicit SaveSide(uint32_t seed) {
        std::memset(&page, 0, sizeof page);
        std::memset(&stamp, 0, sizeof stamp);
        std::memset(&info, 0, sizeof info);
        fill(&page, 8, 6, seed);
        fill(&stamp, 12, 9, seed * 7 + 1);
        for (int i = 0; i < 256; ++i) {
            info.colorTable[i].red = static_cast<uint8_t>(i);
            info.colorTable[i].green = static_cast<uint8_t>(255 - i);
            info.colorTable[i].blue = static_cast<uint8_t>(i * 3);
        }
        info.colorCount = 256;
        KrnPalette* palette = krnPaletteCreate(info.colorTable, 256);
        if (!palette) return;
        krnBitmapSetPalette(&page, palette);
        krnPaletteRetain(palette);
        krnBitmapSetPalette(&stamp, palette);
    }
    ~SaveSide() {
        krnBitmapFree(&page);
        krnBitmapFree(&stamp);
    }
    SaveSide(const SaveSide&) = delete;
    SaveSide& operator=(const SaveSide&) = delete;

    static void fill(KrnBitmap* bm, int32_t w, int32_t h, uint32_t seed) {
        if (krnBitmapInit(bm, w, h, 8) != 1 || krnBitmapAllocate(bm, 1) != 1) return;
        uint8_t row[16];
        uint32_t x = seed * 2654435761u + 1;
        for (int32_t r = 0; r < h; ++r) {
            for (int32_t c = 0; c < w; ++c) {
                x ^= x << 13;
                x ^= x >> 17;
                x ^= x << 5;
                row[c] = static_cast<uint8_t>(x >> 8);
            }
            krnBitmapPutRow(bm, row, r, w);
        }
    }

    static int32_t FLT_CALL prepare(KrnBitmap* bitmap, KrnBitmap** pageBitmap, int32_t bits, uint32_t* flags,
                                    uintptr_t* hostValue, int32_t one, uintptr_t p1, uintptr_t p2, FltPageInfo** pageInfo) {
        SaveSide* self = reinterpret_cast<SaveSide*>(p1);
        if (++self->prepareCalls != 1 || bitmap != &self->page || bits != 8 || !flags || one != 1 || p2 != 0x5A5A)
            self->protocolBroken = true;
        *pageBitmap = bitmap;
        *hostValue = p1;
        self->info.width = bitmap->width;
        self->info.height = bitmap->height;
        *pageInfo = &self->info;
        return 1;
    }

    static int32_t FLT_CALL row(KrnBitmap* bitmap, KrnBitmap* pageBitmap, uint8_t* buffer, int32_t index, int32_t count,
                                uint32_t flags, uintptr_t p1, uintptr_t p2, FltPageInfo* pageInfo) {
        (void)flags;
        SaveSide* self = reinterpret_cast<SaveSide*>(p1);
        if (bitmap != &self->page || pageBitmap != &self->page || count != 1 || p2 != 0x5A5A || pageInfo != &self->info)
            self->protocolBroken = true;
        int32_t got = krnBitmapGetRow(pageBitmap, buffer, index, pageBitmap->width);
        return got == pageBitmap->width ? 1 : (got < 0 ? got : 0);
    }

    static int32_t FLT_CALL release(KrnBitmap* bitmap, KrnBitmap** pageBitmap, uint32_t* flags, uintptr_t* hostValue,
                                    FltPageInfo** pageInfo) {
        (void)bitmap;
        (void)pageBitmap;
        (void)flags;
        (void)pageInfo;
        SaveSide* self = reinterpret_cast<SaveSide*>(*hostValue);
        if (self) ++self->releaseCalls;
        return 1;
    }

    void fillArgs(FltSaveArgs* args, const std::string& file, SaveMode mode, int32_t pageNumber, bool withStamp) {
        std::memset(args, 0, sizeof *args);
        args->fileName = file.c_str();
        args->bitmap = &page;
        args->bitsPerPixel = 8;
        args->format = FLT_FORMAT_FLC;
        args->hostParam1 = reinterpret_cast<uintptr_t>(this);
        args->hostParam2 = 0x5A5A;
        args->pageNumber = pageNumber;
        args->prepareCallback = &SaveSide::prepare;
        args->releaseCallback = &SaveSide::release;
        args->rowCallback = &SaveSide::row;
        args->stampSource = withStamp ? &stamp : nullptr;
        if (mode == SaveMode::Append) args->flags |= FLT_SAVE_APPEND;
        if (mode == SaveMode::Insert) args->modeBits = FLT_MODE_INSERT;
        if (mode == SaveMode::Replace) args->modeBits = FLT_MODE_REPLACE;
    }

    Bytes pixels() {
        Bytes all;
        if (page.width < 1) return all;
        Bytes r(static_cast<size_t>(page.width));
        for (int32_t y = 0; y < page.height; ++y) {
            if (krnBitmapGetRow(&page, r.data(), y, page.width) != page.width) return Bytes();
            all.insert(all.end(), r.begin(), r.end());
        }
        return all;
    }
};

// The page that shows the saved image after a successful save, and the
// frame count the file must then have.
inline void expectedAfterSave(SaveMode mode, const HeaderView& h, bool existingFlc, int32_t page, int32_t* shows,
                              int32_t* frames) {
    int32_t n = h.frames;
    if (!existingFlc || mode == SaveMode::NewOver) {
        *shows = 1;
        *frames = 1;
    } else if (mode == SaveMode::Append || (mode == SaveMode::Insert && page > n)) {
        *shows = n + 1;
        *frames = n + 1;
    } else if (mode == SaveMode::Insert) {
        *shows = page < 1 ? 1 : page;
        *frames = n + 1;
    } else {
        *shows = page > n ? n : (page < 1 ? 1 : page);
        *frames = n;
    }
}

// Whether the frame walk by frame sizes (how frames are located) and the
// walk by sub-chunk sizes (how the decoder reads on) meet at every frame of
// the file. Where they part, a frame placed at a located offset is read from
// elsewhere, as the format's rules say, so what a page shows after an edit
// is not the saved image; only consistent files are checked for it.
inline bool framesConsistent(const Bytes& b) {
    HeaderView h = headerOf(b.data(), b.size());
    if (!h.present) return false;
    auto u32 = [&](uint64_t at) {
        return static_cast<uint32_t>(b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24));
    };
    auto u16 = [&](uint64_t at) { return static_cast<uint16_t>(b[at] | (b[at + 1] << 8)); };
    uint64_t at = u32(80) != 0 ? u32(80) : 128;
    for (uint32_t k = 0; k < h.frames; ++k) {
        if (at + 16 > b.size()) return false;
        uint32_t size = u32(at);
        uint16_t type = u16(at + 4);
        if (type == 0xF100 && at != 128) return false;
        if (type == 0xF1FA || type == 0xF5FA) {
            uint64_t pos = at + 16;
            for (uint16_t c = 0, n = u16(at + 6); c < n; ++c) {
                if (pos + 6 > b.size() || u32(pos) < 6) return false;
                pos += u32(pos);
            }
            if (pos != at + size) return false;
        }
        if (size < 16) return false;
        at += size;
    }
    return true;
}

// Loads one page of a file and returns its index plane (empty on failure).
struct PlaneSide {
    LoadSide side;
    Bytes plane;
    int32_t width = 0;
    static int32_t FLT_CALL onRow(uintptr_t, KrnBitmap*, uint8_t* row, int32_t, int32_t, int32_t, uintptr_t userData) {
        PlaneSide* self = reinterpret_cast<PlaneSide*>(userData);
        self->plane.insert(self->plane.end(), row, row + self->width);
        return 1;
    }
    int32_t load(const std::string& path, int32_t page, int32_t w) {
        width = w;
        plane.clear();
        FltLoadArgs args;
        std::memset(&args, 0, sizeof args);
        args.fileName = path.c_str();
        args.bitmap = &side.bitmap;
        args.rowCallback = &PlaneSide::onRow;
        args.userData = reinterpret_cast<uintptr_t>(this);
        args.fileData = &side.fileData;
        args.pageNumber = page;
        int32_t rc = fltLoad(&args);
        side.release();
        return rc;
    }
};

inline void driveSave(const std::string& work, const uint8_t* data, size_t size, SaveMode mode, Findings& f) {
    HeaderView h = headerOf(data, size);
    int32_t page = mode == SaveMode::NewOver ? 1 : pickPage(data, size, static_cast<unsigned>(mode) + 3, h.frames);
    bool withStamp = size > 0 && (data[size / 2] & 1) != 0;
    std::string what = std::string("fltSave ") + modeName(mode) + " page " + std::to_string(page) +
                       (withStamp ? " with stamp" : "");
    if (!writeBytes(work, data, size)) {
        f.add(what + ": cannot write the work copy");
        return;
    }
    bool existing = h.present;
    bool existingFlc = existing && h.type == 0xAF12;
    bool consistent = mode == SaveMode::NewOver || !existing || framesConsistent(Bytes(data, data + size));
    int32_t shows = 0, frames = 0;
    expectedAfterSave(mode, h, existingFlc, page, &shows, &frames);
    KrnCounters before = counters();
    Bytes saved;
    int32_t rc;
    {
        SaveSide side(static_cast<uint32_t>(size) + static_cast<uint32_t>(mode));
        FltSaveArgs args;
        side.fillArgs(&args, work, mode, page, withStamp);
        rc = fltSave(&args);
        checkResult(rc, what, f);
        if (side.protocolBroken) f.add(what + ": a callback was called with the wrong arguments");
        if (rc == FLT_SUCCESS && side.releaseCalls != 0) f.add(what + ": release called after a successful save");
        if (rc != FLT_SUCCESS && side.prepareCalls > 0 && side.releaseCalls != 1)
            f.add(what + ": failed after prepare with " + std::to_string(side.releaseCalls) + " release calls");
        if (existing && !existingFlc) {
            if (rc != FLT_ERR_FORMAT) f.add(what + ": an existing file that is not FLC gave " + std::to_string(rc));
            if (side.prepareCalls != 0) f.add(what + ": the host was asked to prepare a page for a file that is not FLC");
            if (readBytes(work) != Bytes(data, data + size)) f.add(what + ": a file that is not FLC was changed");
        }
        if (rc == FLT_SUCCESS) saved = side.pixels();
    }
    checkReleased(before, what, f);
    uint64_t length = fileSize(work);
    if (length > size + editGrowthLimit(h.width, h.height)) {
        f.add(what + ": the file grew from " + std::to_string(size) + " to " + std::to_string(length) + " bytes");
        return;
    }
    if (rc != FLT_SUCCESS) return;
    Bytes now = readBytes(work);
    HeaderView after = headerOf(now.data(), now.size());
    if (!after.present || after.type != 0xAF12 || after.frames != frames) {
        f.add(what + ": success, but the file holds " + std::to_string(after.frames) + " frames, not " +
              std::to_string(frames));
        return;
    }
    // The saved frame is self-contained: when the load gets there, it shows the page.
    PlaneSide plane;
    int32_t lr = plane.load(work, shows, after.width);
    if (consistent && lr == FLT_SUCCESS && plane.plane != saved)
        f.add(what + ": page " + std::to_string(shows) + " does not show the saved image");
    driveLoad(work, now.data(), now.size(), f, what + ", then fltLoad");
}

// --- everything ------------------------------------------------------------

// All entry points on one input; `dir` is a writable directory of the caller's.
inline void driveAll(const uint8_t* data, size_t size, const std::string& dir, Findings& f) {
    std::string input = dir + "/input.flc";
    if (!writeBytes(input, data, size)) {
        f.add("cannot write the input copy");
        return;
    }
    driveInfo(input, f);
    HeaderView h = headerOf(data, size);
    if (!drivable(h)) return;
    driveLoad(input, data, size, f);
    driveStamp(input, data, size, f);
    driveDelete(dir + "/delete.flc", data, size, f);
    for (SaveMode m : {SaveMode::NewOver, SaveMode::Append, SaveMode::Insert, SaveMode::Replace})
        driveSave(dir + "/save.flc", data, size, m, f);
}

}  // namespace entrydrive
