"""peer_pages.py DECODER FILE WIDTH HEIGHT [SHIFT]: the frames an independent decoder
gives for a FLIC file, one line each as `flic framehash` prints pages:
"N sha256(indices) sha256(palette)". DECODER is ffmpeg (every frame it
decodes, the ring frame too) or pillow (the pages it counts); ffmpeg-rgb
prints "N sha256(rgb)" of every frame as 24-bit colour, for any input FFmpeg
reads (a GIF too). SHIFT shifts palette components right before hashing, as
`flic framehash --palette-shift`."""
import hashlib
import subprocess
import sys


def sha(data):
    return hashlib.sha256(bytes(data)).hexdigest()


def ffmpeg_frames(path, w, h):
    raw = subprocess.run(["ffmpeg", "-hide_banner", "-v", "error", "-i", path, "-fps_mode", "passthrough",
                          "-f", "rawvideo", "-pix_fmt", "pal8", "-"], check=True, capture_output=True).stdout
    size = w * h + 1024
    assert len(raw) % size == 0, len(raw)
    for at in range(0, len(raw), size):
        bgra = raw[at + w * h:at + size]
        rgb = bytearray()
        for i in range(256):
            rgb += bytes((bgra[4 * i + 2], bgra[4 * i + 1], bgra[4 * i]))
        yield raw[at:at + w * h], rgb


def pillow_frames(path, w, h):
    from PIL import Image
    im = Image.open(path)
    for i in range(im.n_frames):
        im.seek(i)
        palette = (im.getpalette() or []) + [0] * 768
        yield im.tobytes(), palette[:768]


def ffmpeg_rgb(path, w, h):
    raw = subprocess.run(["ffmpeg", "-hide_banner", "-v", "error", "-i", path, "-fps_mode", "passthrough",
                          "-f", "rawvideo", "-pix_fmt", "rgb24", "-"], check=True, capture_output=True).stdout
    size = 3 * w * h
    assert len(raw) % size == 0, len(raw)
    for at in range(0, len(raw), size):
        yield raw[at:at + size]


decoder, path, w, h = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
shift = int(sys.argv[5]) if len(sys.argv) > 5 else 0
if decoder == "ffmpeg-rgb":
    for n, rgb in enumerate(ffmpeg_rgb(path, w, h), 1):
        print(n, sha(rgb))
    sys.exit(0)
frames = ffmpeg_frames if decoder == "ffmpeg" else pillow_frames
for n, (indices, palette) in enumerate(frames(path, w, h), 1):
    print(n, sha(indices), sha(c >> shift for c in palette))
