// The parts of a built page that the tests damage or read: the module's
// bytes and where its base64 text, the script and the style stand in the
// file, the digest and the expected texts the page carries.
export function PageParts(file) {
  const text = file.toString('latin1'); // one character a byte: offsets are byte offsets
  const between = (open, close) => {
    const start = text.indexOf(open);
    if (start < 0) throw new Error(`the page has no ${open}`);
    const from = start + open.length;
    return { start: from, end: text.indexOf(close, from) };
  };
  const module = between('<script type="application/wasm;base64" id="EngineModule">', '</script>');
  const script = between('<script type="module">', '</script>');
  const style = between('<style>', '</style>');
  const scriptText = file.subarray(script.start, script.end).toString('utf8');
  const digest = scriptText.match(/^const ModuleDigest = '([0-9a-f]{64})';$/m);
  const expected = scriptText.match(/^const ExpectedTexts = (\[.*\]);$/m);
  if (!digest || !expected) throw new Error('the page carries no digest or expected texts');
  return {
    module, script, style,
    moduleBytes: new Uint8Array(Buffer.from(text.slice(module.start, module.end).trim(), 'base64')),
    moduleDigest: digest[1],
    expectedTexts: JSON.parse(expected[1]),
  };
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
