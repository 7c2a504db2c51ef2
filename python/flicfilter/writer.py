"""The edits of an existing file through the filter module: one page saved
into it through fltSave, or deleted through fltDeletePage: the page as a kernel bitmap with its colour table, and the
prepare, row and release callbacks that hand it to the module."""

import ctypes
from contextlib import nullcontext

from . import _abi
from ._callbacks import Guard
from ._kernel_bitmap import KernelPage, palette_quads
from ._library import encode_path, libraries
from .errors import CODES, check

APPEND, INSERT, REPLACE = "append", "insert", "replace"

_NULL_BITMAP = ctypes.POINTER(_abi.KrnBitmap)
_NULL_PAGE_INFO = ctypes.POINTER(_abi.FltPageInfo)


def _request(mode, number):
    """(flags, modeBits, pageNumber) of a save request."""
    return {
        APPEND: (_abi.FLT_SAVE_APPEND, 0, number),
        INSERT: (0, _abi.FLT_MODE_INSERT, number),
        REPLACE: (0, _abi.FLT_MODE_REPLACE, number),
    }[mode]


def save_page(path, page, mode, number=1, stamp_source=None, filename=None):
    """fltSave of one checked Page into the file at path: appended,
    inserted before page ``number`` or replacing it. The stamp of
    a new first frame is made from stamp_source (a Page) when given.
    Returns the size the page was saved at (an existing file's size: the
    module fits the page to it). Errors name ``filename`` (default path)."""
    filename = filename or path
    libs = libraries()
    kernel = libs.kernel
    guard = Guard()
    page_info = _abi.FltPageInfo(colorCount=256, colorTable=palette_quads(page.palette))
    stamp_block = KernelPage(kernel, stamp_source, filename) if stamp_source else nullcontext()
    with KernelPage(kernel, page, filename) as bitmap, stamp_block as stamp:
        request_address = ctypes.addressof(bitmap)

        # Hands the module the request bitmap itself (already fitted to an
        # existing file's size by the module) and the page's colour table.
        def prepare(request, page_bitmap, bits_per_pixel, flags, host_value, one, param1, param2, info):
            if bits_per_pixel != 8:
                return CODES["FLT_ERR_BITS_PER_PIXEL"]
            if not request or ctypes.addressof(request.contents) != request_address or request.contents.bitsPerPixel != 8:
                return CODES["HOST_ERR_BAD_IMAGE"]
            page_info.width = request.contents.width
            page_info.height = request.contents.height
            page_bitmap[0] = request
            info[0] = ctypes.pointer(page_info)
            return 1

        # Stored row `index` of the page bitmap, fetched through the kernel
        # in whatever row order the bitmap has.
        def deliver(request, page_bitmap, buffer, index, count, flags, param1, param2, info):
            if not page_bitmap or not buffer or count != 1 or not 0 <= index < page_bitmap.contents.height:
                return CODES["HOST_ERR_ROW"]
            width = page_bitmap.contents.width
            got = kernel.krnBitmapGetRow(page_bitmap, buffer, index, width)
            return 1 if got == width else (got if got < 0 else CODES["HOST_ERR_ROW"])

        # The page stays owned here; releasing only forgets the places.
        def release(request, page_bitmap, flags, host_value, info):
            page_bitmap[0] = _NULL_BITMAP()
            info[0] = _NULL_PAGE_INFO()
            return 1

        # The callback objects must live until fltSave returns.
        callbacks = (_abi.FltPrepareCallback(guard.wrap(prepare)), _abi.FltReleaseCallback(guard.wrap(release)),
                     _abi.FltSaveRowCallback(guard.wrap(deliver)))
        flags, mode_bits, page_number = _request(mode, number)
        args = _abi.FltSaveArgs(
            fileName=encode_path(path), bitmap=ctypes.pointer(bitmap), bitsPerPixel=8, format=_abi.FLT_FORMAT_FLC,
            flags=flags, modeBits=mode_bits, pageNumber=page_number, prepareCallback=callbacks[0],
            releaseCallback=callbacks[1], rowCallback=callbacks[2],
            stampSource=ctypes.pointer(stamp) if stamp_source else _NULL_BITMAP())
        result = libs.module.fltSave(ctypes.byref(args))
        guard.reraise()
        check(result, filename)
        return bitmap.width, bitmap.height


def delete_page(path, number, filename=None):
    """fltDeletePage of page ``number`` of the file at path."""
    args = _abi.FltDeleteArgs(fileName=encode_path(path), pageNumber=number)
    check(libraries().module.fltDeletePage(ctypes.byref(args)), filename or path)
