"""Finds and loads the kernel, the module and the C library, and declares
their routines; the packer, only when asked for, from where they were found.

Looked for, in order: the directory named by FLICFILTER_LIBDIR (only there,
when it is set); the library directory of the prefix this package was
installed into (recorded at install time, relative to the package); the
system's library search path.
"""

import ctypes
import os
import threading

from . import _abi, _libflic
from .errors import CODES, RESULTS, FlicError, FlicTruncatedError, LibraryNotFoundError

ENV_LIBDIR = "FLICFILTER_LIBDIR"

if os.name == "nt":
    KERNEL_FILE, MODULE_FILE, PACKER_FILE, LIBFLIC_FILE = "imgkernel.dll", "flicfilter.dll", "flicpack.dll", "flic.dll"
else:
    KERNEL_FILE, MODULE_FILE, PACKER_FILE = "libimgkernel.so.0", "libflicfilter.so", "libflicpack.so"
    LIBFLIC_FILE = "libflic.so.0"

# Export ordinals of the module's entry points on Windows.
_ORDINALS = {"fltInfo": 100, "fltLoad": 101, "fltSave": 102, "fltGetStamp": 103, "fltDeletePage": 104,
             "fltFreeData": 105}


class Libraries:
    """The loaded kernel, module (for edits) and C library (for reading and
    new files), their routines declared."""

    def __init__(self, kernel, module, flic, where):
        self.kernel = kernel
        self.module = module
        self.flic = flic
        self.where = where
        self.packer = None


def _installed_libdir():
    try:
        from . import _install_paths
    except ImportError:
        return None
    here = os.path.dirname(os.path.abspath(__file__))
    return os.path.normpath(os.path.join(here, _install_paths.LIBDIR))


def _candidates():
    """(description, directory or None for the system search path)."""
    explicit = os.environ.get(ENV_LIBDIR)
    if explicit:
        return [("%s=%s" % (ENV_LIBDIR, explicit), explicit)]
    found = []
    installed = _installed_libdir()
    if installed:
        found.append(("the install prefix's library directory %s" % installed, installed))
    found.append(("the system library path", None))
    return found


def _declare(library, prototypes, what):
    for name, restype, argtypes in prototypes:
        try:
            function = getattr(library, name)
        except AttributeError:
            raise LibraryNotFoundError("%s has no routine %s: not the FLIC %s" % (library._name, name, what))
        function.restype = restype
        function.argtypes = argtypes


def _check_ordinals(module):
    """On Windows the entry points are also exported by ordinal; a library
    whose ordinals name other routines is not this module."""
    for name, ordinal in _ORDINALS.items():
        try:
            by_ordinal = module[ordinal]
        except AttributeError:
            raise LibraryNotFoundError("%s has no export with ordinal %d (%s)" % (module._name, ordinal, name))
        address = ctypes.cast(by_ordinal, ctypes.c_void_p).value
        if address != ctypes.cast(getattr(module, name), ctypes.c_void_p).value:
            raise LibraryNotFoundError("%s: ordinal %d is not %s" % (module._name, ordinal, name))


def _load_from(directory):
    names = (KERNEL_FILE, MODULE_FILE, LIBFLIC_FILE)
    if directory is None:
        kernel_path, module_path, flic_path = names
    else:
        kernel_path, module_path, flic_path = (os.path.join(directory, name) for name in names)
        for path in (kernel_path, module_path, flic_path):
            if not os.path.isfile(path):
                raise OSError("no %s" % path)
        if os.name == "nt":
            # The module and the library find the kernel beside themselves.
            os.add_dll_directory(os.path.abspath(directory))
    # The kernel first, by the path the others' own dependency resolves to,
    # so all share one kernel (its palettes and file handles).
    kernel = _abi.LIBRARY(kernel_path)
    module = _abi.LIBRARY(module_path)
    flic = _libflic.LIBRARY(flic_path)
    _declare(kernel, _abi.KERNEL_PROTOTYPES, "imaging kernel")
    _declare(module, _abi.MODULE_PROTOTYPES, "filter module")
    _declare(flic, _libflic.PROTOTYPES, "library")
    if os.name == "nt":
        _check_ordinals(module)
    return Libraries(kernel, module, flic, directory)


_lock = threading.Lock()
_loaded = None


def libraries():
    """The loaded libraries; LibraryNotFoundError, naming every place
    tried, when they cannot be found."""
    global _loaded
    with _lock:
        if _loaded is None:
            tried = []
            for description, directory in _candidates():
                try:
                    _loaded = _load_from(directory)
                    break
                except OSError as error:
                    tried.append("%s (%s)" % (description, error))
            else:
                raise LibraryNotFoundError(
                    "flicfilter: cannot load %s, %s and %s from %s; set %s to the directory that holds them"
                    % (MODULE_FILE, LIBFLIC_FILE, KERNEL_FILE, "; ".join(tried), ENV_LIBDIR))
        return _loaded


def packer():
    """The packer library, loaded beside the kernel and the module it shares
    them with; LibraryNotFoundError when it is not there."""
    loaded = libraries()
    with _lock:
        if loaded.packer is None:
            where = loaded.where
            path = PACKER_FILE if where is None else os.path.join(where, PACKER_FILE)
            try:
                if where is not None and not os.path.isfile(path):
                    raise OSError("no %s" % path)
                library = _abi.LIBRARY(path)
            except OSError as error:
                raise LibraryNotFoundError(
                    "flicfilter: cannot load the packer %s from %s (%s); set %s to the directory that holds it"
                    % (PACKER_FILE, where or "the system library path", error, ENV_LIBDIR))
            _declare(library, _abi.PACKER_PROTOTYPES, "packer")
            loaded.packer = library
        return loaded.packer


def encode_path(path, windows=os.name == "nt"):
    """A path as the kernel's char* wants it: the file system encoding, or
    on Windows UTF-8, which the kernel converts for the wide file calls (an
    ANSI code page holds only some names, and some ANSI names read as other
    UTF-8 ones)."""
    path = os.fspath(path)
    if isinstance(path, bytes):
        return path
    return path.encode("utf-8", "surrogatepass") if windows else os.fsencode(path)


def version():
    """The version of the C library that runs ("MAJOR.MINOR.PATCH")."""
    return libraries().flic.flic_version().decode("ascii")


def flic_failure(code, filename, context="", writing=False):
    """The FlicError for a failure code of the C library: a cut file's is
    also an EOFError. ``context`` leads the detail ("page 3: ")."""
    name, own_text = _libflic.CODE_NAMES.get(code, ("KRN_ERR_STATE", True))
    if writing and code == _libflic.FLIC_E_OPEN:
        name = "FLT_ERR_OPEN"
    result = CODES[name]
    detail = None
    if own_text or context:
        text = libraries().flic.flic_strerror(code).decode("ascii") if own_text else RESULTS[result][1]
        detail = context + text
    kind = FlicTruncatedError if code == _libflic.FLIC_E_READ else FlicError
    return kind(result, filename, detail)
