"""A file renamed over by one of another size between page loads: the
module refuses the load (FLT_ERR_SIZE) rather than hand rows of the new
size to a reader whose buffer has the old one."""

import os

import pytest

import flicfilter
from conftest import random_page

W, H = 16, 8


@pytest.mark.parametrize("width, height", [(W - 4, H), (W + 24, H), (W, H + 5)])
def test_a_file_of_another_size_renamed_over_is_refused(tmp_path, width, height):
    path, other = str(tmp_path / "movie.flc"), str(tmp_path / "other.flc")
    pages = [random_page(W, H, 1), random_page(W, H, 2)]
    replacement = [random_page(width, height, 3), random_page(width, height, 4)]
    flicfilter.create(path, pages)
    flicfilter.create(other, replacement)
    with flicfilter.open(path) as movie:
        assert movie.page(1).indices == pages[0].indices
        os.replace(other, path)
        with pytest.raises(flicfilter.FlicError) as raised:
            movie.page(2)
        assert raised.value.name == "FLT_ERR_SIZE"
    with flicfilter.open(path) as movie:
        assert (movie.width, movie.height) == (width, height)
        assert movie.page(2).indices == replacement[1].indices
