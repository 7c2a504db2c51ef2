/* file_ops_shim.c -- preloaded into the flic tool by the interruption tests.
 * It counts the calls that change files (writes, truncations, renames and
 * creations) and, before the n-th of them, kills the process (FLIC_KILL_AT=n)
 * or announces itself in a file and waits for a signal (FLIC_STALL_AT=n,
 * FLIC_STALL_FILE=path); with FLIC_STALL_KIND=name (write, fwrite, rename,
 * ...), the stall counts only calls of that name; with FLIC_STALL_RESUME=1
 * it goes on once the announcing file is removed. FLIC_DELAY_US=n slows
 * every call by n microseconds (a long job made of a short one).
 * Calls relative to a directory (renameat, openat ...) count as their plain
 * kinds; mkdir counts too.
 * FLIC_COUNT_FILE=path receives the count at exit. The counts are atomic:
 * an export writes its pages from worker threads. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

static long counted, countedOfKind;

static long envNumber(const char* name) {
    const char* v = getenv(name);
    return v ? atol(v) : 0;
}

static void step(const char* kind) {
    long n = __atomic_add_fetch(&counted, 1, __ATOMIC_SEQ_CST);
    long delay = envNumber("FLIC_DELAY_US");
    if (delay > 0) usleep((useconds_t)delay);
    if (n == envNumber("FLIC_KILL_AT")) raise(SIGKILL);
    const char* stallKind = getenv("FLIC_STALL_KIND");
    if (stallKind) {
        if (strcmp(stallKind, kind) != 0) return;
        n = __atomic_add_fetch(&countedOfKind, 1, __ATOMIC_SEQ_CST);
    }
    if (n == envNumber("FLIC_STALL_AT")) {
        const char* marker = getenv("FLIC_STALL_FILE");
        if (marker) {
            FILE* f = fopen(marker, "w");
            if (f) fclose(f);
        }
        if (marker && envNumber("FLIC_STALL_RESUME")) {
            while (access(marker, F_OK) == 0) usleep(1000);
            return;
        }
        for (;;) pause();
    }
}

__attribute__((destructor)) static void reportCount(void) {
    const char* path = getenv("FLIC_COUNT_FILE");
    if (!path) return;
    FILE* f = fopen(path, "w");
    if (!f) return;
    fprintf(f, "%ld\n", counted);
    fclose(f);
}

typedef ssize_t (*WriteFn)(int, const void*, size_t);
typedef ssize_t (*PwriteFn)(int, const void*, size_t, off_t);
typedef int (*TruncateFn)(int, off_t);
typedef int (*RenameFn)(const char*, const char*);
typedef int (*OpenFn)(const char*, int, ...);
typedef size_t (*FwriteFn)(const void*, size_t, size_t, FILE*);

/* The next definition of name: the C library's. */
#define REAL(name, type) \
    static type real_##name; \
    if (!real_##name) real_##name = (type)dlsym(RTLD_NEXT, #name)

ssize_t write(int fd, const void* buffer, size_t n) {
    REAL(write, WriteFn);
    if (fd > 2) step("write");
    return real_write(fd, buffer, n);
}

ssize_t pwrite(int fd, const void* buffer, size_t n, off_t at) {
    REAL(pwrite, PwriteFn);
    step("pwrite");
    return real_pwrite(fd, buffer, n, at);
}

ssize_t pwrite64(int fd, const void* buffer, size_t n, off_t at) {
    REAL(pwrite64, PwriteFn);
    step("pwrite");
    return real_pwrite64(fd, buffer, n, at);
}

int ftruncate(int fd, off_t length) {
    REAL(ftruncate, TruncateFn);
    step("ftruncate");
    return real_ftruncate(fd, length);
}

int ftruncate64(int fd, off_t length) {
    REAL(ftruncate64, TruncateFn);
    step("ftruncate");
    return real_ftruncate64(fd, length);
}

int rename(const char* from, const char* to) {
    REAL(rename, RenameFn);
    step("rename");
    return real_rename(from, to);
}

size_t fwrite(const void* buffer, size_t size, size_t n, FILE* file) {
    REAL(fwrite, FwriteFn);
    if (file != stdout && file != stderr) step("fwrite");
    return real_fwrite(buffer, size, n, file);
}

static int openCounted(OpenFn real, const char* path, int flags, va_list args) {
    mode_t mode = 0;
    if (flags & O_CREAT) {
        mode = (mode_t)va_arg(args, int);
        step("open");
    }
    return real(path, flags, mode);
}

/* open and open64 alike. */
#define COUNTED_OPEN(name)                                       \
    int name(const char* path, int flags, ...) {                 \
        REAL(name, OpenFn);                                      \
        va_list args;                                            \
        va_start(args, flags);                                   \
        int fd = openCounted(real_##name, path, flags, args);    \
        va_end(args);                                            \
        return fd;                                               \
    }
COUNTED_OPEN(open)
COUNTED_OPEN(open64)

/* The calls relative to a directory, as outputs are made and put in place. */
typedef int (*RenameatFn)(int, const char*, int, const char*);
typedef int (*Renameat2Fn)(int, const char*, int, const char*, unsigned);
typedef int (*LinkatFn)(int, const char*, int, const char*, int);
typedef int (*OpenatFn)(int, const char*, int, ...);
typedef int (*MkdirFn)(const char*, mode_t);

int renameat(int fromDir, const char* from, int toDir, const char* to) {
    REAL(renameat, RenameatFn);
    step("rename");
    return real_renameat(fromDir, from, toDir, to);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
    REAL(renameat2, Renameat2Fn);
    step("rename");
    return real_renameat2(fromDir, from, toDir, to, flags);
}

int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
    REAL(linkat, LinkatFn);
    step("rename");
    return real_linkat(fromDir, from, toDir, to, flags);
}

int mkdir(const char* path, mode_t mode) {
    REAL(mkdir, MkdirFn);
    step("mkdir");
    return real_mkdir(path, mode);
}

/* openat and openat64 alike. */
#define COUNTED_OPENAT(name)                                     \
    int name(int dir, const char* path, int flags, ...) {        \
        REAL(name, OpenatFn);                                    \
        mode_t mode = 0;                                         \
        if (flags & O_CREAT) {                                   \
            va_list args;                                        \
            va_start(args, flags);                               \
            mode = (mode_t)va_arg(args, int);                    \
            va_end(args);                                        \
            step("open");                                        \
        }                                                        \
        return real_##name(dir, path, flags, mode);              \
    }
COUNTED_OPENAT(openat)
COUNTED_OPENAT(openat64)
