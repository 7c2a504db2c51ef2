"""Reading: an animation's description, its pages and its postage stamp,
through fltInfo, fltLoad and fltGetStamp."""

import ctypes
import os
import threading
import weakref

from . import _abi
from ._callbacks import Guard
from ._kernel_bitmap import page_from_bitmap, palette_bytes
from ._library import encode_path, libraries
from .errors import CODES, FlicError, check, opening_errno, os_failure
from .page import Page

FORMAT_NAMES = {_abi.FLT_FORMAT_FLC: "FLC", _abi.FLT_FORMAT_FLI: "FLI"}
# fltLoad sets a delay on every load that reads the header.
_NO_DELAY = 0xFFFFFFFF


def delay_ms(header_type, speed):
    """The frame delay of a header's speed field, as fltLoad reports it:
    FLC counts milliseconds, FLI 1/70 s (rounded down, at most 0xFFFFFFFF)."""
    if header_type == _abi.FLIC_TYPE_FLC:
        return speed
    return min(speed * _abi.MS_PER_SECOND // _abi.FLI_TICKS_PER_SECOND, 0xFFFFFFFF)


def _free_record(module, file_data):
    if file_data.decodeRecord:
        module.fltFreeData(file_data.decodeRecord, 0)
        file_data.decodeRecord = ctypes.POINTER(_abi.FlicDecodeRecord)()


def check_page(filename, number, highest):
    """FLT_ERR_BAD_PAGE unless 1 <= number <= highest."""
    if not isinstance(number, int) or number < 1 or number > highest:
        pages = "the file has no pages" if highest < 1 else "pages run from 1 to %d" % highest
        raise FlicError(CODES["FLT_ERR_BAD_PAGE"], filename, "no page %r: %s" % (number, pages))


class Animation:
    """An open FLI or FLC file. Pages count from 1; loading them in
    ascending order decodes each frame once (the module keeps the last
    image between loads). Close it, or use it as a context manager, to
    release that image at once."""

    def __init__(self, path, filename=None):
        """``filename``, when given, is the name errors give the file (a
        copy read in place of a stream, say)."""
        self._name = encode_path(path)
        self.path = filename or os.fspath(path)
        self._libs = libraries()
        self._lock = threading.Lock()
        self._file_data = _abi.FltFileData()
        self._release = weakref.finalize(self, _free_record, self._libs.module, self._file_data)
        self._describe(path)

    def _describe(self, path):
        kernel = self._libs.kernel
        handle = kernel.krnFileOpen(self._name, _abi.KRN_OPEN_READ, _abi.KRN_READ_PERMISSION)
        if handle < 0:
            raise os_failure(CODES["FLT_ERR_OPEN_READ"], self.path, opening_errno(path))
        try:
            info = _abi.FltFileInfo()
            args = _abi.FltInfoArgs(fileHandle=handle, fileInfo=ctypes.pointer(info),
                                    fileData=ctypes.pointer(self._file_data), pageNumber=1)
            result = self._libs.module.fltInfo(ctypes.byref(args))
            if result != 1:
                # A directory opens, and fails at the first read.
                raise os_failure(result, self.path, opening_errno(path))
            # The speed is not part of the description; the header holds it.
            header = (ctypes.c_uint8 * _abi.FLIC_HEADER_SIZE)()
            if (kernel.krnFileSeek(handle, 0, _abi.KRN_SEEK_SET) != 0
                    or kernel.krnFileRead(handle, header, _abi.FLIC_HEADER_SIZE) != _abi.FLIC_HEADER_SIZE):
                raise FlicError(CODES["FLT_ERR_READ"], self.path)
        finally:
            kernel.krnFileClose(handle)
        raw = bytes(header)
        self.format = FORMAT_NAMES.get(info.format, "?")
        self.width = info.width
        self.height = info.height
        self.depth = info.bitsPerPixel
        self.frames = info.totalPages
        speed = raw[_abi.FLIC_SPEED_OFFSET:_abi.FLIC_SPEED_OFFSET + 4]
        self.speed_ms = delay_ms(int.from_bytes(raw[4:6], "little"), int.from_bytes(speed, "little"))

    def __repr__(self):
        return "<flicfilter.Animation %r %s %dx%d, %d pages, %d ms>" % (
            self.path, self.format, self.width, self.height, self.frames, self.speed_ms)

    def __len__(self):
        return self.frames

    def __iter__(self):
        for number in range(1, self.frames + 1):
            yield self.page(number)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def close(self):
        """Releases the decoded image the module keeps; the animation can be
        read again afterwards, decoding from the first frame."""
        with self._lock:
            _free_record(self._libs.module, self._file_data)

    def page(self, number):
        """Page ``number`` (1 for the first) as a Page."""
        check_page(self.path, number, self.frames)
        width, height = self.width, self.height
        pixels = (ctypes.c_uint8 * (width * height))()
        base = ctypes.addressof(pixels)
        delivered = [0]
        guard = Guard()

        def receive(host_context, bitmap, row, row_flags, index, count, user_data):
            # The module reuses its row buffer: copy the row now, one row of
            # the width the buffer was sized by, inside the buffer.
            if not row or count != 1 or not 0 <= index < height or (index + 1) * width > len(pixels):
                return CODES["HOST_ERR_ROW"]
            ctypes.memmove(base + index * width, row, width)
            delivered[0] += 1
            return 1

        callback = _abi.FltRowCallback(guard.wrap(receive))
        bitmap = _abi.KrnBitmap()
        check(self._libs.kernel.krnBitmapInit(ctypes.byref(bitmap), width, height, 8), self.path)
        bitmap.frameDelay = _NO_DELAY
        args = _abi.FltLoadArgs(fileName=self._name, bitmap=ctypes.pointer(bitmap), rowCallback=callback,
                                fileData=ctypes.pointer(self._file_data), pageNumber=number)
        try:
            with self._lock:
                result = self._libs.module.fltLoad(ctypes.byref(args))
            guard.reraise()
            check(result, self.path)
            if delivered[0] != height:
                raise FlicError(CODES["HOST_ERR_ROW"], self.path)
            return Page(width, height, bytes(pixels), palette_bytes(self._libs.kernel, bitmap.paletteHandle),
                        bitmap.frameDelay)
        finally:
            # No storage, but the palette the module attached goes with the free.
            self._libs.kernel.krnBitmapFree(ctypes.byref(bitmap))

    def stamp(self):
        """The postage stamp, in the six-cube palette (216 entries used);
        FlicError FLT_ERR_NO_STAMP when the file has none."""
        result, page = _read_stamp(self._libs, self._name, self.path)
        check(result, self.path)
        return page


def _read_stamp(libs, name, path):
    """(result, page or None) of one fltGetStamp."""
    bitmap = _abi.KrnBitmap()
    args = _abi.FltStampArgs(fileName=name, bitmap=ctypes.pointer(bitmap))
    try:
        result = libs.module.fltGetStamp(ctypes.byref(args))
        if result != 1:
            return result, None
        if not bitmap.storage:
            return CODES["KRN_ERR_STATE"], None
        return 1, page_from_bitmap(libs.kernel, bitmap, path)
    finally:
        libs.kernel.krnBitmapFree(ctypes.byref(bitmap))

