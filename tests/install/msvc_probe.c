/* msvc_probe.c -- a C program as an MSVC-style toolchain builds it from the
 * Win32 folder alone: the installed headers, the DLLs' .lib files, and
 * msvcrt.dll for the little it needs of a C runtime (declared here, so no
 * runtime headers, libraries or start-up code are needed).
 *
 *   msvc_probe IN.flc OUT.flc
 *
 * Describes IN through the module (fltInfo on a kernel file handle: the
 * stdcall imports of flicfilter.lib and imgkernel.lib), then reads every
 * page with the C library (flic.lib) and writes them to OUT with its
 * writer. Prints "WxH, N pages, D ms; fltInfo: N pages; VERSION VERSION".
 */
#include <flicfilter/filter/filter_api.h>
#include <flicfilter/flic.h>
#include <flicfilter/kernel/kernel.h>

__declspec(dllimport) int __cdecl printf(const char *format, ...);
__declspec(dllimport) void *__cdecl malloc(size_t size);
__declspec(dllimport) void __cdecl free(void *block);
__declspec(dllimport) void __cdecl exit(int code);
__declspec(dllimport) int __cdecl __getmainargs(int *argc, char ***argv, char ***env, int glob, int *startInfo);

static int modulePages(const char *path) {
    FltFileData fileData = {0};
    FltFileInfo info = {0};
    FltInfoArgs args = {0};
    int32_t r, handle = krnFileOpen(path, KRN_OPEN_READ, 0x100);
    if (handle < 0) return handle;
    args.fileHandle = handle;
    args.fileInfo = &info;
    args.fileData = &fileData;
    r = fltInfo(&args);
    krnFileClose(handle);
    if (fileData.decodeRecord) fltFreeData(fileData.decodeRecord, 0);
    return r == FLT_SUCCESS ? info.totalPages : r;
}

static int copyPages(const char *in, const char *out, flic_info *info) {
    static uint8_t palette[FLIC_PALETTE_BYTES];
    flic_file *f;
    flic_writer *w = 0;
    uint8_t *indices;
    int page, rc = flic_open(in, &f);
    if (rc != FLIC_OK) return rc;
    flic_get_info(f, info);
    indices = malloc((size_t)info->width * (size_t)info->height);
    flic_write_options options = {info->width, info->height, info->variant, info->delay_ms, 0};
    rc = indices ? flic_writer_open(out, &options, &w) : FLIC_E_NO_MEMORY;
    for (page = 1; rc == FLIC_OK && page <= info->frames; ++page) {
        rc = flic_read_page(f, page, indices, info->width, palette);
        if (rc == FLIC_OK) rc = flic_writer_add_page(w, indices, info->width, palette, 0);
    }
    if (w) rc = rc == FLIC_OK ? flic_writer_close(w) : (flic_writer_abort(w), rc);
    free(indices);
    flic_close(f);
    return rc;
}

static int run(int argc, char **argv) {
    flic_info info;
    int pages, rc;
    if (argc != 3) return printf("usage: msvc_probe IN.flc OUT.flc\n"), 2;
    pages = modulePages(argv[1]);
    rc = copyPages(argv[1], argv[2], &info);
    if (rc != FLIC_OK) return printf("%s: %s\n", argv[1], flic_strerror(rc)), 1;
    printf("%dx%d, %d pages, %d ms; fltInfo: %d pages; %s %s\n", info.width, info.height, info.frames,
           info.delay_ms, pages, FLIC_VERSION_STRING, flic_version());
    return 0;
}

/* The entry point (no C runtime start-up): msvcrt.dll splits the command line. */
void __cdecl probeStart(void) {
    int argc = 0, startInfo = 0;
    char **argv = 0, **env = 0;
    __getmainargs(&argc, &argv, &env, 0, &startInfo);
    exit(run(argc, argv));
}
