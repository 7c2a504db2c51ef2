"""Writing and editing files as the tool does: every operation against a
model of the pages, in one process (so nothing cached of an earlier state
of a file shows through), and failures that leave the file as it was and
nothing beside it."""

import fcntl
import os
import shutil
import stat
import threading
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


def test_the_copy_lies_in_a_private_directory_beside_the_file(tmp_path, monkeypatch):
    path = edited_file(tmp_path)
    seen = []
    real_save = flicfilter.edit.save_page

    def spy(copy, *args, **kwargs):
        parent = os.stat(os.path.dirname(copy))
        seen.append((stat.S_IMODE(parent.st_mode), parent.st_dev, listing(tmp_path)))
        return real_save(copy, *args, **kwargs)

    monkeypatch.setattr(flicfilter.edit, "save_page", spy)
    flicfilter.append(path, random_page(W, H, 7))
    (mode, device, beside), = seen
    assert mode == 0o700 and device == os.stat(path).st_dev
    assert len(beside) == 2 and beside[1] == "movie.flc"
    assert beside[0].startswith(".movie.flc.flic-%d-" % os.getpid())
    assert listing(tmp_path) == ["movie.flc"]


def test_edits_at_once_take_turns(tmp_path):
    """Appends from six threads keep every page; an edit waits while the
    file's edit lock is held (by the tool, say)."""
    path = edited_file(tmp_path)
    before = pages_of(path)
    added = [random_page(W, H, 10 + i) for i in range(6)]
    threads = [threading.Thread(target=flicfilter.append, args=(path, page)) for page in added]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert sorted(pages_of(path)) == sorted(before + [plane(page) for page in added])
    with open(path, "rb") as held:
        fcntl.flock(held, fcntl.LOCK_EX)
        waiting = threading.Thread(target=flicfilter.delete, args=(path, 1))
        waiting.start()
        waiting.join(0.3)
        assert waiting.is_alive()
        assert len(pages_of(path)) == 8
    waiting.join()
    assert len(pages_of(path)) == 7
    assert listing(tmp_path) == ["movie.flc"]


@pytest.mark.skipif(os.geteuid() != 0, reason="needs root to give a file away")
@pytest.mark.parametrize("edit", [lambda path: flicfilter.append(path, random_page(W, H, 9)),
                                  lambda path: flicfilter.set_speed(path, 40), flicfilter.pack])
def test_an_edit_keeps_the_owner_and_mode(tmp_path, edit):
    path = edited_file(tmp_path)
    os.chown(path, 65534, 65534)
    os.chmod(path, 0o640)
    edit(path)
    st = os.stat(path)
    assert (st.st_uid, st.st_gid, stat.S_IMODE(st.st_mode)) == (65534, 65534, 0o640)
