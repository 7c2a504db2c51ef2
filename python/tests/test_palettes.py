"""Palettes the package hands to the kernel, or is handed by the module,
are released: a session of writes and reads leaves the kernel holding none."""

import ctypes

import pytest

import flicfilter
from flicfilter import _library
from conftest import random_page


class KrnCounters(ctypes.Structure):
    """The kernel test hooks' counters (imgkernel/kernel_test.h)."""
    _fields_ = [("openFiles", ctypes.c_int32), ("liveMem", ctypes.c_int32), ("liveBlocks", ctypes.c_int32),
                ("liveBitmaps", ctypes.c_int32), ("livePalettes", ctypes.c_int32), ("calls", ctypes.c_uint32),
                ("fileReads", ctypes.c_uint32), ("fileWrites", ctypes.c_uint32), ("bitmapPuts", ctypes.c_uint32),
                ("bytesRead", ctypes.c_uint64), ("systemReads", ctypes.c_uint32), ("systemBytes", ctypes.c_uint64),
                ("systemWrites", ctypes.c_uint32)]


def live_palettes():
    kernel = _library.libraries().kernel
    try:
        hook = kernel.krnTestCounters
    except AttributeError:
        pytest.skip("the kernel was built without its test hooks")
    counters = KrnCounters()
    hook(ctypes.byref(counters))
    return counters.livePalettes


def test_writes_and_reads_leave_no_palette(tmp_path):
    base = live_palettes()
    path = str(tmp_path / "movie.flc")
    pages = [random_page(8, 6, seed) for seed in range(50)]
    flicfilter.create(path, iter(pages))
    flicfilter.append(path, random_page(8, 6, 99))
    for _ in range(3):
        with flicfilter.open(path) as movie:
            assert [p.palette for p in movie][:50] == [p.palette for p in pages]
            movie.stamp()
    assert live_palettes() == base
