"""Result codes by name, and the exceptions that carry them."""

# code: (name, what went wrong). The module's codes, the kernel's, and those
# of this host (the same numbers as the C host's).
RESULTS = {
    1: ("FLT_SUCCESS", "success"),
    -1: ("FLT_ERR_NO_MEMORY", "out of memory"),
    -4: ("FLT_ERR_SEEK", "cannot seek in the file"),
    -5: ("FLT_ERR_WRITE", "cannot write the file"),
    -7: ("FLT_ERR_READ", "the file ends early or cannot be read"),
    -8: ("FLT_ERR_NO_FILENAME", "no file name given"),
    -9: ("FLT_ERR_FORMAT", "not a FLIC file, or a malformed one"),
    -10: ("FLT_ERR_OPEN_READ", "cannot open the file for reading"),
    -14: ("FLT_ERR_OPEN", "cannot open the file for reading and writing"),
    -27: ("FLT_ERR_BITS_PER_PIXEL", "only 8 bits per pixel can be saved"),
    -65: ("FLT_ERR_NO_STAMP", "the file has no postage stamp"),
    -66: ("FLT_ERR_NO_FILEDATA", "no per-file data block given"),
    -67: ("FLT_ERR_BAD_PAGE", "no such page"),
    -68: ("FLT_ERR_SIZE", "image sizes disagree or are too large"),
    -40: ("KRN_ERR_ARGUMENT", "the kernel refused a size or bit depth"),
    -41: ("KRN_ERR_ROW", "a row outside the bitmap"),
    -42: ("KRN_ERR_STATE", "a bitmap without storage"),
    -101: ("HOST_ERR_BAD_IMAGE", "the image's size and pixel count disagree"),
    -102: ("HOST_ERR_ROW", "a row outside the image was asked for"),
}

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
