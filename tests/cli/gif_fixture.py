"""gif_fixture.py OUT.gif: writes a small animated GIF (no library needed)
that exercises what a GIF reader composites: a sub-rectangle with a local
colour table and transparent pixels, a frame disposed to the previous
image, one disposed to the background colour, an interlaced image, and
delays of 10, 20 and 0 hundredths. 64x48, so FFmpeg decodes it exactly."""
import struct
import sys

W, H = 64, 48
GLOBAL = [(0, 0, 0), (40, 80, 120), (250, 250, 250), (200, 30, 30)]  # background: entry 1
LOCAL = [(i * 16, 255 - i * 16, (i * 40) % 256) for i in range(16)]


def table(colors):
    size = 1
    while (1 << size) < len(colors):
        size += 1
    padded = colors + [(0, 0, 0)] * ((1 << size) - len(colors))
    return size - 1, b"".join(bytes(c) for c in padded)


def lzw(pixels):
    """Literal codes only, a clear code every 254 of them, so codes stay 9 bits."""
    bits, nbits, out = 0, 0, bytearray()

    def put(code):
        nonlocal bits, nbits
        bits |= code << nbits
        nbits += 9
        while nbits >= 8:
            out.append(bits & 0xFF)
            bits >>= 8
            nbits -= 8

    for i, p in enumerate(pixels):
        if i % 254 == 0:
            put(256)
        put(p)
    put(257)
    if nbits:
        out.append(bits & 0xFF)
    data = bytearray([8])
    for at in range(0, len(out), 255):
        chunk = out[at:at + 255]
        data += bytes([len(chunk)]) + chunk
    return bytes(data + b"\0")


def frame(left, top, w, h, pixels, delay, disposal=1, transparent=None, local=None, interlace=False):
    flags = (disposal << 2) | (1 if transparent is not None else 0)
    gce = b"\x21\xf9\x04" + struct.pack("<BHB", flags, delay, transparent or 0) + b"\0"
    rows = [pixels[y * w:(y + 1) * w] for y in range(h)]
    if interlace:
        order = [y for start, step in ((0, 8), (4, 8), (2, 4), (1, 2)) for y in range(start, h, step)]
        rows = [rows[y] for y in order]
    packed = (0x40 if interlace else 0)
    lct = b""
    if local:
        size, lct = table(local)
        packed |= 0x80 | size
    desc = b"\x2c" + struct.pack("<HHHHB", left, top, w, h, packed)
    return gce + desc + lct + lzw([p for row in rows for p in row])


size, gct = table(GLOBAL)
parts = [b"GIF89a", struct.pack("<HHBBB", W, H, 0x80 | size, 1, 0), gct]
# 1: the whole screen in the global colours.
parts.append(frame(0, 0, W, H, [(x // 8 + y // 8) % 4 for y in range(H) for x in range(W)], 10))
# 2: a local table; every third pixel transparent (index 15) shows frame 1.
parts.append(frame(8, 8, 24, 16, [15 if (x + y) % 3 == 0 else (x + y) % 15 for y in range(16) for x in range(24)],
                   10, transparent=15, local=LOCAL))
# 3: shown, then the image before it comes back.
parts.append(frame(30, 10, 20, 20, [3] * 400, 20, disposal=3))
# 4: interlaced, then its rectangle becomes the background colour.
parts.append(frame(0, 0, 16, 12, [2 if y % 2 else 0 for y in range(12) for x in range(16)], 10, disposal=2,
                   interlace=True))
# 5: mostly transparent over the cleared corner.
parts.append(frame(4, 4, 16, 16, [3 if x == y else 0 for y in range(16) for x in range(16)], 10, transparent=0))
# 6: a delay of 0.
parts.append(frame(40, 30, 8, 8, [2] * 64, 0))
parts.append(b"\x3b")
with open(sys.argv[1], "wb") as f:
    f.write(b"".join(parts))
