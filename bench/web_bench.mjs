// The browser edition's conversion against JavaScript's own, on the same
// values: a press's 78 texts, from one call of the WebAssembly module (the
// sweeps included), against 78 calls of Number.prototype.toPrecision(15);
// and 65,536 random finite singles, each through the module's
// IterateToText, against toPrecision(15).
// Each benchmark runs nine times, interleaved in random order; the ratios
// are between medians. The goal: the exact conversion no slower than the
// browser's own inexact one.
//
//   node bench/web_bench.mjs [build-web/web/quenlith.wasm]
import { readFile } from 'node:fs/promises';
import { fileURLToPath } from 'node:url';
import os from 'node:os';
import path from 'node:path';
import { LoadEngine } from '../web/engine.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const modulePath = process.argv[2] ?? path.join(root, 'build-web/web/quenlith.wasm');
const engine = await LoadEngine(await readFile(modulePath));

function RandomSingles(count) {
  let state = 2026;
  const bits = new Uint32Array(1);
  const single = new Float32Array(bits.buffer);
  const values = [];
  while (values.length < count) {
    // xorshift32
    state ^= state << 13; state >>>= 0;
    state ^= state >>> 17;
    state ^= state << 5; state >>>= 0;
    bits[0] = state;
    if (Number.isFinite(single[0])) values.push(single[0]);
  }
  return values;
}

// Iterates 1 to 13 of a press, row by row, from the engine's table of bit
// patterns.
async function Iterates() {
  const table = await readFile(path.join(root, 'tests/engine/iterate_table.txt'), 'ascii');
  const rows = table.split('\n').filter((l) => /^[0-9A-F]{8}( |$)/.test(l)).slice(1);
  const bits = new Uint32Array(1);
  const single = new Float32Array(bits.buffer);
  return rows.flatMap((row) => row.trim().split(/\s+/)).map((p) => {
    bits[0] = parseInt(p, 16);
    return single[0];
  });
}

const iterates = await Iterates();
if (iterates.length !== 78) throw new Error(`${iterates.length} iterates in tests/engine/iterate_table.txt`);
const sets = { '78 iterates of a press': iterates, '65536 random singles': RandomSingles(65536) };
// Each conversion in a loop of its own, so that neither shares a call site
// (and its optimisation) with the other. Returns nanoseconds a value, over
// enough passes of the set to convert 200,000 values.
let sink = 0;
const Passes = (values) => Math.max(1, Math.round(200000 / values.length));
const conversions = {
  // A press's texts come from one call, which runs the sweeps too; other
  // values one call each.
  module(values) {
    const passes = Passes(values);
    const start = process.hrtime.bigint();
    if (values === iterates) {
      for (let p = 0; p < passes; ++p) sink += engine.PressTexts('.').length;
    } else {
      for (let p = 0; p < passes; ++p)
        for (let n = 0; n < values.length; ++n) sink += engine.IterateToText(values[n], '.').length;
    }
    return Number(process.hrtime.bigint() - start) / (passes * values.length);
  },
  toPrecision15(values) {
    const passes = Passes(values);
    const start = process.hrtime.bigint();
    for (let p = 0; p < passes; ++p) for (let n = 0; n < values.length; ++n) sink += values[n].toPrecision(15).length;
    return Number(process.hrtime.bigint() - start) / (passes * values.length);
  },
};
const Measure = (convert, values) => convert(values);

const median = (xs) => [...xs].sort((a, b) => a - b)[xs.length >> 1];
const runs = [];
for (const set of Object.keys(sets)) for (const name of Object.keys(conversions)) runs.push({ set, name, times: [] });
for (const run of runs) Measure(conversions[run.name], sets[run.set]); // warm-up: JIT and caches
for (let repetition = 0; repetition < 9; ++repetition) {
  const order = [...runs].sort(() => Math.random() - 0.5);
  for (const run of order) run.times.push(Measure(conversions[run.name], sets[run.set]));
}

console.log(`node ${process.version} on ${os.cpus()[0]?.model ?? 'an unknown processor'}`);
for (const run of runs) console.log(`  ${run.name.padEnd(14)} ${run.set.padEnd(22)} ${median(run.times).toFixed(1).padStart(7)} ns a value (median of 9)`);
console.log('\nRatios (same run):');
const goal = 1.0;
let met = true;
for (const set of Object.keys(sets)) {
  const time = (name) => median(runs.find((r) => r.set === set && r.name === name).times);
  const ratio = time('module') / time('toPrecision15');
  met &&= ratio <= goal;
  console.log(`  module / toPrecision(15), ${set.padEnd(22)} = ${ratio.toFixed(3)}  (goal <= ${goal.toFixed(2)}: ${ratio <= goal ? 'met' : 'NOT MET'})`);
}
if (sink === 0) console.log('(no output)');
process.exitCode = met ? 0 : 1;
