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
      if (bytesView.buffer !== memory.buffer) bytesView = new Uint8Array(memory.buffer);
      let s = '';
      for (let n = bufferAddress, end = bufferAddress + length; n < end; ++n) s += String.fromCharCode(bytesView[n]);
      return s;
    },
  };
}
