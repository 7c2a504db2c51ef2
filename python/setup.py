"""pip install ./python: the pure-Python package. It needs the project's
shared libraries at run time: installed (cmake --install) into a prefix on
the system's library path, or named by FLICFILTER_LIBDIR."""

import os
import re

from setuptools import setup


def project_version():
    """The version the top-level CMakeLists.txt gives the project."""
    try:
        with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "CMakeLists.txt")) as f:
            found = re.search(r"project\(\s*flicfilter\s+VERSION\s+([0-9.]+)", f.read())
    except OSError:
        found = None
    return found.group(1) if found else "0.0.0"


setup(
    name="flicfilter",
    version=project_version(),
    description="FLI and FLC animations through the FLIC filter module, and a Pillow plugin",
    packages=["flicfilter"],
    python_requires=">=3.7",
    extras_require={"pillow": ["Pillow"]},
)
