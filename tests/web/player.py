#!/usr/bin/env python3
"""The player page (web/index.html) in headless Chromium, opened from disk.

  player.py test PAGE FLIC SAMPLES WORKDIR [SCREENSHOT]
      every sample loaded through the file input, its pages read from
      canvas#page against `flic export`; playback timing; damaged and cut
      files; an FLC saved by the page and one made of GIF frames, checked
      with `flic framehash`. Exit 77 (skipped) without Chromium, its driver,
      selenium or Pillow.
  player.py bench PAGE FILE.flc
      one line of JSON: the milliseconds of stepping through every page of
      the file in the page (show(1) .. show(last), performance.now()),
      fastest and median of three walks.
"""
import base64
import hashlib
import json
import os
import shutil
import statistics
import subprocess
import sys
import time

SKIP = 77
PLAY_MS = 2000

# Every page of the file shown in turn, its canvas hashed in the page.
PAGE_DIGESTS = """
const done = arguments[arguments.length - 1];
(async () => {
  const canvas = document.getElementById('page');
  const context = canvas.getContext('2d');
  const out = [];
  for (let p = 1; p <= flicPlayer.info().pages; ++p) {
    flicPlayer.show(p);
    const data = context.getImageData(0, 0, canvas.width, canvas.height).data;
    const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', data));
    out.push(Array.from(digest, (b) => b.toString(16).padStart(2, '0')).join(''));
  }
  return out;
})().then(done, (e) => done('error: ' + e));
"""

# The canvas as [width, height, base64 of its RGBA bytes].
CANVAS_BYTES = """
const canvas = document.getElementById('page');
const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
let text = '';
for (let i = 0; i < data.length; i += 0x8000) text += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
return [canvas.width, canvas.height, btoa(text)];
"""

# PLAY_MS of playback from page 1, sampled at every animation frame: the
# pages the player advanced against those due by then.
PLAYBACK = """
const [delay, playMs, done] = arguments;
flicPlayer.show(1);
const before = flicPlayer.advanced();
flicPlayer.play();
const start = performance.now();
let behind = 0, ahead = 0;
function sample() {
  const t = performance.now() - start;
  const got = flicPlayer.advanced() - before;
  const due = Math.floor(t / delay);
  behind = Math.max(behind, due - got);
  ahead = Math.max(ahead, got - due);
  if (t < playMs) { requestAnimationFrame(sample); return; }
  flicPlayer.pause();
  done({elapsed: t, advanced: got, behind: behind, ahead: ahead});
}
requestAnimationFrame(sample);
"""

# show() of every page in order, three times: milliseconds of each walk.
STEP_ALL = """
const times = [];
const n = flicPlayer.info().pages;
for (let round = 0; round < 3; ++round) {
  const t0 = performance.now();
  for (let p = 1; p <= n; ++p) flicPlayer.show(p);
  times.push(performance.now() - t0);
}
return times;
"""

SAVE_FLC = """
const bytes = flicPlayer.saveFlc();
let text = '';
for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
return btoa(text);
"""


def browser():
    """A headless Chromium, or None when something it needs is missing."""
    try:
        from selenium import webdriver
    except ImportError:
        return None
    if not shutil.which("chromedriver") or not (shutil.which("chromium") or shutil.which("chromium-browser")):
        return None
    options = webdriver.ChromeOptions()
    for argument in ("--headless=new", "--no-sandbox", "--allow-file-access-from-files",
                     "--window-size=1100,760", "--disable-gpu"):
        options.add_argument(argument)
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    driver = webdriver.Chrome(options=options)
    driver.set_script_timeout(300)
    return driver


def open_page(driver, page):
    driver.get("file://" + os.path.abspath(page))
    driver.execute_async_script("flicPlayer.ready().then(arguments[0])")


def load(driver, *paths):
    """The files through the file input, as a user picks them: info()."""
    loads = driver.execute_script("return flicPlayer.loads()")
    chooser = driver.find_element("id", "file")
    chooser.clear()
    chooser.send_keys("\n".join(os.path.abspath(p) for p in paths))
    deadline = time.time() + 120
    while driver.execute_script("return flicPlayer.loads()") == loads:
        if time.time() > deadline:
            raise AssertionError("the page did not take " + paths[0])
        time.sleep(0.02)
    driver.execute_script("flicPlayer.pause()")
    return driver.execute_script("return flicPlayer.info()")


def text_of(driver, element_id):
    return driver.execute_script("return document.getElementById(arguments[0]).textContent", element_id)


def run(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


class Checks:
    def __init__(self):
        self.failures = []

    def expect(self, ok, what):
        print(("ok    " if ok else "FAIL  ") + what)
        if not ok:
            self.failures.append(what)


def exported_digests(flic, path, folder):
    """sha256 of each page's RGBA bytes as `flic export` writes the pages."""
    from PIL import Image
    shutil.rmtree(folder, ignore_errors=True)
    run(flic, "export", path, folder, "--quiet")
    names = sorted(n for n in os.listdir(folder) if n.endswith(".png"))
    images = [Image.open(os.path.join(folder, n)).convert("RGBA") for n in names]
    return [hashlib.sha256(i.tobytes()).hexdigest() for i in images], images


def decodable_pages(flic, path):
    """How many pages the native tool reads before the first that fails."""
    result = subprocess.run([flic, "framehash", path], capture_output=True, text=True)
    return len(result.stdout.splitlines())


def check_samples(driver, checks, flic, samples, work):
    for name in sorted(os.listdir(samples)):
        path = os.path.join(samples, name)
        if not name.lower().endswith((".fli", ".flc")):
            continue
        info = load(driver, path)
        digests, images = exported_digests(flic, path, os.path.join(work, "export-" + name + "-pages"))
        checks.expect(info["name"] == name and info["pages"] == len(digests) and info["error"] == "",
                      "%s opens: %d of %d pages, error %r" % (name, info["pages"], len(digests), info["error"]))
        for page in sorted({min(p, len(digests)) for p in (1, 2, (len(digests) + 1) // 2, len(digests))}):
            driver.execute_script("flicPlayer.show(arguments[0])", page)
            width, height, data = driver.execute_script(CANVAS_BYTES)
            rgba = base64.b64decode(data)
            want = images[page - 1]
            same = (width, height) == want.size and rgba == want.tobytes()
            where = ""
            if not same and (width, height) == want.size:
                first = next(i for i in range(len(rgba)) if rgba[i] != want.tobytes()[i]) // 4
                where = " (first differing pixel %d,%d)" % (first % width, first // width)
            checks.expect(same and driver.execute_script("return flicPlayer.page()") == page,
                          "%s page %d on the canvas is the exported page%s" % (name, page, where))
        shown = driver.execute_async_script(PAGE_DIGESTS)
        wrong = [i + 1 for i, (a, b) in enumerate(zip(shown, digests)) if a != b]
        checks.expect(shown == digests, "%s: all %d pages as exported (differing: %s)" % (name, len(digests), wrong[:5]))


def check_generated(driver, checks, flic, work):
    """flicgen's sprites over a cycled band, of a width that is no multiple
    of 16: every page as exported, through colour cycling (every 4th
    frame), a fade of some entries (150th) and a new palette (500th), which
    the page redraws only where they show."""
    flicgen = os.path.join(os.path.dirname(os.path.abspath(flic)), "flicgen")
    if not os.access(flicgen, os.X_OK):
        print("skip  generated file: no flicgen beside " + flic)
        return
    path = os.path.join(work, "gen37x23.flc")
    run(flicgen, path, "--size", "37x23", "--frames", "520", "--seed", "5")
    load(driver, path)
    digests, _ = exported_digests(flic, path, os.path.join(work, "export-gen37x23"))
    shown = driver.execute_async_script(PAGE_DIGESTS)
    wrong = [i + 1 for i, (a, b) in enumerate(zip(shown, digests)) if a != b]
    checks.expect(len(digests) == 520 and shown == digests,
                  "flicgen's 37x23 x 520: all pages as exported (differing: %s)" % wrong[:5])


def check_damaged(driver, checks, flic, samples, work):
    """A cut file and the damaged samples: the pages that decode, and why not more."""
    a = os.path.join(samples, "a.fli")
    cut = os.path.join(work, "cut.fli")
    with open(a, "rb") as source, open(cut, "wb") as out:
        out.write(source.read(60000))
    native = decodable_pages(flic, cut)
    info = load(driver, cut)
    want = "Plays pages 1-%d of %d: page %d does not decode." % (native, info["frames"], native + 1)
    checks.expect(info["pages"] == native and info["error"] == want and text_of(driver, "error") == want,
                  "cut a.fli: %r (native reads %d pages)" % (info["error"], native))
    checks.expect("ends 152 bytes early" in text_of(driver, "check"), "cut a.fli: the check says where the frame ends")
    driver.execute_script("flicPlayer.show(arguments[0])", native)
    checks.expect(driver.execute_script("return flicPlayer.page()") == native, "cut a.fli shows its last page")
    bad = os.path.join(samples, "bad")
    names = sorted(os.listdir(bad)) if os.path.isdir(bad) else []
    mismatched = []
    for name in names:
        path = os.path.join(bad, name)
        info = load(driver, path)
        native = decodable_pages(flic, path)
        said = info["error"] != "" or info["pages"] == info["frames"] > 0
        if info["pages"] != native or not said or not text_of(driver, "check"):
            mismatched.append((name, info["pages"], native, info["error"]))
    checks.expect(not mismatched, "%d damaged samples play the pages the tool reads and say why not more: %s"
                  % (len(names), mismatched[:3]))


def check_playback(driver, checks, path, label):
    info = load(driver, path)
    delay = info["delay_ms"] or 100
    result = driver.execute_async_script(PLAYBACK, delay, PLAY_MS)
    mean = result["elapsed"] / max(result["advanced"], 1)
    # Every frame is applied in order; at no animation frame is the page
    # drawn more than two pages off the schedule (one is a frame's rounding).
    checks.expect(abs(mean - delay) <= 0.1 * delay and result["behind"] <= 2 and result["ahead"] <= 1,
                  "%s plays at %.2f ms a page for %d ms (file: %d ms); at most %d behind, %d ahead"
                  % (label, mean, result["elapsed"], delay, result["behind"], result["ahead"]))


def check_saved_flc(driver, checks, flic, samples, work):
    a = os.path.join(samples, "a.fli")
    load(driver, a)
    driver.execute_script("document.getElementById('speed').value = '50'")
    saved = os.path.join(work, "saved.flc")
    with open(saved, "wb") as out:
        out.write(base64.b64decode(driver.execute_script(SAVE_FLC)))
    driver.execute_script("document.getElementById('speed').value = ''")
    header = json.loads(run(flic, "info", "--json", saved))
    checks.expect(run(flic, "framehash", saved) == run(flic, "framehash", a)
                  and header["format"] == "FLC" and header["delay_ms"] == 50,
                  "a.fli saved by the page at 50 ms: an FLC of the same pages (%d bytes)" % os.path.getsize(saved))


def check_gif_frames(driver, checks, flic, samples, work):
    """2422.flc as a GIF by the tool, dropped on the page: an FLC of its pages."""
    source = os.path.join(samples, "2422.flc")
    gif = os.path.join(work, "2422.gif")
    run(flic, "gif", source, gif, "--force")
    if not driver.execute_script("return typeof ImageDecoder !== 'undefined'"):
        print("skip  GIF frames: this browser has no ImageDecoder")
        return
    info = load(driver, gif)
    digests, _ = exported_digests(flic, source, os.path.join(work, "export-2422"))
    shown = driver.execute_async_script(PAGE_DIGESTS)
    checks.expect(info["name"] == "2422.flc" and shown == digests,
                  "2422.gif made into an FLC in the page: %d pages as 2422.flc's (message %r)"
                  % (info["pages"], text_of(driver, "message")))


def test(page, flic, samples, work, screenshot=None):
    try:
        import PIL  # noqa: F401  (the exported pages are read with Pillow)
    except ImportError:
        print("skip: no Pillow")
        return SKIP
    if not os.path.isdir(samples):
        print("skip: no samples in " + samples)
        return SKIP
    driver = browser()
    if not driver:
        print("skip: no headless Chromium (chromium, chromium-driver, python3-selenium)")
        return SKIP
    os.makedirs(work, exist_ok=True)
    checks = Checks()
    try:
        open_page(driver, page)
        check_samples(driver, checks, flic, samples, work)
        check_generated(driver, checks, flic, work)
        check_damaged(driver, checks, flic, samples, work)
        check_saved_flc(driver, checks, flic, samples, work)
        check_gif_frames(driver, checks, flic, samples, work)
        check_playback(driver, checks, os.path.join(samples, "a.fli"), "a.fli")
        fast = os.path.join(work, "x4000.flc")
        if not os.path.exists(fast):
            run(flic, "sample", fast, "--frames", "4000", "--size", "320x200", "--fps", "70", "--quiet")
        check_playback(driver, checks, fast, "4000 pages of 320x200 at 70 fps")
        times = driver.execute_script(STEP_ALL)
        print("info  stepping 4000 pages of 320x200: %.3f ms a page (fastest of 3 walks)" % (min(times) / 4000))
        errors = [e for e in driver.get_log("browser") if e["level"] == "SEVERE"]
        checks.expect(not errors, "no errors in the browser's console: %s" % errors[:3])
        if screenshot:
            load(driver, os.path.join(samples, "a.fli"))
            driver.execute_script("flicPlayer.play()")
            time.sleep(1.5)
            driver.save_screenshot(screenshot)
    finally:
        driver.quit()
    print("%d failed" % len(checks.failures) if checks.failures else "all passed")
    return 1 if checks.failures else 0


def bench(page, path):
    driver = browser()
    if not driver:
        print("bench: no headless Chromium", file=sys.stderr)
        return SKIP
    try:
        open_page(driver, page)
        load(driver, path)
        times = driver.execute_script(STEP_ALL)
    finally:
        driver.quit()
    print(json.dumps({"min": min(times) / 1000, "median": statistics.median(times) / 1000}))
    return 0


if __name__ == "__main__":
    if len(sys.argv) >= 6 and sys.argv[1] == "test":
        sys.exit(test(*sys.argv[2:7]))
    if len(sys.argv) == 4 and sys.argv[1] == "bench":
        sys.exit(bench(*sys.argv[2:]))
    print(__doc__, file=sys.stderr)
    sys.exit(2)
