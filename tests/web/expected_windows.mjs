// What the program's windows show, from the tests' own table
// (tests/expected/windows.json), never from the forms or the page: each
// window's title, and each control's place and text (a text of several
// lines joined by line feeds). The one reader of that table in JavaScript.
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const Table = JSON.parse(readFileSync(path.join(path.dirname(fileURLToPath(import.meta.url)), '..', 'expected',
                                                'windows.json'), 'utf8'));

// The window NAME (Form1, AboutBox): { title, client, menu, controls }, each
// control { parent, place: [left, top, width, height], text, name }.
export function ExpectedWindow(name) {
  const window = Table.windows[name];
  if (!window) throw new Error(`tests/expected/windows.json has no window ${name}`);
  const controls = Object.fromEntries(Object.entries(window.controls).map(([id, c]) =>
    [id, { ...c, text: c.lines ? c.lines.join('\n') : c.text }]));
  return { ...window, controls };
}
