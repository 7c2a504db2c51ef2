"""Finds and loads the kernel and the module, and declares their routines;
the packer, only when asked for, from where they were found.

Looked for, in order: the directory named by FLICFILTER_LIBDIR (only there,
when it is set); the library directory of the prefix this package was
installed into (recorded at install time, relative to the package); the
system's library search path.
"""

import ctypes
import os
import threading

from . import _abi
from .errors import LibraryNotFoundError

ENV_LIBDIR = "FLICFILTER_LIBDIR"

if os.name == "nt":
    KERNEL_FILE, MODULE_FILE, PACKER_FILE = "imgkernel.dll", "flicfilter.dll", "flicpack.dll"
else:
    KERNEL_FILE, MODULE_FILE, PACKER_FILE = "libimgkernel.so.0", "libflicfilter.so", "libflicpack.so"

# Export ordinals of the module's entry points on Windows.
_ORDINALS = {"fltInfo": 100, "fltLoad": 101, "fltSave": 102, "fltGetStamp": 103, "fltDeletePage": 104,
             "fltFreeData": 105}


class Libraries:
    """The loaded kernel and module, their routines declared."""

    def __init__(self, kernel, module, where):
        self.kernel = kernel
        self.module = module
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
    if directory is None:
        kernel_path, module_path = KERNEL_FILE, MODULE_FILE
    else:
        kernel_path = os.path.join(directory, KERNEL_FILE)
        module_path = os.path.join(directory, MODULE_FILE)
        for path in (kernel_path, module_path):
            if not os.path.isfile(path):
                raise OSError("no %s" % path)
        if os.name == "nt":
            # The module finds the kernel beside itself.
            os.add_dll_directory(os.path.abspath(directory))
    # The kernel first, by the path the module's own dependency resolves to,
    # so both share one kernel (its palettes and file handles).
    kernel = _abi.LIBRARY(kernel_path)
    module = _abi.LIBRARY(module_path)
    _declare(kernel, _abi.KERNEL_PROTOTYPES, "imaging kernel")
    _declare(module, _abi.MODULE_PROTOTYPES, "filter module")
    if os.name == "nt":
        _check_ordinals(module)
    return Libraries(kernel, module, directory)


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
                    "flicfilter: cannot load %s and %s from %s; set %s to the directory that holds them"
                    % (MODULE_FILE, KERNEL_FILE, "; ".join(tried), ENV_LIBDIR))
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
