"""A file's edits made on a copy beside it, as the flic tool makes them: in
a directory of this process's own (".NAME.flic-PID-RANDOM", mode 0700)
beside the file, reached through the directory held open, so nobody else can
put a link in its place; the copy replaces the file only when every edit
succeeded, and is removed with the directory otherwise. Edits of one file
take turns under an exclusive lock on it (edit_lock)."""

import fcntl
import os
import secrets
from contextlib import contextmanager

from .errors import CODES, FlicError, os_failure

_BLOCK = 1 << 20
# Files the kernel creates get this mode, less the umask.
_NEW_FILE_MODE = 0o644
# The tool's name for its private directories: a later run of either
# removes one whose process is gone.
_TEMP_MARK = ".flic-"
_RANDOM_BYTES = 8
_NAME_ATTEMPTS = 100


@contextmanager
def failing_as(name, filename, what):
    """An OSError inside the block becomes FlicError `name` on filename,
    of the OSError subclass of its errno."""
    try:
        yield
    except OSError as error:
        if isinstance(error, FlicError):
            raise
        raise os_failure(CODES[name], filename, error.errno, what) from error


def _umask():
    mask = os.umask(0)
    os.umask(mask)
    return mask


def _followed(path):
    """Through a symbolic link, the file it names is the one replaced."""
    return os.path.realpath(path) if os.path.islink(path) else path


def _same_file(fd, path):
    try:
        held, named = os.fstat(fd), os.stat(path)
    except OSError:
        return False
    return (held.st_dev, held.st_ino) == (named.st_dev, named.st_ino)


@contextmanager
def edit_lock(path):
    """The tool's edit lock on the file at path: flock on the file itself,
    taken again when the name has come to name another file while waiting.
    A file that cannot be opened is left to the edit to report."""
    target = _followed(os.fspath(path))
    while True:
        try:
            fd = os.open(target, os.O_RDONLY | os.O_NONBLOCK | os.O_CLOEXEC)
        except OSError:
            yield
            return
        try:
            fcntl.flock(fd, fcntl.LOCK_EX)
        except OSError:
            pass  # a file system without locks edits as before
        if _same_file(fd, target):
            break
        os.close(fd)
    try:
        yield
    finally:
        os.close(fd)


class _PrivateDir:
    """The directory beside the target, held open."""

    def __init__(self, directory, base, filename):
        stem = os.path.join(directory, "." + base + _TEMP_MARK + str(os.getpid()) + "-")
        with failing_as("FLT_ERR_OPEN", filename, "cannot make a temporary file beside it"):
            for attempt in range(_NAME_ATTEMPTS):
                path = stem + secrets.token_hex(_RANDOM_BYTES)
                try:
                    os.mkdir(path, 0o700)
                    break
                except FileExistsError:
                    if attempt == _NAME_ATTEMPTS - 1:
                        raise
            self.path = path
            try:
                self.fd = os.open(path, os.O_RDONLY | os.O_DIRECTORY | os.O_NOFOLLOW | os.O_CLOEXEC)
            except OSError:
                os.rmdir(path)
                raise
        via = "/proc/self/fd/%d" % self.fd
        self.reach = via if _same_file(self.fd, via) else path

    def remove(self):
        # By name only while the name still leads to it.
        held = os.fstat(self.fd)
        try:
            named = os.lstat(self.path)
            if (held.st_dev, held.st_ino) == (named.st_dev, named.st_ino):
                os.rmdir(self.path)
        except OSError:
            pass
        os.close(self.fd)


class TempSibling:
    """With copy, the target (which must exist) is copied under the new
    name, its mode and owner kept; otherwise the name holds an empty file
    with the target's mode and owner, or a new file's mode."""

    def __init__(self, target, copy):
        self.name = os.fspath(target)
        self.target = _followed(self.name)
        self.committed = False
        directory, base = os.path.split(self.target)
        self.entry = base
        self._dir = _PrivateDir(directory or ".", base, self.name)
        self.path = os.path.join(self._dir.reach, base)
        try:
            with failing_as("FLT_ERR_OPEN", self.name, "cannot make a temporary file beside it"):
                fd = os.open(base, os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_NOFOLLOW | os.O_CLOEXEC, 0o666,
                             dir_fd=self._dir.fd)
            with os.fdopen(fd, "wb") as out:
                if copy:
                    self._copy_into(out)
                else:
                    self._keep_owner(out.fileno(), self._target_stat(), _NEW_FILE_MODE & ~_umask())
        except BaseException:
            self._remove()
            raise

    def _target_stat(self):
        try:
            return os.stat(self.target)
        except OSError:
            return None

    @staticmethod
    def _keep_owner(fd, st, new_mode):
        """The file at fd gets st's mode and, when we may, its owner."""
        os.fchmod(fd, st.st_mode & 0o7777 if st else new_mode)
        if st and (st.st_uid, st.st_gid) != (os.geteuid(), os.getegid()):
            try:
                os.fchown(fd, st.st_uid, st.st_gid)
            except PermissionError:
                pass  # not ours to give away: keep our own

    def _copy_into(self, out):
        with failing_as("FLT_ERR_OPEN_READ", self.name, "cannot read it"):
            source = open(self.target, "rb")
        with source:
            self._keep_owner(out.fileno(), os.fstat(source.fileno()), None)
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
        if not self.committed:
            try:
                os.unlink(self.entry, dir_fd=self._dir.fd)
            except FileNotFoundError:
                pass
        self._dir.remove()

    def commit(self):
        """Renames the copy over the target."""
        with failing_as("FLT_ERR_WRITE", self.name, "cannot replace it"):
            os.replace(self.entry, self.target, src_dir_fd=self._dir.fd)
        self.committed = True

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self._remove()
