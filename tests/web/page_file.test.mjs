// The page file itself, without a browser: it is built from the sources as
// they are now, its digest is SHA-256; a copy with one bit flipped anywhere
// meets the check of the region the bit is in (a seeded sample over the
// whole file); and a copy with any one bit of its module flipped is turned
// away by the module's digest, or, were the digest to pass it, by the known
// answer of a first press; and both editions' pages are valid HTML, as the
// Nu Html Checker (npm's vnu-jar, run by Debian's Java) reads them.
//
// Environment: QUENLITH_PAGE (the built page), QUENLITH_SOURCES (the
// source folder).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { createRequire } from 'node:module';
import { readFileSync, statSync, readdirSync } from 'node:fs';
import path from 'node:path';
import { LoadCheckedEngine, LoadEngine, DamagedError, Sha256Hex } from '../../web/engine.mjs';
import { PAGE, SOURCES } from './edition.mjs';
import { PageParts, WasmSections } from './page_parts.mjs';

test('the page is newer than every source it is made from', () => {
  const built = statSync(PAGE, { throwIfNoEntry: false });
  assert.ok(built, `the page ${PAGE} is not built: run scripts/web`);
  const sources = [];
  for (const folder of ['web', 'web/builder', 'engine'])
    // web/.browserslistrc is the lint's, not the builder's.
    for (const name of readdirSync(path.join(SOURCES, folder)).filter((n) => !n.startsWith('.') && n !== '__pycache__'))
      sources.push(path.join(SOURCES, folder, name));
  sources.push(...['ui/Unit1.ui', 'ui/Unit2.ui', 'ui/resources/quenlith.bmp', 'ui/resources/quenlith.png',
                   'tests/engine/iterate_texts.txt', 'tests/engine/known_texts.py'].map((f) => path.join(SOURCES, f)));
  const newer = sources.filter((f) => statSync(f).mtimeMs > built.mtimeMs).map((f) => path.relative(SOURCES, f));
  assert.deepEqual(newer, [], `the page is older than these sources: rebuild it with scripts/web`);
});

// The Nu Html Checker's messages on FILE, as it gives them in JSON (on its
// standard error).
function CheckerMessages(file) {
  const jar = String(createRequire(import.meta.url)('vnu-jar'));
  const run = spawnSync('java', ['-jar', jar, '--format', 'json', '--exit-zero-always', file], { encoding: 'utf8' });
  if (run.error || run.status !== 0) {
    const why = run.error?.code === 'ENOENT' ? 'java is not installed (default-jre-headless)'
      : String(run.error?.message ?? run.stderr).trim();
    throw new Error(`the Nu Html Checker did not run on ${file}: ${why}`);
  }
  return JSON.parse(run.stderr).messages;
}

test('both pages are valid HTML, as the Nu Html Checker reads them', () => {
  const hosted = path.join(path.dirname(PAGE), 'hosted', 'index.html');
  for (const file of [PAGE, hosted]) {
    const errors = CheckerMessages(file).filter((m) => m.type === 'error' || m.subType === 'fatal');
    assert.deepEqual(errors.map((m) => `${path.basename(file)}:${m.lastLine}: ${m.message}`), [], `${file}: errors`);
  }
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
// through the page's check with the digest DIGEST(copy) gives; counted by
// what happened: turned away by the digest, by the known answer, or by the
// browser's WebAssembly (a module that no longer compiles, links or runs);
// or used, its texts then exact or (never) wrong.
async function FlipCounts(bytes, offsets, digest, expected) {
  const tally = { offsets: offsets.length, digest: 0, knownAnswer: 0, notAModule: 0, exact: 0, wrong: 0 };
  for (const offset of offsets) {
    const damaged = new Uint8Array(bytes);
    damaged[offset] ^= 1 << (offset % 8);
    try {
      await LoadCheckedEngine(damaged, digest(damaged), expected);
    } catch (error) {
      if (error instanceof DamagedError && /module differs/.test(error.message)) tally.digest += 1;
      else if (error instanceof DamagedError && /texts of a press differ/.test(error.message)) tally.knownAnswer += 1;
      else if (error instanceof WebAssembly.CompileError || error instanceof WebAssembly.LinkError ||
               error instanceof WebAssembly.RuntimeError || error instanceof TypeError) tally.notAModule += 1;
      else throw error;
      continue;
    }
    // Used: its texts are read again through an engine of its own, not the
    // check's.
    const texts = (await LoadEngine(damaged)).PressTexts('.');
    if (texts.join('\n') === expected.join('\n')) tally.exact += 1;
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
    assert.deepEqual(counts, { offsets: offsets.length, digest: offsets.length, knownAnswer: 0, notAModule: 0,
                               exact: 0, wrong: 0 }, name);
  }
  // The second line of defence on its own, were the digest to pass a damaged
  // module: the first press's texts against those built. Data only, where a
  // flip cannot make the code loop for ever.
  const answerAlone = await FlipCounts(bytes, range(data), Sha256Hex, parts.expectedTexts);
  t.diagnostic(`data section, the known-answer check alone: ${JSON.stringify(answerAlone)}`);
  assert.equal(answerAlone.digest, 0, 'the digest was bypassed');
  assert.equal(answerAlone.wrong, 0);
  assert.ok(answerAlone.knownAnswer > 0, 'the known-answer check turns some damaged modules away');
  assert.equal(answerAlone.knownAnswer + answerAlone.notAModule + answerAlone.exact, range(data).length);
});

// An attribute's value as the browser reads it: character references
// replaced.
function Unescape(value) {
  return value.replace(/&#[xX]([0-9a-fA-F]+);/g, (_, h) => String.fromCodePoint(parseInt(h, 16)))
              .replace(/&#([0-9]+);/g, (_, d) => String.fromCodePoint(Number(d)))
              .replace(/&quot;/g, '"').replace(/&lt;/g, '<').replace(/&gt;/g, '>').replace(/&amp;/g, '&');
}

// A small seeded generator, so that the sample is the same on every run.
function Random(seed) {
  let state = seed >>> 0;
  return () => (state = (Math.imul(state, 1664525) + 1013904223) >>> 0) / 2 ** 32;
}

// The check that turns away a copy with a bit flipped in each region, read
// from the copy's own bytes as the browser reads them; 'browser' where only a
// browser can tell (the sweep in page.test.mjs shows what it does there).
function CheckThatCatches(copy, file, region, parts) {
  const text = (span) => copy.subarray(span.start, span.end).toString('utf8');
  const built = (span) => file.subarray(span.start, span.end).toString('utf8');
  const hash = (span) => `'sha256-${createHash('sha256').update(text(span), 'utf8').digest('base64')}'`;
  const policy = Unescape(text(parts.policy));
  switch (region) {
  case 'script':
    // The policy's hash no longer matches: the browser does not run it.
    return policy.includes(hash(parts.script)) ? null : 'policy: the script\'s hash';
  case 'floor':
    return policy.includes(hash(parts.floor)) ? null : 'policy: the floor script\'s hash';
  case 'style':
    return policy.includes(hash(parts.style)) ? null : 'policy: the style\'s hash';
  case 'module': {
    let bytes;
    try {
      bytes = Uint8Array.from(atob(text(parts.module).trim()), (c) => c.charCodeAt(0));
    } catch {
      return 'the module\'s text: no longer base64';
    }
    return Sha256Hex(bytes) !== parts.moduleDigest ? 'the module\'s digest' : null;
  }
  case 'policy':
    // &#x27; and &#X27; are the same character: the same policy.
    return policy !== Unescape(built(parts.policy)) ? 'the script: the policy as built' : 'the same text';
  case 'title':
    return text(parts.title) !== built(parts.title) ? 'the script: the title as built' : null;
  case 'bodyText':
    return Unescape(text(parts.failure)) !== parts.notRunText || parts.noscripts.some((n) => text(n) !== built(n))
      ? 'the script: the lines as built' : null;
  default:
    return 'browser';
  }
}

test('a bit flipped anywhere meets the check of its region', (t) => {
  const file = readFileSync(PAGE);
  const original = PageParts(file);
  const random = Random(20261215);
  const counts = {};
  // A sample of the whole file, then more in the small regions, so that
  // every region has its share.
  const offsets = Array.from({ length: 300 }, () => Math.floor(random() * file.length));
  for (const span of [original.policy, original.title, ...original.noscripts, original.failure, original.floor])
    for (let n = 0; n < 15; ++n) offsets.push(span.start + Math.floor(random() * (span.end - span.start)));
  for (const offset of offsets) {
    const copy = Buffer.from(file);
    copy[offset] ^= 1 << Math.floor(random() * 8);
    const region = original.RegionOf(offset);
    const check = CheckThatCatches(copy, file, region, original);
    assert.ok(check, `byte ${offset} (${region}): no check turns the copy away`);
    counts[region] ??= {};
    counts[region][check] = (counts[region][check] ?? 0) + 1;
  }
  t.diagnostic(`${offsets.length} copies by region and check: ${JSON.stringify(counts)}`);
  for (const region of ['module', 'script', 'floor', 'style', 'policy', 'title', 'bodyText'])
    assert.ok(counts[region], `no copy flipped in ${region}`);
});
