// player.js -- the FLIC player page: every page comes from libflic compiled
// to WebAssembly (flicweb.js); this script moves bytes in and out, draws,
// and schedules. window.flicPlayer is its interface for tests and for pages
// that embed the player.
(function () {
  'use strict';

  const FLIC_FLI = 1;
  const FLIC_E_SIZE = -8;
  const SPEED_ZERO_MS = 100; // a file of speed 0 plays at this many ms a page
  const INFO_INTS = 7; // flic_info: width, height, frames, delay_ms, variant, stamp_width, stamp_height
  const CHECK_TEXT_BYTES = 16384;
  const SCRATCH_PATH = '/tmp/flicweb.flc';
  const HARMLESS = 'harmless: '; // flicweb.c's mark of a damage that keeps no page from reading
  const RECTS = 64; // page_rgba.c's WEB_RECTS: rectangles a page's change is given as, at most

  const $ = (id) => document.getElementById(id);
  const canvas = $('page');
  const context = canvas.getContext('2d');
  const slider = $('slider');
  const position = $('position');

  let wasm = null;
  const ready = createFlicWeb().then((m) => { wasm = m; });

  // The open file: its bytes and reader in wasm memory, the buffers a page
  // is read into, what its header and its check say.
  let file = null;
  let shown = 0;
  // Playback: the time the next page is due, and what the scheduler did.
  let playing = false;
  let due = 0;
  let frameRequest = 0;
  let advanced = 0;
  let loads = 0; // files the input or a drop brought, opened or refused
  let positionRequest = 0; // the animation frame that shows the page's number

  function strerror(code) { return wasm.UTF8ToString(wasm._flic_strerror(code)); }

  function withPointer(bytes, use) {
    const pointer = wasm._malloc(bytes);
    try { return use(pointer); } finally { wasm._free(pointer); }
  }

  function withString(text, use) {
    const size = wasm.lengthBytesUTF8(text) + 1;
    return withPointer(size, (pointer) => { wasm.stringToUTF8(text, pointer, size); return use(pointer); });
  }

  // What flic_check says: {lines, harmful}.
  function check(data, size) {
    return withPointer(CHECK_TEXT_BYTES + 4, (text) => {
      const harmful = text + CHECK_TEXT_BYTES;
      const count = wasm._web_check(data, size, text, CHECK_TEXT_BYTES, harmful);
      if (count < 0) return { lines: ['not checked: ' + strerror(count)], harmful: 1 };
      const lines = count ? wasm.UTF8ToString(text).split('\n') : [];
      if (count > lines.length) lines.push('... ' + (count - lines.length) + ' more');
      return { lines: lines, harmful: wasm.HEAP32[harmful >> 2] };
    });
  }

  function readInfo(reader) {
    return withPointer(4 * INFO_INTS, (out) => {
      wasm._flic_get_info(reader, out);
      const v = wasm.HEAP32.subarray(out >> 2, (out >> 2) + INFO_INTS);
      return { width: v[0], height: v[1], frames: v[2], delay_ms: v[3], variant: v[4],
               stamp_width: v[5], stamp_height: v[6] };
    });
  }

  function closeFile() {
    pause();
    if (!file) return;
    if (file.reader) wasm._flic_close(file.reader);
    for (const p of [file.data, file.rgba, file.indices, file.rects]) if (p) wasm._free(p);
    wasm._web_drawn_free(file.drawn);
    file = null;
    shown = 0;
  }

  // Opens the bytes as the file to show; resolves to info().
  async function open(bytes, name) {
    await ready;
    closeFile();
    const size = bytes.length;
    const data = wasm._malloc(Math.max(size, 1));
    wasm.HEAPU8.set(bytes, data);
    const checked = check(data, size);
    const opened = withPointer(4, (out) => {
      const code = wasm._flic_open_memory(data, size, out);
      return { code: code, reader: code === 0 ? wasm.HEAP32[out >> 2] : 0 };
    });
    file = { name: name || 'animation.flc', data: data, size: size, reader: opened.reader, rgba: 0, indices: 0,
             drawn: 0, rects: 0,
             header: { width: 0, height: 0, frames: 0, delay_ms: 0, variant: 0, stamp_width: 0, stamp_height: 0 },
             pages: 0, error: '', checked: checked, image: null };
    if (opened.code !== 0) {
      file.error = 'This file does not open: ' + strerror(opened.code) + '.';
    } else {
      const h = readInfo(opened.reader);
      file.header = h;
      file.rgba = wasm._malloc(4 * h.width * h.height);
      file.indices = wasm._malloc(h.width * h.height);
      file.drawn = wasm._web_drawn_new(h.width, h.height);
      file.rects = wasm._malloc(16 * RECTS);
      // Only a damaged file is walked to find how far it decodes.
      file.pages = checked.harmful ? wasm._web_pages_that_decode(opened.reader, file.indices) : h.frames;
      if (file.pages < h.frames) {
        file.error = file.pages
          ? 'Plays pages 1-' + file.pages + ' of ' + h.frames + ': page ' + (file.pages + 1) + ' does not decode.'
          : 'No page of its ' + h.frames + ' decodes.';
      } else if (checked.harmful) {
        file.error = 'Every page decodes, but: ' + checked.lines.find((l) => !l.startsWith(HARMLESS));
      }
    }
    showInfo();
    if (file.pages) show(1); else drawNothing();
    return info();
  }

  function info() {
    const h = file ? file.header : { width: 0, height: 0, frames: 0, delay_ms: 0, variant: 0 };
    return { name: file ? file.name : '', width: h.width, height: h.height, frames: h.frames,
             delay_ms: h.delay_ms, variant: h.variant === FLIC_FLI ? 'FLI' : h.variant ? 'FLC' : '',
             pages: file ? file.pages : 0, error: file ? file.error : '' };
  }

  function playDelay() {
    const override = Number($('speed').value);
    if (override > 0) return override;
    return (file && file.header.delay_ms) || SPEED_ZERO_MS;
  }

  function showInfo() {
    const h = file.header;
    $('i-name').textContent = file.name + ' (' + file.size.toLocaleString('en') + ' bytes)';
    $('i-size').textContent = h.width ? h.width + ' x ' + h.height : '-';
    $('i-variant').textContent = info().variant || '-';
    $('i-frames').textContent = h.frames ? String(h.frames) : '-';
    $('i-speed').textContent = !h.width ? '-' : h.delay_ms
      ? h.delay_ms + ' ms a page (' + (1000 / h.delay_ms).toFixed(1) + ' pages a second)'
      : 'speed 0: played at ' + SPEED_ZERO_MS + ' ms a page';
    showStamp();
    $('check').textContent = file.checked.lines.length ? file.checked.lines.join('\n') : 'no damage found';
    $('error').textContent = file.error;
    $('slider').max = String(Math.max(file.pages, 1));
    const zoom = Number($('zoom').value);
    canvas.width = h.width || 320;
    canvas.height = h.height || 200;
    canvas.style.width = canvas.width * zoom + 'px';
    canvas.style.height = canvas.height * zoom + 'px';
  }

  function showStamp() {
    const h = file.header;
    const cell = $('i-stamp');
    cell.textContent = 'none';
    if (!h.stamp_width) return;
    const n = h.stamp_width * h.stamp_height;
    withPointer(n + 768, (indices) => {
      const palette = indices + n;
      if (wasm._flic_read_stamp(file.reader, indices, h.stamp_width, palette) !== 0) return;
      const stamp = document.createElement('canvas');
      stamp.id = 'stamp';
      stamp.width = h.stamp_width;
      stamp.height = h.stamp_height;
      stamp.style.width = 2 * h.stamp_width + 'px';
      const c = stamp.getContext('2d');
      const image = c.createImageData(h.stamp_width, h.stamp_height);
      const heap = wasm.HEAPU8;
      for (let i = 0; i < n; ++i) {
        const k = palette + 3 * heap[indices + i];
        image.data.set([heap[k], heap[k + 1], heap[k + 2], 255], 4 * i);
      }
      c.putImageData(image, 0, 0);
      cell.textContent = h.stamp_width + ' x ' + h.stamp_height + ' ';
      cell.appendChild(stamp);
    });
  }

  // A page that cannot be shown still leaves something to see: the reason.
  function drawNothing() {
    context.fillStyle = '#444';
    context.fillRect(0, 0, canvas.width, canvas.height);
    context.fillStyle = '#fff';
    context.font = '12px sans-serif';
    context.fillText(file.error || 'nothing to show', 8, 20);
    position.textContent = 'page - of -';
  }

  // Decodes page (1 .. pages) and draws it; false when it does not read.
  // Only the rectangles that changed are converted and put on the canvas.
  function draw(page) {
    const h = file.header;
    const count = wasm._web_read_rgba(file.reader, page, file.rgba, file.drawn, file.rects);
    if (count < 0) {
      $('message').textContent = 'Page ' + page + ' does not read: ' + strerror(count) + '.';
      return false;
    }
    // The page's pixels where the library wrote them, without a copy; a
    // new view when wasm memory has grown (and replaced its buffer).
    if (!file.image || file.image.data.buffer !== wasm.HEAPU8.buffer) {
      const pixels = new Uint8ClampedArray(wasm.HEAPU8.buffer, file.rgba, 4 * h.width * h.height);
      file.image = new ImageData(pixels, h.width, h.height);
    }
    const r = wasm.HEAP32, at = file.rects >> 2;
    for (let i = at; i < at + 4 * count; i += 4) context.putImageData(file.image, 0, 0, r[i], r[i + 1], r[i + 2], r[i + 3]);
    shown = page;
    if (!positionRequest) positionRequest = requestAnimationFrame(showPosition);
    return true;
  }

  // The slider and the page's number, once a displayed frame: the canvas
  // is what changes with every page.
  function showPosition() {
    positionRequest = 0;
    if (!file || !shown) return;
    slider.value = String(shown);
    position.textContent = 'page ' + shown + ' of ' + file.pages;
  }

  // Draws page (from 1) at zoom 1 on canvas#page and pauses.
  function show(page) {
    pause();
    if (!file || !file.pages) return false;
    return draw(Math.min(Math.max(1, Math.round(page)), file.pages));
  }

  function nextPage(page) {
    return page < file.pages ? page + 1 : $('loop').checked ? 1 : 0;
  }

  // Every page that fell due since the last tick is passed, the last of
  // them drawn: the reader applies each frame up to it in turn, so none is
  // lost. due advances by whole delays, so the rate holds whatever the
  // display's is.
  function tick(now) {
    if (!playing) return;
    const delay = playDelay();
    if (now - due > 1000) due = now; // back from a hidden tab: no rush of pages
    let page = shown;
    let count = 0;
    while (now >= due && playing) {
      const next = nextPage(page);
      if (!next) { pause(); break; }
      due += delay;
      ++count;
      page = next;
    }
    if (count) {
      advanced += count;
      draw(page);
    }
    if (playing) frameRequest = requestAnimationFrame(tick);
  }

  function play() {
    if (!file || file.pages < 2 || playing) return;
    if (shown === file.pages && !$('loop').checked) draw(1);
    playing = true;
    due = performance.now() + playDelay();
    $('play').textContent = 'Pause';
    frameRequest = requestAnimationFrame(tick);
  }

  function pause() {
    if (!playing) return;
    playing = false;
    cancelAnimationFrame(frameRequest);
    $('play').textContent = 'Play';
  }

  function download(blob, name) {
    const link = document.createElement('a');
    link.href = URL.createObjectURL(blob);
    link.download = name;
    link.click();
    setTimeout(() => URL.revokeObjectURL(link.href), 10000);
  }

  function baseName() { return file.name.replace(/\.[^.]*$/, ''); }

  // The bytes of the file at path in the in-memory file system, which is
  // removed; a Uint8Array, or null.
  function takeFile(path) {
    return withString(path, (name) => withPointer(4, (sizeOut) => {
      const bytes = wasm._web_take_file(name, sizeOut);
      if (!bytes) return null;
      const copy = wasm.HEAPU8.slice(bytes, bytes + wasm.HEAPU32[sizeOut >> 2]);
      wasm._free(bytes);
      return copy;
    }));
  }

  // The pages that decode as a packed FLC at the speed played (the speed
  // override, or the file's); a Uint8Array.
  function saveFlc() {
    if (!file || !file.pages) throw new Error('no page to save');
    const delay = Number($('speed').value) > 0 ? Number($('speed').value) : file.header.delay_ms;
    const code = withString(SCRATCH_PATH, (path) => wasm._web_write_flc(file.reader, file.pages, delay, path));
    if (code !== 0) throw new Error('the FLC was not written: ' + strerror(code));
    return takeFile(SCRATCH_PATH);
  }

  // Frames of GIF or PNG files (ImageDecoder, or one still image a file
  // where the browser has none), composed on black, as RGBA.
  async function decodeImages(files) {
    const frames = [];
    for (const f of files) {
      if (typeof ImageDecoder !== 'undefined') {
        const decoder = new ImageDecoder({ data: await f.arrayBuffer(), type: f.type || 'image/png' });
        await decoder.tracks.ready;
        const count = decoder.tracks.selectedTrack.frameCount;
        for (let i = 0; i < count; ++i) {
          const result = await decoder.decode({ frameIndex: i });
          frames.push(frameRgba(result.image, result.image.displayWidth, result.image.displayHeight,
                                result.image.duration));
          result.image.close();
        }
        decoder.close();
      } else {
        const bitmap = await createImageBitmap(f);
        frames.push(frameRgba(bitmap, bitmap.width, bitmap.height, null));
        bitmap.close();
      }
    }
    return frames;
  }

  function frameRgba(source, width, height, durationUs) {
    const scratch = document.createElement('canvas');
    scratch.width = width;
    scratch.height = height;
    const c = scratch.getContext('2d');
    c.fillStyle = '#000';
    c.fillRect(0, 0, width, height);
    c.drawImage(source, 0, 0);
    const ms = durationUs ? Math.round(durationUs / 1000) : 0;
    return { width: width, height: height, delay: ms || SPEED_ZERO_MS, rgba: c.getImageData(0, 0, width, height).data };
  }

  // Indices and palettes for the frames: one palette shared by all when
  // their colours fit in 256, else each frame's own.
  function indexFrames(frames) {
    const n = frames[0].width * frames[0].height;
    const work = wasm._malloc(4 * n + n + 768 + 4);
    const indices = work + 4 * n, palette = indices + n, used = palette + 768;
    try {
      const run = (shared) => {
        const out = [];
        wasm.HEAP32[used >> 2] = 0;
        for (let i = 0; i < frames.length; ++i) {
          if (!shared) wasm.HEAP32[used >> 2] = 0;
          wasm.HEAPU8.set(frames[i].rgba, work);
          const code = wasm._web_index_rgba(work, n, indices, palette, used);
          if (code === FLIC_E_SIZE && shared) return null;
          if (code !== 0) throw new Error('frame ' + (i + 1) + ' has more than 256 colours');
          out.push({ indices: wasm.HEAPU8.slice(indices, indices + n), palette: wasm.HEAPU8.slice(palette, palette + 768) });
        }
        if (shared) for (const o of out) o.palette = wasm.HEAPU8.slice(palette, palette + 768);
        return out;
      };
      return run(true) || run(false);
    } finally {
      wasm._free(work);
    }
  }

  // GIF or PNG frames as a packed FLC (each frame's own duration), which
  // is then opened; resolves to info().
  async function openImages(files) {
    await ready;
    const frames = await decodeImages(files);
    if (!frames.length) throw new Error('no frames in the images');
    const { width, height } = frames[0];
    if (frames.some((f) => f.width !== width || f.height !== height)) throw new Error('the frames differ in size');
    const pages = indexFrames(frames);
    const n = width * height;
    const bytes = withPointer(20 + 4 + n + 768, (options) => {
      const out = options + 20, indices = out + 4, palette = indices + n;
      wasm.HEAP32.set([width, height, 0, frames[0].delay, 0], options >> 2);
      let code = withString(SCRATCH_PATH, (path) => wasm._flic_writer_open(path, options, out));
      if (code !== 0) throw new Error('no FLC: ' + strerror(code));
      const writer = wasm.HEAP32[out >> 2];
      for (let i = 0; i < pages.length && code === 0; ++i) {
        wasm.HEAPU8.set(pages[i].indices, indices);
        wasm.HEAPU8.set(pages[i].palette, palette);
        code = wasm._flic_writer_add_page(writer, indices, width, palette, frames[i].delay);
      }
      if (code !== 0) { wasm._flic_writer_abort(writer); throw new Error('no FLC: ' + strerror(code)); }
      code = wasm._flic_writer_close(writer);
      if (code !== 0) throw new Error('no FLC: ' + strerror(code));
      return takeFile(SCRATCH_PATH);
    });
    const name = files[0].name.replace(/\.[^.]*$/, '') + '.flc';
    return open(bytes, name);
  }

  // Files from the input or a drop: FLIC files are opened (the first),
  // images made into one FLC.
  async function openFiles(list) {
    const files = Array.from(list).sort((a, b) => a.name.localeCompare(b.name));
    if (!files.length) return;
    $('message').textContent = '';
    try {
      const images = files.filter((f) => /\.(gif|png)$/i.test(f.name) || /^image\//.test(f.type));
      if (images.length === files.length) {
        await openImages(images);
        $('message').textContent = 'Made an FLC of ' + images.length + ' image file(s): save it with "Save as packed FLC".';
      } else {
        await open(new Uint8Array(await files[0].arrayBuffer()), files[0].name);
      }
      if (file.pages > 1) play();
    } catch (e) {
      $('message').textContent = String(e.message || e);
    } finally {
      ++loads;
    }
  }

  $('file').addEventListener('change', (e) => openFiles(e.target.files));
  const drop = document.body;
  drop.addEventListener('dragover', (e) => { e.preventDefault(); $('drop').classList.add('over'); });
  drop.addEventListener('dragleave', () => $('drop').classList.remove('over'));
  drop.addEventListener('drop', (e) => {
    e.preventDefault();
    $('drop').classList.remove('over');
    openFiles(e.dataTransfer.files);
  });
  $('play').addEventListener('click', () => (playing ? pause() : play()));
  $('back').addEventListener('click', () => file && file.pages && show(shown > 1 ? shown - 1 : file.pages));
  $('forward').addEventListener('click', () => file && file.pages && show(nextPage(shown) || shown));
  $('slider').addEventListener('input', (e) => show(Number(e.target.value)));
  $('zoom').addEventListener('change', () => {
    const zoom = Number($('zoom').value);
    canvas.style.width = canvas.width * zoom + 'px';
    canvas.style.height = canvas.height * zoom + 'px';
  });
  $('save-png').addEventListener('click', () => {
    if (file && shown) canvas.toBlob((b) => download(b, baseName() + '-page-' + String(shown).padStart(4, '0') + '.png'));
  });
  $('save-flc').addEventListener('click', () => {
    try {
      download(new Blob([saveFlc()], { type: 'application/octet-stream' }), baseName() + '-packed.flc');
    } catch (e) {
      $('message').textContent = String(e.message || e);
    }
  });

  window.flicPlayer = {
    open: (bytes, name) => open(bytes, name),
    info: info,
    show: show,
    play: play,
    pause: pause,
    page: () => shown,
    // Also for tests: the packed FLC as Uint8Array, pages the scheduler
    // advanced, files the input or a drop brought, whether it plays, and a
    // promise for the module.
    saveFlc: saveFlc,
    advanced: () => advanced,
    loads: () => loads,
    playing: () => playing,
    ready: () => ready,
    openFiles: openFiles,
  };
})();
