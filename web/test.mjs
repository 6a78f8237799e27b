// Runs the web page in headless Chromium and checks it: frames at the 70 Hz refresh, sound
// notifications at the rate the buffers play, no gap in the sound while the page's thread
// stalls, a hidden page pausing both, the whole screen on F and a double click, the canvas
// at 4:3 in the middle with sharp pixels, Escape through the three scenes to the end, a
// screenshot of scene 1, the first 200 frames pixel for pixel against intro-capture (by
// digests the page keeps for ?digests alone: a visitor's page keeps none), repeated escapes
// adding up, bad parameters refused, a page shown again from the back/forward cache
// starting afresh, sound stopped from outside asking for a click or a key and coming back
// on it (the notice beside the picture, never over it), a short hide going on without
// catching up, and a stall longer than the queued sound heard as underruns. Then the page as
// a download: opened from the disk, sound on the page's own thread where no worklet is
// allowed, the start and end cards at a desktop and a phone size and at 320x200 (screenshots
// in the output folder) with the hints of the keys or the touch gestures, the gestures
// themselves, a fresh show after the end, and ?loop (each round closing its sound, none after
// the page is closed). The query is refused as intro-capture refuses its options.
//   node test.mjs [--build DIR] [--capture PATH] [--out DIR] [--only GROUP,...]
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';

const here = path.dirname(fileURLToPath(import.meta.url));
const args = process.argv.slice(2);
const option = (name, fallback) => {
  const i = args.indexOf(name);
  return i >= 0 && i + 1 < args.length ? args[i + 1] : fallback;
};
const buildDir = path.resolve(option('--build', path.join(here, '..', 'build-web')));
const capture = path.resolve(option('--capture', path.join(here, '..', 'build', 'intro-capture')));
const outDir = path.resolve(option('--out', path.join(buildDir, 'test-output')));
const chromiumPath = option('--chromium', '/usr/bin/chromium');
// --only NAME[,NAME...]: those groups of checks alone (while working on them).
const only = option('--only', '').split(',').filter((name) => name !== '');

const SEED = 4242;
const ESCAPE_AT = 120;
const COMPARED_FRAMES = 200;

let failures = 0;
function check(ok, what) {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
  if (!ok) failures += 1;
}

// ---- the page, on 127.0.0.1 only -------------------------------------------------------

const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' };
function serve(root) {
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    const file = path.join(root, path.normalize(name === '/' ? '/index.html' : name));
    const type = types[path.extname(file)];
    if (!file.startsWith(root + path.sep) || !type || !fs.existsSync(file)) {
      response.writeHead(404).end();
      return;
    }
    // Fetched anew every time, yet a page may stay in the back/forward cache.
    response.writeHead(200, { 'Content-Type': type, 'Cache-Control': 'no-cache' });
    fs.createReadStream(file).pipe(response);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// ---- intro-capture's PNGs as the page's digests ----------------------------------------

// FNV-1a over R, G, B of every pixel, as the page computes it.
function rgbDigest(rgb) {
  let hash = 2166136261;
  for (let i = 0; i < rgb.length; ++i) hash = Math.imul(hash ^ rgb[i], 16777619) >>> 0;
  return hash >>> 0;
}

// The two kinds intro-capture writes: 8-bit RGB and 8-bit indexed, not interlaced.
function decodePng(bytes) {
  let at = 8;
  let width = 0, height = 0, colourType = 0, palette = null;
  const idat = [];
  while (at < bytes.length) {
    const length = bytes.readUInt32BE(at);
    const type = bytes.toString('latin1', at + 4, at + 8);
    const data = bytes.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = data.readUInt32BE(0);
      height = data.readUInt32BE(4);
      colourType = data[9];
      if (data[8] !== 8 || data[12] !== 0 || (colourType !== 2 && colourType !== 3))
        throw new Error('unexpected PNG kind');
    } else if (type === 'PLTE') palette = data;
    else if (type === 'IDAT') idat.push(data);
    at += 12 + length;
  }
  const channels = colourType === 2 ? 3 : 1;
  const stride = width * channels;
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const pixels = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; ++x) {
      const a = x >= channels ? pixels[y * stride + x - channels] : 0;
      const b = y > 0 ? pixels[(y - 1) * stride + x] : 0;
      const c = x >= channels && y > 0 ? pixels[(y - 1) * stride + x - channels] : 0;
      let value = line[x];
      if (filter === 1) value += a;
      else if (filter === 2) value += b;
      else if (filter === 3) value += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        value += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      pixels[y * stride + x] = value & 0xFF;
    }
  }
  if (colourType === 2) return pixels;
  const rgb = Buffer.alloc(width * height * 3);
  for (let i = 0; i < width * height; ++i) {
    const entry = pixels[i] * 3;
    if (palette && entry + 2 < palette.length) palette.copy(rgb, i * 3, entry, entry + 3);
  }
  return rgb;
}

function captureDigests(dir) {
  execFileSync(capture, ['--frames', String(COMPARED_FRAMES), '--seed', String(SEED),
    '--escape-at', String(ESCAPE_AT), '--png-dir', dir], { stdio: ['ignore', 'ignore', 'inherit'] });
  const digests = [];
  for (let frame = 1; frame <= COMPARED_FRAMES; ++frame) {
    const name = path.join(dir, `frame-${String(frame).padStart(6, '0')}.png`);
    digests.push(rgbDigest(decodePng(fs.readFileSync(name))));
  }
  return digests;
}

// ---- the checks ------------------------------------------------------------------------

// Digests that were kept (with ?digests): a page that keeps none answers 0 for every frame.
const kept = (digests) => digests.length > 0 && digests.every((digest) => digest !== 0);

async function waitFor(page, condition, timeout = 10000, arg = null) {
  await page.waitForFunction(condition, arg, { timeout, polling: 20 });
}

async function sameFramesAsCapture(context, base, scratch) {
  const page = await context.newPage();
  await page.goto(`${base}/index.html?test=1&digests&seed=${SEED}&escape=${ESCAPE_AT}`);
  await waitFor(page, () => window.intro && window.intro.state === 'ready');
  const web = await page.evaluate((n) => { window.intro.step(n); return window.intro.digests(n); },
    COMPARED_FRAMES);
  const native = captureDigests(scratch);
  const first = web.findIndex((digest, i) => digest !== native[i]);
  check(first < 0, `first ${COMPARED_FRAMES} frames equal intro-capture's (seed ${SEED}, ` +
    `Escape at ${ESCAPE_AT})` + (first < 0 ? '' : `: frame ${first + 1} differs`));

  // Leaving the page is the system close command: the show shuts down in order.
  const closed = await page.evaluate(() => {
    dispatchEvent(new PageTransitionEvent('pagehide', { persisted: true }));
    return { state: window.intro.state, exitCode: window.intro.exitCode() };
  });
  check(closed.state === 'ended' && closed.exitCode === 0,
    `leaving the page ends the show with exit code 0 (${closed.state}, ${closed.exitCode})`);

  // Shown again from the back/forward cache, the page starts a fresh show.
  const again = await page.evaluate((n) => {
    dispatchEvent(new PageTransitionEvent('pageshow', { persisted: true }));
    const state = window.intro.state, frames = window.intro.frames();
    return { state, frames, stepped: window.intro.step(n), first: window.intro.digests(n) };
  }, 3);
  check(again.state === 'ready' && again.frames === 0 && again.stepped === 3 &&
    again.first.every((digest, i) => digest === web[i]),
  `shown again from the back/forward cache, the show starts afresh (${again.state}, ` +
    `frame ${again.frames}, then ${again.stepped} frames as the first run's)`);
  await page.close();
}

// Parameters the show counts with are whole numbers: anything else is refused with a clear
// message, by the page and by the functions it calls.
async function badParameters(context, base) {
  const page = await context.newPage();
  page.on('console', () => {});
  for (const query of ['seed=abc', 'seed=-1', 'seed=1.5', 'seed=1e3', 'seed=0x10', 'seed=',
    'seed=99999999999999999999', 'seed=1&seed=abc', 'seed=1&seed=1', 'escape=1e300',
    'escape=0', 'escape=120,x', 'escape=120&escape=x',
    // As intro-capture reads --seed, --escape-at and a flag: no plus sign (an address keeps
    // it), nothing empty in a list, no value for ?loop.
    'seed=+5', 'seed=%2B5', 'seed', 'escape=1,,2', 'escape=1,', 'escape=,1', 'escape=',
    'escape', 'loop=0', 'loop=', 'digests=1', 'digests=', 'seed=5%00']) {
    await page.goto(`${base}/index.html?test=1&${query}`);
    await waitFor(page, () => window.intro && window.intro.state !== 'loading');
    const seen = await page.evaluate(() => ({
      state: window.intro.state, message: document.getElementById('overlay').textContent,
    }));
    // The message quotes the item refused, decoded as the address has it.
    const item = decodeURIComponent(query.split('&').pop())
      .replace(/[\x00-\x1f\x7f]/g, (c) => `%${c.charCodeAt(0).toString(16).toUpperCase().padStart(2, '0')}`);
    check(seen.state === 'error' && seen.message.startsWith(`bad ?${item}:`) &&
      (await page.isVisible('#overlay')), `?${query} is refused: "${seen.message}"`);
  }

  await page.goto(`${base}/index.html?test=1&seed=${SEED}`);
  await waitFor(page, () => window.intro && window.intro.state === 'ready');
  // Before any pass: no frame is due for a time that is not a clock reading.
  const refused = await page.evaluate(() => [
    ['_web_escape_at', 1e300], ['_web_escape_at', -1], ['_web_escape_at', 2.5],
    ['_web_escape_at', NaN], ['_web_audio_played', -1024], ['_web_audio_played', 1e300],
    ['_web_audio_played', 0.5], ['_web_frames_due', NaN], ['_web_frames_due', -1],
    ['_web_frames_due', 1e300],
  ].filter(([name, value]) => Module[name](value) !== 0)
    .map(([name, value]) => `${name}(${value})`));
  check(refused.length === 0, `the exported functions refuse numbers out of their range` +
    (refused.length ? `: ${refused.join(', ')} took them` : ''));
  const starts = await page.evaluate(() => [NaN, -1, 0.5, Infinity, 2 ** 64].map((seed) =>
    [seed, Module._web_start(seed, 1), Module.UTF8ToString(Module._web_error())]));
  check(starts.every(([, result, error]) => result === -1 && error.includes('seed')),
    `web_start refuses a bad seed with a message: ${JSON.stringify(starts)}`);
  await page.close();
}

// Escape frames add up whether listed or repeated, as intro-capture's repeated --escape-at.
async function repeatedEscapes(context, base) {
  const page = await context.newPage();
  const show = async (escapes) => {
    await page.goto(`${base}/index.html?test=1&digests&seed=${SEED}&${escapes}`);
    await waitFor(page, () => window.intro && window.intro.state !== 'loading');
    return page.evaluate((n) => {
      window.intro.step(n);
      return { state: window.intro.state, scene: window.intro.scene(), digests: window.intro.digests(n) };
    }, COMPARED_FRAMES);
  };
  const later = ESCAPE_AT + 40;
  const one = await show(`escape=${ESCAPE_AT}`);
  const listed = await show(`escape=${ESCAPE_AT},${later}`);
  const repeated = await show(`escape=${ESCAPE_AT}&escape=${later}`);
  check(one.state === 'running' && listed.scene > one.scene && repeated.scene === listed.scene &&
    kept(listed.digests) && repeated.digests.every((digest, i) => digest === listed.digests[i]),
  `?escape=${ESCAPE_AT}&escape=${later} presses Escape at both frames, as ` +
    `?escape=${ESCAPE_AT},${later} does: scene ${repeated.scene} at frame ${COMPARED_FRAMES} ` +
    `(${listed.scene} listed, ${one.scene} with the first alone)`);
  await page.close();
}

async function realTime(context, base) {
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(String(error)));
  page.on('console', (message) => { if (message.type() === 'error') errors.push(message.text()); });
  await page.goto(`${base}/index.html?seed=${SEED}`);
  await waitFor(page, () => window.intro && window.intro.state === 'ready');
  check(await page.isVisible('#overlay'), 'the show waits under the start card');
  await page.click('#overlay');
  await waitFor(page, () => window.intro.state === 'running');

  await page.waitForTimeout(500);
  const sample = () => page.evaluate(() => ({
    time: performance.now(), frames: window.intro.frames(), done: window.intro.audioDone(),
    underruns: window.intro.underruns(),
    audio: window.intro.audioContext ? window.intro.audioContext.state : 'none',
    notice: getComputedStyle(document.getElementById('notice')).display !== 'none',
  }));
  const before = await sample();
  await page.waitForTimeout(3000);
  const after = await sample();
  const seconds = (after.time - before.time) / 1000;
  const fps = (after.frames - before.frames) / seconds;
  const notifications = (after.done - before.done) / seconds;
  check(Math.abs(fps - 70) <= 7, `frames at 70 Hz ±10 %: ${fps.toFixed(2)} per second`);
  check(Math.abs(notifications - 22050 / 1024) <= 22050 / 1024 * 0.15,
    `sound notifications about 21.5 per second: ${notifications.toFixed(2)} (audio ${after.audio})`);

  fs.mkdirSync(outDir, { recursive: true });
  const shot = path.join(outDir, 'scene1.png');
  await page.locator('#screen').screenshot({ path: shot });
  // Sharp: the canvas holds the frame's own colours and no blend of them.
  const colours = await page.evaluate(() => {
    const key = (data, i) => (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
    const canvas = document.getElementById('screen');
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    const at = Module._web_rgba();
    const frame = Module.HEAPU8.subarray(at, at + 320 * 200 * 4);
    const own = new Set();
    for (let i = 0; i < frame.length; i += 4) own.add(key(frame, i));
    const seen = new Set();
    for (let i = 0; i < data.length; i += 4) seen.add(key(data, i));
    return { seen: seen.size, foreign: [...seen].filter((colour) => !own.has(colour)).length };
  });
  check((await page.evaluate(() => window.intro.scene())) === 1 && colours.seen > 200 &&
    colours.foreign === 0, `scene 1 on the canvas, ${colours.seen} colours, ` +
    `${colours.foreign} not in the frame; screenshot in ${shot}`);

  // The sound plays on the audio thread from what is queued ahead: a quarter of a second
  // when the page's thread does nothing else is not heard.
  await page.evaluate(() => {
    const end = performance.now() + 250;
    while (performance.now() < end) {}
  });
  await page.waitForTimeout(1000);
  const stalled = await sample();
  check(after.audio === 'running' && stalled.underruns === 0 && stalled.done > after.done,
    `a 250 ms stall of the page's thread plays without a gap: ${stalled.underruns} underruns`);

  // A hidden page stops pictures and sound together, and both go on together when it is
  // shown again: frames and buffers played keep the proportion of their rates.
  const setHidden = (hidden) => page.evaluate((h) => {
    Object.defineProperty(document, 'visibilityState',
      { configurable: true, get: () => (h ? 'hidden' : 'visible') });
    document.dispatchEvent(new Event('visibilitychange'));
  }, hidden);
  const shown = await sample();
  await page.waitForTimeout(1000);
  await setHidden(true);
  await page.waitForTimeout(200);
  const hidden = await sample();
  await page.waitForTimeout(1000);
  const stillHidden = await sample();
  check(stillHidden.frames === hidden.frames && stillHidden.done === hidden.done &&
    stillHidden.audio === 'suspended' && !stillHidden.notice, `a hidden page draws no ` +
    `frames and plays no sound: ${stillHidden.frames - hidden.frames} frames, ` +
    `${stillHidden.done - hidden.done} buffers in 1 s (audio ${stillHidden.audio}, ` +
    `${stillHidden.notice ? 'asking for a click' : 'nothing asked'})`);
  await setHidden(false);
  await page.waitForTimeout(1000);
  const back = await sample();
  const frames = back.frames - shown.frames, buffers = back.done - shown.done;
  const proportion = frames / buffers / (70 / (22050 / 1024));
  check(back.audio === 'running' && back.frames > stillHidden.frames && !back.notice &&
    back.done > stillHidden.done && Math.abs(proportion - 1) <= 0.1 && back.underruns === 0,
  `shown again, both go on together: ${frames} frames to ${buffers} buffers across the ` +
    `pause, ${proportion.toFixed(3)} of their rates' proportion, ${back.underruns} underruns`);

  // Hidden for less than the pacer's catch-up bound (8 frames, 114 ms), the show still goes
  // on from where it stopped: one frame at the first refresh, not the ones of the pause.
  const firstTick = await page.evaluate(() => new Promise((resolve) => {
    const set = (state) => {
      Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => state });
      document.dispatchEvent(new Event('visibilitychange'));
    };
    requestAnimationFrame(() => {
      set('hidden');
      const end = performance.now() + 50;
      while (performance.now() < end) {}
      set('visible');
      const shownAt = window.intro.frames();
      requestAnimationFrame(() => resolve(window.intro.frames() - shownAt));
    });
  }));
  check(firstTick >= 1 && firstTick <= 2, `shown again after 50 ms hidden, the first refresh ` +
    `draws ${firstTick} frame(s), not the pause's`);

  // The whole screen on F and on a double click.
  const fullscreen = async (on) => {
    await waitFor(page, (want) => (document.fullscreenElement !== null) === want, 3000, on)
      .catch(() => {});
    return page.evaluate(() => document.fullscreenElement !== null);
  };
  for (const [how, toggle] of [['F', () => page.keyboard.press('f')],
    ['a double click', () => page.dblclick('#screen')]]) {
    await toggle();
    const entered = await fullscreen(true);
    await toggle();
    const left = !(await fullscreen(false));
    check(entered && left, `${how} enters and leaves the whole screen (${entered}, ${left})`);
  }
  // Escape leaves the whole screen and only that: whether the page sees the press while on
  // the whole screen, or just after the browser left it on its own.
  await page.keyboard.press('f');
  const onScreen = await fullscreen(true);
  await page.keyboard.press('Escape');
  const leftByEscape = !(await fullscreen(false));
  await page.keyboard.press('f');
  const onScreenAgain = await fullscreen(true);
  // The browser leaves the whole screen itself; the page sees the press just after. The
  // change that entered it may still be on its way (the element is set a frame before its
  // event is sent): only the change that left it counts.
  const leftByBrowser = await page.evaluate(() => new Promise((resolve) => {
    const onChange = () => {
      if (document.fullscreenElement !== null) return;
      document.removeEventListener('fullscreenchange', onChange);
      dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', keyCode: 27 }));
      resolve(true);
    };
    document.addEventListener('fullscreenchange', onChange);
    document.exitFullscreen().catch(() => resolve(false));
    setTimeout(() => resolve(false), 3000);
  }));
  await page.waitForTimeout(300);
  const sceneAfter = await page.evaluate(() => window.intro.scene());
  check(onScreen && leftByEscape && onScreenAgain && leftByBrowser && sceneAfter === 1,
    `Escape leaves the whole screen without moving the show on (on it ${onScreen}, left by ` +
    `the page's Escape ${leftByEscape}, on it again ${onScreenAgain}, left by the browser ` +
    `${leftByBrowser}, scene ${sceneAfter})`);

  // 4:3 as large as the window allows, in the middle, the backing store a whole multiple of
  // the frame.
  for (const [width, height] of [[1000, 500], [500, 700], [1366, 768], [800, 600], [801, 601]]) {
    await page.setViewportSize({ width, height });
    await page.waitForTimeout(150);
    const box = await page.evaluate(() => {
      const canvas = document.getElementById('screen');
      const rect = canvas.getBoundingClientRect();
      return { width: rect.width, height: rect.height, left: rect.left, top: rect.top,
        backing: [canvas.width, canvas.height] };
    });
    const expected = Math.floor(Math.min(width, height * 4 / 3));
    const centred = Math.abs(box.left - (width - box.width) / 2) <= 0.5 &&
      Math.abs(box.top - (height - box.height) / 2) <= 0.5;
    check(box.width === expected && Math.abs(box.height - box.width * 3 / 4) <= 1 && centred &&
      box.backing[0] % 320 === 0 && box.backing[1] % 200 === 0 &&
      box.backing[0] >= box.width && box.backing[1] >= box.height,
    `in a ${width}x${height} window the canvas is ${box.width}x${box.height} at 4:3 at ` +
      `${box.left},${box.top}, its pixels ${box.backing.join('x')}`);
  }

  for (const scene of [2, 3]) {
    await page.waitForTimeout(300);
    await page.keyboard.press('Escape');
    await waitFor(page, (n) => window.intro.scene() === n, 3000, scene).catch(() => {});
    check(await page.evaluate((n) => window.intro.scene() === n, scene), `Escape moves on to scene ${scene}`);
    await page.waitForTimeout(1000);
  }
  await page.keyboard.press('Escape');
  let ended = true;
  try { await waitFor(page, () => window.intro.state === 'ended', 5000); } catch { ended = false; }
  check(ended && (await page.evaluate(() => window.intro.exitCode())) === 0,
    'Escape in scene 3 ends the show with exit code 0');
  // The frames' digests are the test's: a visitor's page, without ?digests, computes none.
  const digests = await page.evaluate(() => window.intro.digests(1024));
  const any = digests.filter((digest) => digest !== 0).length;
  check(any === 0, `a visitor's page, without ?digests, keeps no frame digest (${any} of ` +
    `the first 1024)`);
  check(errors.length === 0, `no errors on the page${errors.length ? ': ' + errors.join('; ') : ''}`);
  await page.close();
}

// Back from another site, the browser shows the page again from its back/forward cache,
// where it was kept frozen after the show ended: a fresh show waits under the overlay.
async function backForward(context, base) {
  const page = await context.newPage();
  await page.goto(`${base}/index.html?seed=${SEED}`);
  await waitFor(page, () => window.intro && window.intro.state === 'ready');
  await page.click('#overlay');
  await waitFor(page, () => window.intro.frames() > 35);
  await page.evaluate(() => { window.kept = true; });
  await page.goto(`${base.replace('127.0.0.1', 'localhost')}/index.html?test=1`);
  await page.goBack({ waitUntil: 'commit' });
  await waitFor(page, () => window.intro && window.intro.state === 'ready', 5000).catch(() => {});
  const back = await page.evaluate(() => ({
    kept: window.kept === true, state: window.intro.state, frames: window.intro.frames(),
  }));
  await page.click('#overlay', { timeout: 3000 }).catch(() => {});
  await page.waitForTimeout(1000);
  const played = await page.evaluate(() => ({
    frames: window.intro.frames(), done: window.intro.audioDone(),
  }));
  check(back.kept && back.state === 'ready' && back.frames === 1 && played.frames > 35 &&
    played.done > 5, `back from another site, the kept page starts a fresh show (kept ` +
    `${back.kept}, ${back.state}, frame ${back.frames}; a second later ${played.frames} ` +
    `frames, ${played.done} buffers)`);
  await page.close();
}

// Sound suspended from outside the page (by the browser, here by a script) while the pictures
// go on: the page says so, and the next click or key resumes it and does nothing else. Then
// a stall of the page's thread longer than the sound queued ahead is heard as underruns.
async function soundStoppedAndStarved(context, base) {
  const page = await context.newPage();
  await page.goto(`${base}/index.html?seed=${SEED}`);
  await waitFor(page, () => window.intro && window.intro.state === 'ready');
  await page.click('#overlay');
  await waitFor(page, () => window.intro.audioContext && window.intro.audioContext.state === 'running');
  await page.waitForTimeout(500);
  const sample = () => page.evaluate(() => ({
    frames: window.intro.frames(), done: window.intro.audioDone(),
    underruns: window.intro.underruns(), scene: window.intro.scene(),
    audio: window.intro.audioContext.state,
    notice: getComputedStyle(document.getElementById('notice')).display !== 'none',
  }));
  for (const [how, press] of [['a click', () => page.mouse.click(400, 300)],
    ['a key (Escape, which does not also move the show on)', () => page.keyboard.press('Escape')]]) {
    await page.evaluate(() => window.intro.audioContext.suspend());
    await page.waitForTimeout(300);
    const stopped = await sample();
    await page.waitForTimeout(700);
    const still = await sample();
    await press();
    await page.waitForTimeout(700);
    const resumed = await sample();
    check(stopped.audio === 'suspended' && stopped.notice && still.notice &&
      still.frames >= stopped.frames + 35 && still.done === stopped.done &&
      resumed.audio === 'running' && !resumed.notice && resumed.done > still.done &&
      resumed.scene === stopped.scene && resumed.underruns === 0,
    `sound suspended from outside: the page asks for a click or key (${stopped.notice}) while ` +
      `${still.frames - stopped.frames} frames and ${still.done - stopped.done} buffers pass; ` +
      `${how} resumes it (audio ${resumed.audio}, ${resumed.done - still.done} buffers, ` +
      `scene ${stopped.scene} then ${resumed.scene}, ${resumed.underruns} underruns)`);
  }

  // The notice stays off the picture, in the black beside it, or the picture makes room.
  await page.evaluate(() => window.intro.audioContext.suspend());
  await page.waitForTimeout(300);
  const covered = [];
  for (const [width, height] of [[800, 600], [1280, 720], [390, 844], [320, 200], [1000, 740]]) {
    await page.setViewportSize({ width, height });
    await page.waitForTimeout(150);
    const seen = await page.evaluate(() => {
      const notice = document.getElementById('notice');
      const a = notice.getBoundingClientRect();
      const b = document.getElementById('screen').getBoundingClientRect();
      return {
        shown: getComputedStyle(notice).display !== 'none' && a.height >= 16,
        apart: a.bottom <= b.top || a.top >= b.bottom || a.right <= b.left || a.left >= b.right,
        inside: a.top >= 0 && a.bottom <= innerHeight, picture: `${b.width}x${b.height}`,
      };
    });
    if (!seen.shown || !seen.apart || !seen.inside) covered.push(`${width}x${height} ${JSON.stringify(seen)}`);
  }
  await page.setViewportSize({ width: 800, height: 600 });
  await page.mouse.click(400, 300);
  await page.waitForTimeout(300);
  check(covered.length === 0, `the sound notice never covers the picture` +
    (covered.length ? `: ${covered.join('; ')}` : ''));

  // The page's thread stalls for longer than the 371 ms queued ahead: the audio thread runs
  // dry and counts it, and the sound goes on after.
  const fed = await sample();
  await page.evaluate(() => {
    const end = performance.now() + 700;
    while (performance.now() < end) {}
  });
  await page.waitForTimeout(1000);
  const starved = await sample();
  check(starved.underruns > fed.underruns && starved.done > fed.done,
    `a 700 ms stall of the page's thread, longer than the queued sound, is heard: ` +
    `${starved.underruns - fed.underruns} underruns`);
  await page.close();
}

// A browser that refuses the show's sound rate: the audio thread plays it at its own rate,
// at the pace of the show's rate.
async function atTheBrowsersRate(context, base) {
  const page = await context.newPage();
  await page.addInitScript(() => {
    const Native = window.AudioContext;
    window.AudioContext = class extends Native {
      constructor(options) {
        if (options && options.sampleRate) throw new DOMException('refused', 'NotSupportedError');
        super();
      }
    };
  });
  await page.goto(`${base}/index.html?seed=${SEED}`);
  await waitFor(page, () => window.intro && window.intro.state === 'ready');
  await page.click('#overlay');
  await page.waitForTimeout(500);
  const sample = () => page.evaluate(() => ({
    time: performance.now(), done: window.intro.audioDone(), underruns: window.intro.underruns(),
    rate: window.intro.audioContext.sampleRate,
  }));
  const before = await sample();
  await page.waitForTimeout(2000);
  const after = await sample();
  const notifications = (after.done - before.done) / ((after.time - before.time) / 1000);
  check(after.rate !== 22050 && Math.abs(notifications - 22050 / 1024) <= 22050 / 1024 * 0.15 &&
    after.underruns === 0, `at the browser's ${after.rate} Hz, sound notifications about 21.5 ` +
    `per second: ${notifications.toFixed(2)}, ${after.underruns} underruns`);
  await page.close();
}

// Without Web Audio the show runs silent.
async function withoutSound(context, base) {
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(String(error)));
  await page.addInitScript(() => { delete window.AudioContext; delete window.webkitAudioContext; });
  await page.goto(`${base}/index.html?seed=${SEED}`);
  await waitFor(page, () => window.intro && window.intro.state === 'ready');
  await page.click('#overlay');
  await page.waitForTimeout(1000);
  const seen = await page.evaluate(() => ({
    state: window.intro.state, frames: window.intro.frames(),
  }));
  check(seen.state === 'running' && seen.frames >= 50 && errors.length === 0,
    `without Web Audio the show runs silent: ${seen.frames} frames in 1 s` +
    (errors.length ? `, errors: ${errors.join('; ')}` : ''));
  await page.close();
}

// Where the browser cannot decode base64 into bytes itself, the page does: the same show.
async function withoutBase64Decoder(context, base) {
  const frames = async (page) => {
    await page.goto(`${base}/index.html?test=1&digests&seed=${SEED}`);
    await waitFor(page, () => window.intro && window.intro.state === 'ready');
    return page.evaluate(() => { window.intro.step(20); return window.intro.digests(20); });
  };
  const plain = await context.newPage();
  const expected = await frames(plain);
  await plain.close();
  const page = await context.newPage();
  await page.addInitScript(() => { delete Uint8Array.fromBase64; });
  const seen = await frames(page);
  const decoder = await page.evaluate(() => typeof Uint8Array.fromBase64);
  check(decoder === 'undefined' && kept(expected) && seen.join() === expected.join(),
    `without Uint8Array.fromBase64 the page decodes the show itself (${decoder}): ` +
    `its first 20 frames as with it`);
  await page.close();
}

// ---- the page as people meet it ----------------------------------------------------------

// Frames and sound notifications per second over `ms`, and where the sound plays.
async function rates(page, ms) {
  const sample = () => page.evaluate(() => ({
    time: performance.now(), frames: window.intro.frames(), done: window.intro.audioDone(),
    underruns: window.intro.underruns(), scene: window.intro.scene(),
    audio: window.intro.audioContext ? window.intro.audioContext.state : 'none',
    path: window.intro.soundPath ? window.intro.soundPath() : 'none',
  }));
  const before = await sample();
  await page.waitForTimeout(ms);
  const after = await sample();
  const seconds = (after.time - before.time) / 1000;
  return { ...after, fps: (after.frames - before.frames) / seconds,
    notifications: (after.done - before.done) / seconds };
}
const atPace = (seen) => Math.abs(seen.fps - 70) <= 7 &&
  Math.abs(seen.notifications - 22050 / 1024) <= 22050 / 1024 * 0.15;
const described = (seen) => `${seen.fps.toFixed(1)} frames and ` +
  `${seen.notifications.toFixed(1)} sound notifications per second, sound ` +
  `${seen.path === 'none' ? 'nowhere' : `on the ${seen.path}`} (audio ${seen.audio}, ` +
  `${seen.underruns} underruns)`;

// Waits for a condition; false instead of an exception when it does not come.
async function comes(page, condition, timeout = 10000, arg = null) {
  return waitFor(page, condition, timeout, arg).then(() => true, () => false);
}

// The download unzipped into a folder whose path has a blank and a non-ASCII letter, and its
// index.html opened from the disk: pictures and sound on the audio thread, as served.
async function fromTheDisk(context) {
  const folder = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'intro-web-')), 'a b', 'ü');
  fs.mkdirSync(folder, { recursive: true });
  fs.copyFileSync(path.join(buildDir, 'index.html'), path.join(folder, 'index.html'));
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(String(error)));
  page.on('console', (message) => { if (message.type() === 'error') errors.push(message.text()); });
  await page.goto(`${pathToFileURL(path.join(folder, 'index.html')).href}?seed=${SEED}`);
  const ready = await comes(page, () => window.intro && window.intro.state === 'ready');
  let seen = null;
  if (ready) {
    await page.click('#overlay');
    await page.waitForTimeout(700);
    seen = await rates(page, 2000);
  }
  check(ready && atPace(seen) && seen.path === 'audio thread' && seen.audio === 'running' &&
    errors.length === 0, `opened from ${folder}: ` + (ready ? described(seen) : 'never ready') +
    (errors.length ? `; errors: ${errors.join('; ')}` : ''));
  await page.close();
  fs.rmSync(path.dirname(path.dirname(folder)), { recursive: true, force: true });
}

// No AudioWorklet, as on a plain http address other than this machine: the sound plays on the
// page's own thread, at the pace of the show's rate, and the pictures keep theirs.
async function withoutWorklet(context, base) {
  const page = await context.newPage();
  await page.addInitScript(() => {
    delete window.AudioWorkletNode;
    for (const type of [window.BaseAudioContext, window.AudioContext]) {
      if (type) delete type.prototype.audioWorklet;
    }
  });
  await page.goto(`${base}/index.html?seed=${SEED}`);
  await waitFor(page, () => window.intro && window.intro.state === 'ready');
  const removed = await page.evaluate(() => !window.AudioWorkletNode &&
    !new AudioContext().audioWorklet);
  await page.click('#overlay');
  await page.waitForTimeout(700);
  const seen = await rates(page, 3000);
  check(removed && atPace(seen) && seen.path === 'page' && seen.audio === 'running' &&
    seen.underruns === 0, `without an AudioWorklet: ${described(seen)}`);
  await page.close();
}

// What a card shows and whether it fits: every line inside the window, nothing scrolled
// away, text no smaller than 16 px, and no frame of the show beneath.
function cardSeen(page) {
  return page.evaluate(() => {
    const overlay = document.getElementById('overlay');
    const inside = [...overlay.children].every((element) => {
      const box = element.getBoundingClientRect();
      return box.left >= 0 && box.top >= 0 && box.right <= innerWidth && box.bottom <= innerHeight;
    });
    const smallest = Math.min(...[...overlay.querySelectorAll('h1, p')]
      .map((element) => parseFloat(getComputedStyle(element).fontSize)));
    return {
      shown: getComputedStyle(overlay).display !== 'none', text: overlay.innerText,
      fits: inside && overlay.scrollHeight <= overlay.clientHeight && smallest >= 16,
      frameHidden: getComputedStyle(document.getElementById('screen')).visibility === 'hidden',
      state: window.intro.state,
    };
  });
}

// The start card says what the show is, how to start (a tap on a touch-first device), that it
// has sound and rapidly changing colours, and the keys or, on a touch screen, the gestures
// alone; the end card says the show is over, with no hint for a key or gesture that does
// nothing there. Both fit a desktop window, a phone and a 320x200 view. On the phone a
// double tap enters and leaves the whole screen and a tap with two fingers moves the show on.
// After the end a key (the desktop) or a tap (the phone) plays the show again from its
// beginning with its sound, frame for frame as the first time; until then it stays over.
async function cards(context, base) {
  for (const [width, height, touch] of [[1280, 720, false], [390, 844, true], [320, 200, false],
    [320, 200, true]]) {
    const size = `${width}x${height}${touch ? '-touch' : ''}`;
    const page = await context.newPage();
    await page.setViewportSize({ width, height });
    let tapWith = null;
    if (touch) {
      const cdp = await context.newCDPSession(page);
      await cdp.send('Emulation.setTouchEmulationEnabled', { enabled: true, maxTouchPoints: 5 });
      // Fingers down at once, then all up: a tap with as many fingers.
      tapWith = async (fingers) => {
        const touchPoints = [...Array(fingers).keys()].map((i) =>
          ({ x: width / 2 + 40 * i, y: height / 2, id: i }));
        await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints });
        await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
      };
    }
    await page.goto(`${base}/index.html?digests&seed=${SEED}`);
    await waitFor(page, () => window.intro && window.intro.state === 'ready');
    const verb = touch ? 'Tap' : 'Click';
    const start = await cardSeen(page);
    const startShot = path.join(outDir, `card-start-${size}.png`);
    fs.mkdirSync(outDir, { recursive: true });
    await page.screenshot({ path: startShot });
    const says = (text, words) => words.filter((word) => !text.includes(word));
    const wrong = (text, words) => words.filter((word) => text.includes(word));
    const hints = touch ? ['Double-tap', 'whole screen', 'Two-finger tap', 'next scene']
      : ['F', 'double-click', 'whole screen', 'Esc', 'next scene'];
    const otherHints = touch ? ['double-click', 'Esc', 'key'] : ['Tap', 'Two-finger'];
    const missing = says(start.text, ['Intro', `${verb} to start`, 'sound',
      'Rapidly changing colours', ...hints]);
    const extra = wrong(start.text, otherHints);
    check(start.shown && start.fits && start.frameHidden && missing.length === 0 &&
      extra.length === 0, `at ${size} the start card fits (${start.fits}) over its own picture ` +
      `(${start.frameHidden}) and says all${missing.length ? `, but not: ${missing.join(', ')}` : ''}` +
      `${extra.length ? `, and also: ${extra.join(', ')}` : ''}; ${startShot}`);

    if (touch) await tapWith(1);
    else await page.click('#overlay');
    await waitFor(page, () => window.intro.frames() > 30, 5000).catch(() => {});
    const first = await page.evaluate(() => window.intro.digests(30));
    if (touch) {
      const fullscreen = () => page.evaluate(() => document.fullscreenElement !== null);
      const toggled = [];
      for (let i = 0; i < 2; ++i) {
        await page.waitForTimeout(500);
        await tapWith(1);
        await page.waitForTimeout(100);
        await tapWith(1);
        await comes(page, (on) => (document.fullscreenElement !== null) === on, 3000, i === 0);
        toggled.push(await fullscreen());
      }
      check(toggled[0] && !toggled[1], `at ${size} a double tap enters and leaves the whole ` +
        `screen (${toggled.join(', ')})`);
      const scenes = [await page.evaluate(() => window.intro.scene())];
      for (let scene = 1; scene <= 3; ++scene) {
        await page.waitForTimeout(300);
        await tapWith(2);
        await page.waitForTimeout(100);
        scenes.push(await page.evaluate(() => window.intro.state === 'ended' ? 'end' : window.intro.scene()));
      }
      check(scenes.join() === '1,2,3,end', `at ${size} a tap with two fingers moves the show ` +
        `on: ${scenes.join(' > ')}`);
    } else {
      for (let scene = 1; scene <= 3; ++scene) {
        await page.waitForTimeout(300);
        await page.keyboard.press('Escape');
      }
    }
    await comes(page, () => window.intro.state === 'ended', 5000);
    await page.waitForTimeout(1000);
    const end = await cardSeen(page);
    const endShot = path.join(outDir, `card-end-${size}.png`);
    await page.screenshot({ path: endShot });
    const endMissing = says(end.text, ['The end', `${verb} to play it again`, 'whole screen']);
    const endExtra = wrong(end.text, ['next scene', 'Esc', 'Two-finger', ...otherHints]);
    check(end.shown && end.state === 'ended' && end.fits && end.frameHidden &&
      endMissing.length === 0 && endExtra.length === 0, `at ${size} the end card stays, fits ` +
      `(${end.fits}) and says so${endMissing.length ? `, but not: ${endMissing.join(', ')}` : ''}` +
      `${endExtra.length ? `, and also: ${endExtra.join(', ')}` : ''} (${end.state}); ${endShot}`);

    if (touch) await tapWith(1);
    else await page.keyboard.press('Enter');
    const again = await comes(page, () => window.intro.state === 'running' &&
      window.intro.frames() > 30 && window.intro.audioDone() > 5, 5000);
    const seen = await rates(page, 1000);
    const fresh = again && kept(first) && (await page.evaluate((digests) => window.intro.digests(30)
      .every((digest, i) => digest === digests[i]), first));
    check(fresh && seen.scene === 1 && atPace(seen) && seen.audio === 'running' &&
      !(await cardSeen(page)).shown, `at ${size} ${touch ? 'a tap' : 'a key'} at the end card ` +
      `plays the show again from its beginning (${again ? 'its first 30 frames ' +
        (fresh ? 'as the first time' : 'not as the first time') : 'it does not'}, scene ` +
      `${seen.scene}): ${described(seen)}`);
    await page.close();
  }
}

// The show ending by itself: without ?loop the end card comes and stays. With ?loop the show
// ending by itself, and then by Escape in the last scene, starts again from its beginning at
// once, frame for frame as the first time, sound included.
async function looping(context, base) {
  const page = await context.newPage();
  // Escape in the first two frames makes the show the last scene, which ends by itself.
  await page.goto(`${base}/index.html?seed=${SEED}&escape=2,3`);
  await waitFor(page, () => window.intro && window.intro.state === 'ready');
  await page.click('#overlay');
  const over = await comes(page, () => window.intro.state === 'ended', 30000);
  await page.waitForTimeout(1000);
  const end = await cardSeen(page);
  check(over && end.state === 'ended' && end.shown && end.text.includes('The end'),
    `without ?loop the show ending by itself ${over ? 'shows the end card and stays ' +
      `${end.state} (card ${end.shown ? 'shown' : 'not shown'})` : 'does not end'}`);

  // Every AudioContext the page makes, to see that each round closes its own.
  await page.addInitScript(() => {
    const Native = window.AudioContext;
    window.contexts = [];
    window.AudioContext = class extends Native {
      constructor(...args) {
        super(...args);
        window.contexts.push(this);
      }
    };
  });
  await page.goto(`${base}/index.html?digests&seed=${SEED}&escape=2,3&loop`);
  await waitFor(page, () => window.intro && window.intro.state === 'ready');
  await page.click('#overlay');
  await waitFor(page, () => window.intro.frames() > 30);
  const first = await page.evaluate(() => window.intro.digests(30));
  for (const how of ['by itself', 'by Escape']) {
    const before = await page.evaluate(() => window.intro.frames());
    if (how === 'by Escape') await page.keyboard.press('Escape');
    const restarted = await comes(page, (n) => window.intro.frames() < n, 30000, before);
    const again = restarted && await comes(page, () => window.intro.frames() > 70 &&
      window.intro.audioDone() > 10, 5000);
    const seen = await rates(page, 1000);
    const fresh = again && kept(first) && (await page.evaluate((digests) => window.intro.digests(30)
      .every((digest, i) => digest === digests[i]), first));
    check(fresh && seen.scene === 3 && atPace(seen) && seen.audio === 'running' &&
      !(await cardSeen(page)).shown, `?loop: the show ended ${how} starts again ` +
      `(${restarted}), its first 30 frames ${fresh ? '' : 'not '}as the first time: ` +
      described(seen));
  }
  const contexts = () => page.evaluate(() => window.contexts.map((audio) => audio.state));
  const rounds = await contexts();
  check(rounds.length === 3 && rounds.slice(0, -1).every((state) => state === 'closed') &&
    rounds[2] === 'running', `?loop: each round ends by closing its sound (${rounds.join(', ')})`);

  // Closing the page ends the show for good: no round after it.
  const frames = await page.evaluate(() => {
    dispatchEvent(new PageTransitionEvent('pagehide', { persisted: false }));
    return window.intro.frames();
  });
  await page.waitForTimeout(1000);
  const after = await page.evaluate(() => ({ state: window.intro.state, frames: window.intro.frames() }));
  const closedRounds = await contexts();
  check(after.state === 'ended' && after.frames === frames && closedRounds.length === 3 &&
    closedRounds.every((state) => state === 'closed'), `?loop: closing the page ends the ` +
    `show without another round (${after.state}, frame ${frames} then ${after.frames}, sound ` +
    `${closedRounds.join(', ')})`);
  await page.close();
}

async function main() {
  const page = path.join(buildDir, 'index.html');
  if (!fs.existsSync(page)) throw new Error(`${page} is missing`);
  if (!fs.existsSync(capture)) throw new Error(`${capture} is missing`);
  const server = await serve(buildDir);
  const base = `http://127.0.0.1:${server.address().port}`;
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'intro-web-profile-'));
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'intro-web-capture-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: chromiumPath,
    headless: true,
    viewport: { width: 800, height: 600 },
    ignoreDefaultArgs: ['--disable-back-forward-cache'],
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      '--autoplay-policy=no-user-gesture-required'],
  });
  try {
    const groups = { sameFramesAsCapture: () => sameFramesAsCapture(context, base, scratch),
      badParameters, repeatedEscapes, realTime, soundStoppedAndStarved, backForward,
      atTheBrowsersRate, withoutSound, withoutBase64Decoder, fromTheDisk: () => fromTheDisk(context), withoutWorklet,
      cards, looping };
    const unknown = only.filter((name) => !(name in groups));
    if (unknown.length) throw new Error(`no group ${unknown.join(', ')}: ${Object.keys(groups).join(', ')}`);
    for (const [name, group] of Object.entries(groups)) {
      if (only.length === 0 || only.includes(name)) await group(context, base);
    }
  } finally {
    await context.close();
    server.close();
    fs.rmSync(profile, { recursive: true, force: true });
    fs.rmSync(scratch, { recursive: true, force: true });
  }
  console.log(failures === 0 ? 'web page: all checks passed' : `web page: ${failures} check(s) failed`);
  process.exit(failures === 0 ? 0 : 1);
}

main().catch((error) => {
  console.error(`web page test: ${error.message}`);
  process.exit(1);
});
