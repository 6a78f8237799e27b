// Measures what the page costs a browser, side by side with two pages that cost as little as
// one can: an empty page, and a minimal one-file page of the same toolchain (an empty
// program built with emcc -sSINGLE_FILE). For each, in a browser of its own with that one
// tab: the time from the start of the navigation to ready (the show's page: its start card
// shown; the minimal page: its runtime initialised) and the memory of the tab's renderer
// process once it has settled, as resident and as private (what it holds alone). Medians of
// several rounds; the pages are taken in turn in every round, so a busy machine slows all.
//   node measure.mjs [--page FILE]... [--plain FILE]... [--rounds N] [--chromium PATH]
// With neither, build-web/index.html. Every --page (a page of this toolchain, timed to
// ready) and --plain (any page, memory only) is measured; their names are the files' paths.
// Not a test: it prints figures and ratios and fails only when it cannot measure.
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const here = path.dirname(fileURLToPath(import.meta.url));
const args = process.argv.slice(2);
const pages = [];
let rounds = 5, chromiumPath = '/usr/bin/chromium';
for (let i = 0; i < args.length; i += 2) {
  if (args[i] === '--page' || args[i] === '--plain') {
    pages.push({ file: path.resolve(args[i + 1]), wasm: args[i] === '--page' });
  }
  else if (args[i] === '--rounds') rounds = Number(args[i + 1]);
  else if (args[i] === '--chromium') chromiumPath = args[i + 1];
  else throw new Error(`unknown argument ${args[i]}`);
}
if (pages.length === 0) {
  pages.push({ file: path.join(here, '..', 'build-web', 'index.html'), wasm: true });
}

// The two pages to compare with, in a folder of their own.
function comparisonPages(folder) {
  fs.writeFileSync(path.join(folder, 'empty.html'), '<!doctype html><title>empty</title>\n');
  fs.writeFileSync(path.join(folder, 'minimal.c'), 'int main(void) { return 0; }\n');
  fs.writeFileSync(path.join(folder, 'shell.html'),
    '<!doctype html><html><head><meta charset="utf-8"><title>minimal</title></head><body>\n' +
    '<script>var Module = {};</script>\n{{{ SCRIPT }}}\n</body></html>\n');
  execFileSync('emcc', ['-O2', '-sSINGLE_FILE', '-sENVIRONMENT=web', '-sMINIFY_HTML=0',
    '--shell-file', 'shell.html', 'minimal.c', '-o', 'minimal.html'], {
    cwd: folder, stdio: 'inherit',
    // Debian's emscripten finds its JavaScript tools (acorn) only here.
    env: {
      ...process.env,
      NODE_PATH: ['/usr/share/nodejs', process.env.NODE_PATH].filter(Boolean).join(':'),
    },
  });
}

function serve(files) {
  const server = http.createServer((request, response) => {
    const file = files.get(new URL(request.url, 'http://localhost').pathname);
    if (!file) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': 'text/html', 'Cache-Control': 'no-store' });
    fs.createReadStream(file).pipe(response);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// The processes started by pid, and theirs.
function descendants(pid) {
  const children = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^[0-9]+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(Number(entry));
    } catch { /* gone meanwhile */ }
  }
  const found = [];
  for (let queue = [pid]; queue.length > 0;) {
    for (const child of children.get(queue.shift()) || []) {
      found.push(child);
      queue.push(child);
    }
  }
  return found;
}

// Resident and private kilobytes of each of the browser's renderers, by process.
function rendererMemory(browserPid) {
  const memory = new Map();
  for (const pid of descendants(browserPid)) {
    try {
      if (!fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8').includes('--type=renderer')) continue;
      const rollup = fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      const field = (name) =>
        Number((rollup.match(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm')) || [0, 0])[1]);
      memory.set(pid,
        { resident: field('Rss'), own: field('Private_Clean') + field('Private_Dirty') });
    } catch { /* gone meanwhile */ }
  }
  return memory;
}

// The tab's renderer among the browser's: the one that grows when the page takes 128 MB more.
async function tabMemory(page, browserPid) {
  const before = rendererMemory(browserPid);
  await page.evaluate(() => { window.measureMarker = new Uint8Array(128 << 20).fill(1); });
  const after = rendererMemory(browserPid);
  const grown = [...before].filter(([pid, m]) => after.has(pid) &&
    after.get(pid).resident - m.resident > 100 * 1024);
  if (grown.length !== 1) throw new Error(`the tab's renderer is not one of ${before.size}`);
  return grown[0][1];
}

// Records when the page's runtime has initialised, once its onRuntimeInitialized returns:
// for the show's page that is the start card shown.
function markReady() {
  let module;
  Object.defineProperty(window, 'Module', {
    configurable: true,
    get: () => module,
    set: (value) => {
      const again = value === module;  // the runtime takes up the page's object as it is
      module = value;
      if (again || !value) return;
      const initialised = value && value.onRuntimeInitialized;
      value.onRuntimeInitialized = function () {
        if (initialised) initialised.apply(this, arguments);
        performance.mark('ready');
      };
    },
  });
}

// The browser's own process: a persistent context hides it, so it is found by its profile.
function processOf(profile) {
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^[0-9]+$/.test(entry)) continue;
    try {
      const cmdline = fs.readFileSync(`/proc/${entry}/cmdline`, 'utf8');
      if (cmdline.includes(profile) && !cmdline.includes('--type=')) return Number(entry);
    } catch { /* gone */ }
  }
  throw new Error('the browser process was not found');
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
};

async function main() {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'intro-measure-'));
  comparisonPages(folder);
  const files = new Map([['/empty.html', path.join(folder, 'empty.html')],
    ['/minimal.html', path.join(folder, 'minimal.html')]]);
  const subjects = [{ name: 'empty page', at: '/empty.html', wasm: false },
    { name: 'minimal emcc page', at: '/minimal.html', wasm: true }];
  pages.forEach(({ file, wasm }, i) => {
    files.set(`/page${i}.html`, file);
    subjects.push({ name: path.relative(process.cwd(), file) || file, at: `/page${i}.html`, wasm });
  });
  const server = await serve(files);
  const base = `http://127.0.0.1:${server.address().port}`;
  const seen = subjects.map(() => []);
  try {
    for (let round = 0; round < rounds; ++round) {
      for (const [i, subject] of subjects.entries()) {
        seen[i].push(await measureOne(`${base}${subject.at}`, subject.wasm));
      }
    }
  } finally {
    server.close();
    fs.rmSync(folder, { recursive: true, force: true });
  }
  const results = subjects.map((subject, i) => ({
    name: subject.name,
    ready: subject.wasm ? median(seen[i].map((s) => s.ready)) : null,
    resident: median(seen[i].map((s) => s.resident)),
    own: median(seen[i].map((s) => s.own)),
  }));
  const [empty, minimal] = results;
  const mb = (kb) => (kb / 1024).toFixed(1);
  const times = (a, b) => `${(a / b).toFixed(2)}x`;
  console.log(`medians of ${rounds} rounds, Chromium headless, a 390x844 tab, a browser each`);
  for (const r of results) {
    const ready = r.ready === null ? '       -  ' : `${r.ready.toFixed(1).padStart(7)} ms`;
    console.log(`${r.name.padEnd(34)} ready ${ready}  renderer ${mb(r.resident).padStart(6)} MB ` +
      `resident (${times(r.resident, empty.resident)} empty), ${mb(r.own).padStart(5)} MB ` +
      `private (${times(r.own, empty.own)} empty)` +
      (r.ready !== null && r !== minimal ? `, ready in ${times(r.ready, minimal.ready)} minimal's` : ''));
  }
}

async function measureOne(url, wasm) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'intro-measure-profile-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: chromiumPath, headless: true, viewport: { width: 390, height: 844 },
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      '--disable-features=SpareRendererForSitePerProcess'],
  });
  try {
    const page = context.pages()[0] || await context.newPage();
    if (wasm) await page.addInitScript(markReady);
    await page.goto(url);
    let ready = null;
    if (wasm) {
      await page.waitForFunction(() => performance.getEntriesByName('ready').length > 0,
        null, { timeout: 20000 });
      ready = await page.evaluate(() => performance.getEntriesByName('ready')[0].startTime);
    }
    await page.waitForTimeout(1500);  // settled: nothing more is loaded or drawn
    return { ready, ...(await tabMemory(page, processOf(profile))) };
  } finally {
    await context.close();
    fs.rmSync(profile, { recursive: true, force: true });
  }
}

main().catch((error) => {
  console.error(`measure: ${error.message}`);
  process.exit(1);
});
