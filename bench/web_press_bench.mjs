// A press of 开始 in the page, in headless Chromium and Firefox (Debian's,
// through the shared browser driver): its own work when the columns hold
// none, 100, 1,000 and 10,000 presses, as ratios against the first
// presses, and the memory of the page's renderer at 10,000.
//
// The browsers draw frames as fast as they can (Chromium without its frame
// rate limit, Firefox in its ASAP mode), so a frame waits for no display.
// Each press is made in a frame of its own, and timed two ways:
//   - its frame: from the start of the frame that presses to the start of
//     the next one, which holds the handler and the style, layout and paint
//     it causes;
//   - the handler with the style and layout it causes, forced at once (the
//     columns' heights read).
// The peer, timed the same way in the same run: a frame that repaints one
// button (its colour changed), what a frame costs with next to nothing to
// do. (A frame with nothing to paint waits for the display's next tick
// even so.)
//
// At each size the presses timed are the next 100 in a row, one at every
// position of a volume of the columns (web/memo.mjs), the press that opens
// a new volume among them; the median and the maximum are reported. Goals:
// the median press from 1,000 at most 10 x the median of the first 100;
// from 10,000, every press within 1 s, and the page's renderer within 300
// MB once its memory has settled (its growth also given per character of
// the columns' text).
//
//   node bench/web_press_bench.mjs [build-web/quenlith.html] [chromium firefox]
// (needs scripts/web for the page and the driver's npm ci, as scripts/test
// makes it)
import { readFileSync, readdirSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { OpenBrowser } from '../tools/web-driver/browsers.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const args = process.argv.slice(2);
const pagePath = path.resolve(args.find((a) => a.endsWith('.html')) ?? path.join(root, 'build-web/quenlith.html'));
const engines = args.filter((a) => !a.endsWith('.html'));
// The columns hold this many presses when each run of timed presses starts.
const Sizes = [0, 100, 1000, 10000];
const VolumeSize = 100; // the presses a volume of a column holds (web/memo.mjs)

// The resident memory of the page's renderer: of the processes below PID
// whose command line has MARK (Chromium's renderers, Firefox's content
// processes), the largest, which is the one that holds the columns, in bytes.
function RendererMemory(pid, mark) {
  const children = new Map();
  const info = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      const command = readFileSync(`/proc/${entry}/cmdline`, 'utf8').replaceAll('\0', ' ');
      const rss = Number(readFileSync(`/proc/${entry}/status`, 'utf8').match(/^VmRSS:\s+(\d+) kB/m)?.[1] ?? 0);
      info.set(Number(entry), { command, rss: rss * 1024 });
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(Number(entry));
    } catch {
      // gone meanwhile
    }
  }
  let largest = 0;
  const walk = (p) => {
    for (const c of children.get(p) ?? []) {
      if (info.get(c).command.includes(mark)) largest = Math.max(largest, info.get(c).rss);
      walk(c);
    }
  };
  walk(pid);
  return largest;
}

// The page's renderer once its memory has settled: after a collection of
// garbage where the driver can ask for one (Chromium), then until it has
// not fallen for 3 s (Firefox collects on its own, a while after the work),
// at most 60 s.
async function SettledMemory(browser, page, engine) {
  const pid = browser.browser.process()?.pid;
  if (!pid) return NaN;
  const mark = engine === 'chromium' ? '--type=renderer' : '-contentproc';
  if (engine === 'chromium') {
    const session = await page.page.createCDPSession();
    await session.send('HeapProfiler.collectGarbage');
    await session.detach();
  }
  let low = RendererMemory(pid, mark);
  for (let still = 0, waited = 0; still < 3 && waited < 60; ++waited) {
    await new Promise((resolve) => setTimeout(resolve, 1000));
    const now = RendererMemory(pid, mark);
    still = now < low ? 0 : still + 1;
    low = Math.min(low, now);
  }
  return low;
}

// COUNT frames in a row, each pressing 开始 when PRESS is set, else changing
// the colour of 退出; for each, its frame (the start of the next minus its
// own) and its forced part, in milliseconds, and how many presses the
// columns then hold.
const TimeFrames = (count, press) => new Promise((resolve) => {
  const button = document.getElementById('Button1');
  const exit = document.getElementById('Button2');
  const memos = [1, 2, 3, 4, 5, 6].map((i) => document.getElementById(`Memo${i}`));
  const frames = [];
  let started = null;
  let forced = 0;
  const step = () => {
    const start = performance.now();
    if (started !== null) frames.push({ frame: start - started, forced });
    if (frames.length === count) {
      const lines = memos[5].value.split('\n').length;
      resolve({ frames, held: (lines - 1) / 13 });
      return;
    }
    started = start;
    if (press) button.click();
    else exit.style.backgroundColor = exit.style.backgroundColor === 'rgb(255, 255, 0)' ? '' : 'rgb(255, 255, 0)';
    for (const memo of memos) void memo.scrollHeight; // style and layout, now
    forced = performance.now() - start;
    requestAnimationFrame(step);
  };
  requestAnimationFrame(step);
});

// Presses in the page from FROM until the columns hold COUNT presses, at
// most 200 a call, with a frame after each 200; returns how many they hold.
// (The columns' text is read once, at the end: reading a column of 10,000
// presses makes strings of megabytes, which would count in the memory.)
const FillStep = (from, count) => new Promise((resolve) => {
  const button = document.getElementById('Button1');
  const to = Math.min(count, from + 200);
  for (let n = from; n < to; ++n) button.click();
  requestAnimationFrame(() => setTimeout(() => resolve(to), 0));
});
async function FillTo(page, from, count) {
  for (let held = from; held < count;) held = await page.eval(FillStep, held, count);
}

const Median = (xs) => [...xs].sort((a, b) => a - b)[xs.length >> 1];
const Summary = (xs) => ({ median: Median(xs), max: Math.max(...xs) });

async function Measure(engine) {
  const browser = await OpenBrowser(engine, { width: 1280, height: 800, unthrottled: true });
  try {
    const page = await browser.newPage();
    await page.goto(pathToFileURL(pagePath).href);
    await page.waitFor(() => document.getElementById('Form1')?.hidden === false, 'the window');
    const empty = await SettledMemory(browser, page, engine);
    const peer = await page.eval(TimeFrames, 2 * VolumeSize, false);
    const results = { peer: Summary(peer.frames.map((f) => f.frame)) };
    let held = 0;
    for (const size of Sizes) {
      await FillTo(page, held, size);
      const run = await page.eval(TimeFrames, VolumeSize, true);
      if (run.held !== size + VolumeSize)
        throw new Error(`${engine}: the columns hold ${run.held} presses after the run from ${size}`);
      held = run.held;
      results[size] = { frame: Summary(run.frames.map((f) => f.frame)), forced: Summary(run.frames.map((f) => f.forced)) };
    }
    const lines = await page.eval(() => document.getElementById('Memo6').value.split('\n').length);
    const text = await page.eval(() => [1, 2, 3, 4, 5, 6].reduce((n, i) => n + document.getElementById(`Memo${i}`).value.length, 0));
    const memory = await SettledMemory(browser, page, engine);
    return { engine, version: browser.version, results, lines, memory, empty, text };
  } finally {
    await browser.close();
  }
}

const ms = (x) => `${x.toFixed(2).padStart(7)} ms`;
console.log(`${os.cpus()[0]?.model ?? 'an unknown processor'}, ${os.cpus().length} cores; page ${pagePath}`);
let met = true;
for (const engine of engines.length ? engines : ['chromium', 'firefox']) {
  const r = await Measure(engine);
  const at1 = r.results[0];
  console.log(`\n${engine} (${r.version}), ${VolumeSize} presses in a row at each size, one a frame:`);
  console.log(`  a frame repainting one button (the peer): frame median ${ms(r.results.peer.median)}, ` +
              `max ${ms(r.results.peer.max)}`);
  for (const size of Sizes) {
    const { frame, forced } = r.results[size];
    console.log(`  presses ${String(size + 1).padStart(5)} to ${String(size + VolumeSize).padStart(5)}: ` +
                `frame median ${ms(frame.median)} (${(frame.median / at1.frame.median).toFixed(2).padStart(5)} x the first), ` +
                `max ${ms(frame.max)}; handler and layout median ${ms(forced.median)} ` +
                `(${(forced.median / at1.forced.median).toFixed(2).padStart(5)} x), max ${ms(forced.max)}`);
  }
  const ratio = r.results[1000].frame.median / at1.frame.median;
  const worst = r.results[10000].frame.max;
  const mb = r.memory / 2 ** 20;
  const grown = (r.memory - r.empty) / r.text;
  console.log(`  median press from 1,000 / of the first = ${ratio.toFixed(2)} (goal <= 10: ${ratio <= 10 ? 'met' : 'NOT MET'})`);
  console.log(`  slowest press from 10,000: ${worst.toFixed(1)} ms (goal <= 1000: ${worst <= 1000 ? 'met' : 'NOT MET'})`);
  console.log(`  the page's renderer at ${(r.lines - 1) / 13} presses (${r.lines} lines a column): ${mb.toFixed(0)} MB, ` +
              `${(r.empty / 2 ** 20).toFixed(0)} MB before the first; grown by ${grown.toFixed(1)} bytes a character ` +
              `of the columns' text (goal <= 300 MB: ${mb <= 300 ? 'met' : 'NOT MET'})`);
  met &&= ratio <= 10 && worst <= 1000 && mb <= 300;
}
process.exitCode = met ? 0 : 1;
