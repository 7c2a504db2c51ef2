"""A file renamed over by one of another size between page loads: an open
animation keeps reading the file it opened, whole; a new open reads the
new one."""

import os

import pytest

import flicfilter
from conftest import random_page

W, H = 16, 8


@pytest.mark.parametrize("width, height", [(W - 4, H), (W + 24, H), (W, H + 5)])
def test_an_open_file_is_read_as_opened_when_another_is_renamed_over_it(tmp_path, width, height):
    path, other = str(tmp_path / "movie.flc"), str(tmp_path / "other.flc")
    pages = [random_page(W, H, 1), random_page(W, H, 2)]
    replacement = [random_page(width, height, 3), random_page(width, height, 4)]
    flicfilter.create(path, pages)
    flicfilter.create(other, replacement)
    with flicfilter.open(path) as movie:
        assert movie.page(1).indices == pages[0].indices
        os.replace(other, path)
        assert [movie.page(n).indices for n in (2, 1)] == [pages[1].indices, pages[0].indices]
    with flicfilter.open(path) as movie:
        assert (movie.width, movie.height) == (width, height)
        assert movie.page(2).indices == replacement[1].indices
