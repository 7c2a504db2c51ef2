"""Fixtures of the flicfilter package's tests: the shared samples and
reference digests, helpers for pages and for files left behind."""

import hashlib
import os
import random

import pytest

HERE = os.path.dirname(os.path.abspath(__file__))
SHARED = os.environ.get("FLIC_SHARED_DIR") or os.path.join(HERE, "..", "..", "..", "shared")
SAMPLES = ("a.fli", "2422.flc", "hopper.fli", "hopper_palette_chunk_second.fli")


def shared_path(*parts):
    path = os.path.join(SHARED, *parts)
    if not os.path.exists(path):
        pytest.skip("no shared data at %s" % path)
    return path


def reference_digests(sample):
    """[(indices sha256, palette sha256, palette >> 2 sha256)] by page."""
    with open(shared_path("reference", sample + ".txt")) as f:
        return [tuple(line.split()[1:4]) for line in f if line.strip()]


def sha256(data):
    return hashlib.sha256(data).hexdigest()


def tool():
    """The built flic tool (FLIC_BUILD_DIR, which ctest sets)."""
    path = os.path.join(os.environ.get("FLIC_BUILD_DIR", ""), "flic")
    if not os.environ.get("FLIC_BUILD_DIR") or not os.access(path, os.X_OK):
        pytest.skip("no flic tool: FLIC_BUILD_DIR names no build")
    return path


def random_page(width, height, seed, delay_ms=0):
    import flicfilter
    rng = random.Random(seed)
    return flicfilter.Page(width, height, bytes(rng.randrange(256) for _ in range(width * height)),
                           bytes(rng.randrange(256) for _ in range(768)), delay_ms)


@pytest.fixture
def pil():
    return pytest.importorskip("PIL.Image")


def listing(directory):
    return sorted(os.listdir(directory))
