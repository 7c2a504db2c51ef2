"""Result codes by name, and the exceptions that carry them."""

import errno
import os
import re
import stat

# The host's list of result codes, one FLICHOST_RESULT(name, value, text) a
# line: installed beside this package, or in the checkout it comes from.
RESULT_LIST = "result_list.h"
_ENTRY = re.compile(r'^FLICHOST_RESULT\((\w+), (-?\d+), "([^"]*)"\)$', re.M)


def _read_results():
    """code: (name, what went wrong): the module's codes, the kernel's and
    those of the host (this package uses the C host's numbers)."""
    here = os.path.dirname(os.path.abspath(__file__))
    places = [os.path.join(here, RESULT_LIST), os.path.join(here, "..", "..", "host", RESULT_LIST)]
    for path in places:
        try:
            with open(path, encoding="utf-8") as f:
                return {int(value): (name, text) for name, value, text in _ENTRY.findall(f.read())}
        except FileNotFoundError:
            continue
    raise ImportError("flicfilter: the list of result codes is missing (looked for %s)" % " and ".join(places))


RESULTS = _read_results()
CODES = {name: code for code, (name, _) in RESULTS.items()}


def result_name(code):
    """'FLT_ERR_READ' and the like; 'code N' for a code without a name."""
    entry = RESULTS.get(code)
    return entry[0] if entry else "code %d" % code


class FlicError(OSError):
    """A failure reported by the module, the kernel or this host.

    ``code`` is the result code, ``name`` its name (``FLT_ERR_FORMAT``),
    ``filename`` the file concerned. A failure the system gave a reason for
    carries it as ``errno`` and ``strerror``, and is also the OSError
    subclass of that errno (FileNotFoundError, IsADirectoryError,
    PermissionError ...): see ``os_failure``.
    """

    def __init__(self, code, filename, detail=None, error_number=None):
        entry = RESULTS.get(code)
        self.code = code
        self.name = result_name(code)
        self.detail = detail or (entry[1] if entry else "failed")
        if error_number:
            super().__init__(error_number, os.strerror(error_number))
        else:
            super().__init__(self.detail)
        self.filename = filename

    def __str__(self):
        reason = ": " + self.strerror if self.strerror and self.strerror not in self.detail else ""
        return "%s: %s%s (%s)" % (self.filename, self.detail, reason, self.name)


class FlicFileNotFoundError(FlicError, FileNotFoundError):
    """A FlicError for a file that does not exist."""


class FlicIsADirectoryError(FlicError, IsADirectoryError):
    """A FlicError for a directory where a file was wanted."""


class FlicNotADirectoryError(FlicError, NotADirectoryError):
    """A FlicError for a path through something that is no directory."""


class FlicPermissionError(FlicError, PermissionError):
    """A FlicError for a file or directory the process may not use so."""


class FlicFileExistsError(FlicError, FileExistsError):
    """A FlicError for a name that is taken."""


_SYSTEM_KINDS = {
    errno.ENOENT: FlicFileNotFoundError,
    errno.EISDIR: FlicIsADirectoryError,
    errno.ENOTDIR: FlicNotADirectoryError,
    errno.EACCES: FlicPermissionError,
    errno.EPERM: FlicPermissionError,
    errno.EEXIST: FlicFileExistsError,
}


def os_failure(code, filename, error_number, detail=None):
    """FlicError ``code`` on filename for a failure whose reason is
    error_number (an errno, or None): an instance of the FlicError subclass
    that is also the matching OSError subclass."""
    kind = _SYSTEM_KINDS.get(error_number, FlicError)
    return kind(code, filename, detail, error_number)


def opening_errno(path):
    """The errno that opening path to read it meets now (EISDIR for a
    directory), or None when it opens."""
    try:
        fd = os.open(path, os.O_RDONLY | getattr(os, "O_CLOEXEC", 0))
    except OSError as error:
        return error.errno
    try:
        return errno.EISDIR if stat.S_ISDIR(os.fstat(fd).st_mode) else None
    finally:
        os.close(fd)


class FlicTruncatedError(FlicError, EOFError):
    """A FlicError for a file that ends before the frame being read: also
    an EOFError, which ends the iteration of Pillow's frame sequences."""


class LibraryNotFoundError(ImportError):
    """The module's or the kernel's shared library cannot be found or loaded."""


def check(code, filename, detail=None):
    """Raises FlicError unless code is FLT_SUCCESS."""
    if code != 1:
        raise FlicError(code, filename, detail)
