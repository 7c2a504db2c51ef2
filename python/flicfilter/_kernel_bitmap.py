"""Kernel bitmaps made from pages, for the module's edits; palettes from
RGB bytes to kernel entries."""

import ctypes

from . import _abi
from .errors import CODES, FlicError


def palette_quads(palette):
    """768 RGB bytes -> 256 kernel entries (blue, green, red, 0)."""
    quads = (_abi.KrnRgbQuad * 256)()
    for i in range(256):
        quads[i].red, quads[i].green, quads[i].blue = palette[3 * i:3 * i + 3]
    return quads


class KernelPage:
    """A page as a kernel bitmap at 8 bits per pixel, its palette attached,
    top row first; its storage and palette are freed on leaving the block."""

    def __init__(self, kernel, page, filename):
        self.kernel = kernel
        self.page = page
        self.filename = filename
        self.bitmap = _abi.KrnBitmap()
        self._accessed = False

    def __enter__(self):
        try:
            self._fill()
        except BaseException:
            self._free()
            raise
        return self.bitmap

    def __exit__(self, *exc):
        self._free()

    def _fill(self):
        k, page, bitmap = self.kernel, self.page, self.bitmap
        r = k.krnBitmapInit(ctypes.byref(bitmap), page.width, page.height, 8)
        if r == 1:
            r = k.krnBitmapAllocate(ctypes.byref(bitmap), 1)
        if r != 1:
            raise FlicError(r, self.filename)
        k.krnBitmapBeginAccess(ctypes.byref(bitmap))
        self._accessed = True
        pixels = (ctypes.c_uint8 * len(page.indices)).from_buffer_copy(page.indices)
        base = ctypes.addressof(pixels)
        for row in range(page.height):
            r = k.krnBitmapPutRow(ctypes.byref(bitmap), base + row * page.width, row, page.width)
            if r != page.width:
                raise FlicError(r if r < 0 else CODES["KRN_ERR_ROW"], self.filename)
        handle = k.krnPaletteCreate(palette_quads(page.palette), 256)
        if not handle:
            raise FlicError(CODES["FLT_ERR_NO_MEMORY"], self.filename)
        # The bitmap takes the palette; it goes with krnBitmapFree.
        r = k.krnBitmapSetPalette(ctypes.byref(bitmap), handle)
        if r != 1:
            k.krnPaletteRelease(handle)
            raise FlicError(r, self.filename)
        bitmap.flags &= ~_abi.KRN_BITMAP_PALETTE_FLAG

    def _free(self):
        if self._accessed:
            self.kernel.krnBitmapEndAccess(ctypes.byref(self.bitmap))
            self._accessed = False
        self.kernel.krnBitmapFree(ctypes.byref(self.bitmap))
