"""Whole-file operations as the flic tool does them: a new file written
under a temporary name and renamed into place; edits of an existing file
made on a copy that replaces it only when the edit succeeded, under the
tool's edit lock, so edits at once (of this package or the tool) take turns.
A failure leaves the file as it was and nothing beside it.

New files are written by the C library. The edits of an existing file go
through the filter module, one page at a time (writer.save_page and
writer.delete_page): those two calls are where the library's edits take
over once it has them."""

import ctypes
import functools
import os
import warnings

from . import _abi
from ._library import encode_path, packer
from ._new_file import write_pages
from ._temp_sibling import TempSibling, edit_lock, failing_as
from .errors import CODES, FlicError, check
from .page import Page
from .reader import Animation, check_page
from .writer import APPEND, INSERT, REPLACE, delete_page, save_page

_SPEED_MAX = 0xFFFFFFFF


def _locked(edit):
    """The edit runs under the edit lock of the file it is given."""
    @functools.wraps(edit)
    def locked(path, *args, **kwargs):
        with edit_lock(path):
            return edit(path, *args, **kwargs)
    return locked


def _checked(page):
    if not isinstance(page, Page):
        raise TypeError("a page is a flicfilter.Page, not %s" % type(page).__name__)
    return page.checked()


def _describe(path):
    """The existing FLIC file's description; FlicError when it is none."""
    animation = Animation(path)
    animation.close()
    return animation


def _header_speed(file_type, speed_ms):
    """The header speed field for a delay in ms: FLC counts ms, FLI 1/70 s."""
    if not isinstance(speed_ms, int) or speed_ms < 0:
        raise ValueError("a speed is a whole number of milliseconds, 0 or more, not %r" % (speed_ms,))
    speed = speed_ms
    if file_type != _abi.FLIC_TYPE_FLC:
        # As the tool rounds: to the nearest, but never a delay down to none.
        ticks = speed_ms * _abi.FLI_TICKS_PER_SECOND
        speed = max((ticks + _abi.MS_PER_SECOND // 2) // _abi.MS_PER_SECOND, 1 if speed_ms else 0)
    if speed > _SPEED_MAX:
        raise ValueError("a speed of %d ms does not fit a FLIC header" % speed_ms)
    return speed


def _patch_speed(path, speed_ms, filename):
    with failing_as("FLT_ERR_WRITE", filename, "cannot set its speed"), open(path, "r+b") as f:
        header = f.read(_abi.FLIC_HEADER_SIZE)
        if len(header) < _abi.FLIC_HEADER_SIZE:
            raise FlicError(CODES["FLT_ERR_READ"], filename)
        speed = _header_speed(int.from_bytes(header[4:6], "little"), speed_ms)
        f.seek(_abi.FLIC_SPEED_OFFSET)
        f.write(speed.to_bytes(4, "little"))


def create(path, pages, speed_ms=0, stamp=True):
    """Writes a new FLC file (replacing any file of that name) from an
    iterable of Pages of one size, read one at a time: the first is page 1,
    with a postage stamp made from it unless stamp is False. speed_ms is the
    frame delay of every page (0: 100 ms). The file is packed, written in a
    private directory beside it and renamed into place when complete."""
    _header_speed(_abi.FLIC_TYPE_FLC, speed_ms)
    write_pages(path, ((_checked(page), 0) for page in pages), delay_ms=speed_ms, stamp=stamp,
                filename=os.fspath(path))


def _save_in_place(path, page, mode, number=0, stamp=False):
    page = _checked(page)
    with TempSibling(path, copy=True) as copy:
        size = save_page(copy.path, page, mode, number, stamp_source=page if stamp else None, filename=path)
        copy.commit()
    if size != (page.width, page.height):
        warnings.warn("%s: %dx%d page resized to the file's %dx%d" % ((path, page.width, page.height) + size),
                      stacklevel=3)


@_locked
def append(path, page):
    """Adds a page after the last page of an existing FLC file. A page of
    another size is resized to the file's (with a warning)."""
    _describe(path)
    _save_in_place(path, page, APPEND)


def _check_stamp(stamp, number):
    if stamp and number != 1:
        raise ValueError("a postage stamp is made for page 1 only")


@_locked
def insert(path, number, page, stamp=False):
    """Inserts a page before page ``number`` (frames + 1: after the last);
    with stamp, a new page 1 carries a postage stamp made from it."""
    _check_stamp(stamp, number)
    check_page(path, number, _describe(path).frames + 1)
    _save_in_place(path, page, INSERT, number, stamp)


@_locked
def replace(path, number, page, stamp=False):
    """Replaces page ``number``; with stamp, a new page 1 carries a postage
    stamp made from it."""
    _check_stamp(stamp, number)
    check_page(path, number, _describe(path).frames)
    _save_in_place(path, page, REPLACE, number, stamp)


@_locked
def delete(path, number):
    """Removes page ``number``."""
    check_page(path, number, _describe(path).frames)
    with TempSibling(path, copy=True) as copy:
        delete_page(copy.path, number, filename=path)
        copy.commit()


@_locked
def set_speed(path, speed_ms):
    """Sets the header's frame delay: milliseconds in an FLC, the nearest
    1/70 s in an FLI."""
    _describe(path)
    with TempSibling(path, copy=True) as copy:
        _patch_speed(copy.path, speed_ms, path)
        copy.commit()


@_locked
def pack(path):
    """Rewrites the file compactly in its own variant, every page as it was,
    as the tool's pack does: packed into a new file beside it that replaces
    it only when the whole file was packed. An FLI whose chunks hold colours
    finer than its 6 bits would lose them, so it is refused (FLT_ERR_FORMAT)
    and left as it was. Returns the packed file's size in bytes."""
    _describe(path)
    flic_pack_file = packer().flicPackFile
    report = _abi.FlicPackReport()
    with TempSibling(path, copy=False) as temp:
        check(flic_pack_file(encode_path(path), encode_path(temp.path), 0, ctypes.byref(report)), path)
        if report.colorsRounded:
            raise FlicError(CODES["FLT_ERR_FORMAT"], path, "an FLI whose colours are not multiples of 4: packing "
                            "would round %d palette components" % report.colorsRounded)
        temp.commit()
    return report.size
