"""pip install ./python: the pure-Python package. It needs the project's
shared libraries at run time: installed (cmake --install) into a prefix on
the system's library path, or named by FLICFILTER_LIBDIR; and, when built,
the host's list of result codes from the checkout (host/result_list.h)."""

import os
import re

from setuptools import setup
from setuptools.command.build_py import build_py

HERE = os.path.dirname(os.path.abspath(__file__))
RESULT_LIST = os.path.join(HERE, "..", "host", "result_list.h")


def project_version():
    """The version the top-level CMakeLists.txt gives the project."""
    try:
        with open(os.path.join(HERE, "..", "CMakeLists.txt")) as f:
            found = re.search(r"project\(\s*flicfilter\s+VERSION\s+([0-9.]+)", f.read())
    except OSError:
        found = None
    return found.group(1) if found else "0.0.0"


class BuildWithResultList(build_py):
    """Puts the result list, which flicfilter/errors.py reads, into the package."""

    def run(self):
        super().run()
        self.copy_file(RESULT_LIST, os.path.join(self.build_lib, "flicfilter", "result_list.h"))


setup(
    name="flicfilter",
    version=project_version(),
    description="FLI and FLC animations through the FLIC C library and filter module, and a Pillow plugin",
    packages=["flicfilter"],
    python_requires=">=3.7",
    extras_require={"pillow": ["Pillow"]},
    cmdclass={"build_py": BuildWithResultList},
)
