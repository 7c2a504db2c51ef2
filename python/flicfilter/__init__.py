"""FLI and FLC animations through the FLIC filter module.

    import flicfilter
    with flicfilter.open("movie.flc") as movie:
        for page in movie:              # Page: width, height, indices, palette, delay_ms
            ...
    flicfilter.create("out.flc", pages, speed_ms=66)

Pages count from 1, as the flic tool counts them. Failures raise
FlicError (an OSError) carrying the result code's name and the file.
"""

from .edit import append, create, delete, insert, pack, replace, set_speed
from .errors import FlicError, LibraryNotFoundError, result_name
from .page import Page
from .reader import Animation

__all__ = ["Animation", "FlicError", "LibraryNotFoundError", "Page", "append", "create", "delete", "insert", "open",
           "pack", "replace", "result_name", "set_speed"]


def open(path):  # noqa: A001 - flicfilter.open, as the package's entry point
    """Opens a FLI or FLC file as an Animation: FlicError when it cannot be
    read or is no FLIC file the module accepts."""
    return Animation(path)
