"""dithered_flc.py OUT WIDTH HEIGHT: a plain FLC (COLOR_256 and FLI_COPY in
every frame) of 20 pages over a noisy background: a band of two alternating
colours moves by odd and even steps, and the last pixel of a row changes
every fourth page. Its packed form is made of word deltas (DELTA_FLC), at
odd columns and with last-pixel words where the width is odd."""
import random
import struct
import sys


def chunk(kind, payload):
    return struct.pack("<IH", 6 + len(payload), kind) + payload


def main():
    out, w, h = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    pages = 20
    rng = random.Random(5)
    palette = bytes((i * 7 + c * 13) % 256 for i in range(256) for c in range(3))
    image = bytearray(rng.randrange(4) for _ in range(w * h))
    frames = []
    for k in range(pages):
        x0, y0 = (k * 3) % max(1, w - 40), (k * 5) % max(1, h - 20)
        a, b = rng.randrange(256), rng.randrange(256)
        for y in range(y0, min(h, y0 + 20)):
            for x in range(x0, min(w, x0 + 37 + k % 3)):
                image[y * w + x] = a if (x - x0) % 2 == 0 else b
        if k % 4 == 1:
            image[(k % h) * w + w - 1] = rng.randrange(256)
        chunks = [chunk(4, struct.pack("<HBB", 1, 0, 0) + palette), chunk(16, bytes(image))]
        body = b"".join(chunks)
        frames.append(struct.pack("<IHH8x", 16 + len(body), 0xF1FA, len(chunks)) + body)
    data = b"".join(frames)
    header = bytearray(128)
    struct.pack_into("<IHHHHHHI", header, 0, 128 + len(data), 0xAF12, pages, w, h, 8, 3, 50)
    struct.pack_into("<I", header, 80, 128)
    with open(out, "wb") as f:
        f.write(bytes(header) + data)


main()
