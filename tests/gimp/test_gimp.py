#!/usr/bin/env python3
"""The GIMP plug-in in the real GIMP: one gimp-console-2.10 batch, in a
private GIMP directory (no user's configuration is read or written), opens
files through file-flicfilter-load and saves every layer (in one PNG per
file, the layers one below the other: the PNG plug-in runs once), exports
images through file-flicfilter-save and asks for thumbnails; the results are
then held against the flic tool (export, framehash, info, stamp), Pillow and
ffprobe.

Usage: test_gimp.py FLIC PLUG_IN_DIR [SHARED_DIR]
Exits 77 (skipped) without gimp-console-2.10 or Pillow.
"""

import json
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

SKIP = 77
GIMP_INDEXED, GIMP_RGB = 2, 0  # gimp-image-base-type
GIMP_INDEXED_IMAGE = 4  # the thumbnail's image-type
# What a sanitizer build of the plug-in prints when it finds a fault.
SANITIZER_REPORT = re.compile(r"ERROR: (Address|Leak)Sanitizer|runtime error:")
SAMPLES = ["a.fli", "2422.flc", "hopper.fli", "hopper_palette_chunk_second.fli"]

# Script-Fu helpers: results go to a file, one "|"-separated line each.
PRELUDE = r"""
(define port (open-output-file RESULTS))
(define (say . items)
  (for-each (lambda (x) (display x port) (display "|" port)) items)
  (newline port))
(define (layers-bottom-first img)
  (let* ((r (gimp-image-get-layers img)) (n (car r)) (v (cadr r)))
    (let loop ((i 0) (acc '()))
      (if (< i n) (loop (+ i 1) (cons (vector-ref v i) acc)) acc))))
(define (save-png img drawable file)
  (file-png-save RUN-NONINTERACTIVE img drawable file file 0 9 0 0 0 0 0))
; Every layer of img, page 1 at the top, in one PNG (one run of the PNG
; plug-in, not one per layer): copies of the layers one below the other.
(define (save-layers label img file)
  (let* ((ls (layers-bottom-first img)) (h (car (gimp-image-height img)))
         (strip (car (gimp-image-new (car (gimp-image-width img)) (* h (length ls))
                                     (car (gimp-image-base-type img)))))
         (colormap (gimp-image-get-colormap img)))
    (if (> (car colormap) 0) (gimp-image-set-colormap strip (car colormap) (cadr colormap)))
    (let loop ((ls ls) (i 0))
      (if (pair? ls)
          (let ((copy (car (gimp-layer-new-from-drawable (car ls) strip))))
            (gimp-image-insert-layer strip copy 0 0)
            (gimp-layer-set-offsets copy 0 (* i h))
            (say "layer" label (+ i 1) (car (gimp-item-get-name (car ls))))
            (loop (cdr ls) (+ i 1)))))
    (save-png strip (car (gimp-image-merge-visible-layers strip CLIP-TO-IMAGE)) file)
    (gimp-image-delete strip)))
(define (top-layer img) (vector-ref (cadr (gimp-image-get-layers img)) 0))
(define (describe label img)
  (say "image" label (car (gimp-image-base-type img)) (car (gimp-image-width img))
       (car (gimp-image-height img)) (car (gimp-image-get-layers img))))
; Opens file through the plug-in, saves its layers in the PNG strip (#f:
; none) and exports it to each of exports (variant by name, stamp on).
(define (open-file label file palettes strip exports)
  (let ((img (car (file-flicfilter-load RUN-NONINTERACTIVE file file palettes))))
    (describe label img)
    (if strip (save-layers label img strip))
    (for-each (lambda (out) (file-flicfilter-save RUN-NONINTERACTIVE img (top-layer img) out out 100 0 1))
              exports)
    (gimp-image-delete img)))
; The loader GIMP picks for a name.
(define (picked label file)
  (let ((img (car (gimp-file-load RUN-NONINTERACTIVE file file))))
    (describe label img)
    (gimp-image-delete img)))
(define (thumb label file size png)
  (let* ((r (file-flicfilter-load-thumb file size)) (img (car r)))
    (say "thumb" label (car (gimp-image-width img)) (car (gimp-image-height img))
         (list-ref r 1) (list-ref r 2) (list-ref r 3) (list-ref r 4))
    (save-png img (top-layer img) png)
    (gimp-image-delete img)))
(define (add-layer img w h x y colour name)
  (let ((layer (car (gimp-layer-new img w h RGBA-IMAGE name 100 LAYER-MODE-NORMAL))))
    (gimp-image-insert-layer img layer 0 0)
    (gimp-layer-set-offsets layer x y)
    (gimp-context-set-foreground colour)
    (gimp-drawable-fill layer FILL-FOREGROUND)
    layer))
(define (names img) (map (lambda (l) (car (gimp-item-get-name l))) (layers-bottom-first img)))
(define (job label thunk) (say "job" label (catch "failed" (begin (thunk) "done"))))
"""

# The exports of images made here: three layers of 100, 100 and 300 ms
# (a layer with offsets drawn over page 1, one partly outside the canvas
# alone over black); two layers without tags at the default delay; delays
# of 1, 4000 and 4000 ms, whose 8001 frames a file cannot hold.
EXPORTS = r"""
(job "three" (lambda ()
  (let ((img (car (gimp-image-new 64 48 RGB))) (images (car (gimp-image-list))))
    (add-layer img 64 48 0 0 '(255 0 0) "Frame 1 (100ms) (replace)")
    (add-layer img 32 24 16 12 '(0 255 0) "Frame 2 (100ms) (combine)")
    (add-layer img 40 30 30 20 '(0 0 255) "Frame 3 (300ms) (replace)")
    (file-flicfilter-save RUN-NONINTERACTIVE img (top-layer img) (out "three.flc") "three.flc" 100 0 1)
    (file-flicfilter-save RUN-NONINTERACTIVE img (top-layer img) (out "three-nostamp.flc") "x" 100 2 0)
    (file-flicfilter-save RUN-NONINTERACTIVE img (top-layer img) (out "three.fli") "three.fli" 100 0 1)
    (gimp-file-save RUN-NONINTERACTIVE img (top-layer img) (out "three-picked.flc") "three-picked.flc")
    (say "after" "three" (car (gimp-image-base-type img)) (car (gimp-image-get-layers img))
         (apply string-append (names img)) (- (car (gimp-image-list)) images)))))
(job "two" (lambda ()
  (let ((img (car (gimp-image-new 64 48 RGB))))
    (add-layer img 64 48 0 0 '(255 0 0) "Background")
    (add-layer img 32 24 16 12 '(0 255 0) "Layer 2")
    (file-flicfilter-save RUN-NONINTERACTIVE img (top-layer img) (out "two.flc") "two.flc" 250 0 1))))
(job "long" (lambda ()
  (let ((img (car (gimp-image-new 8 8 RGB))))
    (add-layer img 8 8 0 0 '(255 0 0) "Frame 1 (1ms)")
    (add-layer img 8 8 0 0 '(0 255 0) "Frame 2 (4000ms)")
    (add-layer img 8 8 0 0 '(0 0 255) "Frame 3 (4000ms)")
    (file-flicfilter-save RUN-NONINTERACTIVE img (top-layer img) (out "long.flc") "long.flc" 100 0 1))))
(job "big-fli" (lambda ()
  (let ((img (car (gimp-image-new 400 300 RGB))))
    (add-layer img 400 300 0 0 '(255 0 0) "Frame 1")
    (file-flicfilter-save RUN-NONINTERACTIVE img (top-layer img) (out "big.fli") "big.fli" 100 0 1))))
"""

THREE_NAMES = "Frame 1 (100ms) (replace)Frame 2 (100ms) (combine)Frame 3 (300ms) (replace)"


def scheme(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


class Test:
    def __init__(self, flic, plug_ins, shared, work):
        from PIL import Image

        self.Image = Image
        self.flic, self.plug_ins, self.work = flic, plug_ins, work
        samples = os.path.join(shared, "samples") if shared else ""
        self.samples = samples if samples and os.path.isdir(samples) else None
        self.failures = 0
        self.jobs = []  # Script-Fu lines
        self.loaded = {}  # label: (file, expected pages)

    # --- reporting ---------------------------------------------------------
    def check(self, ok, what):
        print(("  ok   " if ok else "  FAIL ") + what)
        self.failures += 0 if ok else 1
        return ok

    def path(self, *parts):
        return os.path.join(self.work, *parts)

    def tool(self, *args, check=True):
        return subprocess.run([self.flic, *args], check=check, capture_output=True, text=True).stdout

    def info(self, file):
        return json.loads(self.tool("info", "--json", file))

    def framehash(self, file):
        return [line.split() for line in self.tool("framehash", file).splitlines()]

    def rgb(self, png):
        with self.Image.open(png) as image:
            return image.convert("RGB").tobytes()

    # --- what the batch does -----------------------------------------------
    def open_job(self, label, file, palettes=0, layers=True, exports=()):
        """file opened through the plug-in; its layers in the PNG
        layers/LABEL.png, and exported to out/NAME for each of exports."""
        strip = self.path("layers", label + ".png")
        outs = "(list %s)" % " ".join(scheme(self.path("out", name)) for name in exports)
        self.jobs.append('(job "open %s" (lambda () (open-file %s %s %d %s %s)))'
                         % (label, scheme(label), scheme(file), palettes, scheme(strip) if layers else "#f", outs))

    def export_pages(self, file, label, keep_going=False):
        """file's pages as the tool exports them: a list of PNG paths."""
        folder = self.path("expected", label + "-pages")
        args = ["export", file, folder, "--quiet"] + (["--keep-going"] if keep_going else [])
        subprocess.run([self.flic, *args], capture_output=True)
        return [os.path.join(folder, name) for name in sorted(os.listdir(folder))] if os.path.isdir(folder) else []

    def prepare(self):
        for folder in ["gimp", "out", "layers", "expected", "xdg"]:
            os.makedirs(self.path(folder))
        for folder in ["plug-ins", "gradients", "brushes", "patterns", "palettes", "scripts"]:
            os.makedirs(self.path("gimp", folder))
        with open(self.path("gimp", "gimprc"), "w") as f:
            f.write('(plug-in-path "%s:${gimp_plug_in_dir}/plug-ins")\n' % self.plug_ins)
        self.sample = self.path("sample.flc")
        self.tool("sample", self.sample, "--frames", "12", "--size", "96x64", "--speed", "80", "--quiet")
        shutil.copy(self.sample, self.path("sample.anim"))
        self.make_cut()
        self.open_job("sample", self.sample, exports=["sample.flc"])
        self.open_job("cut", self.cut)
        self.jobs.append('(job "picked flc" (lambda () (picked "picked flc" %s)))' % scheme(self.sample))
        self.jobs.append('(job "picked magic" (lambda () (picked "picked magic" %s)))'
                         % scheme(self.path("sample.anim")))
        self.jobs.append('(job "thumb sample" (lambda () (thumb "sample" %s 128 %s)))'
                         % (scheme(self.sample), scheme(self.path("out", "thumb-sample.png"))))
        if self.samples:
            for name in SAMPLES:
                self.open_job(name, os.path.join(self.samples, name), exports=[name + ".flc"])
            self.open_job("a.fli first palette", os.path.join(self.samples, "a.fli"), palettes=1, layers=False,
                          exports=["a-first.flc"])
            self.open_job("2422 as fli", os.path.join(self.samples, "2422.flc"), layers=False, exports=["2422.fli"])
            for name, size in [("2422.flc", 128), ("a.fli", 128)]:
                self.jobs.append('(job "thumb %s" (lambda () (thumb %s %s %d %s)))'
                                 % (name, scheme(name), scheme(os.path.join(self.samples, name)), size,
                                    scheme(self.path("out", "thumb-%s.png" % name))))
        with open(self.path("batch.scm"), "w") as f:
            f.write("(define RESULTS %s)\n" % scheme(self.path("results")))
            f.write("(define (out name) (string-append %s name))\n" % scheme(self.path("out") + "/"))
            f.write(PRELUDE + "\n".join(self.jobs) + "\n" + EXPORTS + "(close-output-port port)\n")

    def make_cut(self):
        """sample.flc cut in the middle of frame 6 (a page that then cannot
        decode), the frames walked from the header's oframe1."""
        with open(self.sample, "rb") as f:
            data = f.read()
        offset = struct.unpack_from("<I", data, 80)[0]
        for _ in range(6):
            offset += struct.unpack_from("<I", data, offset)[0]
        frame_size = struct.unpack_from("<I", data, offset)[0]
        self.cut = self.path("cut.flc")
        with open(self.cut, "wb") as f:
            f.write(data[: offset + frame_size // 2])

    def run_gimp(self):
        env = dict(os.environ, GIMP2_DIRECTORY=self.path("gimp"), XDG_CACHE_HOME=self.path("xdg"),
                   XDG_CONFIG_HOME=self.path("xdg"), XDG_DATA_HOME=self.path("xdg"))
        command = ["gimp-console-2.10", "-i", "-d", "-f", "-b", "(load %s)" % scheme(self.path("batch.scm")),
                   "-b", "(gimp-quit 0)"]
        run = subprocess.run(command, env=env, capture_output=True, text=True, timeout=1200)
        self.gimp_output = run.stdout + run.stderr
        self.results = {}
        if os.path.exists(self.path("results")):
            with open(self.path("results")) as f:
                for line in f:
                    fields = line.rstrip("\n").split("|")[:-1]
                    self.results.setdefault((fields[0], fields[1]), []).append(fields[2:])
        ran = self.check(run.returncode == 0 and ("job", "big-fli") in self.results,
                         "gimp-console-2.10 ran the batch (exit %d)" % run.returncode)
        reports = [line for line in self.gimp_output.splitlines() if SANITIZER_REPORT.search(line)]
        self.check(not reports, "no sanitizer report from the plug-in%s" % (": %s" % reports[:3] if reports else ""))
        failed = [label for (kind, label), rows in self.results.items() if kind == "job" and rows[0][0] != "done"]
        self.check(failed == ["big-fli"], "every job but the oversized FLI ran: failed %s" % failed)
        if not ran or failed != ["big-fli"]:
            print(self.gimp_output)

    def result(self, kind, label):
        return self.results.get((kind, label), [])

    # --- checks ------------------------------------------------------------
    def check_layers(self, label, file, expected, indexed):
        """The image and its layers: one per page that decodes, named for
        the page and the file's delay, pixel for pixel the tool's pages."""
        info = self.info(file)
        image = self.result("image", label)
        want = [str(GIMP_INDEXED if indexed else GIMP_RGB), str(info["width"]), str(info["height"]),
                str(len(expected))]
        self.check(image == [want], "%s: %s image of %d layers: %s" % (
            label, "an indexed" if indexed else "an RGB", len(expected), image))
        names = [row[1] for row in self.result("layer", label)]
        want_names = ["Frame %d (%dms) (replace)" % (i + 1, info["delay_ms"]) for i in range(len(expected))]
        self.check(names == want_names, "%s: layers named %r ... %r" % (label, want_names[0], want_names[-1]))
        strip = self.path("layers", label + ".png")
        layers = self.rgb(strip) if os.path.exists(strip) else b""
        size = 3 * info["width"] * info["height"]
        differ = [i + 1 for i, page in enumerate(expected) if layers[i * size:(i + 1) * size] != self.rgb(page)]
        self.check(expected and not differ, "%s: %d layers pixel for pixel flic export's pages%s" % (
            label, len(expected), " (differ: %s)" % differ[:10] if differ else ""))

    def check_loads(self):
        pages = self.export_pages(self.sample, "sample")
        self.check_layers("sample", self.sample, pages, indexed=True)
        good = self.export_pages(self.cut, "cut", keep_going=True)
        self.check(0 < len(good) < 12, "cut.flc: flic export --keep-going gives %d of 12 pages" % len(good))
        self.check_layers("cut", self.cut, good, indexed=True)
        message = "page %d of 12 does not decode" % (len(good) + 1)
        self.check(message in self.gimp_output, "cut.flc: GIMP shows the message %r" % message)
        for label in ["picked flc", "picked magic"]:
            image = self.result("image", label)
            self.check(image and image[0][3] == "12", "%s: gimp-file-load gives the plug-in's 12 layers: %s"
                       % (label, image))
        if not self.samples:
            print("SKIP: no samples")
            return
        for name in SAMPLES:
            file = os.path.join(self.samples, name)
            one_palette = len({row[2] for row in self.framehash(file)}) == 1
            self.check_layers(name, file, self.export_pages(file, name), indexed=one_palette)

    def check_round_trips(self):
        """Images opened and exported again give the same pages."""
        out = self.path("out", "sample.flc")
        self.check(os.path.exists(out) and self.framehash(out) == self.framehash(self.sample),
                   "sample.flc opened and exported: flic framehash shows the same pages")
        if not self.samples:
            return
        for name in SAMPLES:
            original, copy = os.path.join(self.samples, name), self.path("out", name + ".flc")
            if len({row[2] for row in self.framehash(original)}) == 1:
                self.check(self.framehash(copy) == self.framehash(original),
                           "%s opened and exported: flic framehash shows the same pages" % name)
            else:
                pages = [self.rgb(p) for p in self.export_pages(original, name + " original")]
                again = [self.rgb(p) for p in self.export_pages(copy, name + " again")]
                self.check(pages == again, "%s (RGB) exported on one palette: the same colours, page for page" % name)
        a = os.path.join(self.samples, "a.fli")
        first = self.framehash(self.path("out", "a-first.flc"))
        self.check([row[1] for row in first] == [row[1] for row in self.framehash(a)]
                   and {row[2] for row in first} == {self.framehash(a)[0][2]},
                   "a.fli opened indexed with the first palette: every page's indices, page 1's palette")
        fli = self.path("out", "2422.fli")
        converted = self.path("2422-converted.fli")
        self.tool("convert", os.path.join(self.samples, "2422.flc"), converted)
        self.check(self.info(fli)["format"] == "FLI" and self.framehash(fli) == self.framehash(converted),
                   "2422.flc exported as .fli: an FLI of the pages flic convert gives")

    def check_thumbnails(self):
        info = self.info(self.sample)
        stamp = self.path("stamp-sample.png")
        self.tool("stamp", self.sample, stamp)
        want = [str(info["stamp_width"]), str(info["stamp_height"]), str(info["width"]), str(info["height"]),
                str(GIMP_INDEXED_IMAGE), str(info["frames"])]
        self.check(self.result("thumb", "sample") == [want], "thumbnail of sample.flc: its %dx%d stamp: %s"
                   % (info["stamp_width"], info["stamp_height"], self.result("thumb", "sample")))
        self.check(self.rgb(self.path("out", "thumb-sample.png")) == self.rgb(stamp),
                   "thumbnail of sample.flc: pixel for pixel flic stamp's")
        if self.samples:
            self.check(self.result("thumb", "2422.flc") == [["100", "63", "320", "200", "4", "27"]],
                       "thumbnail of 2422.flc: its 100x63 stamp: %s" % self.result("thumb", "2422.flc"))
            self.check(self.result("thumb", "a.fli") == [["128", "80", "320", "200", "4", "384"]],
                       "thumbnail of a.fli (no stamp): page 1 scaled to 128x80: %s" % self.result("thumb", "a.fli"))

    def expected_three(self):
        """The three pages the layers of the batch make, as RGB bytes."""
        def page(background, rects):
            pixels = bytearray(background * (64 * 48))
            for x0, y0, w, h, colour in rects:
                for y in range(y0, min(y0 + h, 48)):
                    for x in range(x0, min(x0 + w, 64)):
                        pixels[3 * (64 * y + x):3 * (64 * y + x) + 3] = colour
            return bytes(pixels)

        red, green, blue, black = b"\xff\0\0", b"\0\xff\0", b"\0\0\xff", b"\0\0\0"
        return [page(red, []), page(red, [(16, 12, 32, 24, green)]), page(black, [(30, 20, 40, 30, blue)])]

    def check_exports(self):
        three = self.path("out", "three.flc")
        if not self.check(os.path.exists(three), "three layers exported as three.flc"):
            return
        info = self.info(three)
        self.check((info["format"], info["frames"], info["delay_ms"], info["has_stamp"]) == ("FLC", 5, 100, True),
                   "three.flc: an FLC of 5 frames at 100 ms with a stamp: %s" % info)
        hashes = [row[1] for row in self.framehash(three)]
        self.check(len(hashes) == 5 and len(set(hashes[:3])) == 3 and hashes[2] == hashes[3] == hashes[4],
                   "three.flc: flic framehash shows page 3 as pages 3 to 5")
        pages = [self.rgb(p) for p in self.export_pages(three, "three")]
        a, b, c = self.expected_three()
        self.check(pages == [a, b, c, c, c], "three.flc: page 2 drawn over page 1 (combine), page 3 alone (replace)")
        if shutil.which("ffprobe"):
            times = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v", "-show_entries",
                                    "frame=pts_time", "-of", "csv=p=0", three],
                                   capture_output=True, text=True).stdout.split()
            shown = [round(float(t), 3) for t in times]
            self.check(shown[:5] == [0.0, 0.1, 0.2, 0.3, 0.4],
                       "three.flc: ffprobe's frame times %s: page 3 from 200 ms to 500 ms" % shown)
        else:
            print("SKIP: no ffprobe")
        nostamp = self.path("out", "three-nostamp.flc")
        self.check(not self.info(nostamp)["has_stamp"] and self.framehash(nostamp) == self.framehash(three),
                   "stamp 0: the same pages without a stamp")
        fli = self.path("out", "three.fli")
        self.check(self.info(fli)["format"] == "FLI" and [r[1] for r in self.framehash(fli)] == hashes,
                   "three.fli: an FLI by its name, the same indices")
        picked = self.path("out", "three-picked.flc")
        self.check(os.path.exists(picked) and self.framehash(picked) == self.framehash(three),
                   "gimp-file-save of .flc: the plug-in's export (5 FLC frames)")
        self.check(self.result("after", "three") == [[str(GIMP_RGB), "3", THREE_NAMES, "0"]],
                   "the RGB image stays as it was, and no image is left behind: %s" % self.result("after", "three"))
        two = self.path("out", "two.flc")
        info = self.info(two)
        self.check((info["frames"], info["delay_ms"]) == (2, 250)
                   and [self.rgb(p) for p in self.export_pages(two, "two")] == [a, b],
                   "layers without tags: the default delay, drawn over the page before: %s" % info)
        long = self.path("out", "long.flc")
        info = self.info(long) if os.path.exists(long) else {}
        self.check((info.get("frames"), info.get("delay_ms")) == (3, 4000)
                   and "every page shows for 4000 ms" in self.gimp_output,
                   "delays of 1, 4000 and 4000 ms (8001 frames): every page at the most common, and a message")
        self.check(not os.path.exists(self.path("out", "big.fli")) and "400x300" in self.gimp_output,
                   "a 400x300 image is refused as .fli, and nothing written")


def main(argv):
    if len(argv) < 3:
        print(__doc__)
        return 2
    if not shutil.which("gimp-console-2.10"):
        print("SKIP: no gimp-console-2.10")
        return SKIP
    try:
        import PIL  # noqa: F401
    except ImportError:
        print("SKIP: no Pillow")
        return SKIP
    with tempfile.TemporaryDirectory() as work:
        test = Test(argv[1], argv[2], argv[3] if len(argv) > 3 else "", work)
        test.prepare()
        test.run_gimp()
        test.check_loads()
        test.check_round_trips()
        test.check_thumbnails()
        test.check_exports()
    print("%d check(s) failed" % test.failures if test.failures else "all checks passed")
    return 1 if test.failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
