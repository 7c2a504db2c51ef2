"""The C library's records, routines and codes for ctypes (flicfilter/flic.h):
reading, the postage stamp and new files go through it. Its codes become
the result codes the package's errors carry."""

import ctypes
from ctypes import POINTER, c_char_p, c_int, c_size_t, c_ssize_t, c_uint8, c_void_p

# Plain cdecl C functions on every platform.
LIBRARY = ctypes.CDLL

FLIC_OK = 0
FLIC_FLI, FLIC_FLC = 1, 2
VARIANT_NAMES = {FLIC_FLI: "FLI", FLIC_FLC: "FLC"}


class FlicInfo(ctypes.Structure):
    _fields_ = [(name, c_int) for name in
                ("width", "height", "frames", "delay_ms", "variant", "stamp_width", "stamp_height")]


class FlicWriteOptions(ctypes.Structure):
    _fields_ = [(name, c_int) for name in ("width", "height", "variant", "delay_ms", "no_stamp")]


_FILE = c_void_p
_BYTES = POINTER(c_uint8)
PROTOTYPES = (
    ("flic_open", c_int, [c_char_p, POINTER(_FILE)]),
    ("flic_open_memory", c_int, [c_void_p, c_size_t, POINTER(_FILE)]),
    ("flic_get_info", c_int, [_FILE, POINTER(FlicInfo)]),
    ("flic_read_page", c_int, [_FILE, c_int, _BYTES, c_ssize_t, _BYTES]),
    ("flic_read_stamp", c_int, [_FILE, _BYTES, c_ssize_t, _BYTES]),
    ("flic_close", None, [_FILE]),
    ("flic_strerror", c_char_p, [c_int]),
    ("flic_version", c_char_p, []),
    ("flic_writer_open", c_int, [c_char_p, POINTER(FlicWriteOptions), POINTER(c_void_p)]),
    ("flic_writer_add_page", c_int, [c_void_p, _BYTES, c_ssize_t, _BYTES, c_int]),
    ("flic_writer_close", c_int, [c_void_p]),
    ("flic_writer_abort", None, [c_void_p]),
)

FLIC_E_ARGUMENT, FLIC_E_NO_MEMORY, FLIC_E_OPEN, FLIC_E_READ, FLIC_E_FORMAT, FLIC_E_PAGE = range(-1, -7, -1)
FLIC_E_NO_STAMP, FLIC_E_SIZE, FLIC_E_WRITE, FLIC_E_FULL, FLIC_E_STATE, FLIC_E_INTERNAL = range(-7, -13, -1)

# The library's codes and the result names the package reports them by;
# with True, the code has no counterpart of its own and the error keeps the
# library's text as its detail. FLIC_E_OPEN is a reader's; a writer's is
# FLT_ERR_OPEN.
CODE_NAMES = {
    FLIC_E_ARGUMENT: ("KRN_ERR_ARGUMENT", True),
    FLIC_E_NO_MEMORY: ("FLT_ERR_NO_MEMORY", False),
    FLIC_E_OPEN: ("FLT_ERR_OPEN_READ", False),
    FLIC_E_READ: ("FLT_ERR_READ", False),
    FLIC_E_FORMAT: ("FLT_ERR_FORMAT", False),
    FLIC_E_PAGE: ("FLT_ERR_BAD_PAGE", False),
    FLIC_E_NO_STAMP: ("FLT_ERR_NO_STAMP", False),
    FLIC_E_SIZE: ("FLT_ERR_SIZE", True),
    FLIC_E_WRITE: ("FLT_ERR_WRITE", False),
    FLIC_E_FULL: ("FLT_ERR_SIZE", True),
    FLIC_E_STATE: ("KRN_ERR_STATE", True),
    FLIC_E_INTERNAL: ("KRN_ERR_STATE", True),
}
