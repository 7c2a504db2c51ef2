"""Failures as exceptions carrying the code's name and the file: missing
and malformed files, a full disk, missing libraries."""

import contextlib
import errno
import io
import os
import shutil
import subprocess
import sys
import tempfile

import pytest

import flicfilter
from conftest import HERE, listing, random_page, shared_path


def raised(call):
    with pytest.raises(flicfilter.FlicError) as caught:
        call()
    return caught.value


def test_a_missing_file(tmp_path, pil):
    import flicfilter.pillow  # noqa: F401 - Pillow with the plugin
    missing = str(tmp_path / "missing.flc")
    error = raised(lambda: flicfilter.open(missing))
    assert (error.name, error.filename) == ("FLT_ERR_OPEN_READ", missing)
    assert str(error) == missing + ": cannot open the file for reading: No such file or directory (FLT_ERR_OPEN_READ)"
    assert isinstance(error, FileNotFoundError) and error.errno == errno.ENOENT
    for edit in (lambda: flicfilter.append(missing, random_page(4, 4, 1)), lambda: flicfilter.delete(missing, 1)):
        error = raised(edit)
        assert error.name == "FLT_ERR_OPEN_READ" and isinstance(error, FileNotFoundError)
    with pytest.raises(FileNotFoundError):
        pil.open(missing)
    assert listing(tmp_path) == []


def test_system_reasons_are_their_oserror_subclasses(tmp_path):
    """A directory, a file we may not read, a directory we may not write to:
    FlicErrors that are IsADirectoryError and PermissionError, with errno."""
    directory = str(tmp_path / "dir.flc")
    os.mkdir(directory)
    for call in (lambda: flicfilter.open(directory), lambda: flicfilter.append(directory, random_page(4, 4, 1))):
        error = raised(call)
        assert isinstance(error, IsADirectoryError) and error.errno == errno.EISDIR
        assert error.filename == directory and "Is a directory" in str(error)
    if os.geteuid() != 0:
        pytest.skip("needs root to run a probe as another user")
    # As another user (root reads everything): a file we may not read, a
    # directory we may not make the copy in.
    shared = tempfile.mkdtemp()
    os.chmod(shared, 0o755)
    movie = os.path.join(shared, "movie.flc")
    flicfilter.create(movie, [random_page(4, 4, 1)])
    os.chmod(movie, 0o600)
    probe = ("import sys, flicfilter\n"
             "for call in (lambda: flicfilter.open(sys.argv[1]), lambda: flicfilter.pack(sys.argv[2])):\n"
             "    try:\n"
             "        call()\n"
             "    except PermissionError as error:\n"
             "        assert isinstance(error, flicfilter.FlicError) and error.errno == 13, error\n"
             "        print(error.name)\n")
    readable = os.path.join(shared, "readable.flc")
    flicfilter.create(readable, [random_page(4, 4, 2)])
    os.chmod(readable, 0o644)
    env = dict(os.environ, PYTHONPATH=os.pathsep.join(sys.path))
    try:
        done = subprocess.run([sys.executable, "-c", probe, movie, readable], capture_output=True, text=True,
                              env=env, cwd="/", user=65534, group=65534)
    finally:
        shutil.rmtree(shared)
    if "No module named" in done.stderr or "LibraryNotFoundError" in done.stderr:
        pytest.skip("the package is not readable to another user here")
    assert done.returncode == 0, done.stderr
    assert done.stdout.split() == ["FLT_ERR_OPEN_READ", "FLT_ERR_OPEN"]


def malformed(tmp_path):
    """(path, name of the failure): a header beyond the limits refused at
    open, a cut file refused at the page past the cut."""
    data = open(shared_path("samples", "2422.flc"), "rb").read()
    too_many = tmp_path / "frames.flc"
    too_many.write_bytes(data[:6] + (4001).to_bytes(2, "little") + data[8:])
    cut = tmp_path / "cut.flc"
    cut.write_bytes(data[:6000])
    return [(str(too_many), "FLT_ERR_FORMAT", None), (str(cut), "FLT_ERR_READ", 27)]


def test_a_malformed_file(tmp_path, pil):
    import flicfilter.pillow  # noqa: F401 - Pillow with the plugin
    for path, name, page in malformed(tmp_path):
        before = listing(tmp_path)
        if page is None:
            error = raised(lambda: flicfilter.open(path))
            # Pillow's own plugin is not tried instead: the module's verdict stands.
            assert raised(lambda: pil.open(path)).name == name
        else:
            error = raised(lambda: flicfilter.open(path).page(page))
            with pil.open(path) as im:
                assert raised(lambda: im.seek(page - 1)).name == name
        assert (error.name, error.filename) == (name, path)
        assert path in str(error) and name in str(error)
        assert listing(tmp_path) == before


def test_a_malformed_stream(tmp_path, monkeypatch, pil):
    import flicfilter.pillow  # noqa: F401 - Pillow with the plugin
    private = tmp_path / "tmp"
    private.mkdir()
    monkeypatch.setattr(tempfile, "tempdir", str(private))
    path, name, _ = malformed(tmp_path)[0]
    error = raised(lambda: pil.open(io.BytesIO(open(path, "rb").read())))
    assert (error.name, error.filename) == (name, "<stream>")
    assert listing(private) == []


def test_hostile_inputs_end_in_a_code_or_pages():
    bad = shared_path("samples", "bad")
    for name in sorted(os.listdir(bad)):
        path = os.path.join(bad, name)
        try:
            with flicfilter.open(path) as movie:
                assert sum(1 for _ in movie) == movie.frames
        except flicfilter.FlicError as error:
            assert error.name in ("FLT_ERR_FORMAT", "FLT_ERR_READ") and error.filename == path


@contextlib.contextmanager
def small_disk(tmp_path, size):
    """A file system of `size` bytes (needs root; skips without)."""
    if os.geteuid() != 0:
        pytest.skip("mounting a small file system needs root")
    mount = tmp_path / "disk"
    mount.mkdir()
    done = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%d" % size, "tmpfs", str(mount)],
                          capture_output=True)
    if done.returncode != 0:
        pytest.skip("cannot mount a tmpfs: %s" % done.stderr.decode().strip())
    try:
        yield mount
    finally:
        subprocess.run(["umount", str(mount)], check=True)


def test_a_full_disk(tmp_path):
    # 64 KB a frame: random pages, which packing cannot make smaller.
    pages = [random_page(256, 256, seed) for seed in range(8)]
    page = pages[0]
    with small_disk(tmp_path, 256 * 1024) as disk:
        path = str(disk / "movie.flc")
        error = raised(lambda: flicfilter.create(path, pages))
        assert (error.name, error.filename) == ("FLT_ERR_WRITE", path)
        assert listing(disk) == []

        flicfilter.create(path, [page])
        before = open(path, "rb").read()
        # The copy for the edit does not fit beside the file, or the page
        # does not fit after it: either way the file stays as it was.
        (disk / "filler").write_bytes(bytes(256 * 1024 - 2 * len(before) - 16 * 1024))
        error = raised(lambda: flicfilter.append(path, page))
        assert (error.name, error.filename) == ("FLT_ERR_WRITE", path)
        assert open(path, "rb").read() == before
        assert listing(disk) == ["filler", "movie.flc"]


@pytest.mark.parametrize("statement", ["import flicfilter; flicfilter.open('x.flc')", "import flicfilter.pillow"])
def test_missing_libraries_are_named(tmp_path, statement):
    if "pillow" in statement:
        pytest.importorskip("PIL.Image")
    env = dict(os.environ, FLICFILTER_LIBDIR=str(tmp_path), PYTHONPATH=os.path.dirname(HERE))
    done = subprocess.run([sys.executable, "-c", statement], env=env, capture_output=True, text=True)
    assert done.returncode != 0
    last = done.stderr.strip().splitlines()[-1]
    assert last.startswith("flicfilter.errors.LibraryNotFoundError: flicfilter: cannot load libflicfilter.so")
    assert "FLICFILTER_LIBDIR=%s" % tmp_path in last
