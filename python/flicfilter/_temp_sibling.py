"""A file's edits made on a copy beside it, under a fresh name that no one
can guess or take first; the copy replaces the file only when every edit
succeeded, and is removed otherwise."""

import os
import tempfile
from contextlib import contextmanager

from .errors import CODES, FlicError

_BLOCK = 1 << 20
# Files the kernel creates get this mode, less the umask.
_NEW_FILE_MODE = 0o644


@contextmanager
def failing_as(name, filename, what):
    """An OSError inside the block becomes FlicError `name` on filename."""
    try:
        yield
    except OSError as error:
        raise FlicError(CODES[name], filename, "%s: %s" % (what, error.strerror or error)) from error


def _umask():
    mask = os.umask(0)
    os.umask(mask)
    return mask


class TempSibling:
    """With copy, the target (which must exist) is copied under the new
    name, its mode kept; otherwise the name holds an empty file with the
    target's mode, or a new file's."""

    def __init__(self, target, copy):
        self.name = os.fspath(target)
        # Through a symbolic link, the file it names is the one replaced.
        self.target = os.path.realpath(self.name) if os.path.islink(self.name) else self.name
        self.committed = False
        directory, base = os.path.split(self.target)
        with failing_as("FLT_ERR_OPEN", self.name, "cannot make a temporary file beside it"):
            fd, self.path = tempfile.mkstemp(prefix="." + base + ".", suffix=".flic-tmp", dir=directory or ".")
        try:
            with os.fdopen(fd, "wb") as out:
                if copy:
                    self._copy_into(out)
                else:
                    os.chmod(self.path, self._target_mode() or _NEW_FILE_MODE & ~_umask())
        except BaseException:
            self._remove()
            raise

    def _target_mode(self):
        try:
            return os.stat(self.target).st_mode & 0o7777
        except OSError:
            return None

    def _copy_into(self, out):
        with failing_as("FLT_ERR_OPEN_READ", self.name, "cannot read it"):
            source = open(self.target, "rb")
        with source:
            os.chmod(self.path, os.fstat(source.fileno()).st_mode & 0o7777)
            while True:
                with failing_as("FLT_ERR_READ", self.name, "cannot read it"):
                    block = source.read(_BLOCK)
                if not block:
                    break
                with failing_as("FLT_ERR_WRITE", self.name, "cannot copy it for editing"):
                    out.write(block)
            with failing_as("FLT_ERR_WRITE", self.name, "cannot copy it for editing"):
                out.flush()

    def _remove(self):
        try:
            os.unlink(self.path)
        except FileNotFoundError:
            pass

    def commit(self):
        """Renames the copy over the target."""
        with failing_as("FLT_ERR_WRITE", self.name, "cannot replace it"):
            os.replace(self.path, self.target)
        self.committed = True

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        if not self.committed:
            self._remove()
