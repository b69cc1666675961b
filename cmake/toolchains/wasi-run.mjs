// Runs a WebAssembly program built for wasm32-wasi under Node's WASI, as a
// command: its arguments follow, the host's file system is visible at the
// same paths, and its exit code becomes this process's.
//
//   node --no-warnings cmake/toolchains/wasi-run.mjs PROGRAM [ARGS...]
import { readFile } from 'node:fs/promises';
import { WASI } from 'node:wasi';

const [program, ...args] = process.argv.slice(2);
if (!program) {
  console.error('usage: node cmake/toolchains/wasi-run.mjs PROGRAM [ARGS...]');
  process.exit(2);
}
const wasi = new WASI({
  version: 'preview1',
  args: [program, ...args],
  env: process.env,
  preopens: { '/': '/' },
  returnOnExit: true,
});
const module = await WebAssembly.compile(await readFile(program));
const instance = await WebAssembly.instantiate(module, wasi.getImportObject());
process.exitCode = wasi.start(instance);
