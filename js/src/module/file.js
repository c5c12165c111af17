// The module as the file beside the script (promsplit.wasm), read from disk
// and compiled on the first call: the Node.js entries, which need no copy
// inside the script.
import { readFileSync } from 'node:fs';
import { join } from 'node:path';

let compiled = null;

export function wasmModule() {
  // Built as CommonJS: __dirname is dist/.
  return (compiled ??= new WebAssembly.Module(readFileSync(join(__dirname, 'promsplit.wasm'))));
}
