// The module's bytes carried inside the script, for the self-contained entry
// of browsers and bundlers: a page opened from a file or a bundled app loads
// it like any script, and nothing is fetched. They are compressed
// (Zstandard) and written as base64, which keeps the package small enough to
// carry the plain .wasm file beside them; they are unpacked and compiled on
// the first call.
import { decompress } from 'fzstd';
import { packed, size } from 'promsplit:packed-wasm';

let compiled = null;

function base64Bytes(text) {
  const raw = atob(text);
  const bytes = new Uint8Array(raw.length);
  for (let i = 0; i < raw.length; i++) bytes[i] = raw.charCodeAt(i);
  return bytes;
}

export function wasmModule() {
  return (compiled ??= new WebAssembly.Module(decompress(base64Bytes(packed), new Uint8Array(size))));
}
