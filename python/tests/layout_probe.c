/* layout_probe.c -- prints the records' sizes and field offsets and the
 * constants as the compiler sees the headers (the module's and the C
 * library's), one per line, so the Python
 * package's test can hold its ctypes declarations against them. */
#include <stddef.h>
#include <stdio.h>

#include <flicfilter/flic.h>

#include "filter/filter_api.h"
#include "flic/flic_format.h"
#include "pack/pack.h"

/* Prints one fact a line: a tag, a name and a decimal value. The macros spell each name from their
   own argument, so the name printed and the thing measured cannot drift apart, and a name gone
   from the headers stops the build. main lists the module's records with their fields, then its
   constants, then the C library's sizes and codes. The cast matches %u, since sizeof yields a
   size_t, which may be wider than unsigned. */
#define SIZE(T) printf("size %s %u\n", #T, (unsigned)sizeof(T))
#define FIELD(T, f) printf("offset %s %s %u\n", #T, #f, (unsigned)offsetof(T, f))
/* #c takes the argument unexpanded while (c) expands it, so a macro constant prints its name
   beside its value. The value has to fit a long, which is 32 bits on some platforms. */
#define CONST(c) printf("const %s %ld\n", #c, (long)(c))
/* A tag of its own keeps the library's constants apart from the module's for whoever parses the
   output. */
#define LIBCONST(c) printf("libconst %s %ld\n", #c, (long)(c))

int main(void) {
    /* A field is compared only if it is listed here, so one added to a record needs its FIELD
       entry as well. */
    SIZE(KrnRgbQuad);
    FIELD(KrnRgbQuad, blue); FIELD(KrnRgbQuad, green); FIELD(KrnRgbQuad, red); FIELD(KrnRgbQuad, reserved);

    SIZE(KrnBitmap);
    FIELD(KrnBitmap, width); FIELD(KrnBitmap, height); FIELD(KrnBitmap, bitsPerPixel); FIELD(KrnBitmap, flags);
    FIELD(KrnBitmap, paletteHandle); FIELD(KrnBitmap, rowOrder); FIELD(KrnBitmap, pixelOrder);
    FIELD(KrnBitmap, frameDelay); FIELD(KrnBitmap, bytesPerRow); FIELD(KrnBitmap, storage);
    FIELD(KrnBitmap, accessCount);

    SIZE(FltPageInfo);
    FIELD(FltPageInfo, width); FIELD(FltPageInfo, height); FIELD(FltPageInfo, colorCount);
    FIELD(FltPageInfo, colorTable);

    SIZE(FltSaveArgs);
    FIELD(FltSaveArgs, fileName); FIELD(FltSaveArgs, bitmap); FIELD(FltSaveArgs, bitsPerPixel);
    FIELD(FltSaveArgs, format); FIELD(FltSaveArgs, flags); FIELD(FltSaveArgs, hostParam1);
    FIELD(FltSaveArgs, hostParam2); FIELD(FltSaveArgs, hostReserved); FIELD(FltSaveArgs, modeBits);
    FIELD(FltSaveArgs, pageNumber); FIELD(FltSaveArgs, prepareCallback); FIELD(FltSaveArgs, releaseCallback);
    FIELD(FltSaveArgs, rowCallback); FIELD(FltSaveArgs, stampSource);

    SIZE(FltDeleteArgs);
    FIELD(FltDeleteArgs, fileName); FIELD(FltDeleteArgs, pageNumber);

    SIZE(FlicPackReport);
    FIELD(FlicPackReport, speed); FIELD(FlicPackReport, speedRounded); FIELD(FlicPackReport, colorsRounded);
    FIELD(FlicPackReport, size);

    CONST(FLT_SUCCESS); CONST(FLT_ERR_NO_MEMORY); CONST(FLT_ERR_SEEK); CONST(FLT_ERR_WRITE);
    CONST(FLT_ERR_READ); CONST(FLT_ERR_NO_FILENAME); CONST(FLT_ERR_FORMAT); CONST(FLT_ERR_OPEN_READ);
    CONST(FLT_ERR_OPEN); CONST(FLT_ERR_BITS_PER_PIXEL); CONST(FLT_ERR_NO_STAMP); CONST(FLT_ERR_NO_FILEDATA);
    CONST(FLT_ERR_BAD_PAGE); CONST(FLT_ERR_SIZE);
    CONST(KRN_ERR_NO_MEMORY); CONST(KRN_ERR_ARGUMENT); CONST(KRN_ERR_ROW); CONST(KRN_ERR_STATE);
    CONST(FLT_FORMAT_FLC); CONST(FLT_SAVE_APPEND); CONST(FLT_MODE_REPLACE);
    CONST(FLT_MODE_INSERT); CONST(KRN_BITMAP_PALETTE_FLAG);
    CONST(FLIC_HEADER_SIZE); CONST(FLIC_SPEED_OFFSET); CONST(FLIC_PALETTE_SIZE); CONST(FLI_TICKS_PER_SECOND); CONST(MS_PER_SECOND); CONST(FLIC_TYPE_FLI); CONST(FLIC_TYPE_FLC);

    /* The C library's records and codes, as _libflic.py restates them. */
    printf("libsize FlicInfo %u\n", (unsigned)sizeof(flic_info));
    /* Written out because SIZE would print the C type's name, flic_write_options, instead of the
       name wanted in the output. */
    printf("libsize FlicWriteOptions %u\n", (unsigned)sizeof(flic_write_options));
    LIBCONST(FLIC_OK); LIBCONST(FLIC_FLI); LIBCONST(FLIC_FLC);
    LIBCONST(FLIC_E_ARGUMENT); LIBCONST(FLIC_E_NO_MEMORY); LIBCONST(FLIC_E_OPEN); LIBCONST(FLIC_E_READ);
    LIBCONST(FLIC_E_FORMAT); LIBCONST(FLIC_E_PAGE); LIBCONST(FLIC_E_NO_STAMP); LIBCONST(FLIC_E_SIZE);
    LIBCONST(FLIC_E_WRITE); LIBCONST(FLIC_E_FULL); LIBCONST(FLIC_E_STATE); LIBCONST(FLIC_E_INTERNAL);
    return 0;
}
