"""The cases of Pillow's own FLI tests (its 9.4 suite) with this plugin
opening the samples, and where the plugin differs: the two fuzzed headers
that Pillow opens and fails at load are refused at open."""

import warnings

import pytest

from conftest import reference_digests, sha256, shared_path

Image = pytest.importorskip("PIL.Image")
import flicfilter.pillow  # noqa: E402 - after the skip: needs Pillow

FUZZED_HEADERS = ("timeout-9139147ce93e20eb14088fe238e541443ffd64b3.fli",
                  "timeout-bff0a9dc7243a8e6ede2408d2ffa6a9964698b87.fli")


def sample(name):
    return shared_path("samples", name)


@pytest.mark.parametrize("name, size, duration, frames", [
    ("hopper.fli", (128, 128), 40, 1),
    ("a.fli", (320, 200), 71, 384),
    ("2422.flc", (320, 200), 171, 27),   # a prefix chunk before the first frame
])
def test_description(name, size, duration, frames):
    with Image.open(sample(name)) as im:
        assert isinstance(im, flicfilter.pillow.FlicImageFile)
        im.load()
        assert (im.mode, im.size, im.format, im.info["duration"]) == ("P", size, "FLI", duration)
        assert (im.n_frames, im.is_animated, im.tell()) == (frames, frames > 1, 0)


def test_prefix_chunk_palette():
    with Image.open(sample("2422.flc")) as im:
        palette = im.getpalette()
        assert (palette[3:6], palette[381:384], palette[765:]) == ([255, 255, 255], [204, 204, 12], [252, 0, 0])


def test_palette_chunk_second_gives_the_same_picture():
    with Image.open(sample("hopper_palette_chunk_second.fli")) as im, Image.open(sample("hopper.fli")) as expected:
        assert im.convert("RGB").tobytes() == expected.convert("RGB").tobytes()


def test_no_resource_warnings():
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        im = Image.open(sample("a.fli"))
        im.load()
        im.close()
        with Image.open(sample("a.fli")) as im:
            im.load()


def test_seek_after_close_raises():
    im = Image.open(sample("a.fli"))
    im.seek(1)
    im.close()
    with pytest.raises(ValueError):
        im.seek(0)


def test_seek_tell_and_the_end():
    with Image.open(sample("a.fli")) as im:
        for frame in (0, 2, 3, 2, 1):
            im.seek(frame)
            assert im.tell() == frame
        im.seek(50)
        assert sha256(im.tobytes()) == reference_digests("a.fli")[50][0]
        with pytest.raises(EOFError):
            im.seek(im.n_frames)
        assert im.tell() == 50
        im.seek(im.n_frames - 1)


def test_fuzzed_files_fail_with_oserror():
    # Pillow opens the two fuzzed headers and fails at load; they are
    # refused at open here. The crash file fails at its first page.
    for name in FUZZED_HEADERS:
        with pytest.raises(OSError):
            Image.open(shared_path("samples", "bad", name))
    with Image.open(shared_path("samples", "bad", "crash-5762152299364352.fli")) as im:
        with pytest.raises(OSError):
            im.load()


def test_a_file_that_is_no_flic_is_not_identified(tmp_path):
    path = str(tmp_path / "flower.png")
    Image.new("RGB", (4, 4)).save(path)
    with pytest.raises(Image.UnidentifiedImageError):
        Image.open(path, formats=["FLI"])
