"""A Pillow plugin for FLI and FLC files through the FLIC filter module.

    import flicfilter.pillow
    from PIL import Image
    im = Image.open("movie.flc")          # mode P, im.n_frames, im.seek(n)
    im.save("out.flc", save_all=True, append_images=frames, duration=66)

Importing it registers an opener that Pillow tries before its own FLI
plugin, and a saver that writes FLC files. Indexed and grey images keep
their indices and palettes; other images are quantised together to one
shared palette of 256 colours (alpha composited over black). An FLC file
holds one delay for all its pages and always loops, so ``duration`` must
be one value (or a list of one value) and ``loop`` is not needed.
"""

import os
import shutil
import tempfile
import weakref

from PIL import Image, ImageFile, ImagePalette, ImageSequence

from . import _abi
from ._library import libraries
from .edit import write_new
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


def _remove(path):
    try:
        os.unlink(path)
    except FileNotFoundError:
        pass


class FlicImageFile(ImageFile.ImageFile):
    format = FORMAT
    format_description = "FLI/FLC animation (flicfilter)"
    _close_exclusive_fp_after_loading = False

    def _open(self):
        path = self.filename if isinstance(self.filename, (str, bytes, os.PathLike)) and self.filename else None
        self._animation = self._private_copy = None
        try:
            self._open_animation(path)
        except BaseException:
            self._release()
            raise
        self._set_mode("P")
        self._size = (self._animation.width, self._animation.height)
        self.n_frames = self._animation.frames
        self.is_animated = self.n_frames > 1
        self.info["duration"] = self._animation.speed_ms
        self.info["loop"] = 0
        self.tile = []
        self._frame = 0
        self._loaded_frame = None

    def _open_animation(self, path):
        name = path
        if not path or not os.path.isfile(path):
            # The module reads files by name: a stream is read from a copy.
            name = "<stream>"
            fd, path = tempfile.mkstemp(prefix="flicfilter-", suffix=".flc")
            self._private_copy = weakref.finalize(self, _remove, path)
            with os.fdopen(fd, "wb") as out:
                self.fp.seek(0)
                shutil.copyfileobj(self.fp, out, _BLOCK)
        self._animation = Animation(path, filename=name)
        if self._animation.frames < 1:
            raise FlicError(CODES["FLT_ERR_BAD_PAGE"], name, "the file has no pages")

    def _set_mode(self, mode):
        # Newer Pillow keeps the mode behind a read-only property.
        if isinstance(getattr(type(self), "mode", None), property):
            self._mode = mode
        else:
            self.mode = mode

    def seek(self, frame):
        if not self._seek_check(frame):
            return
        self._frame = frame
        self.load()

    def tell(self):
        return self._frame

    def load(self):
        if self._loaded_frame != self._frame:
            page = self._animation.page(self._frame + 1)
            self.im = Image.frombytes("P", self.size, page.indices).im
            self.palette = ImagePalette.raw("RGB", page.palette)
            self.info["duration"] = page.delay_ms
            self._loaded_frame = self._frame
        return Image.Image.load(self)

    def _release(self):
        if getattr(self, "_animation", None) is not None:
            self._animation.close()
        if getattr(self, "_private_copy", None) is not None:
            self._private_copy()

    def close(self):
        self._release()
        super().close()

    def __exit__(self, *args):
        self._release()
        return super().__exit__(*args)


def _frames(images):
    """Every frame of every image, as copies; seeks restored."""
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


def _duration(im, encoderinfo):
    duration = encoderinfo.get("duration", im.info.get("duration", 0)) or 0
    if isinstance(duration, (list, tuple)):
        values = {int(round(d)) for d in duration}
        if len(values) > 1:
            raise ValueError("an FLC file holds one delay for all its pages, not %s" % sorted(values))
        duration = values.pop() if values else 0
    return int(round(duration))


def _write(im, images, fp, filename):
    pages = pages_from_images(images, filename)
    directory = os.path.dirname(os.path.abspath(filename)) if filename else None
    work = tempfile.mkdtemp(prefix=".flicfilter-", dir=directory)
    try:
        path = os.path.join(work, "out.flc")
        write_new(path, pages, _duration(im, im.encoderinfo), im.encoderinfo.get("stamp", True),
                  filename=filename or "<stream>")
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
