"""Installing: cmake --install puts the package into the prefix, where it
finds the libraries relative to itself even with the prefix moved; pip
installs it offline from the source folder."""

import os
import re
import shutil
import subprocess
import sys

import pytest

from conftest import HERE, shared_path

# The package's path, a sample's page count through Pillow, and the size of
# a copy of it packed (the packer loaded from beside the module).
CHECK = ("import shutil, flicfilter, flicfilter.pillow; from PIL import Image; "
         "print(flicfilter.__file__); print(Image.open(%(sample)r).n_frames); "
         "shutil.copy(%(sample)r, 'copy.flc'); print(flicfilter.pack('copy.flc'))")
PACKED_SIZE = "8322"


def build_dir():
    build = os.environ.get("FLIC_BUILD_DIR")
    if not build or not os.environ.get("FLIC_CMAKE"):
        pytest.skip("FLIC_BUILD_DIR and FLIC_CMAKE name no build (ctest sets them)")
    return build


def cached(build, name):
    with open(os.path.join(build, "CMakeCache.txt")) as f:
        found = re.search(r"^%s:[A-Z]*=(.*)$" % name, f.read(), re.M)
    return found.group(1) if found else None


def run_check(python, env, cwd):
    pytest.importorskip("PIL.Image")
    done = subprocess.run([python, "-c", CHECK % {"sample": shared_path("samples", "2422.flc")}], env=env, cwd=cwd,
                          capture_output=True, text=True)
    assert done.returncode == 0, done.stderr
    return done.stdout.split()


def test_installed_into_a_moved_prefix(tmp_path):
    build = build_dir()
    site = cached(build, "FLIC_PYTHON_DIR")
    subprocess.run([os.environ["FLIC_CMAKE"], "--install", build, "--prefix", str(tmp_path / "first")], check=True,
                   capture_output=True)
    moved = tmp_path / "moved"
    (tmp_path / "first").rename(moved)
    env = {k: v for k, v in os.environ.items() if k not in ("FLICFILTER_LIBDIR", "PYTHONPATH")}
    env["PYTHONPATH"] = str(moved / site)
    where, frames, packed = run_check(sys.executable, env, str(tmp_path))
    assert where == str(moved / site / "flicfilter" / "__init__.py")
    assert (frames, packed) == ("27", PACKED_SIZE)


def test_pip_installs_offline(tmp_path):
    build = build_dir()
    # The package's folder and the host's list of result codes it is built with.
    source = tmp_path / "source"
    shutil.copytree(os.path.dirname(HERE), source / "python", ignore=shutil.ignore_patterns("__pycache__", "tests"))
    (source / "host").mkdir()
    shutil.copy(os.path.join(os.path.dirname(HERE), "..", "host", "result_list.h"), source / "host")
    venv = tmp_path / "venv"
    made = subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", str(venv)], capture_output=True)
    if made.returncode != 0:
        pytest.skip("no venv with pip (python3-venv): %s" % made.stderr.decode().strip())
    python = str(venv / "bin" / "python")
    subprocess.run([python, "-m", "pip", "install", "--no-index", "-q", str(source / "python")], check=True,
                   capture_output=True)
    env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    env["FLICFILTER_LIBDIR"] = build
    where, frames, packed = run_check(python, env, str(tmp_path))
    assert where.startswith(str(venv)) and (frames, packed) == ("27", PACKED_SIZE)
