"""rgb_frames.py DIR COUNT KIND: writes COUNT RGB PNGs of 160x120 as
DIR/0001.png on (no library needed). KIND "many": a smooth gradient
backdrop (thousands of colours) under a moving square, as rendered art
is; "few": at most 200 colours over all the images together."""
import struct
import sys
import zlib

W, H = 160, 120


def png(path, pixel):
    rows = b"".join(b"\0" + bytes(c for x in range(W) for c in pixel(x, y)) for y in range(H))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 2, 0, 0, 0)) +
                chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b""))


def many(n):
    def pixel(x, y):
        if n * 5 <= x < n * 5 + 24 and 40 <= y < 64:
            return (250, 240 - 3 * n, 20)
        return (x * 255 // W, y * 255 // H, (x + y) * 255 // (W + H))
    return pixel


def few(n):
    def pixel(x, y):
        k = (x // 8 + y // 8 + n) % 200
        return (k, 255 - k, (k * 7) % 256)
    return pixel


out, count, kind = sys.argv[1], int(sys.argv[2]), sys.argv[3]
for n in range(count):
    png("%s/%04d.png" % (out, n + 1), (many if kind == "many" else few)(n))
