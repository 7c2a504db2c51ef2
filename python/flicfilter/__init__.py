"""FLI and FLC animations through the FLIC C library (reading, new files)
and the FLIC filter module (edits).

    import flicfilter
    with flicfilter.open("movie.flc") as movie:
        for page in movie:              # Page: width, height, indices, palette, delay_ms
            ...
    flicfilter.create("out.flc", pages, speed_ms=66)

Pages count from 1, as the flic tool counts them. Failures raise
FlicError (an OSError) carrying the result code's name and the file.
``flicfilter.__version__`` is the version of the C library that runs.
"""

from .edit import append, create, delete, insert, pack, replace, set_speed
from .errors import FlicError, LibraryNotFoundError, result_name
from .page import Page
from .reader import Animation

__all__ = ["__version__", "Animation", "FlicError", "LibraryNotFoundError", "Page", "append", "create", "delete", "insert", "open",
           "pack", "replace", "result_name", "set_speed"]


def open(path):  # noqa: A001 - flicfilter.open, as the package's entry point
    """Opens a FLI or FLC file as an Animation: FlicError when it cannot be
    read or is no FLIC file the module accepts."""
    return Animation(path)


def __getattr__(name):
    # The version is the loaded library's: asked for, not at import, so a
    # missing library is reported where it is first needed.
    if name == "__version__":
        from ._library import version
        return version()
    raise AttributeError("module 'flicfilter' has no attribute %r" % name)
