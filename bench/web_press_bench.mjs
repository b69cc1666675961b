// A press of 开始 in the page, in headless Chromium and Firefox (Debian's,
// through the page's test driver): its time when the columns hold 1, 100,
// 1,000 and 10,000 presses, as ratios against the press at 1, and the
// memory of the page's renderer processes at 10,000.
//
// A press is timed from the click to the end of the first frame after it
// (the handler, the layout and the painting), the median of 9 presses at
// each size. The columns are filled to each size by pressing 开始 in the
// page itself. Goals: a press at 1,000 at most 10 x a press at 1; at
// 10,000, a press within 1 s and the renderer within 1 GB.
//
//   node bench/web_press_bench.mjs [build-web/quenlith.html] [chromium firefox]
// (needs scripts/web for the page and tests/web's npm ci for the driver)
import { readFileSync, readdirSync, readlinkSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { OpenBrowser } from '../tests/web/browsers.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const args = process.argv.slice(2);
const pagePath = path.resolve(args.find((a) => a.endsWith('.html')) ?? path.join(root, 'build-web/quenlith.html'));
const engines = args.filter((a) => !a.endsWith('.html'));
const Sizes = [1, 100, 1000, 10000];
const Repeats = 9;

// The resident memory of every process below PID whose command line has
// MARK (Chromium's renderers, Firefox's content processes), in bytes.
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
  let total = 0;
  const walk = (p) => {
    for (const c of children.get(p) ?? []) {
      if (info.get(c).command.includes(mark)) total += info.get(c).rss;
      walk(c);
    }
  };
  walk(pid);
  return total;
}

// One press, from the click to the end of the next frame, in milliseconds.
const TimePress = () => new Promise((resolve) => {
  const start = performance.now();
  document.getElementById('Button1').click();
  requestAnimationFrame(() => setTimeout(() => resolve(performance.now() - start), 0));
});

// Presses in the page until the columns hold COUNT presses, at most 200 a
// call, with a frame after each 200; returns how many they hold.
const FillStep = (count) => new Promise((resolve) => {
  const button = document.getElementById('Button1');
  const held = () => (document.getElementById('Memo6').value.split('\n').length - 1) / 13;
  const from = held();
  for (let n = from; n < Math.min(count, from + 200); ++n) button.click();
  requestAnimationFrame(() => setTimeout(() => resolve(held()), 0));
});
async function FillTo(page, count) {
  while ((await page.eval(FillStep, count)) < count);
}

const median = (xs) => [...xs].sort((a, b) => a - b)[xs.length >> 1];

async function Measure(engine) {
  const browser = await OpenBrowser(engine, { width: 1280, height: 800 });
  try {
    const page = await browser.newPage();
    await page.goto(pathToFileURL(pagePath).href);
    await page.waitFor(() => document.getElementById('Form1')?.hidden === false, 'the window');
    const times = {};
    for (const size of Sizes) {
      // The columns hold SIZE presses once the timed ones are made.
      await FillTo(page, size - 1);
      const samples = [];
      for (let n = 0; n < Repeats; ++n) {
        samples.push(await page.eval(TimePress));
        // Back to SIZE - 1 presses: the timed press's block goes again (the
        // columns end in a volume of presses, as their text does not end in
        // a line break).
        await page.eval(() => {
          for (let i = 1; i <= 6; ++i) {
            const volume = document.getElementById(`Memo${i}`).lastElementChild;
            volume.lastElementChild.remove();
            if (!volume.firstChild) volume.remove();
          }
        });
      }
      times[size] = median(samples);
    }
    const lines = await page.eval(() => document.getElementById('Memo6').value.split('\n').length);
    const pid = browser.browser.process()?.pid;
    const memory = pid ? RendererMemory(pid, engine === 'chromium' ? '--type=renderer' : '-contentproc') : NaN;
    return { engine, version: browser.version, times, lines, memory };
  } finally {
    await browser.close();
  }
}

console.log(`${os.cpus()[0]?.model ?? 'an unknown processor'}, ${os.cpus().length} cores; page ${pagePath}`);
let met = true;
for (const engine of engines.length ? engines : ['chromium', 'firefox']) {
  const r = await Measure(engine);
  console.log(`\n${engine} (${r.version}), the click to the next frame, median of ${Repeats}:`);
  for (const size of Sizes) {
    const ratio = r.times[size] / r.times[1];
    console.log(`  a press at ${String(size).padStart(5)} presses: ${r.times[size].toFixed(1).padStart(7)} ms, ` +
                `${ratio.toFixed(2).padStart(6)} x the press at 1`);
  }
  const ratio1000 = r.times[1000] / r.times[1];
  const mb = r.memory / 2 ** 20;
  console.log(`  a press at 1,000 / a press at 1 = ${ratio1000.toFixed(2)} (goal <= 10: ${ratio1000 <= 10 ? 'met' : 'NOT MET'})`);
  console.log(`  a press at 10,000: ${r.times[10000].toFixed(0)} ms (goal <= 1000: ${r.times[10000] <= 1000 ? 'met' : 'NOT MET'})`);
  console.log(`  renderer memory at 10,000 presses (${r.lines} lines a column): ${mb.toFixed(0)} MB ` +
              `(goal <= 1024: ${mb <= 1024 ? 'met' : 'NOT MET'})`);
  met &&= ratio1000 <= 10 && r.times[10000] <= 1000 && mb <= 1024;
}
process.exitCode = met ? 0 : 1;
