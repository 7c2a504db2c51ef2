/* kernel.h -- the imaging kernel's operations and bitmap record, as the
 * filter module and its host see them.
 *
 * Every operation uses the stdcall convention on 32-bit Windows and C
 * linkage everywhere, and returns a signed 32-bit value (or a pointer).
 * Negative values are failures; the module passes them on unchanged.
 */
#ifndef FLICFILTER_KERNEL_H
#define FLICFILTER_KERNEL_H

#include <stdint.h>

#if defined(_WIN32)
#define KRN_CALL __stdcall
#if defined(IMGKERNEL_BUILD)
#define KRN_API __declspec(dllexport)
#else
#define KRN_API __declspec(dllimport)
#endif
#else
#define KRN_CALL
#define KRN_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Failure codes of the kernel's own (the module never produces these). */
enum {
    KRN_ERR_NO_MEMORY = -1,   /* storage could not be allocated */
    KRN_ERR_ARGUMENT = -40,   /* null record, bad size or bit depth */
    KRN_ERR_ROW = -41,        /* row index or byte count outside the bitmap */
    KRN_ERR_STATE = -42       /* bitmap has no storage, or has it already */
};

/* File open flags and seek origins. */
enum {
    KRN_OPEN_READ = 0x8000,         /* read-only, untranslated */
    KRN_OPEN_READWRITE = 0x8002,    /* read and write, untranslated */
    KRN_OPEN_CREATE = 0x8302,       /* read and write, created, truncated */
    /* Added to a read/write open: writes that follow one another collect in
     * a block of the handle (a write back into it patches it there) and
     * reach the system when they no longer fit, at a read the handle's
     * buffer cannot serve, a 0-byte write, a stamp or the close. A failed
     * system write is reported by the call that flushed (the close returns
     * -1); other handles see the bytes once they are flushed. */
    KRN_OPEN_WRITE_BEHIND = 0x10000
};
enum { KRN_SEEK_SET = 0, KRN_SEEK_CUR = 1, KRN_SEEK_END = 2 };
/* The permission argument of krnFileOpen: writable with the read/write
 * opens, readable with the read-only one. */
enum { KRN_PERMISSION_WRITE = 0x80, KRN_PERMISSION_READ = 0x100 };

/* What the bitmap and palette operations that return a status give on
 * success (the file and row operations return counts and positions). */
enum { KRN_SUCCESS = 1 };

/* A palette entry in the kernel's layout. */
typedef struct KrnRgbQuad {
    uint8_t blue;
    uint8_t green;
    uint8_t red;
    uint8_t reserved;
} KrnRgbQuad;

/* Palette objects are counted by the kernel: each holds one reference per
 * holder and is freed when the last one is released (see Palettes below).
 * The module creates them and hands them on in bitmaps; it never releases
 * one itself. */
typedef struct KrnPalette KrnPalette;

#define KRN_BITMAP_PALETTE_FLAG 0x20000u /* cleared when a palette is attached */

typedef struct KrnBitmap {
    int32_t width;            /* pixels */
    int32_t height;           /* rows */
    int32_t bitsPerPixel;     /* 8 or 24 */
    uint32_t flags;
    KrnPalette* paletteHandle; /* read freely; set only with krnBitmapSetPalette */
    int32_t rowOrder;         /* 2: rows stored bottom row first */
    int32_t pixelOrder;
    uint32_t frameDelay;      /* milliseconds between frames */
    int32_t bytesPerRow;      /* stored row length, at least width * bytes per pixel */
    uint8_t* storage;         /* bytesPerRow * height bytes, or null */
    int32_t accessCount;      /* BeginAccess / EndAccess nesting */
} KrnBitmap;

/* Files. Paths are UTF-8 strings; on Windows the kernel converts them for
 * the system's wide file calls (a path that is not valid UTF-8 is taken in
 * the ANSI code page). */
KRN_API int32_t KRN_CALL krnFileOpen(const char* path, int32_t flags, int32_t permission);
KRN_API int32_t KRN_CALL krnFileClose(int32_t handle);
KRN_API int32_t KRN_CALL krnFileRead(int32_t handle, void* buffer, uint32_t count);
/* A write of 0 bytes ends the file at the current position. */
KRN_API int32_t KRN_CALL krnFileWrite(int32_t handle, const void* buffer, uint32_t count);
KRN_API int32_t KRN_CALL krnFileSeek(int32_t handle, int32_t offset, int32_t origin);
/* Reading in place, for a reader that takes many small fields one after
 * another: points *bytes at the file's bytes from the position on, as the
 * handle's buffer holds them, and returns how many there are there (0 at
 * the end of the file, -1 on failure). That is at least `need` bytes unless
 * the file ends first. When the buffer must be filled for them, the fill
 * asks for `want` bytes or more from the position (more while the views
 * run on, at most KRN_VIEW_LIMIT), keeping what the buffer already holds
 * there rather than reading it again. need above KRN_VIEW_LIMIT is a
 * failure. The position does not move (the reader seeks past what it
 * took), and the bytes stay valid until the next operation on the handle. */
enum { KRN_VIEW_LIMIT = 65536 };
KRN_API int32_t KRN_CALL krnFileView(int32_t handle, uint32_t need, uint32_t want, const uint8_t** bytes);

/* A read-only file whose bytes come from the caller: readAt copies up to
 * count bytes from offset into buffer and returns how many (0 at the end,
 * negative on failure); length is the number of bytes there are. */
typedef struct KrnFileReader {
    int32_t(KRN_CALL* readAt)(void* context, int64_t offset, void* buffer, uint32_t count);
    int64_t length;
    void* context;
} KrnFileReader;
/* Opens a handle that reads through the reader, which the kernel copies:
 * the handle, or -1. Writes through it fail; it has no stamp. */
KRN_API int32_t KRN_CALL krnFileOpenReader(const KrnFileReader* reader);

/* A read/write file whose bytes the kernel holds in memory, empty at the
 * open and gone at the close: the handle, or -1. It is read, written,
 * sought and cut as a system file is; it has no stamp. One thread's
 * scratch file: its writes touch no other handle. */
KRN_API int32_t KRN_CALL krnFileOpenMemory(void);

/* Which file a handle reads and how it stood when asked: two stamps of the
 * same file are equal while nothing has written to it or replaced it. On
 * POSIX: device and file number, length, modification and change times in
 * nanoseconds. On Windows: device 0, file index, length, last write and
 * change times in 100 ns units. */
typedef struct KrnFileStamp {
    uint64_t device;
    uint64_t fileNumber;
    uint64_t length;
    int64_t modified;
    int64_t changed;
} KrnFileStamp;
/* Fills *stamp from the system (not from what the handle has cached):
 * KRN_SUCCESS, or -1 for an unknown handle or a failed system query. */
KRN_API int32_t KRN_CALL krnFileGetStamp(int32_t handle, KrnFileStamp* stamp);

/* Memory. */
KRN_API void* KRN_CALL krnMemAlloc(uint32_t bytes);
KRN_API void KRN_CALL krnMemFree(void* pointer);
KRN_API void* KRN_CALL krnBlockAlloc(uint32_t bytes);
KRN_API void KRN_CALL krnBlockFree(void* pointer);

/* Bitmaps. Row operations return the number of bytes copied. */
/* Init takes a zero-filled record or one the kernel made before: storage and
 * a palette that it held are released. */
KRN_API int32_t KRN_CALL krnBitmapInit(KrnBitmap* bitmap, int32_t width, int32_t height, int32_t bitsPerPixel);
KRN_API int32_t KRN_CALL krnBitmapAllocate(KrnBitmap* bitmap, int32_t clear);
KRN_API int32_t KRN_CALL krnBitmapBeginAccess(KrnBitmap* bitmap);
KRN_API int32_t KRN_CALL krnBitmapEndAccess(KrnBitmap* bitmap);
/* Releases the storage and the palette reference (the handle becomes null).
 * Free every bitmap that was given a palette, with storage or without. */
KRN_API int32_t KRN_CALL krnBitmapFree(KrnBitmap* bitmap);
KRN_API int32_t KRN_CALL krnBitmapGetRow(KrnBitmap* bitmap, void* buffer, int32_t row, int32_t bytes);
KRN_API int32_t KRN_CALL krnBitmapPutRow(KrnBitmap* bitmap, const void* buffer, int32_t row, int32_t bytes);
/* The pixels in place, for a caller that reads and writes `bytes` bytes of
 * each row (at most bytesPerRow): *pixels receives the address of row 0,
 * and row r starts r * bytesPerRow bytes on. KRN_SUCCESS; KRN_ERR_ARGUMENT
 * for a null record or place, KRN_ERR_ROW for bytes outside a row,
 * KRN_ERR_STATE for a bitmap without storage (*pixels is then null). The
 * address holds while the storage does: until the bitmap is freed,
 * initialised, allocated, copied into, resized or colour-reduced. */
KRN_API int32_t KRN_CALL krnBitmapGetPixels(KrnBitmap* bitmap, int32_t bytes, uint8_t** pixels);
/* The resampling mode: nearest neighbour for 8-bit bitmaps, area average for 24-bit. */
enum { KRN_RESIZE_RESAMPLE = 2 };
KRN_API int32_t KRN_CALL krnBitmapResize(KrnBitmap* bitmap, int32_t width, int32_t height, int32_t mode);
/* The destination becomes an independent copy (storage and palette handle,
 * with a palette reference of its own); storage and the palette it held
 * before are released. */
KRN_API int32_t KRN_CALL krnBitmapCopy(KrnBitmap* destination, const KrnBitmap* source);
/* Maps every pixel to the nearest of the first colorCount table entries;
 * 8-bit sources are read through their palette. The destination gets a
 * palette of those entries in place of the one it held. Source and
 * destination may be the same bitmap. */
/* The flags of a reduction to a fixed table of colours. */
enum { KRN_REDUCE_TO_TABLE = 0x10010 };
KRN_API int32_t KRN_CALL krnBitmapColorReduce(KrnBitmap* source, KrnBitmap* destination, int32_t bitsPerPixel,
                                              uint32_t flags, const KrnRgbQuad* table, int32_t reserved1,
                                              int32_t colorCount, int32_t reserved2, int32_t reserved3);
KRN_API int32_t KRN_CALL krnBitmapFinalize(KrnBitmap* bitmap);

/* Palettes. Equal entries (and count) give the same object. A palette
 * lives while it has references, and each reference has one owner:
 * - krnPaletteCreate gives the caller a new reference;
 * - krnBitmapSetPalette hands the caller's reference to the bitmap, which
 *   releases the one it held (a null palette just releases it); the
 *   bitmap's reference goes with krnBitmapFree, krnBitmapInit, or the
 *   palette that krnBitmapCopy or krnBitmapColorReduce puts in its place;
 * - krnPaletteRetain adds a reference for a caller that stores a handle it
 *   does not own, such as another bitmap's: retain, then set;
 * - krnPaletteRelease drops a reference that was not handed on, such as a
 *   created palette that no bitmap took.
 * So a palette created and set on a bitmap is freed with that bitmap, and a
 * palette that two bitmaps carry outlives the first to be freed. A handle
 * whose palette was freed is unknown to the kernel: krnPaletteGetEntries
 * and the others refuse it with KRN_ERR_ARGUMENT. */
KRN_API KrnPalette* KRN_CALL krnPaletteCreate(const KrnRgbQuad* entries, int32_t count);
/* KRN_SUCCESS, or KRN_ERR_ARGUMENT (null bitmap, unknown palette: nothing changed). */
KRN_API int32_t KRN_CALL krnBitmapSetPalette(KrnBitmap* bitmap, KrnPalette* palette);
/* KRN_SUCCESS, or KRN_ERR_ARGUMENT for a null or unknown palette. */
KRN_API int32_t KRN_CALL krnPaletteRetain(KrnPalette* palette);
KRN_API int32_t KRN_CALL krnPaletteRelease(KrnPalette* palette);
/* Host side: copies up to max entries out, returns the palette's count. */
KRN_API int32_t KRN_CALL krnPaletteGetEntries(const KrnPalette* palette, KrnRgbQuad* entries, int32_t max);

#ifdef __cplusplus
}
#endif

#endif /* FLICFILTER_KERNEL_H */
