"""Saving through Pillow and reading back: indexed pages keep their
indices and palettes, RGB pages share one palette, FFmpeg reads the saved
files to the same pages, and Pillow's own FLI plugin is not in the way."""

import io
import os
import random
import shutil
import subprocess

import pytest

import flicfilter
from conftest import listing, shared_path, tool

Image = pytest.importorskip("PIL.Image")
import flicfilter.pillow  # noqa: E402 - after the skip: needs Pillow


def indexed_image(width, height, seed):
    rng = random.Random(seed)
    im = Image.frombytes("P", (width, height), bytes(rng.randrange(256) for _ in range(width * height)))
    im.putpalette([rng.randrange(256) for _ in range(768)])
    return im


def rgb_image(width, height, seed, colours=None):
    """Random pixels, from `colours` colours when given, else any."""
    rng = random.Random(seed)
    table = [tuple(rng.randrange(256) for _ in range(3)) for _ in range(colours or 0)]
    pick = (lambda: rng.choice(table)) if colours else (lambda: tuple(rng.randrange(256) for _ in range(3)))
    return Image.frombytes("RGB", (width, height), b"".join(bytes(pick()) for _ in range(width * height)))


def frames_of(path_or_file):
    with Image.open(path_or_file) as im:
        assert isinstance(im, flicfilter.pillow.FlicImageFile) and im.format == "FLI"
        out = []
        for n in range(im.n_frames):
            im.seek(n)
            out.append((im.tobytes(), bytes(im.getpalette()), im.info["duration"]))
        return out


@pytest.mark.parametrize("size", [(1, 1), (7, 1), (64, 48)])
def test_indexed_pages_round_trip_exactly(tmp_path, size):
    # Height 1 among them: Pillow's own plugin refuses such files.
    images = [indexed_image(*size, seed) for seed in range(3)]
    path = str(tmp_path / "out.flc")
    images[0].save(path, save_all=True, append_images=images[1:], duration=66, loop=0)
    assert frames_of(path) == [(im.tobytes(), bytes(im.getpalette()), 66) for im in images]
    assert listing(tmp_path) == ["out.flc"]


def test_a_short_palette_is_padded_with_black(tmp_path):
    # Two colours: the other 254 entries are black, not whatever lies beyond.
    images = [Image.frombytes("P", (4, 2), bytes([n % 2, 1 - n % 2] * 4)) for n in range(20)]
    for n, im in enumerate(images):
        im.putpalette([n, 2 * n, 3 * n, 255, 128, 7])
    path = str(tmp_path / "out.flc")
    images[0].save(path, save_all=True, append_images=images[1:])
    for n, (_, palette, _) in enumerate(frames_of(path)):
        assert palette == bytes([n, 2 * n, 3 * n, 255, 128, 7]) + bytes(762), "frame %d" % n


def test_grey_and_rgba_pages(tmp_path):
    grey = Image.frombytes("L", (8, 2), bytes(range(0, 256, 16)))
    rgba = Image.new("RGBA", (8, 2), (200, 100, 50, 128))
    path = str(tmp_path / "out.flc")
    grey.save(path, save_all=True, append_images=[rgba])
    pages = frames_of(path)
    assert pages[0][0] == grey.tobytes()
    assert pages[0][1][3 * 255:] == bytes((255, 255, 255))
    with Image.open(path) as im:
        im.seek(1)
        assert im.convert("RGB").getpixel((0, 0)) == (100, 50, 25)  # over black


def test_rgb_pages_of_few_colours_round_trip_exactly(tmp_path):
    images = [rgb_image(16, 8, seed, colours=100) for seed in range(3)]
    path = str(tmp_path / "out.flc")
    images[0].save(path, save_all=True, append_images=images[1:], duration=[40, 40, 40])
    with Image.open(path) as im:
        for n, original in enumerate(images):
            im.seek(n)
            assert im.convert("RGB").tobytes() == original.tobytes()
            assert im.info["duration"] == 40


def test_rgb_pages_of_many_colours_share_one_palette(tmp_path):
    images = [rgb_image(32, 32, seed) for seed in range(3)]
    path = str(tmp_path / "out.flc")
    images[0].save(path, save_all=True, append_images=images[1:])
    pages = frames_of(path)
    assert len({palette for _, palette, _ in pages}) == 1
    with Image.open(path) as im:
        for n, original in enumerate(images):
            im.seek(n)
            got, want = im.convert("RGB").tobytes(), original.tobytes()
            assert sum(abs(a - b) for a, b in zip(got, want)) / len(want) < 24


def test_streams_and_single_frames():
    # Without a duration a frame takes the writer's 100 ms.
    out = io.BytesIO()
    image = indexed_image(5, 3, 1)
    image.save(out, format="FLI")
    assert frames_of(io.BytesIO(out.getvalue())) == [(image.tobytes(), bytes(image.getpalette()), 100)]


def test_differing_durations_are_kept_by_repeat_frames(tmp_path):
    # 40 and 80 ms: a 40 ms file whose second page shows twice; each frame's
    # own info["duration"] is used when no duration is given.
    images = [indexed_image(4, 4, seed) for seed in range(2)]
    expected = [(im.tobytes(), bytes(im.getpalette()), 40) for im in (images[0], images[1], images[1])]
    given = str(tmp_path / "given.flc")
    images[0].save(given, save_all=True, append_images=images[1:], duration=[40, 80])
    assert frames_of(given) == expected
    for im, duration in zip(images, (40, 80)):
        im.info["duration"] = duration
    own = str(tmp_path / "own.flc")
    images[0].save(own, save_all=True, append_images=images[1:])
    assert open(own, "rb").read() == open(given, "rb").read()
    with pytest.raises(ValueError):
        images[0].save(str(tmp_path / "short.flc"), save_all=True, append_images=images[1:], duration=[40])
    assert listing(tmp_path) == ["given.flc", "own.flc"]


def ffmpeg_tool(name):
    found = shutil.which(name, path="/usr/bin") or shutil.which(name)
    if not found:
        pytest.skip("%s not available" % name)
    return found


def ffmpeg_pages(path, width, height):
    """(indices, RGB palette) of every frame FFmpeg decodes."""
    raw = path + ".raw"
    subprocess.run([ffmpeg_tool("ffmpeg"), "-hide_banner", "-v", "error", "-y", "-i", path, "-fps_mode", "passthrough",
                    "-f", "rawvideo", "-pix_fmt", "pal8", raw], check=True)
    data = open(raw, "rb").read()
    os.unlink(raw)
    frame = width * height + 1024  # indices, then 256 entries of blue, green, red, alpha
    decoded = []
    for at in range(0, len(data), frame):
        quads = data[at + width * height:at + frame]
        rgb = b"".join(bytes((quads[i + 2], quads[i + 1], quads[i])) for i in range(0, 1024, 4))
        decoded.append((data[at:at + width * height], rgb))
    return decoded


def test_ffmpeg_reads_the_saved_pages(tmp_path):
    width, height = 8, 6  # a width FFmpeg's FLI_COPY decoding handles
    images = [indexed_image(width, height, seed) for seed in range(4)]
    path = str(tmp_path / "out.flc")
    images[0].save(path, save_all=True, append_images=images[1:], duration=66)
    decoded = ffmpeg_pages(path, width, height)
    expected = [(im.tobytes(), bytes(im.getpalette())) for im in images]
    # FFmpeg walks to the end of the file: the ring frame shows page 1's
    # pixels again (it carries no palette of its own).
    assert decoded[:-1] == expected
    assert decoded[-1][0] == expected[0][0]


def test_ffmpeg_plays_per_frame_durations(tmp_path):
    # 100, 100, 300 ms: five 100 ms frames, the third image on the last three.
    width, height = 8, 6
    images = [indexed_image(width, height, seed) for seed in range(3)]
    path = str(tmp_path / "out.flc")
    images[0].save(path, save_all=True, append_images=images[1:], duration=[100, 100, 300])
    done = subprocess.run([ffmpeg_tool("ffprobe"), "-v", "error", "-show_entries", "frame=pts_time", "-of", "csv=p=0",
                           path], check=True, capture_output=True, text=True)
    times = [round(float(t), 3) for t in done.stdout.split()]
    assert times[:5] == [0.0, 0.1, 0.2, 0.3, 0.4]
    shown = [indices for indices, _ in ffmpeg_pages(path, width, height)[:5]]
    assert shown == [im.tobytes() for im in (images[0], images[1], images[2], images[2], images[2])]


def sample_frames(count):
    """The first pages of a.fli as RGB images (one palette: 256 colours at most)."""
    with Image.open(shared_path("samples", "a.fli")) as im:
        frames = []
        for n in range(count):
            im.seek(n)
            frames.append(im.convert("RGB"))
        return frames


def test_rgb_frames_are_saved_packed_as_the_tool_creates_them(tmp_path):
    frames = sample_frames(30)
    path = str(tmp_path / "saved.flc")
    frames[0].save(path, save_all=True, append_images=frames[1:], duration=71)
    with Image.open(path) as im:
        assert im.n_frames == 30
        for n, original in enumerate(frames):
            im.seek(n)
            assert im.convert("RGB").tobytes() == original.tobytes(), "frame %d" % n
    pngs = []
    for n, frame in enumerate(frames):
        pngs.append(str(tmp_path / ("%02d.png" % n)))
        frame.save(pngs[-1])
    created = str(tmp_path / "created.flc")
    subprocess.run([tool(), "create", created] + pngs + ["--speed", "71", "--quiet"], check=True, capture_output=True)
    assert os.path.getsize(path) <= 1.05 * os.path.getsize(created)


def test_an_fli_name_gives_an_fli_of_at_most_320_by_200(tmp_path):
    palette = [4 * (i % 64) for i in range(768)]  # colours an FLI holds exactly
    small = [indexed_image(320, 200, seed) for seed in range(2)]
    for im in small:
        im.putpalette(palette)
    path = str(tmp_path / "small.fli")
    small[0].save(path, save_all=True, append_images=small[1:], duration=100)
    assert flicfilter.open(path).format == "FLI"
    assert frames_of(path) == [(im.tobytes(), bytes(palette), 100) for im in small]
    large = indexed_image(321, 200, 3)
    with pytest.raises(flicfilter.FlicError) as caught:
        large.save(str(tmp_path / "large.fli"))
    assert caught.value.name == "FLT_ERR_SIZE" and ".flc" in str(caught.value)
    large.save(str(tmp_path / "large.flc"))
    assert flicfilter.open(str(tmp_path / "large.flc")).format == "FLC"
    assert listing(tmp_path) == ["large.flc", "small.fli"]


def test_a_cut_file_ends_iteration_after_the_pages_that_decode(tmp_path):
    from PIL import ImageSequence
    data = open(shared_path("samples", "2422.flc"), "rb").read()
    cut = tmp_path / "cut.flc"
    cut.write_bytes(data[:len(data) // 2])
    whole = frames_of(shared_path("samples", "2422.flc"))
    with Image.open(str(cut)) as im:
        decoded = [frame.tobytes() for frame in ImageSequence.Iterator(im)]
        assert 0 < len(decoded) < im.n_frames
        assert decoded == [indices for indices, _, _ in whole[:len(decoded)]]
        with pytest.raises(EOFError) as caught:
            im.seek(len(decoded))
        assert "page %d" % (len(decoded) + 1) in str(caught.value) and "ends early" in str(caught.value)
        assert im.tell() == len(decoded) - 1


def test_the_version_is_the_librarys():
    import ctypes
    from flicfilter._library import libraries
    assert flicfilter.__version__ == libraries().flic.flic_version().decode()
    assert [int(part) for part in flicfilter.__version__.split(".")] and len(flicfilter.__version__.split(".")) == 3
    assert isinstance(libraries().flic, ctypes.CDLL)


def test_the_plugin_comes_first():
    assert Image.ID[0] == "FLI"
    assert Image.OPEN["FLI"][0] is flicfilter.pillow.FlicImageFile
    assert Image.SAVE_ALL["FLI"] is flicfilter.pillow._save_all
    assert Image.registered_extensions()[".flc"] == "FLI"
