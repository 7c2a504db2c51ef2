"""Reading: an animation's description, its pages and its postage stamp,
through the C library (flic_open, flic_read_page, flic_read_stamp)."""

import ctypes
import os
import threading
import weakref

from . import _libflic
from ._library import encode_path, flic_failure, libraries
from .errors import CODES, FlicError, opening_errno, os_failure
from .page import PALETTE_BYTES, Page

# The bits per pixel of every page.
DEPTH = 8


def check_page(filename, number, highest):
    """FLT_ERR_BAD_PAGE unless 1 <= number <= highest."""
    if not isinstance(number, int) or number < 1 or number > highest:
        pages = "the file has no pages" if highest < 1 else "pages run from 1 to %d" % highest
        raise FlicError(CODES["FLT_ERR_BAD_PAGE"], filename, "no page %r: %s" % (number, pages))


class Animation:
    """An open FLI or FLC file. Pages count from 1; loading them in
    ascending order decodes each frame once (the library keeps the last
    page between loads). Close it, or use it as a context manager, to
    release the file at once."""

    def __init__(self, path=None, filename=None, data=None):
        """The file at ``path``, or the bytes ``data`` read in place.
        ``filename``, when given, is the name errors give the file
        ("<stream>", say)."""
        if (path is None) == (data is None):
            raise TypeError("an Animation reads a path or bytes")
        self._name = encode_path(path) if path is not None else None
        self._path = path
        self._data = bytes(data) if data is not None else None
        self.path = filename or os.fspath(path)
        self._flic = libraries().flic
        self._lock = threading.Lock()
        self._handle = ctypes.c_void_p()
        self._release = weakref.finalize(self, self._flic.flic_close, self._handle)
        self._describe()

    def _open(self):
        """Opens the file when it is not open; the caller holds the lock."""
        if self._handle:
            return
        if self._data is not None:
            rc = self._flic.flic_open_memory(self._data, len(self._data), ctypes.byref(self._handle))
        else:
            rc = self._flic.flic_open(self._name, ctypes.byref(self._handle))
        if rc == _libflic.FLIC_E_OPEN or (rc == _libflic.FLIC_E_READ and self._data is None):
            # A directory opens, and fails at the first read.
            error_number = opening_errno(self._path)
            if rc == _libflic.FLIC_E_OPEN or error_number:
                raise os_failure(CODES["FLT_ERR_OPEN_READ"], self.path, error_number)
        if rc != _libflic.FLIC_OK:
            raise flic_failure(rc, self.path)

    def _describe(self):
        info = _libflic.FlicInfo()
        with self._lock:
            self._open()
            self._flic.flic_get_info(self._handle, ctypes.byref(info))
        self.format = _libflic.VARIANT_NAMES[info.variant]
        self.width = info.width
        self.height = info.height
        self.depth = DEPTH
        self.frames = info.frames
        self.speed_ms = info.delay_ms
        self._stamp_size = (info.stamp_width, info.stamp_height)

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
        """Releases the file and the page the library keeps; the animation
        can be read again afterwards, opening the file again and decoding
        from the first frame."""
        with self._lock:
            if self._handle:
                self._flic.flic_close(self._handle)
                self._handle.value = None

    def page(self, number):
        """Page ``number`` (1 for the first) as a Page. A file cut short
        before the page raises FlicError FLT_ERR_READ, also an EOFError."""
        check_page(self.path, number, self.frames)
        pixels = (ctypes.c_uint8 * (self.width * self.height))()
        palette = (ctypes.c_uint8 * PALETTE_BYTES)()
        with self._lock:
            self._open()
            rc = self._flic.flic_read_page(self._handle, number, pixels, self.width, palette)
        if rc != _libflic.FLIC_OK:
            raise flic_failure(rc, self.path, "page %d: " % number)
        return Page(self.width, self.height, bytes(pixels), bytes(palette), self.speed_ms)

    def stamp(self):
        """The postage stamp, in the six-cube palette (216 entries used);
        FlicError FLT_ERR_NO_STAMP when the file has none."""
        width, height = self._stamp_size
        pixels = (ctypes.c_uint8 * max(width * height, 1))()
        palette = (ctypes.c_uint8 * PALETTE_BYTES)()
        with self._lock:
            self._open()
            rc = self._flic.flic_read_stamp(self._handle, pixels, max(width, 1), palette)
        if rc != _libflic.FLIC_OK:
            raise flic_failure(rc, self.path)
        return Page(width, height, bytes(pixels)[:width * height], bytes(palette))
