"""Writing and editing files as the tool does: every operation against a
model of the pages, in one process (so nothing cached of an earlier state
of a file shows through), and failures that leave the file as it was and
nothing beside it."""

import os
import shutil
import stat
import warnings

import pytest

import flicfilter
from conftest import listing, random_page, shared_path

W, H = 12, 5


def pages_of(path):
    with flicfilter.open(path) as movie:
        return [(p.indices, p.palette) for p in movie]


def plane(page):
    return page.indices, page.palette


def has_stamp(path):
    try:
        flicfilter.open(path).stamp()
        return True
    except flicfilter.FlicError as error:
        assert error.name == "FLT_ERR_NO_STAMP"
        return False


def test_every_edit_against_a_model(tmp_path):
    path = str(tmp_path / "movie.flc")
    model = [random_page(W, H, seed) for seed in range(3)]
    flicfilter.create(path, iter(model), speed_ms=66)
    assert has_stamp(path)

    steps = [
        (lambda p: flicfilter.append(path, p), lambda m, p: m.append(p)),
        (lambda p: flicfilter.insert(path, 1, p, stamp=True), lambda m, p: m.insert(0, p)),
        (lambda p: flicfilter.insert(path, 6, p), lambda m, p: m.append(p)),
        (lambda p: flicfilter.insert(path, 3, p), lambda m, p: m.insert(2, p)),
        (lambda p: flicfilter.replace(path, 2, p), lambda m, p: m.__setitem__(1, p)),
        (lambda p: flicfilter.delete(path, 7), lambda m, p: m.pop(6)),
        (lambda p: flicfilter.delete(path, 3), lambda m, p: m.pop(2)),
    ]
    for seed, (edit, expect) in enumerate(steps, start=10):
        page = random_page(W, H, seed)
        edit(page)
        expect(model, page)
        assert pages_of(path) == [plane(p) for p in model], "step %d" % (seed - 10)
        assert listing(tmp_path) == ["movie.flc"]
    assert has_stamp(path)
    flicfilter.delete(path, 1)
    assert not has_stamp(path)  # the rebuilt first frame carries none
    assert flicfilter.open(path).speed_ms == 66


@pytest.mark.parametrize("sample, speed_ms, stored", [
    ("2422.flc", 100, 100),
    ("a.fli", 100, 7),      # 1/70 s, nearest
    ("a.fli", 0, 0),
    ("a.fli", 5, 1),        # never rounded down to no delay
])
def test_set_speed(tmp_path, sample, speed_ms, stored):
    path = str(tmp_path / sample)
    shutil.copy(shared_path("samples", sample), path)
    before = open(path, "rb").read()
    flicfilter.set_speed(path, speed_ms)
    after = open(path, "rb").read()
    assert after[16:20] == stored.to_bytes(4, "little")
    assert after[:16] + after[20:] == before[:16] + before[20:]
    assert flicfilter.open(path).speed_ms == (stored if sample.endswith(".flc") else stored * 1000 // 70)
    assert listing(tmp_path) == [sample]


def edited_file(tmp_path):
    path = str(tmp_path / "movie.flc")
    flicfilter.create(path, [random_page(W, H, 1), random_page(W, H, 2)])
    return path


@pytest.mark.parametrize("edit, failure", [
    (lambda path: flicfilter.replace(path, 3, random_page(W, H, 3)), "FLT_ERR_BAD_PAGE"),
    (lambda path: flicfilter.insert(path, 4, random_page(W, H, 3)), "FLT_ERR_BAD_PAGE"),
    (lambda path: flicfilter.delete(path, 0), "FLT_ERR_BAD_PAGE"),
    (lambda path: flicfilter.create(path, [random_page(W, H, 3), random_page(W + 1, H, 4)]), "FLT_ERR_SIZE"),
    (lambda path: flicfilter.insert(path, 2, random_page(W, H, 3), stamp=True), ValueError),
    (lambda path: flicfilter.create(path, []), ValueError),
    (lambda path: flicfilter.append(path, flicfilter.Page(W, H, b"short", b"")), ValueError),
    (lambda path: flicfilter.set_speed(path, -1), ValueError),
])
def test_a_refused_edit_leaves_the_file_as_it_was(tmp_path, edit, failure):
    path = edited_file(tmp_path)
    before = open(path, "rb").read()
    if isinstance(failure, str):
        with pytest.raises(flicfilter.FlicError) as caught:
            edit(path)
        assert (caught.value.name, caught.value.filename) == (failure, path)
        assert failure in str(caught.value) and path in str(caught.value)
    else:
        with pytest.raises(failure):
            edit(path)
    assert open(path, "rb").read() == before
    assert listing(tmp_path) == ["movie.flc"]


def test_an_fli_is_read_but_not_saved_into(tmp_path):
    path = str(tmp_path / "a.fli")
    shutil.copy(shared_path("samples", "a.fli"), path)
    before = open(path, "rb").read()
    with pytest.raises(flicfilter.FlicError) as caught:
        flicfilter.append(path, random_page(320, 200, 1))
    assert (caught.value.name, caught.value.filename) == ("FLT_ERR_FORMAT", path)
    assert open(path, "rb").read() == before
    assert listing(tmp_path) == ["a.fli"]


def test_mode_and_links_are_kept(tmp_path):
    path = edited_file(tmp_path)
    os.chmod(path, 0o640)
    link = str(tmp_path / "link.flc")
    os.symlink("movie.flc", link)
    flicfilter.append(link, random_page(W, H, 5))
    assert os.path.islink(link)
    assert stat.S_IMODE(os.stat(path).st_mode) == 0o640
    assert flicfilter.open(path).frames == 3
    assert listing(tmp_path) == ["link.flc", "movie.flc"]


def test_a_page_of_another_size_is_fitted_to_the_file(tmp_path):
    path = edited_file(tmp_path)
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        flicfilter.append(path, random_page(W * 2, H * 2, 6))
    assert "resized to the file's 12x5" in str(caught[0].message)
    last = flicfilter.open(path).page(3)
    assert (last.width, last.height) == (W, H)
