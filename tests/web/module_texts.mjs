// The page's own conversion, end to end: the module through engine.mjs, a
// number that holds a single in and a string out, for every STRIDE-th bit
// pattern, printed as iterate-probe's "texts --stride" prints them; then the
// texts of the further hex bit patterns given, one a line.
//
//   node tests/web/module_texts.mjs MODULE STRIDE [PATTERN...]
import { readFile } from 'node:fs/promises';
import { LoadEngine } from '../../web/engine.mjs';

const [modulePath, strideText, ...patterns] = process.argv.slice(2);
const stride = Number(strideText);
const engine = await LoadEngine(await readFile(modulePath));
const bits = new Uint32Array(1);
const single = new Float32Array(bits.buffer);
const lines = [];
for (let pattern = 0; pattern < 2 ** 32; pattern += stride) {
  bits[0] = pattern;
  lines.push(`${pattern.toString(16).toUpperCase().padStart(8, '0')} ${engine.IterateToText(single[0], '.')}`);
}
for (const pattern of patterns) {
  bits[0] = parseInt(pattern, 16);
  lines.push(engine.IterateToText(single[0], '.'));
}
process.stdout.write(lines.join('\n') + '\n');
