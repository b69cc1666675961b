// The tree's scripts through ESLint with eslint.config.mjs: its recommended
// rules everywhere, and the page's scripts against the oldest engines it
// runs in (web/.browserslistrc). Every script is linted and clean, and the
// lint finds what it is there for when it is planted in a copy of one.
//
// Environment: QUENLITH_SOURCES (the source folder).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { ESLint } from 'eslint';

const SOURCES = path.resolve(process.env.QUENLITH_SOURCES ?? path.join(path.dirname(fileURLToPath(import.meta.url)),
                                                                          '..', '..'));
const CONFIG = path.join(SOURCES, 'tests/web/eslint.config.mjs');
const Lint = () => new ESLint({ cwd: SOURCES, overrideConfigFile: CONFIG });
// Every script of the tree: the page's, and the tools', tests' and
// benchmarks' (which run in Node).
const Scripts = ['web', 'tools', 'tests', 'bench', 'cmake'].flatMap((folder) =>
  readdirSync(path.join(SOURCES, folder), { recursive: true }).filter((n) => /\.(mjs|js)$/.test(n))
    .map((n) => `${folder}/${n}`));

test('every script of the tree is linted, and clean', async () => {
  const results = await Lint().lintFiles(Scripts);
  assert.deepEqual(results.map((r) => path.relative(SOURCES, r.filePath)).sort(), [...Scripts].sort());
  const problems = results.flatMap((r) => r.messages.map((m) =>
    `${path.relative(SOURCES, r.filePath)}:${m.line}:${m.column} ${m.message} (${m.ruleId ?? 'parser'})`));
  assert.deepEqual(problems, []);
});

// Each fault, added to the end of a copy of a script, and what the lint
// says of it.
const Planted = [
  ['web/memo.mjs', 'export const Last = (xs) => xs.at(-1);', 'es-x/no-array-prototype-at', 'ES2022 .at()'],
  ['web/page.mjs', 'export class Later { static { } }', null, 'a class static block (ES2022)'],
  ['web/page.mjs', 'export const Copy = structuredClone([1]);', 'compat/compat', 'structuredClone (Safari 15.4)'],
  ['web/engine.mjs', 'export const Wide = new Intl.Segmenter();', 'compat/compat', 'Intl.Segmenter'],
  ['web/floor.js', 'var part = document.body?.firstChild;', null, 'optional chaining in the floor script'],
  ['web/floor.js', 'var keys = Object.entries({});', 'es-x/no-object-entries', 'ES2017 in the floor script'],
  ['tools/web-driver/browsers.mjs', 'const unused = 1;', 'no-unused-vars', 'a name never used in a tool'],
  ['tests/web/page.test.mjs', 'if (x = 1) {}', 'no-cond-assign', 'an assignment for a comparison in a test'],
];

for (const [file, fault, rule, what] of Planted) {
  test(`the lint finds ${what} in ${file}`, async () => {
    const code = readFileSync(path.join(SOURCES, file), 'utf8') + '\n' + fault + '\n';
    const [result] = await Lint().lintText(code, { filePath: path.join(SOURCES, file) });
    const found = result.messages.map((m) => m.ruleId ?? `parser: ${m.message}`);
    if (rule) assert.ok(found.includes(rule), `expected ${rule}, the lint said ${JSON.stringify(found)}`);
    else assert.ok(found.some((f) => f.startsWith('parser: ')), `expected a parsing error, the lint said ${
      JSON.stringify(found)}`);
  });
}
