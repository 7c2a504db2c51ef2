"""A Pillow plugin for FLI and FLC files through the FLIC C library.

    import flicfilter.pillow
    from PIL import Image
    im = Image.open("movie.flc")          # mode P, im.n_frames, im.seek(n)
    im.save("out.flc", save_all=True, append_images=frames, duration=66)

Importing it registers an opener that Pillow tries before its own FLI
plugin, and a saver that writes packed files: an FLI under an ``.fli``
name (at most 320x200, larger images are refused), an FLC under any other.
Indexed and grey images keep their indices and palettes; other images are
quantised together to one shared palette of 256 colours (alpha composited
over black). ``duration`` is one delay in ms for every frame or a list of
one per frame; without it each frame's ``info["duration"]`` is kept, and
a frame without one takes 100 ms. Frames of differing delays are timed
exactly by repeat frames (read back, a 300 ms frame of a 100 ms file is
three pages). A file always loops, so ``loop`` is not needed.
"""

import os
import shutil
import tempfile

from PIL import Image, ImageFile, ImagePalette, ImageSequence

from . import _abi
from ._library import libraries
from ._new_file import FLC, FLI, write_pages
from .errors import CODES, FlicError
from .page import PALETTE_BYTES, Page
from .reader import Animation

FORMAT = "FLI"
EXTENSIONS = (".fli", ".flc")
_GREY = bytes(v for v in range(256) for _ in range(3))
_DITHER_NONE = getattr(getattr(Image, "Dither", Image), "NONE")
_BLOCK = 1 << 20


def _accept(prefix):
    return len(prefix) >= 6 and int.from_bytes(prefix[4:6], "little") in (_abi.FLIC_TYPE_FLI, _abi.FLIC_TYPE_FLC)


class FlicImageFile(ImageFile.ImageFile):
    format = FORMAT
    format_description = "FLI/FLC animation (flicfilter)"
    _close_exclusive_fp_after_loading = False

    def _open(self):
        path = self.filename if isinstance(self.filename, (str, bytes, os.PathLike)) and self.filename else None
        self._animation = None
        self._closed = False
        if path and os.path.isfile(path):
            self._animation = Animation(path)
        else:
            # A stream is read into memory and decoded from there.
            self.fp.seek(0)
            self._animation = Animation(data=self.fp.read(), filename="<stream>")
        if self._animation.frames < 1:
            self._release()
            raise FlicError(CODES["FLT_ERR_BAD_PAGE"], self._animation.path, "the file has no pages")
        self._set_mode("P")
        self._size = (self._animation.width, self._animation.height)
        self.n_frames = self._animation.frames
        self.is_animated = self.n_frames > 1
        self.info["duration"] = self._animation.speed_ms
        self.info["loop"] = 0
        self.tile = []
        self._frame = 0
        self._loaded_frame = None

    def _set_mode(self, mode):
        # Newer Pillow keeps the mode behind a read-only property.
        if isinstance(getattr(type(self), "mode", None), property):
            self._mode = mode
        else:
            self.mode = mode

    def seek(self, frame):
        """Frame ``frame`` (from 0); ValueError once the image is closed, as
        Pillow's images; EOFError past the last frame, or at a frame the
        file is cut short before, with the reason."""
        if self._closed:
            raise ValueError("seek on a closed image")
        if not self._seek_check(frame):
            return
        self._load_frame(frame)
        self.load()

    def tell(self):
        return self._frame

    def _load_frame(self, frame):
        page = self._animation.page(frame + 1)
        self.im = Image.frombytes("P", self.size, page.indices).im
        self.palette = ImagePalette.raw("RGB", page.palette)
        self.info["duration"] = page.delay_ms
        self._frame = self._loaded_frame = frame

    def load(self):
        if self._loaded_frame != self._frame:
            self._load_frame(self._frame)
        return Image.Image.load(self)

    def _release(self):
        if getattr(self, "_animation", None) is not None:
            self._animation.close()

    def close(self):
        self._release()
        self._closed = True
        super().close()

    def __exit__(self, *args):
        self._release()
        return super().__exit__(*args)


def _frames(images):
    """Every frame of every image, as copies (with their info); seeks restored."""
    for image in images:
        start = image.tell() if hasattr(image, "tell") else 0
        for frame in ImageSequence.Iterator(image):
            yield frame.copy()
        if hasattr(image, "seek"):
            image.seek(start)


def _opaque_rgb(image):
    if image.mode in ("RGBA", "LA", "PA", "La", "RGBa"):
        image = image.convert("RGBA")
        backdrop = Image.new("RGBA", image.size, (0, 0, 0, 255))
        return Image.alpha_composite(backdrop, image).convert("RGB")
    return image.convert("RGB")


def _indexed(image):
    """(indices, palette) of an image that needs no quantising, or None."""
    if image.mode == "P":
        palette = image.getpalette() or []
        return image.tobytes(), bytes(palette[:PALETTE_BYTES]) if palette else _GREY
    if image.mode in ("L", "1"):
        return image.convert("L").tobytes(), _GREY
    return None


def _quantised(images):
    """One palette for all the images: their colours exactly when they have
    256 or fewer together, else Pillow's median cut over all of them."""
    width, height = images[0].size
    combined = Image.new("RGB", (width, height * len(images)))
    for i, image in enumerate(images):
        combined.paste(image, (0, i * height))
    colours = combined.getcolors(256)
    if colours is not None:
        table = Image.new("P", (1, 1))
        table.putpalette([c for _, rgb in colours for c in rgb])
        indexed = combined.quantize(palette=table, dither=_DITHER_NONE)
    else:
        indexed = combined.quantize(256, dither=_DITHER_NONE)
    palette = bytes(indexed.getpalette()[:PALETTE_BYTES])
    return [(indexed.crop((0, i * height, width, (i + 1) * height)).tobytes(), palette) for i in range(len(images))]


def pages_from_images(images, filename=""):
    """Pages of one size from Pillow images (see the module's description)."""
    frames = list(images)
    if not frames:
        raise ValueError("no images to save")
    size = frames[0].size
    for number, frame in enumerate(frames, start=1):
        if frame.size != size:
            raise FlicError(CODES["FLT_ERR_SIZE"], filename, "image %d is %dx%d, image 1 %dx%d"
                            % ((number,) + frame.size + size))
    planes = [_indexed(frame) for frame in frames]
    others = [i for i, plane in enumerate(planes) if plane is None]
    if others:
        for i, plane in zip(others, _quantised([_opaque_rgb(frames[i]) for i in others])):
            planes[i] = plane
    return [Page(size[0], size[1], indices, palette) for indices, palette in planes]


def _delay(value):
    delay = int(round(value or 0))
    if delay < 0:
        raise ValueError("a duration is 0 or more milliseconds, not %r" % (value,))
    return delay


def _delays(frames, encoderinfo):
    """Each frame's delay in ms: the ``duration`` saved with (one value, or
    one per frame), else each frame's own; 0 is the file's."""
    duration = encoderinfo.get("duration")
    if duration is None:
        return [_delay(frame.info.get("duration")) for frame in frames]
    if isinstance(duration, (list, tuple)):
        if len(duration) != len(frames):
            raise ValueError("%d durations for %d frames" % (len(duration), len(frames)))
        return [_delay(d) for d in duration]
    return [_delay(duration)] * len(frames)


def _variant(filename):
    return FLI if os.fsdecode(filename or "").lower().endswith(".fli") else FLC


def _write(im, images, fp, filename):
    frames = list(images)
    delays = _delays(frames, im.encoderinfo)
    pages = pages_from_images(frames, filename)
    directory = os.path.dirname(os.path.abspath(filename)) if filename else None
    # Written beside the file and copied into the file Pillow opened for it.
    work = tempfile.mkdtemp(prefix=".flicfilter-", dir=directory)
    try:
        path = os.path.join(work, "out")
        write_pages(path, zip(pages, delays), _variant(filename), next((d for d in delays if d), 0),
                    im.encoderinfo.get("stamp", True), filename=filename or "<stream>")
        with open(path, "rb") as source:
            shutil.copyfileobj(source, fp, _BLOCK)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def _save(im, fp, filename):
    _write(im, [im.copy()], fp, filename)


def _save_all(im, fp, filename):
    _write(im, _frames([im] + list(im.encoderinfo.get("append_images", []))), fp, filename)


def register():
    """Registers the opener ahead of Pillow's own FLI plugin, and the saver."""
    libraries()  # a missing library is reported now, not at the first open
    Image.init()  # Pillow's plugins first, so none registers over this one later
    Image.register_open(FORMAT, FlicImageFile, _accept)
    Image.ID[:] = [FORMAT] + [i for i in Image.ID if i != FORMAT]
    Image.register_save(FORMAT, _save)
    Image.register_save_all(FORMAT, _save_all)
    Image.register_extensions(FORMAT, list(EXTENSIONS))


register()
