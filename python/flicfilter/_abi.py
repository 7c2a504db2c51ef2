"""The module's and the kernel's records, callbacks and constants as ctypes
sees them, for the edits the module makes: field for field the C
declarations of the blocks Python fills or reads, from filter/filter_api.h,
kernel/kernel.h and pack/pack.h (a test compares offsets and sizes with the
compiled headers). Reading goes through the C library (_libflic.py).

On 32-bit Windows every entry point and callback is stdcall; elsewhere they
are plain C functions.
"""

import ctypes
import os
from ctypes import POINTER, Structure, c_char_p, c_int32, c_size_t, c_uint8, c_uint32, c_void_p

if os.name == "nt":
    FUNCTYPE = ctypes.WINFUNCTYPE
    LIBRARY = ctypes.WinDLL
else:
    FUNCTYPE = ctypes.CFUNCTYPE
    LIBRARY = ctypes.CDLL

# uintptr_t: the same width as size_t on every platform the module builds for.
c_uintptr = c_size_t

FLT_FORMAT_FLC = 134

FLT_SAVE_APPEND = 0x4
FLT_MODE_REPLACE = 0x400
FLT_MODE_INSERT = 0x800

KRN_BITMAP_PALETTE_FLAG = 0x20000

FLIC_HEADER_SIZE = 128
FLIC_SPEED_OFFSET = 16  # the header's 32-bit speed field
FLIC_PALETTE_SIZE = 768  # a palette: 256 entries of red, green, blue
FLI_TICKS_PER_SECOND = 70  # an FLI's speed unit; an FLC counts milliseconds
MS_PER_SECOND = 1000
FLIC_TYPE_FLI = 0xAF11
FLIC_TYPE_FLC = 0xAF12
FLIC_MAX_SIDE = 0xFFFF


class KrnRgbQuad(Structure):
    _fields_ = [("blue", c_uint8), ("green", c_uint8), ("red", c_uint8), ("reserved", c_uint8)]


class KrnBitmap(Structure):
    _fields_ = [
        ("width", c_int32),
        ("height", c_int32),
        ("bitsPerPixel", c_int32),
        ("flags", c_uint32),
        ("paletteHandle", c_void_p),
        ("rowOrder", c_int32),
        ("pixelOrder", c_int32),
        ("frameDelay", c_uint32),
        ("bytesPerRow", c_int32),
        ("storage", POINTER(c_uint8)),
        ("accessCount", c_int32),
    ]


class FltPageInfo(Structure):
    _fields_ = [("width", c_int32), ("height", c_int32), ("colorCount", c_int32), ("colorTable", KrnRgbQuad * 256)]


FltPrepareCallback = FUNCTYPE(c_int32, POINTER(KrnBitmap), POINTER(POINTER(KrnBitmap)), c_int32, POINTER(c_uint32),
                              POINTER(c_uintptr), c_int32, c_uintptr, c_uintptr, POINTER(POINTER(FltPageInfo)))
FltReleaseCallback = FUNCTYPE(c_int32, POINTER(KrnBitmap), POINTER(POINTER(KrnBitmap)), POINTER(c_uint32),
                              POINTER(c_uintptr), POINTER(POINTER(FltPageInfo)))
FltSaveRowCallback = FUNCTYPE(c_int32, POINTER(KrnBitmap), POINTER(KrnBitmap), c_void_p, c_int32, c_int32, c_uint32,
                              c_uintptr, c_uintptr, POINTER(FltPageInfo))


class FltSaveArgs(Structure):
    _fields_ = [
        ("fileName", c_char_p),
        ("bitmap", POINTER(KrnBitmap)),
        ("bitsPerPixel", c_int32),
        ("format", c_int32),
        ("flags", c_uint32),
        ("hostParam1", c_uintptr),
        ("hostParam2", c_uintptr),
        ("hostReserved", c_uint32),
        ("modeBits", c_uint32),
        ("pageNumber", c_int32),
        ("prepareCallback", FltPrepareCallback),
        ("releaseCallback", FltReleaseCallback),
        ("rowCallback", FltSaveRowCallback),
        ("stampSource", POINTER(KrnBitmap)),
    ]


class FltDeleteArgs(Structure):
    _fields_ = [("fileName", c_char_p), ("pageNumber", c_int32)]


class FlicPackReport(Structure):
    _fields_ = [("speed", c_uint32), ("speedRounded", c_int32), ("colorsRounded", c_uint32), ("size", c_uint32)]


# Structures whose layout the headers fix, for the layout test.
STRUCTURES = (KrnRgbQuad, KrnBitmap, FltPageInfo, FltSaveArgs, FltDeleteArgs, FlicPackReport)

# (name, result type, argument types) of every routine used, per library.
_BITMAP = POINTER(KrnBitmap)
KERNEL_PROTOTYPES = (
    ("krnBitmapInit", c_int32, (_BITMAP, c_int32, c_int32, c_int32)),
    ("krnBitmapAllocate", c_int32, (_BITMAP, c_int32)),
    ("krnBitmapBeginAccess", c_int32, (_BITMAP,)),
    ("krnBitmapEndAccess", c_int32, (_BITMAP,)),
    ("krnBitmapFree", c_int32, (_BITMAP,)),
    ("krnBitmapGetRow", c_int32, (_BITMAP, c_void_p, c_int32, c_int32)),
    ("krnBitmapPutRow", c_int32, (_BITMAP, c_void_p, c_int32, c_int32)),
    ("krnPaletteCreate", c_void_p, (POINTER(KrnRgbQuad), c_int32)),
    ("krnPaletteRelease", c_int32, (c_void_p,)),
    ("krnBitmapSetPalette", c_int32, (_BITMAP, c_void_p)),
)
MODULE_PROTOTYPES = (
    ("fltSave", c_int32, (POINTER(FltSaveArgs),)),
    ("fltDeletePage", c_int32, (POINTER(FltDeleteArgs),)),
)
PACKER_PROTOTYPES = (
    ("flicPackFile", c_int32, (c_char_p, c_char_p, c_int32, POINTER(FlicPackReport))),
)
