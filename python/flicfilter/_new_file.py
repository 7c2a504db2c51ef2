"""New files through the C library's writer (flic_writer_*): packed, with a
postage stamp unless asked not to, each page with its own delay, put in
place at the end, nothing left on failure."""

import ctypes

from . import _libflic
from ._library import encode_path, flic_failure, libraries
from .errors import CODES, FlicError

FLC, FLI = _libflic.FLIC_FLC, _libflic.FLIC_FLI


def _add(flic, writer, page, delay_ms, filename, number):
    # Checked here: the library reads width x height indices and a whole
    # palette, whatever the page holds.
    page = page.checked()
    indices = (ctypes.c_uint8 * len(page.indices)).from_buffer_copy(page.indices)
    palette = (ctypes.c_uint8 * len(page.palette)).from_buffer_copy(page.palette)
    rc = flic.flic_writer_add_page(writer, indices, page.width, palette, delay_ms)
    if rc != _libflic.FLIC_OK:
        raise flic_failure(rc, filename, "page %d: " % number, writing=True)


def _size_failure(variant, page, filename):
    detail = "a %dx%d page is more than an FLI holds: save it under an .flc name" % (page.width, page.height)
    return FlicError(CODES["FLT_ERR_SIZE"], filename, detail if variant == FLI else None)


def write_pages(path, timed_pages, variant=FLC, delay_ms=0, stamp=True, filename=None):
    """Writes (Page, delay in ms) pairs, read one at a time, as a new file at
    path (replacing any file of that name). The pages are of one size
    (a shorter palette is padded with black); a delay of 0 is the file's, delay_ms (0: the library's
    default). Errors name ``filename`` (default path)."""
    filename = filename or path
    flic = libraries().flic
    timed_pages = iter(timed_pages)
    try:
        first, first_delay = next(timed_pages)
    except StopIteration:
        raise ValueError("an animation needs at least one page") from None
    options = _libflic.FlicWriteOptions(width=first.width, height=first.height, variant=variant, delay_ms=delay_ms,
                                        no_stamp=0 if stamp else 1)
    writer = ctypes.c_void_p()
    rc = flic.flic_writer_open(encode_path(path), ctypes.byref(options), ctypes.byref(writer))
    if rc == _libflic.FLIC_E_SIZE:
        raise _size_failure(variant, first, filename)
    if rc != _libflic.FLIC_OK:
        raise flic_failure(rc, filename, writing=True)
    try:
        _add(flic, writer, first, first_delay, filename, 1)
        for number, (page, page_delay) in enumerate(timed_pages, start=2):
            if (page.width, page.height) != (first.width, first.height):
                raise FlicError(CODES["FLT_ERR_SIZE"], filename, "page %d is %dx%d, page 1 %dx%d" % (
                    number, page.width, page.height, first.width, first.height))
            _add(flic, writer, page, page_delay, filename, number)
    except BaseException:
        flic.flic_writer_abort(writer)
        raise
    rc = flic.flic_writer_close(writer)
    if rc != _libflic.FLIC_OK:
        raise flic_failure(rc, filename, writing=True)
