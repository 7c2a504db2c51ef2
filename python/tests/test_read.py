"""Reading the four samples: every page equals the reference digests,
through Pillow (where its own plugin fails on several) and through the
package's own API, and the files' descriptions and stamps."""

import os
import shutil
import subprocess
import tempfile

import pytest

import flicfilter
from conftest import SAMPLES, reference_digests, sha256, shared_path, tool


def palette_digest(sample, palette):
    """The reference column to compare: a.fli's COLOR_64 palettes are
    compared shifted right by 2 (decoders widen 6-bit components apart)."""
    if sample == "a.fli":
        return 2, sha256(bytes(c >> 2 for c in palette))
    return 1, sha256(bytes(palette))


@pytest.mark.parametrize("sample", SAMPLES)
def test_every_page_through_pillow_equals_the_reference(sample, pil):
    import flicfilter.pillow
    references = reference_digests(sample)
    with pil.open(shared_path("samples", sample)) as im:
        assert isinstance(im, flicfilter.pillow.FlicImageFile)
        assert im.n_frames == len(references)
        for number, reference in enumerate(references):
            im.seek(number)
            assert (im.tell(), im.mode) == (number, "P")
            assert sha256(im.tobytes()) == reference[0], "page %d" % (number + 1)
            column, digest = palette_digest(sample, im.getpalette())
            assert digest == reference[column], "palette of page %d" % (number + 1)


def test_pages_in_any_order_equal_the_reference():
    # Backwards and repeated loads decode from the first frame again; page
    # 275 follows a partial palette change.
    references = reference_digests("a.fli")
    with flicfilter.open(shared_path("samples", "a.fli")) as movie:
        for number in (275, 3, 3, 384, 1, 276):
            page = movie.page(number)
            assert sha256(page.indices) == references[number - 1][0], "page %d" % number
            assert palette_digest("a.fli", page.palette)[1] == references[number - 1][2]
            assert page.delay_ms == 71


@pytest.mark.parametrize("sample, described", [
    ("a.fli", ("FLI", 320, 200, 384, 71)),
    ("2422.flc", ("FLC", 320, 200, 27, 171)),
    ("hopper.fli", ("FLC", 128, 128, 1, 40)),
])
def test_description(sample, described):
    with flicfilter.open(shared_path("samples", sample)) as movie:
        assert (movie.format, movie.width, movie.height, movie.frames, movie.speed_ms) == described
        assert len(movie) == len(list(movie)) == described[3]


def test_stamp_is_the_tools_in_the_six_cube_palette(tmp_path, pil):
    sample = shared_path("samples", "2422.flc")
    stamp = flicfilter.open(sample).stamp()
    assert (stamp.width, stamp.height) == (100, 63)
    assert stamp.palette[3 * 36:3 * 37] == bytes((42, 0, 0))
    assert stamp.palette[3 * 215:3 * 216] == bytes((213, 213, 213))
    assert stamp.palette[3 * 216:] == bytes(3 * 40)
    png = tmp_path / "stamp.png"
    subprocess.run([tool(), "stamp", sample, str(png)], check=True, capture_output=True)
    with pil.open(png) as written:
        assert written.tobytes() == stamp.indices


def _stamp_size_as(uid, path):
    """The stamp's size read by a child process running as uid, or the
    error it met, so a file its user may only read is read as that user."""
    read, write = os.pipe()
    pid = os.fork()
    if pid == 0:
        os.close(read)
        try:
            if uid is not None:
                os.setgid(uid)
                os.setuid(uid)
            # Temporary files would go where this user may not write.
            tempfile.tempdir = os.path.dirname(path)
            stamp = flicfilter.open(path).stamp()
            os.write(write, b"%dx%d" % (stamp.width, stamp.height))
        except BaseException as e:  # reported to the parent, which asserts
            os.write(write, repr(e).encode())
        finally:
            os._exit(0)
    os.close(write)
    with os.fdopen(read, "rb") as f:
        said = f.read().decode()
    os.waitpid(pid, 0)
    return said


def test_a_file_that_may_only_be_read_gives_its_stamp():
    # Another user's file of mode 0444, read in place: no copy is made.
    folder = tempfile.mkdtemp(prefix="flicfilter-readonly-")
    try:
        os.chmod(folder, 0o755)
        path = os.path.join(folder, "ro.flc")
        shutil.copyfile(shared_path("samples", "2422.flc"), path)
        os.chmod(path, 0o444)
        as_nobody = 65534 if os.geteuid() == 0 else None
        assert _stamp_size_as(as_nobody, path) == "100x63"
    finally:
        shutil.rmtree(folder)


def test_names_reach_the_kernel_as_utf8_on_every_system(tmp_path):
    # "Ã©" is two cp1252 characters whose bytes are the UTF-8 of "é": sent
    # in the ANSI code page, the kernel would open another file.
    from flicfilter._library import encode_path
    name = "Ã©-фильм-動画.flc"
    for windows in (False, True):
        assert encode_path(name, windows) == name.encode("utf-8")
    path = tmp_path / name
    path.write_bytes(open(shared_path("samples", "a.fli"), "rb").read())
    with flicfilter.open(path) as movie:
        assert sha256(movie.page(1).indices) == reference_digests("a.fli")[0][0]


def test_no_stamp():
    with pytest.raises(flicfilter.FlicError) as caught:
        flicfilter.open(shared_path("samples", "a.fli")).stamp()
    assert caught.value.name == "FLT_ERR_NO_STAMP"
