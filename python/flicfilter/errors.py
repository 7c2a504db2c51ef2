"""Result codes by name, and the exceptions that carry them."""

import os
import re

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
    ``filename`` the file concerned.
    """

    def __init__(self, code, filename, detail=None):
        entry = RESULTS.get(code)
        self.code = code
        self.name = result_name(code)
        self.detail = detail or (entry[1] if entry else "failed")
        super().__init__(self.detail)
        self.filename = filename

    def __str__(self):
        return "%s: %s (%s)" % (self.filename, self.detail, self.name)


class LibraryNotFoundError(ImportError):
    """The module's or the kernel's shared library cannot be found or loaded."""


def check(code, filename, detail=None):
    """Raises FlicError unless code is FLT_SUCCESS."""
    if code != 1:
        raise FlicError(code, filename, detail)
