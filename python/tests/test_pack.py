"""Packing as the tool packs: every page kept, the variant kept, the file
replaced only when the whole of it was packed, nothing left beside it."""

import os
import shutil
import struct
import subprocess
import sys

import pytest

import flicfilter
from conftest import HERE, listing, shared_path


def pages_of(path):
    with flicfilter.open(path) as movie:
        return (movie.format, movie.speed_ms), [(p.indices, p.palette, p.delay_ms) for p in movie]


@pytest.mark.parametrize("sample", ["a.fli", "2422.flc"])
def test_packing_keeps_every_page_in_a_smaller_file(tmp_path, sample):
    path = str(tmp_path / sample)
    shutil.copy(shared_path("samples", sample), path)
    os.chmod(path, 0o640)
    before, size = pages_of(path), os.path.getsize(path)
    packed = flicfilter.pack(path)
    assert packed == os.path.getsize(path) < size
    assert pages_of(path) == before
    assert os.stat(path).st_mode & 0o777 == 0o640
    assert listing(tmp_path) == [sample]


def fine_colour_fli():
    """A one-frame 4x2 FLI whose 256-level colour chunk sets entry 0 to
    (1, 2, 3): colours an FLI's 6 bits cannot hold."""
    def chunk(kind, body):
        return struct.pack("<IH", 6 + len(body), kind) + body
    chunks = [chunk(4, struct.pack("<HBB", 1, 0, 1) + bytes([1, 2, 3])), chunk(13, b"")]
    body = b"".join(chunks)
    frame = struct.pack("<IHH8x", 16 + len(body), 0xF1FA, len(chunks)) + body
    header = struct.pack("<IHHHHHHI", 128 + len(frame), 0xAF11, 1, 4, 2, 8, 0, 5).ljust(128, b"\0")
    return header + frame


def refused_files(tmp_path):
    """(path, failure): a header beyond the limits, a file cut short in its
    frames (which the packer meets only as it reads them), an FLI whose
    colours packing would round."""
    data = open(shared_path("samples", "2422.flc"), "rb").read()
    files = {"frames.flc": data[:6] + (4001).to_bytes(2, "little") + data[8:], "cut.flc": data[:6000],
             "fine.fli": fine_colour_fli()}
    for name, content in files.items():
        (tmp_path / name).write_bytes(content)
    return [(str(tmp_path / "frames.flc"), "FLT_ERR_FORMAT"), (str(tmp_path / "cut.flc"), "FLT_ERR_READ"),
            (str(tmp_path / "fine.fli"), "FLT_ERR_FORMAT"), (str(tmp_path / "missing.flc"), "FLT_ERR_OPEN_READ")]


def test_a_refused_file_is_left_as_it_was(tmp_path):
    for path, name in refused_files(tmp_path):
        before = listing(tmp_path)
        content = open(path, "rb").read() if os.path.exists(path) else None
        with pytest.raises(flicfilter.FlicError) as caught:
            flicfilter.pack(path)
        assert (caught.value.name, caught.value.filename) == (name, path)
        assert name in str(caught.value) and path in str(caught.value)
        assert (open(path, "rb").read() if os.path.exists(path) else None) == content
        assert listing(tmp_path) == before


def test_a_missing_packer_is_named(tmp_path):
    build = os.environ.get("FLICFILTER_LIBDIR")
    if not build:
        pytest.skip("FLICFILTER_LIBDIR names no build (ctest sets it)")
    from flicfilter._library import KERNEL_FILE, LIBFLIC_FILE, MODULE_FILE, PACKER_FILE
    for name in (KERNEL_FILE, MODULE_FILE, LIBFLIC_FILE):
        os.symlink(os.path.join(build, name), str(tmp_path / name))
    path = str(tmp_path / "movie.flc")
    shutil.copy(shared_path("samples", "2422.flc"), path)
    env = dict(os.environ, FLICFILTER_LIBDIR=str(tmp_path), PYTHONPATH=os.path.dirname(HERE))
    done = subprocess.run([sys.executable, "-c", "import flicfilter; flicfilter.pack(%r)" % path], env=env,
                          capture_output=True, text=True)
    last = done.stderr.strip().splitlines()[-1]
    assert last.startswith("flicfilter.errors.LibraryNotFoundError: flicfilter: cannot load the packer " + PACKER_FILE)
    assert open(path, "rb").read() == open(shared_path("samples", "2422.flc"), "rb").read()
