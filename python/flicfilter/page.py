"""One page of an animation: 8-bit palette indices and a palette."""

from dataclasses import dataclass

from ._abi import FLIC_PALETTE_SIZE as PALETTE_BYTES  # 256 entries of red, green, blue


@dataclass(frozen=True)
class Page:
    """``indices``: width * height bytes, one palette index per pixel, top
    row first. ``palette``: 768 bytes, red, green, blue of entries 0-255.
    ``delay_ms``: the frame delay the file gives (ignored when saving)."""

    width: int
    height: int
    indices: bytes
    palette: bytes
    delay_ms: int = 0

    def checked(self):
        """The page with bytes fields and a full palette (shorter palettes
        are padded with black); ValueError when the sizes disagree."""
        indices = bytes(self.indices)
        palette = bytes(self.palette)
        if not (isinstance(self.width, int) and isinstance(self.height, int)) or self.width < 1 or self.height < 1:
            raise ValueError("a page is at least 1 x 1 pixels, not %r x %r" % (self.width, self.height))
        if len(indices) != self.width * self.height:
            raise ValueError("a %d x %d page needs %d index bytes, not %d"
                             % (self.width, self.height, self.width * self.height, len(indices)))
        if len(palette) > PALETTE_BYTES or len(palette) % 3:
            raise ValueError("a palette is up to 256 RGB triplets, not %d bytes" % len(palette))
        palette += bytes(PALETTE_BYTES - len(palette))
        return Page(self.width, self.height, indices, palette, self.delay_ms)
