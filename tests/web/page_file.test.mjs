// The page file itself, without a browser: it is built from the sources as
// they are now, its digest is SHA-256, and a copy with any one bit of its
// module flipped never gives a text of a press other than the right one:
// the page's own check (web/engine.mjs) turns it away, or it is exact.
//
// Environment: QUENLITH_PAGE (the built page), QUENLITH_SOURCES (the
// source folder).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { readFileSync, statSync, readdirSync } from 'node:fs';
import path from 'node:path';
import { LoadCheckedEngine, LoadEngine, DamagedError, Sha256Hex } from '../../web/engine.mjs';
import { PageParts, WasmSections } from './page_parts.mjs';

const PAGE = process.env.QUENLITH_PAGE ?? '';
const SOURCES = process.env.QUENLITH_SOURCES ?? '';

test('the page is newer than every source it is made from', () => {
  const built = statSync(PAGE, { throwIfNoEntry: false });
  assert.ok(built, `the page ${PAGE} is not built: run scripts/web`);
  const sources = [];
  for (const folder of ['web', 'engine'])
    for (const name of readdirSync(path.join(SOURCES, folder))) sources.push(path.join(SOURCES, folder, name));
  sources.push(...['ui/Unit1.ui', 'ui/Unit2.ui', 'ui/resources/quenlith.bmp', 'ui/resources/quenlith.png',
                   'tests/engine/iterate_texts.txt'].map((f) => path.join(SOURCES, f)));
  const newer = sources.filter((f) => statSync(f).mtimeMs > built.mtimeMs).map((f) => path.relative(SOURCES, f));
  assert.deepEqual(newer, [], `the page is older than these sources: rebuild it with scripts/web`);
});

test('SHA-256 as node:crypto computes it, across block boundaries', () => {
  let state = 7;
  for (const length of [0, 1, 3, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 129, 1000, 65537]) {
    const bytes = new Uint8Array(length);
    for (let n = 0; n < length; ++n) bytes[n] = (state = (state * 1103515245 + 12345) >>> 0) >>> 24;
    assert.equal(Sha256Hex(bytes), createHash('sha256').update(bytes).digest('hex'), `${length} bytes`);
  }
  assert.equal(Sha256Hex(new TextEncoder().encode('abc')),
               'ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad');
});

// One bit flipped at each of the given byte offsets in turn, each copy
// through the page's check with the digest DIGEST(copy) gives; counted.
async function FlipCounts(bytes, offsets, digest, expected) {
  const tally = { offsets: offsets.length, turnedAway: 0, exact: 0, wrong: 0 };
  for (const offset of offsets) {
    const damaged = new Uint8Array(bytes);
    damaged[offset] ^= 1 << (offset % 8);
    let engine;
    try {
      engine = await LoadCheckedEngine(damaged, digest(damaged), expected);
    } catch (error) {
      // Turned away as damaged, or a module that no longer compiles.
      if (!(error instanceof DamagedError) && !(error instanceof WebAssembly.CompileError) &&
          !(error instanceof WebAssembly.LinkError) && !(error instanceof WebAssembly.RuntimeError) &&
          !(error instanceof TypeError))
        throw error;
      tally.turnedAway += 1;
      continue;
    }
    let texts;
    try {
      texts = engine.PressTexts('.');
    } catch {
      texts = null;
    }
    if (texts && texts.join('\n') === expected.join('\n')) tally.exact += 1;
    else tally.wrong += 1;
  }
  return tally;
}

test('a copy with one bit of its module flipped never shows a wrong text', async (t) => {
  const parts = PageParts(readFileSync(PAGE));
  const bytes = parts.moduleBytes;
  // The built page's own engine gives its own expected texts.
  const engine = await LoadEngine(bytes);
  assert.deepEqual(engine.PressTexts('.'), parts.expectedTexts);
  assert.equal(Sha256Hex(bytes), parts.moduleDigest);

  const sections = WasmSections(bytes);
  const data = sections.find((s) => s.id === 11);
  const code = sections.find((s) => s.id === 10);
  assert.ok(data && code, 'the module has a code and a data section');
  const range = (s, stride = 1) => Array.from({ length: Math.ceil(s.size / stride) }, (_, n) => s.start + n * stride);
  const built = () => parts.moduleDigest;
  for (const [name, offsets] of [['data section, every byte', range(data)],
                                 ['code section, every 7th byte', range(code, 7)],
                                 ['the whole module, every 31st byte', range({ start: 0, size: bytes.length }, 31)]]) {
    const counts = await FlipCounts(bytes, offsets, built, parts.expectedTexts);
    t.diagnostic(`${name}: ${JSON.stringify(counts)}`);
    // The digest turns every one of them away before the module runs.
    assert.deepEqual(counts, { offsets: offsets.length, turnedAway: offsets.length, exact: 0, wrong: 0 }, name);
  }
  // The second line of defence on its own, were the digest to pass a damaged
  // module: the first press's texts against those built. Data only, where a
  // flip cannot make the code loop for ever.
  const answerAlone = await FlipCounts(bytes, range(data), Sha256Hex, parts.expectedTexts);
  t.diagnostic(`data section, the known-answer check alone: ${JSON.stringify(answerAlone)}`);
  assert.equal(answerAlone.wrong, 0);
  assert.ok(answerAlone.turnedAway > 0, 'the known-answer check turns some damaged modules away');
});
