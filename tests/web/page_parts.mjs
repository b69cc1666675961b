// The parts of a built page that the tests damage or read: where its
// regions stand in the file (byte offsets), the module's bytes, and the
// constants its script carries.
//   module    the module's base64 text
//   script    the script
//   floor     the script that tells a browser too old for the page
//   style     the style
//   policy    the Content-Security-Policy's content attribute
//   title     the title's text
//   bodyText  the texts the markup around the script shows: the line for a
//             browser without scripts, the line for a copy whose script
//             did not run
//   markup    every other byte: tags, attributes, the head's other lines
import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';

export function PageParts(file) {
  const text = file.toString('latin1'); // one character a byte: offsets are byte offsets
  const between = (open, close, from = 0) => {
    const start = text.indexOf(open, from);
    if (start < 0) throw new Error(`the page has no ${open}`);
    const begin = start + open.length;
    return { start: begin, end: text.indexOf(close, begin) };
  };
  const module = between('<script type="application/wasm;encoding=base64" id="EngineModule">', '</script>');
  const script = between('<script type="module">', '</script>');
  const floor = between('<script>', '</script>');
  const style = between('<style>', '</style>');
  const policy = between('<meta http-equiv="Content-Security-Policy" content="', '"');
  const title = between('<title>', '</title>');
  // The noscript elements: the style's in the head, the line's in the body.
  const noscripts = [];
  for (let from = 0; text.indexOf('<noscript>', from) >= 0; from = noscripts.at(-1).end)
    noscripts.push(between('<noscript>', '</noscript>', from));
  const noscript = noscripts.at(-1);
  const failure = between('<p id="Failure" class="notice late" role="alert">', '</p>');
  const scriptText = file.subarray(script.start, script.end).toString('utf8');
  const constant = (name) => {
    const found = scriptText.match(new RegExp(`^const ${name} = (.*);$`, 'm'));
    if (!found) throw new Error(`the page's script carries no ${name}`);
    return JSON.parse(found[1].replace(/^'(.*)'$/, '"$1"'));
  };
  const regions = { module, script, floor, style, policy, title, bodyText: [...noscripts, failure] };
  return {
    module, script, floor, style, policy, title, noscript, noscripts, failure,
    moduleBytes: new Uint8Array(Buffer.from(text.slice(module.start, module.end).trim(), 'base64')),
    moduleDigest: constant('ModuleDigest'),
    expectedTexts: constant('ExpectedTexts'),
    texts: constant('Texts'),
    // The damaged-copy line, and the markup's own line for a copy whose
    // script did not run.
    damagedText: constant('Texts').damaged,
    notRunText: constant('Texts').notRun,
    // The region of a byte offset.
    RegionOf(offset) {
      for (const [name, spans] of Object.entries(regions))
        for (const span of [spans].flat()) if (offset >= span.start && offset < span.end) return name;
      return 'markup';
    },
    size: file.length,
  };
}

// The lines the hosted edition in FOLDER shows, by name, as its script
// carries them from the table of lines (web/lines.json): lines in place of
// its window, notes above it.
export function HostedTexts(folder) {
  const script = readdirSync(folder).find((name) => /^page-[0-9a-f]{16}\.js$/.test(name));
  if (!script) throw new Error(`${folder} holds no page script`);
  const code = readFileSync(path.join(folder, script), 'ascii');
  const constant = (name) => {
    const found = code.match(new RegExp(`^const ${name} = (.*);$`, 'm'));
    if (!found) throw new Error(`${script} carries no ${name}`);
    return JSON.parse(found[1]);
  };
  return { lines: constant('Texts'), notes: constant('Notes') };
}

// A line with its {name}s filled in from FILLS, as the page fills them.
export function Filled(line, fills = {}) {
  if (line === undefined) throw new Error('no such line');
  return Object.entries(fills).reduce((text, [key, value]) => text.replaceAll(`{${key}}`, String(value)), line);
}

// The sections of a WebAssembly module: id, and the start and size of
// each one's contents.
export function WasmSections(bytes) {
  const sections = [];
  let at = 8; // magic and version
  const leb = () => {
    let value = 0;
    for (let shift = 0; ; shift += 7) {
      const b = bytes[at++];
      value += (b & 0x7f) * 2 ** shift;
      if (!(b & 0x80)) return value;
    }
  };
  while (at < bytes.length) {
    const id = bytes[at++];
    const size = leb();
    sections.push({ id, start: at, size });
    at += size;
  }
  return sections;
}
