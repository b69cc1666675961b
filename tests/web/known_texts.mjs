// The texts of iterates 1 to 13 with ".", as the tests keep them
// (tests/engine/iterate_texts.txt), never as the engine under test gives
// them: the one reader of that table in JavaScript.
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const Table = path.join(path.dirname(fileURLToPath(import.meta.url)), '..', 'engine', 'iterate_texts.txt');
let rows = null;

// The 13 rows of six texts, x1 to x6.
export function KnownRows() {
  if (rows) return rows;
  const read = readFileSync(Table, 'ascii').split('\n').filter((l) => l.trim() && !l.startsWith('#'))
    .map((l) => l.trim().split(/\s+/));
  if (read.length !== 13 || read.some((row) => row.length !== 6))
    throw new Error(`${Table} holds ${read.map((r) => r.length)} texts a row, not 13 rows of 6`);
  rows = read;
  return rows;
}

// Column I's 13 texts (I from 1 to 6).
export const Column = (i) => KnownRows().map((row) => row[i - 1]);
