// The engine in WebAssembly: the module has no imports, and exports the
// sweeps, the text buffer and the text of one single.

export const UnknownCount = 6;
export const SweepCount = 13;
const IterateCount = SweepCount + 1;

// Compiles and instantiates the module from its bytes. Returns the engine,
// or throws when the module cannot be made.
export async function LoadEngine(bytes) {
  const { instance } = await WebAssembly.instantiate(bytes, {});
  const exports = instance.exports;
  const memory = exports.memory;
  const text = exports.quenlith_iterate_text;
  const bufferAddress = exports.quenlith_text_buffer();
  let bytesView = new Uint8Array(memory.buffer);

  return {
    // A fresh table of every iterate: At(i, k) is unknown i (1 to 6) after
    // k sweeps (0 to 13), a single's value as a JavaScript number.
    RunJacobiSweeps() {
      const address = exports.quenlith_run_sweeps();
      const values = new Float32Array(memory.buffer, address, UnknownCount * IterateCount).slice();
      return { At: (i, k) => values[(i - 1) * IterateCount + k] };
    },
    // The text of a number that holds a single's value, with the separator
    // given as a one-character string.
    IterateToText(value, separator) {
      const length = text(value, separator.charCodeAt(0));
      // A grown memory detaches the old view (the module never grows it).
      if (bytesView.length === 0) bytesView = new Uint8Array(memory.buffer);
      return TextOfBytes(bytesView, bufferAddress, length);
    },
  };
}

// The string of the LENGTH bytes at M[B] (1 to 21, the lengths of a text):
// one call with exactly that many character codes makes the string at once,
// several times faster than adding it up character by character.
function TextOfBytes(m, b, length) {
  const F = String.fromCharCode;
  switch (length) {
    case 1: return F(m[b]);
    case 2: return F(m[b], m[b + 1]);
    case 3: return F(m[b], m[b + 1], m[b + 2]);
    case 4: return F(m[b], m[b + 1], m[b + 2], m[b + 3]);
    case 5: return F(m[b], m[b + 1], m[b + 2], m[b + 3], m[b + 4]);
    case 6: return F(m[b], m[b + 1], m[b + 2], m[b + 3], m[b + 4], m[b + 5]);
    case 7: return F(m[b], m[b + 1], m[b + 2], m[b + 3], m[b + 4], m[b + 5], m[b + 6]);
    case 8: return F(m[b], m[b + 1], m[b + 2], m[b + 3], m[b + 4], m[b + 5], m[b + 6], m[b + 7]);
    case 9: return F(m[b], m[b + 1], m[b + 2], m[b + 3], m[b + 4], m[b + 5], m[b + 6], m[b + 7], m[b + 8]);
    case 10: return F(m[b], m[b + 1], m[b + 2], m[b + 3], m[b + 4], m[b + 5], m[b + 6], m[b + 7], m[b + 8], m[b + 9]);
    case 11: return F(m[b], m[b + 1], m[b + 2], m[b + 3], m[b + 4], m[b + 5], m[b + 6], m[b + 7], m[b + 8], m[b + 9], m[b + 10]);
    case 12: return F(m[b], m[b + 1], m[b + 2], m[b + 3], m[b + 4], m[b + 5], m[b + 6], m[b + 7], m[b + 8], m[b + 9], m[b + 10], m[b + 11]);
    case 13: return F(m[b], m[b + 1], m[b + 2], m[b + 3], m[b + 4], m[b + 5], m[b + 6], m[b + 7], m[b + 8], m[b + 9], m[b + 10], m[b + 11], m[b + 12]);
    case 14: return F(m[b], m[b + 1], m[b + 2], m[b + 3], m[b + 4], m[b + 5], m[b + 6], m[b + 7], m[b + 8], m[b + 9], m[b + 10], m[b + 11], m[b + 12], m[b + 13]);
    case 15: return F(m[b], m[b + 1], m[b + 2], m[b + 3], m[b + 4], m[b + 5], m[b + 6], m[b + 7], m[b + 8], m[b + 9], m[b + 10], m[b + 11], m[b + 12], m[b + 13], m[b + 14]);
    case 16: return F(m[b], m[b + 1], m[b + 2], m[b + 3], m[b + 4], m[b + 5], m[b + 6], m[b + 7], m[b + 8], m[b + 9], m[b + 10], m[b + 11], m[b + 12], m[b + 13], m[b + 14], m[b + 15]);
    case 17: return F(m[b], m[b + 1], m[b + 2], m[b + 3], m[b + 4], m[b + 5], m[b + 6], m[b + 7], m[b + 8], m[b + 9], m[b + 10], m[b + 11], m[b + 12], m[b + 13], m[b + 14], m[b + 15], m[b + 16]);
    case 18: return F(m[b], m[b + 1], m[b + 2], m[b + 3], m[b + 4], m[b + 5], m[b + 6], m[b + 7], m[b + 8], m[b + 9], m[b + 10], m[b + 11], m[b + 12], m[b + 13], m[b + 14], m[b + 15], m[b + 16], m[b + 17]);
    case 19: return F(m[b], m[b + 1], m[b + 2], m[b + 3], m[b + 4], m[b + 5], m[b + 6], m[b + 7], m[b + 8], m[b + 9], m[b + 10], m[b + 11], m[b + 12], m[b + 13], m[b + 14], m[b + 15], m[b + 16], m[b + 17], m[b + 18]);
    case 20: return F(m[b], m[b + 1], m[b + 2], m[b + 3], m[b + 4], m[b + 5], m[b + 6], m[b + 7], m[b + 8], m[b + 9], m[b + 10], m[b + 11], m[b + 12], m[b + 13], m[b + 14], m[b + 15], m[b + 16], m[b + 17], m[b + 18], m[b + 19]);
    case 21: return F(m[b], m[b + 1], m[b + 2], m[b + 3], m[b + 4], m[b + 5], m[b + 6], m[b + 7], m[b + 8], m[b + 9], m[b + 10], m[b + 11], m[b + 12], m[b + 13], m[b + 14], m[b + 15], m[b + 16], m[b + 17], m[b + 18], m[b + 19], m[b + 20]);
    default: throw new RangeError(`a text of ${length} characters`);
  }
}
