"""The ctypes declarations against the compiled headers: a field at the
wrong offset would hand the module garbage or let it write past a record."""

import ctypes
import os
import subprocess

import pytest

from flicfilter import _abi, _libflic
from flicfilter.errors import RESULTS


@pytest.fixture(scope="module")
def probe():
    path = os.environ.get("FLICFILTER_LAYOUT_PROBE")
    if not path:
        pytest.skip("FLICFILTER_LAYOUT_PROBE names no layout probe (ctest sets it)")
    sizes, offsets, constants, library = {}, {}, {}, {}
    for line in subprocess.run([path], check=True, capture_output=True, text=True).stdout.splitlines():
        kind, *rest = line.split()
        if kind == "size":
            sizes[rest[0]] = int(rest[1])
        elif kind == "offset":
            offsets[(rest[0], rest[1])] = int(rest[2])
        elif kind == "const":
            constants[rest[0]] = int(rest[1])
        else:
            library[(kind, rest[0])] = int(rest[1])
    return sizes, offsets, constants, library


def test_every_record_has_the_compiled_size_and_field_offsets(probe):
    sizes, offsets, _, _ = probe
    mirrored = {}
    for structure in _abi.STRUCTURES:
        assert ctypes.sizeof(structure) == sizes[structure.__name__], structure.__name__
        for name, _ in structure._fields_:
            mirrored[(structure.__name__, name)] = getattr(structure, name).offset
    assert mirrored == offsets


def test_codes_and_constants_are_the_headers(probe):
    _, _, constants, _ = probe
    for name, value in constants.items():
        if name.startswith(("FLT_SUCCESS", "FLT_ERR_", "KRN_ERR_")):
            assert value in RESULTS, name
            if name != "KRN_ERR_NO_MEMORY":  # the same value as FLT_ERR_NO_MEMORY
                assert RESULTS[value][0] == name
        else:
            assert getattr(_abi, name) == value, name


def test_the_c_librarys_records_and_codes(probe):
    # flic_info and flic_write_options are all ints, in the declared order.
    library = probe[3]
    for structure in (_libflic.FlicInfo, _libflic.FlicWriteOptions):
        assert ctypes.sizeof(structure) == library[("libsize", structure.__name__)], structure.__name__
    codes = {name: value for (kind, name), value in library.items() if kind == "libconst"}
    assert codes == {name: getattr(_libflic, name) for name in codes}
    assert set(_libflic.CODE_NAMES) == {value for name, value in codes.items() if name.startswith("FLIC_E_")}
