// The engine in WebAssembly: the module has no imports, and exports its
// counts (as numbers) and the texts of a press and of one single, which it
// writes into its text buffer.

// Compiles and instantiates the module from its bytes. Returns the engine,
// or throws when the module cannot be made.
export async function LoadEngine(bytes) {
  const { instance } = await WebAssembly.instantiate(bytes, {});
  const exports = instance.exports;
  const memory = exports.memory;
  const bufferAddress = exports.quenlith_text_buffer();
  const decoder = new TextDecoder();
  // The module never grows its memory, but a grown memory would detach a
  // view taken once: each read takes a fresh one.
  const read = (length) => decoder.decode(new Uint8Array(memory.buffer, bufferAddress, length));

  return {
    UnknownCount: exports.quenlith_unknown_count(),
    SweepCount: exports.quenlith_sweep_count(),
    // The texts of one press, from a fresh run of the sweeps: iterates 1 to
    // SweepCount of x1 to x(UnknownCount), row by row, with the separator
    // given as a one-character string.
    PressTexts(separator) {
      const texts = read(exports.quenlith_press_texts(SeparatorCode(separator))).split('\n');
      texts.pop(); // after the last line feed
      return texts;
    },
    // The text of a number that holds a single's value.
    IterateToText(value, separator) {
      return read(exports.quenlith_iterate_text(value, SeparatorCode(separator)));
    },
  };
}

// The engine takes the separator as one byte: only an ASCII character
// passes through it unchanged.
function SeparatorCode(separator) {
  if (separator.length !== 1 || separator.charCodeAt(0) >= 0x80)
    throw new RangeError(`the separator ${JSON.stringify(separator)} is not one ASCII character`);
  return separator.charCodeAt(0);
}

// A copy damaged on its way (a flipped bit in a mail or on a disk) must never
// show a digit. The page carries the digest of its module and the texts of a
// first press, as made when it was built; the engine is used only when both
// agree. Throws a DamagedError otherwise.
export class DamagedError extends Error {}

export async function LoadCheckedEngine(bytes, digest, expectedTexts) {
  if (Sha256Hex(bytes) !== digest) throw new DamagedError('the module differs from the one built');
  // The module is the one built: a browser that cannot make it is no sign of
  // damage, and its error goes on as it is.
  const engine = await LoadEngine(bytes);
  const texts = engine.PressTexts('.');
  if (texts.length !== expectedTexts.length || texts.some((text, n) => text !== expectedTexts[n]))
    throw new DamagedError('the texts of a press differ from those built');
  return engine;
}

// SHA-256 (FIPS 180-4) of a byte array, as 64 lowercase hexadecimal digits.
// Computed here rather than by crypto.subtle, which a page served over plain
// HTTP does not have.
const K = new Uint32Array([
  0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
  0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
  0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
  0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
  0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
  0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
  0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
  0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2]);

export function Sha256Hex(bytes) {
  // The message, a 1 bit, zeros, and its length in bits: whole 64-byte blocks.
  const blocks = Math.ceil((bytes.length + 9) / 64);
  const padded = new Uint8Array(blocks * 64);
  padded.set(bytes);
  padded[bytes.length] = 0x80;
  const view = new DataView(padded.buffer);
  view.setUint32(padded.length - 8, Math.floor(bytes.length / 0x20000000));
  view.setUint32(padded.length - 4, (bytes.length * 8) >>> 0);

  const h = new Uint32Array([0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                             0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19]);
  const w = new Uint32Array(64);
  const rotr = (x, n) => (x >>> n) | (x << (32 - n));
  for (let block = 0; block < blocks; ++block) {
    for (let t = 0; t < 16; ++t) w[t] = view.getUint32(block * 64 + t * 4);
    for (let t = 16; t < 64; ++t) {
      const s0 = rotr(w[t - 15], 7) ^ rotr(w[t - 15], 18) ^ (w[t - 15] >>> 3);
      const s1 = rotr(w[t - 2], 17) ^ rotr(w[t - 2], 19) ^ (w[t - 2] >>> 10);
      w[t] = w[t - 16] + s0 + w[t - 7] + s1;
    }
    let [a, b, c, d, e, f, g, hh] = h;
    for (let t = 0; t < 64; ++t) {
      const t1 = (hh + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + K[t] + w[t]) >>> 0;
      const t2 = ((rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c))) >>> 0;
      hh = g; g = f; f = e; e = (d + t1) >>> 0; d = c; c = b; b = a; a = (t1 + t2) >>> 0;
    }
    h[0] += a; h[1] += b; h[2] += c; h[3] += d; h[4] += e; h[5] += f; h[6] += g; h[7] += hh;
  }
  return Array.from(h, (x) => x.toString(16).padStart(8, '0')).join('');
}

// The texts of a press, row by row as the engine gives them (x1 to x(COUNT)
// of iterate 1, then of iterate 2, ...), as the columns show them: column
// i's texts at index i - 1.
export function PressColumns(texts, count) {
  return Array.from({ length: count }, (_, i) => texts.filter((_, n) => n % count === i));
}
